/*
 * Tests the shared geometry and the canvas paint. The free tests build items with `shape` and
 * `label`, then check the outline points, text box widths, item boxes and hit tests against worked
 * numbers. `CanvasPaintTest` opens a scratch window whose canvas calls `drawer_canvas_prepaint` or
 * `drawer_canvas_paint`, then reads the frame's primitives, the board's recorded bounds, or a
 * rendered image. Exact `Point` equality is used where the values are whole; `Near` is used where
 * they come from trigonometry.
 */
#include "drawer/geometry.h"

#include <cmath>
#include <numbers>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "drawer/testing/sample_drawing.h"
#include "input/theme.h"
#include "ui/testing/scratch_view.h"

namespace vorn::drawer {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;
using ui::Point;

// A float pi, so the angle checks compare against the same type the outlines are built in.
constexpr float kPi = std::numbers::pi_v<float>;

// A two-point item (press point, end point), unfilled and 3.5 wide unless told otherwise. The hit
// tests below depend on that 3.5.
DrawItem shape(DrawItemKind kind, Point p0, Point p1, bool fill = false, float width = 3.5f) {
  return DrawItem{.points = {p0, p1}, .width = width, .fill = fill, .kind = kind};
}

DrawItem label(std::string text, Point anchor) {
  return DrawItem{.points = {anchor}, .text = std::move(text), .kind = DrawItemKind::Text};
}

// Both coordinates within 1e-3. Arc, star and ellipse points come from sin and cos and are never
// exactly whole.
MATCHER_P2(Near, x, y, "") {
  return std::fabs(arg.x - x) < 1e-3f && std::fabs(arg.y - y) < 1e-3f;
}

// The outline goes from the press point along x to the end's x, then down to the end, back along
// x, and repeats the press point to close. The corners are not sorted, so a drag up and to the
// left keeps this order.
TEST(ShapeOutline, TheRectangleStartsAtItsPressPoint) {
  auto outline = shape_outline(shape(DrawItemKind::Rect, {100, 80}, {10, 20}));
  EXPECT_THAT(outline, ElementsAre(ElementsAre(Point{100, 80}, Point{10, 80}, Point{10, 20},
                                               Point{100, 20}, Point{100, 80})));
}

// The radius is half the shorter side, capped at 10. A 12 × 100 box gives 6, a 100 × 100 box gives
// 10, and a zero-width box gives 0. Each corner is 6 points and the closing repeat makes 25 (4 × 6
// + 1).
TEST(ShapeOutline, RoundedRectanglesTakeARadiusOfAtMostTen) {
  struct Case {
    Point p1;
    float radius;
  };
  for (const Case& c : {Case{{12, 100}, 6}, Case{{100, 100}, 10}, Case{{0, 50}, 0}}) {
    auto outline = shape_outline(shape(DrawItemKind::RoundRect, {0, 0}, c.p1));
    ASSERT_THAT(outline, SizeIs(1));
    const auto& line = outline[0];
    ASSERT_THAT(line, SizeIs(25)) << c.radius;
    EXPECT_EQ(line.front(), line.back());
    const float r = c.radius;
    // The top-right arc runs from the top edge to the right edge, then the others follow.
    EXPECT_THAT(line[0], Near(c.p1.x - r, 0));
    // Index 5 ends the top-right arc on the right edge, and index 6 begins the bottom-right arc.
    // The arcs are not joined by a shared point.
    EXPECT_THAT(line[5], Near(c.p1.x, r));
    EXPECT_THAT(line[6], Near(c.p1.x, c.p1.y - r));
    EXPECT_THAT(line[12], Near(r, c.p1.y));
    EXPECT_THAT(line[18], Near(0, r));
  }
}

// Each head is 12 long and turned π − 0.45 from the shaft's direction, so it points back along the
// shaft. The shaft is outline[0] and the two heads are outline[1] and outline[2].
TEST(ShapeOutline, ArrowHeadsPointBackAtPlusAndMinus045Radians) {
  for (Point p1 : {Point{100, 0}, Point{0, 0}}) {  // a zero-length arrow points right
    auto outline = shape_outline(shape(DrawItemKind::Arrow, {0, 0}, p1));
    ASSERT_THAT(outline, SizeIs(3));
    EXPECT_THAT(outline[0], ElementsAre(Point{0, 0}, p1));
    for (int i : {1, 2}) {
      ASSERT_THAT(outline[i], SizeIs(2));
      EXPECT_EQ(outline[i][0], p1);
      const float dx = outline[i][1].x - p1.x, dy = outline[i][1].y - p1.y;
      EXPECT_NEAR(std::hypot(dx, dy), 12, 1e-4);
      // Taking the absolute value of atan2 accepts either side. The sign checks below then tell
      // the two heads apart.
      EXPECT_NEAR(std::fabs(std::atan2(dy, dx)), kPi - 0.45f, 1e-4);
    }
    EXPECT_LT(outline[1][1].y, 0);  // one head each side of the shaft, the first above
    EXPECT_GT(outline[2][1].y, 0);
  }
}

// The box (0,0)–(100,200) has its centre at (50,100) with radii 50 and 100. Star, hexagon and
// ellipse scale each axis by its own radius.
TEST(ShapeOutline, StarsHexagonsEllipsesAndBubbles) {
  auto star = shape_outline(shape(DrawItemKind::Star, {0, 0}, {100, 200}))[0];
  ASSERT_THAT(star, SizeIs(11));
  EXPECT_THAT(star[0], Near(50, 0));    // the first point straight above the centre
  // An inner point sits at 0.45 of the radius. Here that is 100 + 0.45 × 100 = 145.
  EXPECT_THAT(star[5], Near(50, 145));  // an inner point, straight below
  EXPECT_THAT(star[10], Near(50, 0));
  // Dividing by the radii undoes the stretch, so every inner point lies at 0.45 on both axes.
  EXPECT_NEAR(std::hypot((star[1].x - 50) / 50, (star[1].y - 100) / 100), 0.45f, 1e-5);

  auto hex = shape_outline(shape(DrawItemKind::Hexagon, {0, 0}, {100, 200}))[0];
  ASSERT_THAT(hex, SizeIs(7));
  EXPECT_THAT(hex[0], Near(50, 0));
  EXPECT_THAT(hex[3], Near(50, 200));
  EXPECT_THAT(hex[1], Near(50 + 50 * std::cos(kPi / 6), 100 - 100 * 0.5f));
  EXPECT_THAT(hex[6], Near(50, 0));

  auto ellipse = shape_outline(shape(DrawItemKind::Ellipse, {0, 0}, {100, 50}))[0];
  // 48 segments plus the closing repeat. Index 12 is a quarter turn from the start.
  ASSERT_THAT(ellipse, SizeIs(49));
  EXPECT_THAT(ellipse[0], Near(100, 25));
  EXPECT_THAT(ellipse[12], Near(50, 50));  // clockwise on screen: down first
  EXPECT_THAT(ellipse[48], Near(100, 25));

  // The corners are sorted here, so the drag from (100,100) to (0,0) gives the same bubble. The
  // body takes the top 72 % of the height. The tail runs from x 42 down to its tip at (28,100) and
  // back up at x 28.
  auto bubble = shape_outline(shape(DrawItemKind::Bubble, {100, 100}, {0, 0}))[0];
  EXPECT_THAT(bubble, ElementsAre(Point{0, 0}, Point{100, 0}, Point{100, 72}, Near(42, 72),
                                  Near(28, 100), Near(28, 72), Point{0, 72}, Point{0, 0}));
}

TEST(ShapeOutline, TextAndSinglePointsHaveNone) {
  EXPECT_TRUE(shape_outline(label("Hi", {0, 0})).empty());
  // With only one point there is no outline.
  EXPECT_TRUE(shape_outline(DrawItem{.points = {{1, 1}}}).empty());
  // An item left at its default kind uses all its points, not just the first two, and the repeated
  // (0,0) stays in.
  EXPECT_THAT(shape_outline(DrawItem{.points = {{0, 0}, {0, 0}, {5, 5}}}), ElementsAre(SizeIs(3)));
}

// Width is bytes × 16 × 0.55. "Hi" gives 2 × 8.8 = 17.6, raised to the 24 minimum. Ten ASCII
// letters give 88. Ten "é" are 20 UTF-8 bytes, so 176. No text gives 40.
TEST(TextBox, CountsBytesWithA24PxMinimum) {
  struct Case {
    std::optional<std::string> text;
    float width;
  };
  for (const Case& c :
       {Case{"Hi", 24}, Case{"abcdefghij", 88}, Case{"éééééééééé", 176}, Case{std::nullopt, 40}}) {
    DrawItem item{.points = {{5, 7}}, .text = c.text, .kind = DrawItemKind::Text};
    EXPECT_EQ(text_box(item), (ui::Bounds{{5, 7}, {c.width, 22.4f}})) << c.text.value_or("none");
  }
}

TEST(HitTest, ByOutlineForStrokesAndByBoxForFilledShapesAndText) {
  const std::vector<DrawItem> line = {shape(DrawItemKind::Line, {0, 0}, {100, 0})};
  const std::vector<DrawItem> star = {shape(DrawItemKind::Star, {0, 0}, {100, 100}, true)};
  const std::vector<DrawItem> open_star = {shape(DrawItemKind::Star, {0, 0}, {100, 100})};
  const std::vector<DrawItem> arrow = {shape(DrawItemKind::Arrow, {0, 0}, {100, 100}, true)};
  const std::vector<DrawItem> text = {label("Hi", {10, 10})};
  struct Case {
    const char* what;
    const std::vector<DrawItem>& items;
    Point p;
    bool hit;
  };
  // The filled star's box (0,0)–(100,100), grown 8, includes (−8,−8) on its edge. The unfilled
  // star is hit only near its outline: its top tip is (50,0), 11 from (50,−11). The arrow's fill
  // flag is ignored, so (90,10), far from shaft and heads, misses. The text box at (10,10) is 24 ×
  // 22.4; grown 8 it spans x −2..42 and y 2..40.4.
  const std::vector<Case> cases = {
      {"line at 11.4", line, {50, 11.4f}, true},
      {"line at 11.5", line, {50, 11.5f}, false},
      {"past the line's end", line, {111, 0}, true},
      {"far past the line's end", line, {112, 0}, false},
      {"filled star's grown corner", star, {-8, -8}, true},
      {"outside the grown box", star, {-8.1f, 50}, false},
      {"unfilled star's corner", open_star, {-8, -8}, false},
      {"unfilled star's centre", open_star, {50, 50}, false},
      {"unfilled star's tip", open_star, {50, -11}, true},
      {"a filled arrow's empty corner", arrow, {90, 10}, false},
      {"text box grown, edge included", text, {2, 40}, true},
      {"right of the text box", text, {42.1f, 20}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hit_test_item(c.items, c.p).has_value(), c.hit) << c.what;
  }
  // Items are tried from the last. (30,30) lies in both rectangles and gives index 1; (5,5) lies
  // only in the first.
  const std::vector<DrawItem> both = {shape(DrawItemKind::Rect, {0, 0}, {50, 50}, true),
                                      shape(DrawItemKind::Rect, {20, 20}, {70, 70}, true)};
  EXPECT_EQ(hit_test_item(both, {30, 30}), 1u);
  EXPECT_EQ(hit_test_item(both, {5, 5}), 0u);
  EXPECT_EQ(hit_test_item({}, {5, 5}), std::nullopt);
}

// The points span x 10..30 and y 5..40, giving origin (10,5) and size 20 × 35. The width of 20 and
// the repeated first point change nothing.
TEST(ItemBox, AStrokeIsBoxedByItsPointsNotItsWidth) {
  DrawItem stroke{.points = {{10, 10}, {10, 10}, {30, 5}, {20, 40}}, .width = 20};
  EXPECT_EQ(item_box(stroke), (ui::Bounds{{10, 5}, {20, 35}}));
  EXPECT_EQ(item_box(label("Hi", {1, 2})), text_box(label("Hi", {1, 2})));
}

// --- Painting into a frame ----------------------------------------------------------

class CanvasPaintTest : public ui::ElementTest {
 protected:
  // Paints `snapshot` in a canvas and returns the frame's primitives.
  const std::vector<ui::Primitive>& paint(DrawerSnapshot snapshot) {
    // The canvas's prepaint does nothing here, so only the paint callback adds primitives.
    open([snapshot](ui::Window&, auto&) -> ui::AnyElement {
      return ui::canvas([](ui::Bounds, ui::Window&, ui::App&) {},
                        [snapshot](ui::Bounds, ui::Window& w, ui::App&) {
                          drawer_canvas_paint(snapshot, w);
                        })
          .size_full();
    });
    // The primitives of the frame just built, in paint order.
    return t.window(win).scene().primitives();
  }
  // An item of the sample moved below the 44 px header, as the board holds it.
  static DrawItem offset_by(DrawItem item) {
    // Moves the item down by the header height so it lands where the canvas starts.
    for (Point& p : item.points) p.y += 44;
    return item;
  }
  static DrawerSnapshot of(std::vector<DrawItem> items, std::optional<std::size_t> selected = {}) {
    // The items go behind the shared const handle the snapshot holds. No item is being drawn.
    return {std::make_shared<const std::vector<DrawItem>>(std::move(items)), std::nullopt,
            selected};
  }
};

// 0xe5484d is r 229, g 72, b 77, with red the largest and a spread of 157. The hue is ((72 − 77) /
// 157 mod 6) / 6 ≈ 0.9947. The alpha is carried over unchanged.
TEST_F(CanvasPaintTest, FilledKindsAreFillsAndTheRestStrokes) {
  DrawItem star = shape(DrawItemKind::Star, {0, 0}, {100, 100}, true);
  star.colour = 0xe5484d;
  star.alpha = 0.42f;
  const auto& prims = paint(of({star, shape(DrawItemKind::Arrow, {0, 0}, {100, 0}, true, 6)}));
  // One fill for the star, then three strokes for the arrow's shaft and two heads.
  ASSERT_THAT(prims, SizeIs(4));
  const auto& fill = std::get<ui::PaintPath>(prims[0]);
  EXPECT_FALSE(fill.stroke.has_value());
  EXPECT_THAT(fill.points, SizeIs(11));
  EXPECT_NEAR(fill.colour.h, 0.9947f, 1e-3);
  EXPECT_FLOAT_EQ(fill.colour.a, 0.42f);
  for (int i = 1; i <= 3; ++i) {
    const auto& head = std::get<ui::PaintPath>(prims[i]);
    ASSERT_TRUE(head.stroke.has_value());
    EXPECT_EQ(head.stroke->width, 6);
    EXPECT_EQ(head.stroke->cap, ui::LineCap::butt);
    EXPECT_EQ(head.stroke->join, ui::LineJoin::miter);
    EXPECT_EQ(head.stroke->miter_limit, 4);
    EXPECT_FLOAT_EQ(head.stroke->tolerance, 0.1f);
  }
}

TEST_F(CanvasPaintTest, ItemsThenTheDrawingThenTheSelectionFrame) {
  // Selecting item 0, the label at (10,20), puts the frame around its 24 × 22.4 box grown 6. That
  // gives (4,14) to (40,48.4).
  DrawerSnapshot snap = of({label("Hi", {10, 20}), shape(DrawItemKind::Line, {0, 0}, {9, 9})}, 0);
  snap.drawing = DrawItem{.points = {{1, 1}, {1, 1}, {2, 2}}};
  const auto& prims = paint(snap);
  // The label, the line, the drawing and the frame, in that order.
  ASSERT_THAT(prims, SizeIs(4));
  const auto& text = std::get<ui::PaintText>(prims[0]);
  EXPECT_EQ(text.origin, (Point{10, 20}));
  EXPECT_FLOAT_EQ(text.line_height, 22.4f);
  EXPECT_EQ(text.line->line.text, "Hi");
  EXPECT_EQ(text.line->line.font_size, 16);
  EXPECT_THAT(std::get<ui::PaintPath>(prims[2]).points, SizeIs(3));  // the drawing, after the items
  const auto& frame = std::get<ui::PaintPath>(prims[3]);
  EXPECT_THAT(frame.points, ElementsAre(Point{4, 14}, Point{40, 14}, Near(40, 48.4f),
                                        Near(4, 48.4f), Point{4, 14}));
  EXPECT_EQ(frame.stroke->width, 1);
  // (52,120,246) has blue largest and a spread of 194. The hue is (4 + (52 − 120) / 194) × 60 /
  // 360 ≈ 0.608.
  EXPECT_NEAR(frame.colour.h, 0.608f, 1e-3);
}

TEST_F(CanvasPaintTest, ASelectionOutsideTheListDrawsNoFrame) {
  // Index 3 with one item: only the line is painted.
  EXPECT_THAT(paint(of({shape(DrawItemKind::Line, {0, 0}, {9, 9})}, 3)), SizeIs(1));
}

TEST_F(CanvasPaintTest, ThePrepaintRecordsTheCanvasBoundsWithoutARedraw) {
  std::optional<ui::Entity<Drawer>> board;
  open([&](ui::Window& w, ui::Context<ui::ScratchView>& cx) -> ui::AnyElement {
    // The render closure runs again on later frames. Making the board only once keeps one entity
    // for the check below.
    if (!board) {
      board = cx.app().make<Drawer>(
          [&](Drawer::Context& bcx) { return Drawer(std::nullopt, w.handle(), bcx); });
    }
    auto weak = board->downgrade();
    return ui::div()
        .size_full()
        .flex_col()
        .child(ui::div().h(44).flex_none())
        .child(ui::canvas([weak](ui::Bounds b, ui::Window&,
                                 ui::App& app) { drawer_canvas_prepaint(weak, b, app); },
                          [](ui::Bounds, ui::Window&, ui::App&) {})
                   .w_full()
                   .flex_1());
  });
  // Below the 44 px header, the canvas fills the rest of the 800 × 600 window.
  EXPECT_EQ(t.app().read(*board).canvas_bounds, (ui::Bounds{{0, 44}, {800, 556}}));
  // Recording the bounds must not ask for another frame.
  EXPECT_FALSE(t.window(win).is_dirty());
}

// The canvas through the headless renderer in either appearance (the canvas
// colour behind it); VORN_DRAWER_PNG_DIR keeps the pictures.
TEST_F(CanvasPaintTest, ASampleDrawingOnTheCanvasInBothAppearances) {
  struct Look {
    const char* name;
    Rgba background;
    std::uint32_t ink;
  };
  // The ink is picked per appearance so strokes stay visible on either background.
  for (const Look& look : {Look{"light", rgba8(255, 255, 255), 0x1c1c1e},
                           Look{"dark", rgba8(0x1b, 0x1b, 0x1d), 0xf2f2f2}}) {
    std::vector<DrawItem> items;
    for (const DrawItem& item : testing::sample_drawing(look.ink)) items.push_back(offset_by(item));
    // The items are moved under the header, with item 5 selected so the frame is painted too.
    DrawerSnapshot snap = of(std::move(items), 5);
    const ui::Hsla canvas_colour = input::to_hsla(look.background);
    open(
        [snap, canvas_colour](ui::Window&, auto&) -> ui::AnyElement {
          return ui::div()
              .size_full()
              .flex_col()
              .bg(canvas_colour)
              .child(ui::div().h(44).flex_none())
              .child(ui::canvas([](ui::Bounds, ui::Window&, ui::App&) {},
                                [snap](ui::Bounds, ui::Window& w, ui::App&) {
                                  drawer_canvas_paint(snap, w);
                                })
                         .w_full()
                         .flex_1());
        },
        {400, 344});
    ui::Image image = t.render(win);
    const ui::Pixel filled = image.pixel(175, 94);  // the filled rounded rectangle
    // The filled rounded rectangle must come out at exactly this colour on both backgrounds.
    EXPECT_EQ(filled, (ui::Pixel{0x34, 0x78, 0xf6, 255})) << look.name;
    if (auto dir = env_get("VORN_DRAWER_PNG_DIR")) {
      ASSERT_TRUE(t.save_png(win, std::filesystem::path(*dir) /
                                      (std::string("canvas-") + look.name + ".png"))
                      .has_value());
    }
  }
}

}  // namespace
}  // namespace vorn::drawer
