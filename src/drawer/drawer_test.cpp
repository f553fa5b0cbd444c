/*
 * Tests the Drawer's operations through the drawer fixture. make builds a board, edit runs code
 * inside an update of it, and tool, down, move, up, stroke and field drive the controls, canvas
 * events and text field. Each test then checks the resulting items, selection, drag, drawing, tool
 * or menu. Table-driven cases cover which strokes are kept and each toolbar transition from
 * several starting states.
 */
#include "drawer/drawer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/process_values.h"
#include "drawer/testing/drawer_fixture.h"

namespace vorn::drawer {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;
using ui::Point;

class DrawerTest : public testing::DrawerFixture {
 protected:
  // Every test starts from a fresh board with no target; tests that need another board call make
  // again.
  void SetUp() override { make(); }

  // Draws a 40 × 40 rectangle with its press point at (x, y).
  void rect_at(float x, float y) {
    // sh_entry switches to the shape tool, so each call draws a rectangle from (x, y) to (x + 40,
    // y + 40) whatever tool was active before.
    edit([](Drawer& b, Cx& cx) { b.sh_entry(DrawItemKind::Rect, cx); });
    stroke({x, y}, {{x + 40, y + 40}});
  }
};

// The default ink is read when the board is built, so each theme needs a new board to show its
// colour.
TEST_F(DrawerTest, ANewBoardHoldsTheDefaults) {
  set_light_theme(true);
  make(42);
  EXPECT_EQ(d().target, 42);
  EXPECT_EQ(d().colour, 0x1c1c1eu);
  EXPECT_EQ(d().width, 3.5f);
  EXPECT_EQ(d().tool, DrawerTool::Pen);
  EXPECT_EQ(d().menu, DrawerMenu::Closed);
  EXPECT_EQ(d().shape, DrawItemKind::Rect);
  EXPECT_FALSE(d().fill || d().marker || d().embedded);
  EXPECT_TRUE(items().empty());
  set_light_theme(false);
  make();
  EXPECT_EQ(d().colour, 0xf2f2f2u);
}

// Which strokes are kept: more than 3 points, or more than 2 px between the ends.
TEST_F(DrawerTest, StrokesAndShapesAreKeptWhenTheyAreMoreThanAClick) {
  // `through` holds the pointer positions after the press, and `kept` says whether the release
  // adds an item.
  struct Case {
    const char* what;
    bool shapes;
    std::vector<Point> through;
    bool kept;
  };
  // A click has only the two press copies and a span of 0. The stroke back to its start has four
  // points, so it is kept despite a span of 0. The shape dragged away and back ends with two
  // points and a span of 0, so it is dropped.
  const std::vector<Case> cases = {
      {"a pen click", false, {}, false},
      {"a pen stroke back to its start (four points)", false, {{30, 30}, {10, 10}}, true},
      {"a pen stroke with one move of 2 px", false, {{12, 10}}, false},
      {"a pen stroke with one move of 3 px", false, {{12, 11}}, true},
      {"a 1 x 1 shape", true, {{11, 11}}, false},
      {"a 2 x 1 shape", true, {{12, 11}}, true},
      {"a shape dragged away and back", true, {{80, 80}, {10, 10}}, false},
  };
  for (const Case& c : cases) {
    make();
    if (c.shapes) edit([](Drawer& b, Cx& cx) { b.sh_entry(DrawItemKind::Ellipse, cx); });
    stroke({10, 10}, c.through);
    EXPECT_EQ(items().size(), c.kept ? 1u : 0u) << c.what;
    EXPECT_FALSE(d().drawing.has_value()) << c.what;
  }
  // The freehand points are the press twice, then each move in order.
  make();
  stroke({10, 10}, {{30, 30}, {10, 10}});
  EXPECT_THAT(items()[0].points,
              ElementsAre(Point{10, 10}, Point{10, 10}, Point{30, 30}, Point{10, 10}));
}

TEST_F(DrawerTest, AShapeKeepsItsPressPointAndTheLastPointerPosition) {
  edit([](Drawer& b, Cx& cx) { b.sh_entry(DrawItemKind::Star, cx); });
  // Each move overwrites the previous end point, so only (20, 30) survives next to the press
  // point.
  stroke({100, 100}, {{50, 60}, {20, 30}});
  ASSERT_THAT(items(), SizeIs(1));
  EXPECT_EQ(items()[0].kind, DrawItemKind::Star);
  EXPECT_THAT(items()[0].points, ElementsAre(Point{100, 100}, Point{20, 30}));
}

TEST_F(DrawerTest, TheMarkerWidensAndFadesPenStrokesOnly) {
  // With the marker on, the pen width 3.5 times 3.2 gives 11.2 at alpha 0.42. The Line drawn
  // afterwards keeps 3.5 and alpha 1.
  tool(&Drawer::pen_marker);
  stroke({0, 0}, {{50, 0}});
  edit([](Drawer& b, Cx& cx) { b.sh_entry(DrawItemKind::Line, cx); });
  stroke({0, 10}, {{50, 10}});
  ASSERT_THAT(items(), SizeIs(2));
  EXPECT_FLOAT_EQ(items()[0].width, 11.2f);
  EXPECT_FLOAT_EQ(items()[0].alpha, 0.42f);
  EXPECT_EQ(items()[1].width, 3.5f);
  EXPECT_EQ(items()[1].alpha, 1.0f);
}

TEST_F(DrawerTest, FillAppliesToShapesAndNeverToPenStrokes) {
  // Fill is on for both strokes, yet only the rectangle is filled.
  tool(&Drawer::t_fill);
  stroke({0, 0}, {{50, 0}});
  rect_at(0, 20);
  ASSERT_THAT(items(), SizeIs(2));
  EXPECT_FALSE(items()[0].fill);
  EXPECT_TRUE(items()[1].fill);
}

TEST_F(DrawerTest, UndoRemovesTheSelectedItemElseTheLast) {
  edit([](Drawer& b, Cx& cx) { b.drawer_undo(cx); });  // empty board: nothing
  EXPECT_TRUE(items().empty());
  rect_at(0, 0);
  rect_at(100, 0);
  rect_at(200, 0);
  tool(&Drawer::t_select);
  down(100, 20);  // on the second rectangle's left edge
  up();
  // The rectangles start at x 0, 100 and 200, each 40 wide, so the press picks index 1.
  EXPECT_EQ(d().selected, 1u);
  // The selected middle item is removed and the selection cleared, so the next undo removes the
  // last remaining item.
  tool(&Drawer::t_undo);
  EXPECT_FALSE(d().selected.has_value());
  ASSERT_THAT(items(), SizeIs(2));
  EXPECT_EQ(items()[1].points[0], (Point{200, 0}));
  tool(&Drawer::t_undo);
  ASSERT_THAT(items(), SizeIs(1));
  EXPECT_EQ(items()[0].points[0], (Point{0, 0}));
}

// The second rectangle covers x 20 to 60 and overlaps the first at x 30. The hit test picks index
// 1, the item drawn later.
TEST_F(DrawerTest, TheSelectToolPicksAndDragsTheTopItem) {
  rect_at(0, 0);
  rect_at(20, 0);  // overlaps the first
  tool(&Drawer::t_select);
  down(30, 0);
  EXPECT_EQ(d().selected, 1u);
  // Each move shifts the item by (5, 10) from the previous step, taking it from (20, 0)-(60, 40)
  // to (30, 20)-(70, 60).
  move(35, 10);
  move(40, 20);
  up();
  EXPECT_THAT(items()[1].points, ElementsAre(Point{30, 20}, Point{70, 60}));
  EXPECT_FALSE(d().drag.has_value());
  move(90, 90);  // released: the item stays
  EXPECT_EQ(items()[1].points[0], (Point{30, 20}));

  down(500, 500);  // nothing there
  EXPECT_FALSE(d().selected.has_value());
  EXPECT_FALSE(d().drag.has_value());
}

TEST_F(DrawerTest, TheEraserRemovesWhatItPressesOrPassesOver) {
  rect_at(0, 0);
  rect_at(100, 0);
  rect_at(200, 0);
  tool(&Drawer::t_select);
  down(0, 20);
  up();
  ASSERT_EQ(d().selected, 0u);

  tool(&Drawer::t_eraser);
  // A press on nothing leaves the selection alone; only a hit clears it.
  down(600, 600);  // an empty spot keeps the selection
  EXPECT_EQ(d().selected, 0u);
  EXPECT_THAT(items(), SizeIs(3));
  move(100, 20, std::nullopt);  // no button: nothing
  EXPECT_THAT(items(), SizeIs(3));
  move(100, 20);  // dragged over the second
  EXPECT_THAT(items(), SizeIs(2));
  EXPECT_FALSE(d().selected.has_value());
  up();
  // After the second rectangle is erased, the first is still index 0, and pressing it leaves only
  // the one at x 200.
  down(0, 20);  // pressed on the first
  EXPECT_THAT(items(), SizeIs(1));
  EXPECT_EQ(items()[0].points[0], (Point{200, 0}));
}

TEST_F(DrawerTest, ADrawingMovesOnlyWithTheLeftButtonAndEndsAtAnyRelease) {
  down(10, 10);
  // Right-button and hover moves add no point, so the drawing keeps its two press copies; the left
  // move then makes three.
  move(20, 10, ui::MouseButton::right);
  move(30, 10, std::nullopt);
  EXPECT_THAT(d().drawing->points, SizeIs(2));
  move(40, 10);
  up();  // the view runs this for a release inside or outside the canvas
  EXPECT_FALSE(d().drawing.has_value());
  ASSERT_THAT(items(), SizeIs(1));
  EXPECT_THAT(items()[0].points, SizeIs(3));
}

TEST_F(DrawerTest, TheTextToolOpensAFocusedFieldThatCommitsItsTrimmedText) {
  tool(&Drawer::t_text);
  down(50, 60);
  ASSERT_TRUE(d().text_field.has_value());
  EXPECT_EQ(d().text_field->text_anchor, (Point{50, 60}));
  // The field is its own entity, read through the app.
  const input::TextInput& in = t.app().read(d().text_field->input);
  EXPECT_EQ(in.placeholder, "Text");
  EXPECT_FALSE(in.multiline || in.newline_on_enter);
  // Opening the field moves focus to it in the board's window.
  EXPECT_EQ(t.window(win).focused(), in.focus_handle.id());

  field("  Hello  ", &input::TextInput::submit);
  EXPECT_FALSE(d().text_field.has_value());
  ASSERT_THAT(items(), SizeIs(1));
  EXPECT_EQ(items()[0].kind, DrawItemKind::Text);
  EXPECT_EQ(items()[0].text, "Hello");
  EXPECT_THAT(items()[0].points, ElementsAre(Point{50, 60}));
  EXPECT_EQ(items()[0].colour, d().colour);
}

TEST_F(DrawerTest, BlankOrCancelledFieldsAddNothing) {
  tool(&Drawer::t_text);
  down(10, 10);
  field(" \t\u3000", &input::TextInput::submit);  // an ideographic space is blank too
  EXPECT_FALSE(d().text_field.has_value());
  down(10, 10);
  field("kept?", &input::TextInput::cancel);
  EXPECT_FALSE(d().text_field.has_value());
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(t.app().entity_count(), 2u);  // the root view and the board: no field left
}

TEST_F(DrawerTest, ThePendingFieldCommitsAtTheNextCanvasPress) {
  tool(&Drawer::t_text);
  down(10, 10);
  field("first", nullptr);
  down(100, 100);  // commits "first", opens a new field
  ASSERT_THAT(items(), SizeIs(1));
  EXPECT_EQ(items()[0].text, "first");
  ASSERT_TRUE(d().text_field.has_value());
  EXPECT_EQ(d().text_field->text_anchor, (Point{100, 100}));
  field("second", nullptr);
  tool(&Drawer::t_pen);
  down(0, 0);  // any tool commits
  EXPECT_THAT(items(), SizeIs(2));
  EXPECT_FALSE(d().text_field.has_value());
}

// The tool and menu state machine: each control from a few starting states.
TEST_F(DrawerTest, ToolAndMenuTransitions) {
  using T = DrawerTool;
  using M = DrawerMenu;
  using Control = void (Drawer::*)(Cx&);
  // Each case forces the tool and menu, runs one control, and checks the pair that results.
  struct Case {
    const char* control;
    Control op;
    T tool;
    M menu;
    T tool_after;
    M menu_after;
  };
  // From Pen with Shapes open, t_pen swaps to the pen menu. From any other tool it only switches
  // to Pen and closes the menu. Controls outside the tool and menu pair leave both unchanged.
  const std::vector<Case> cases = {
      {"t-pen", &Drawer::t_pen, T::Pen, M::Closed, T::Pen, M::Pen},
      {"t-pen", &Drawer::t_pen, T::Pen, M::Pen, T::Pen, M::Closed},
      {"t-pen", &Drawer::t_pen, T::Pen, M::Shapes, T::Pen, M::Pen},
      {"t-pen", &Drawer::t_pen, T::Eraser, M::Closed, T::Pen, M::Closed},
      {"t-pen", &Drawer::t_pen, T::Select, M::Shapes, T::Pen, M::Closed},
      {"t-shapes", &Drawer::t_shapes, T::Pen, M::Closed, T::Pen, M::Shapes},
      {"t-shapes", &Drawer::t_shapes, T::Select, M::Shapes, T::Select, M::Closed},
      {"t-shapes", &Drawer::t_shapes, T::Text, M::Pen, T::Text, M::Shapes},
      {"t-select", &Drawer::t_select, T::Pen, M::Pen, T::Select, M::Closed},
      {"t-text", &Drawer::t_text, T::Pen, M::Shapes, T::Text, M::Closed},
      {"t-eraser", &Drawer::t_eraser, T::Shapes, M::Pen, T::Eraser, M::Closed},
      {"pen-pen", &Drawer::pen_pen, T::Pen, M::Pen, T::Pen, M::Pen},
      {"pen-marker", &Drawer::pen_marker, T::Pen, M::Pen, T::Pen, M::Pen},
      {"t-fill", &Drawer::t_fill, T::Pen, M::Pen, T::Pen, M::Pen},
      {"t-undo", &Drawer::t_undo, T::Pen, M::Pen, T::Pen, M::Pen},
      {"outside the panel", &Drawer::close_menu, T::Shapes, M::Shapes, T::Shapes, M::Closed},
  };
  for (const Case& c : cases) {
    edit([&](Drawer& b, Cx& cx) {
      b.tool = c.tool;
      b.menu = c.menu;
      (b.*c.op)(cx);
    });
    EXPECT_EQ(d().tool, c.tool_after) << c.control;
    EXPECT_EQ(d().menu, c.menu_after) << c.control;
  }
  // A width keeps the pen menu open; a shape entry closes the shape menu.
  edit([](Drawer& b, Cx& cx) {
    b.tool = T::Pen;
    b.menu = M::Pen;
    // Index 0 picks 2.0 from kPenWidths while the pen menu stays open.
    b.pen_w(0, cx);
  });
  EXPECT_EQ(d().width, 2.0f);
  EXPECT_EQ(d().menu, M::Pen);
  edit([](Drawer& b, Cx& cx) {
    b.menu = M::Shapes;
    b.sh_entry(DrawItemKind::Hexagon, cx);
  });
  EXPECT_EQ(d().tool, T::Shapes);
  EXPECT_EQ(d().shape, DrawItemKind::Hexagon);
  EXPECT_EQ(d().menu, M::Closed);
  // A canvas press closes any menu for good.
  edit([](Drawer& b, Cx&) { b.menu = M::Shapes; });
  down(5, 5);
  EXPECT_EQ(d().menu, M::Closed);
}

TEST_F(DrawerTest, SwatchesAndAppearance) {
  // Swatch 1 is fixed, so a later theme change alters neither the ink nor the drawn item; only
  // swatch 0 follows the theme.
  edit([](Drawer& b, Cx& cx) { b.swatch(swatch_colours()[1], cx); });
  stroke({0, 0}, {{40, 0}});
  set_light_theme(true);  // switching the appearance keeps the ink and the items
  EXPECT_EQ(d().colour, 0xe5484du);
  EXPECT_EQ(items()[0].colour, 0xe5484du);
  EXPECT_EQ(swatch_colours()[0], 0x1c1c1eu);
  tool(&Drawer::t_select);
  EXPECT_EQ(d().colour, 0xe5484du);
}

TEST_F(DrawerTest, DiscardEmitsDone) {
  // Discard only emits the event, and done_events counts each DrawerDone.
  tool(&Drawer::drawer_discard);
  EXPECT_EQ(done_events, 1);
}

}  // namespace
}  // namespace vorn::drawer
