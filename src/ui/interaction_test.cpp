/*
 * Exercises pointer events, scrolling, uniform lists, animation, scene painting and images. Each
 * test opens a window through the fixture's `open` with a render callback, then drives it through
 * the harness `t` (clicks, moves, wheel, drags, drops, advancing the clock) and checks logged
 * listener calls, element records from `at`, `has` or `t.element`, or the scene's primitives.
 * Render callbacks capture test locals by reference, so a test changes a local and calls `redraw`
 * to get a different next frame. `PointerTest` adds a log of listener calls, and `ScrollTest` adds
 * a fixed ten-row scroll list.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/testing/scratch_view.h"

namespace vorn::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The helpers return listeners that append a label to `log`, so a test checks which listeners ran
// and in what order.
class PointerTest : public ElementTest {
 protected:
  // A listener that logs `what`.
  auto down(std::string what) {
    // The label is copied into the lambda, but `this` is captured, so the listener is only valid
    // while the fixture lives.
    return [this, what](const MouseDownEvent&, Window&, App&) { log.push_back(what); };
  }
  auto up(std::string what) {
    return [this, what](const MouseUpEvent&, Window&, App&) { log.push_back(what); };
  }
  auto clicked(std::string what) {
    return [this, what](const ClickEvent& e, Window&, App&) {
      // The click count is appended, e.g. the second of two quick clicks on "b" logs "b x2".
      log.push_back(what + " x" + std::to_string(e.click_count()));
    };
  }
  // Labels in the order their listeners ran; tests clear it between steps.
  std::vector<std::string> log;
};

TEST_F(PointerTest, DownOutsideRunsBeforeTheTargetsHandlers) {
  // An open menu closes on a press outside it, before the press reaches the button.
  open([this](Window&, auto&) -> AnyElement {
    return div().size_full().children(
        div().id("button").w(50).h(50).on_mouse_down(MouseButton::left, down("button down")),
        div().id("menu").w(100).h(100).on_mouse_down_out(down("menu: outside")));
  });
  // The menu's outside listener fires though the button, not the menu, was pressed, and it fires
  // before the button's own listener.
  t.click(win, "button");
  EXPECT_THAT(log, ElementsAre("menu: outside", "button down"));
  log.clear();
  // A press inside the menu fires neither its outside listener nor anything on the button.
  t.click(win, "menu");
  EXPECT_THAT(log, IsEmpty());
}

TEST_F(PointerTest, ListenersBubbleFromTheTopmostUntilPropagationStops) {
  bool stop = false;
  open([&](Window&, auto&) -> AnyElement {
    return div()
        .id("card")
        .size(200)
        .on_click(clicked("card"))
        .on_mouse_down(MouseButton::left, down("card down"))
        .child(div()
                   .id("control")
                   .size(20)
                   .on_mouse_down(MouseButton::left, down("control down"))
                   .on_click([&](const ClickEvent&, Window& w, App&) {
                     log.push_back("control click");
                     if (stop) w.stop_propagation();
                   }));
  });
  t.click(win, "control");
  // Both mouse-down listeners run, inner first, before any click listener; the click then bubbles
  // from control to card.
  EXPECT_THAT(log, ElementsAre("control down", "card down", "control click", "card x1"));
  log.clear();
  // `stop` is captured by reference, so the click listener reads the new value on the next click.
  stop = true;
  redraw();
  t.click(win, "control");
  // Stopping propagation inside the control's click listener keeps the card's click listener from
  // running; the mouse-downs had already reached both.
  EXPECT_THAT(log, ElementsAre("control down", "card down", "control click"));
}

TEST_F(PointerTest, AClickNeedsDownAndUpOnTheSameElement) {
  open([this](Window&, auto&) -> AnyElement {
    return div().size_full().children(div().id("a").w(100).h(100).on_click(clicked("a")),
                                      div().id("b").w(100).h(100).on_click(clicked("b")));
  });
  t.mouse_down(win, t.centre_of(win, "a"));
  t.mouse_up(win, t.centre_of(win, "b"));
  // Neither element saw both the press and the release, so neither gets a click.
  EXPECT_THAT(log, IsEmpty());
  // A right press and release is no click either.
  t.click(win, "a", MouseButton::right);
  EXPECT_THAT(log, IsEmpty());
  // Two quick presses at one place count as a double click.
  t.click(win, "b");
  // Two presses at the same centre 100 ms apart count as one double click, so the second click
  // carries count 2.
  t.advance(std::chrono::milliseconds(100));
  t.click(win, "b");
  EXPECT_THAT(log, ElementsAre("b x1", "b x2"));
}

TEST_F(PointerTest, ClickCarriesTheModifiersOfTheRelease) {
  Modifiers seen;
  open([&](Window&, auto&) -> AnyElement {
    return div().id("row").size(50).on_click(
        [&](const ClickEvent& e, Window&, App&) { seen = e.modifiers(); });
  });
  t.mouse_down(win, {10, 10});
  // The press had no modifiers and the release had cmd, and the click reports cmd.
  t.mouse_up(win, {10, 10}, MouseButton::left, Modifiers{.cmd = true});
  EXPECT_TRUE(seen.cmd);
}

TEST_F(PointerTest, BlockingOverlayHidesWhatLiesBeneath) {
  bool blocking = true;
  open([&](Window&, auto&) -> AnyElement {
    Div popup = div().id("popup").absolute().left(0).top(0).w(200).h(200).on_mouse_down(
        MouseButton::left, down("popup"));
    // `block_mouse` makes the popup hide what lies under it from hit testing, not only take its
    // own press.
    if (blocking) popup.block_mouse();
    return div().size_full().relative().children(
        div()
            .id("card")
            .w(300)
            .h(300)
            .cursor_pointer()
            .hover([](StyleRefinement& s) { s.bg(black()); })
            .on_mouse_down(MouseButton::left, down("card")),
        std::move(popup));
  });
  // (50, 50) is inside both the popup (200 × 200 at the origin) and the card (300 × 300) under it.
  t.mouse_move(win, {50, 50});
  EXPECT_FALSE(t.element(win, "card").hovered);
  // With the card hidden, its `cursor_pointer` does not apply, so the cursor stays the arrow.
  EXPECT_EQ(t.window(win).cursor_style(), CursorStyle::arrow);
  t.click_at(win, {50, 50});
  EXPECT_THAT(log, ElementsAre("popup"));
  log.clear();
  blocking = false;
  redraw();
  t.click_at(win, {50, 50});
  // Without blocking, the press reaches both, the popup first since it comes later among the
  // children and so sits on top.
  EXPECT_THAT(log, ElementsAre("popup", "card"));
  EXPECT_TRUE(t.element(win, "card").hovered);
  EXPECT_EQ(t.window(win).cursor_style(), CursorStyle::pointing_hand);
  EXPECT_EQ(t.record(0).cursor, CursorStyle::pointing_hand);
}

TEST_F(PointerTest, UpOutsideEndsADragThatLeftTheElement) {
  open([this](Window&, auto&) -> AnyElement {
    return div().size_full().child(div()
                                       .id("canvas")
                                       .w(100)
                                       .h(100)
                                       .on_mouse_up(MouseButton::left, up("up inside"))
                                       .on_mouse_up_out(MouseButton::left, up("up outside")));
  });
  t.mouse_down(win, {50, 50});
  // The press was inside the 100 × 100 canvas and the release at (400, 400) outside it, so only
  // the outside listener runs.
  t.mouse_up(win, {400, 400});
  t.mouse_down(win, {50, 50});
  t.mouse_up(win, {60, 60});
  // The second press and release are both inside, and only the inside listener runs, so the two
  // listeners never fire for the same release.
  EXPECT_THAT(log, ElementsAre("up outside", "up inside"));
}

TEST_F(PointerTest, MovesCarryThePressedButton) {
  std::vector<std::optional<MouseButton>> seen;
  open([&](Window&, auto&) -> AnyElement {
    return div().id("area").size_full().on_mouse_move(
        [&](const MouseMoveEvent& e, Window&, App&) { seen.push_back(e.pressed_button); });
  });
  t.mouse_move(win, {10, 10});
  t.mouse_down(win, {10, 10});
  t.mouse_move(win, {20, 10});
  t.mouse_up(win, {20, 10});
  // Only the two moves record: the one before the press carries no button, the one while pressed
  // carries left; press and release are not moves.
  EXPECT_THAT(seen, ElementsAre(std::nullopt, MouseButton::left));
}

TEST_F(PointerTest, HoverStylesAndGroupsComeFromThePreviousFrame) {
  open([](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().children(
        div()
            .id("card")
            .group("card")
            .h(100)
            .hover([](StyleRefinement& s) { s.bg(white()); })
            .child(div().id("select").size(16).opacity(0).group_hover(
                "card", [](StyleRefinement& s) { s.opacity(1); })),
        div().id("other").h(100));
  });
  // With the pointer not on the card yet, the box keeps its base opacity 0.
  EXPECT_EQ(t.element(win, "select").style.opacity, 0);
  t.hover(win, "other");
  EXPECT_EQ(t.element(win, "select").style.opacity, 0);
  // The pointer over the card, not over the select box, reveals the box.
  t.mouse_move(win, {400, 50});
  // (400, 50) is on the card, which has no set width yet spans the window, but far right of the 16
  // px box at its left, so the group hover alone reveals it.
  EXPECT_EQ(t.element(win, "select").style.opacity, 1);
  EXPECT_EQ(t.element(win, "card").style.background, white());
  t.hover(win, "other");
  EXPECT_EQ(t.element(win, "select").style.opacity, 0);
  // Leaving the card drops both hover styles; the background goes back to unset, not to some
  // explicit colour.
  EXPECT_EQ(t.element(win, "card").style.background, std::nullopt);
}

TEST_F(PointerTest, PressFocusesTheTopmostTrackedHandleUnlessAListenerMovedIt) {
  FocusHandle outer = t.app().focus_handle(), field = t.app().focus_handle(),
              menu = t.app().focus_handle();
  open([&](Window&, auto&) -> AnyElement {
    return div().id("root").size_full().flex_col().track_focus(outer).children(
        div().id("field").h(50).track_focus(field),
        div().id("card").h(50).on_mouse_down(
            MouseButton::right, [&](const MouseDownEvent&, Window& w, App&) { menu.focus(w); }),
        div().id("menu").h(50).track_focus(menu));
  });
  t.click(win, "field");
  // "field" tracks its own handle, so a press on it focuses that handle.
  EXPECT_EQ(t.window(win).focused(), field.id());
  t.click(win, "card");
  // "card" tracks no handle, so the press focuses the root's handle, the tracked one around it.
  EXPECT_EQ(t.window(win).focused(), outer.id());
  t.click(win, "card", MouseButton::right);
  // The right-press listener focuses `menu` itself, and the press's own focusing does not undo
  // that.
  EXPECT_EQ(t.window(win).focused(), menu.id());
}

TEST_F(PointerTest, DroppedFilesGoToTheTargetUnderThePointerOrToTheRoot) {
  std::vector<std::string> got;
  auto take = [&](std::string who) {
    return [&, who](const FileDropEvent& e, Window&, App&) {
      for (const auto& p : e.paths) got.push_back(who + ":" + p);
    };
  };
  open([&](Window&, auto&) -> AnyElement {
    return div()
        .id("root")
        .size_full()
        .flex_col()
        .on_drop(take("root"))
        .child(div().id("composer").h(64).on_drop(take("composer")));
  });
  // A drop with no position goes to the root.
  EXPECT_TRUE(t.drop_paths(win, {"/tmp/a.png"}));
  EXPECT_TRUE(t.drop_paths(win, {"/tmp/b.png"}, t.centre_of(win, "composer")));
  // (400, 400) is below the 64 px composer at the top, so the root takes this drop.
  EXPECT_TRUE(t.drop_paths(win, {"/tmp/c.png"}, Point{400, 400}));
  EXPECT_THAT(got, ElementsAre("root:/tmp/a.png", "composer:/tmp/b.png", "root:/tmp/c.png"));
}

TEST_F(PointerTest, AFileDragOverTheWindowRedrawsWithItsPositionUntilItLeavesOrDrops) {
  std::vector<std::optional<Point>> seen;  // the drag position each frame was drawn with
  open([&](Window& w, auto&) -> AnyElement {
    // The callback runs once per frame drawn, so `seen` gets one entry for each frame.
    seen.push_back(w.file_drag_position());
    return div().id("root").size_full().on_drop([](const FileDropEvent&, Window&, App&) {});
  });
  EXPECT_TRUE(t.app().drag_files(win, Point{10, 20}));
  t.run_until_parked();
  EXPECT_TRUE(t.app().drag_files(win, Point{10, 20}));  // no change, no frame
  t.run_until_parked();
  EXPECT_TRUE(t.app().drag_files(win, std::nullopt));
  t.run_until_parked();
  EXPECT_TRUE(t.app().drag_files(win, Point{30, 40}));
  t.run_until_parked();
  EXPECT_TRUE(t.drop_paths(win, {"/tmp/a.png"}, Point{30, 40}));
  t.run_until_parked();
  // Five frames: first draw, (10, 20), the cleared position, (30, 40), and the drop that ends the
  // drag; the repeated (10, 20) drew none.
  EXPECT_THAT(seen,
              ElementsAre(std::nullopt, Point{10, 20}, std::nullopt, Point{30, 40}, std::nullopt));
  // An unknown window id makes `drag_files` return false.
  EXPECT_FALSE(t.app().drag_files(AnyWindowHandle(WindowId{999}), Point{0, 0}));
}

TEST_F(PointerTest, ADragOverStyleHoldsWhileADragWithAPositionIsOverTheElement) {
  const Hsla tint = hsla(0.6f, 0.9f, 0.5f, 0.25f);
  open([&](Window&, auto&) -> AnyElement {
    return div().id("root").size_full().flex_col().children(
        div().id("above").h(50), div()
                                     .id("box")
                                     .h(50)
                                     .on_drop([](const FileDropEvent&, Window&, App&) {})
                                     .drag_over([&](StyleRefinement& s) { s.bg(tint); }));
  });
  auto background = [&] { return t.element(win, "box").style.background; };
  EXPECT_EQ(background(), std::nullopt);
  EXPECT_TRUE(t.drag_paths_over(win, t.centre_of(win, "box")));
  // A drag over the box applies its `drag_over` style at once.
  EXPECT_EQ(background(), tint);
  EXPECT_TRUE(t.app().drag_files(
      win, FileDragEvent{FileDragEvent::Phase::moved, t.centre_of(win, "above")}));
  t.run_until_parked();
  // After the move to "above" and the frame drawn by `run_until_parked`, the box no longer shows
  // the style.
  EXPECT_EQ(background(), std::nullopt);
  EXPECT_TRUE(t.drag_paths_over(win, t.centre_of(win, "box")));
  EXPECT_TRUE(t.drag_leave(win));
  // A drag leaving the window clears the style too.
  EXPECT_EQ(background(), std::nullopt);
  // A platform that cannot say where the drag is shows no style; a drop still lands.
  EXPECT_TRUE(t.drag_paths_over(win, std::nullopt));
  EXPECT_EQ(background(), std::nullopt);
  EXPECT_TRUE(t.drag_paths_over(win, t.centre_of(win, "box")));
  EXPECT_TRUE(t.drop_paths(win, {"/tmp/a.png"}, t.centre_of(win, "box")));
  // The drop ends the drag, so the style goes though the last drag position was over the box.
  EXPECT_EQ(background(), std::nullopt);
}

TEST_F(PointerTest, ActionsOfElementsInsideAnOverlayBubbleThroughItsAnchor) {
  FocusHandle menu = t.app().focus_handle();
  open([&](Window&, auto&) -> AnyElement {
    return div().id("root").key_context("Vorn").size_full().child(
        anchored().position({10, 10}).child(
            div().id("item-menu").key_context("ItemMenu").track_focus(menu).w(210).h(40)));
  });
  t.click(win, "item-menu");
  EXPECT_EQ(t.window(win).focused(), menu.id());
  // The overlay's key contexts still hang under the root's "Vorn", so root-level bindings apply
  // while the menu inside it is focused.
  EXPECT_THAT(t.window(win).key_context_path(), ElementsAre("Vorn", "ItemMenu"));
}

TEST_F(PointerTest, OverlaysAreHitFirstAndPaintedLast) {
  Bounds canvas_bounds;
  open([&](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().children(
        anchored().position({0, 0}).child(
            div().id("toolbar").w(100).h(40).bg(white()).on_mouse_down(MouseButton::left,
                                                                       down("toolbar"))),
        div().id("later").h(100).bg(black()).on_mouse_down(MouseButton::left, down("later")),
        canvas([&](Bounds b, Window&, App&) { canvas_bounds = b; },
               [](Bounds b, Window& w, App&) {
                 w.paint_path(PaintPath{
                     {b.origin, Point{b.right(), b.bottom()}}, StrokeOptions{.width = 2}, black()});
               })
            .w_full()
            .h(50));
  });
  t.click_at(win, {10, 10});
  // (10, 10) is on both the toolbar overlay and "later"; the overlay is hit first and does not
  // stop propagation, so both listeners run.
  EXPECT_THAT(log, ElementsAre("toolbar", "later"));
  // The anchored overlay takes no room in the column: "later" fills 0 to 100 and the canvas starts
  // at y 100, the full 800 wide.
  EXPECT_EQ(canvas_bounds, box(0, 100, 800, 50));
  const auto& prims = t.window(win).scene().primitives();
  // The root paints nothing, so only three: later's quad, the canvas path, then the toolbar's quad
  // last, though it was declared first.
  ASSERT_EQ(prims.size(), 3u);
  EXPECT_EQ(std::get<PaintQuad>(prims[0]).background, black());  // "later"
  EXPECT_TRUE(std::holds_alternative<PaintPath>(prims[1]));
  EXPECT_EQ(std::get<PaintQuad>(prims[2]).bounds, box(0, 0, 100, 40));  // the overlay, on top
}

// --- Scrolling -------------------------------------------------------------------------------

class ScrollTest : public ElementTest {
 protected:
  // Ten 30 px rows (300 px) in a 100 px scroll area, so the offset runs from 0 to 200; `flex_none`
  // keeps the rows from shrinking to fit.
  AnyElement list(const ScrollHandle& handle) {
    std::vector<AnyElement> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(div().id(ElementId("row", i)).h(30).flex_none());
    return div().size_full().flex_col().child(
        div().id("list").h(100).flex_col().overflow_y_scroll().track_scroll(handle).children(
            std::move(rows)));
  }
};

TEST_F(ScrollTest, WheelScrollsWithinTheContent) {
  ScrollHandle handle;
  open([&](Window&, auto&) -> AnyElement { return list(handle); });
  EXPECT_EQ(handle.max_offset(), 200);
  // A negative delta scrolls down: −50 gives offset 50.
  t.scroll(win, {10, 10}, -50);
  EXPECT_EQ(handle.offset(), 50);
  // Row 2 starts at 60 in the content, so at 60 − 50 = 10 on screen.
  EXPECT_EQ(at(ElementId("row", 2)), box(0, 10, 800, 30));
  t.scroll(win, {10, 10}, -1000);
  // −1000 would pass the end; the offset clamps to the maximum 200.
  EXPECT_EQ(handle.offset(), 200);
  t.scroll(win, {10, 10}, 3, ScrollWheelEvent::Unit::lines);  // 3 lines of 20 px
  // Three lines up at 20 px each: 200 − 60 = 140.
  EXPECT_EQ(handle.offset(), 140);
  t.scroll(win, {10, 10}, std::numeric_limits<float>::quiet_NaN());
  // A NaN delta is ignored and the offset stays.
  EXPECT_EQ(handle.offset(), 140);
  // Rows scrolled out are clipped to nothing.
  EXPECT_EQ(at(ElementId("row", 0)).size.height, 0);
}

TEST_F(ScrollTest, HandleScrollsToAChildAndToTheBottom) {
  ScrollHandle handle;
  open([&](Window&, auto&) -> AnyElement { return list(handle); });
  handle.scroll_to_item(5);
  redraw();
  EXPECT_EQ(handle.offset(), 80);  // row 5 ends at 180; the viewport is 100
  // Row 5 starts at 150 in the content: 150 − 80 = 70 on screen.
  EXPECT_EQ(at(ElementId("row", 5)), box(0, 70, 800, 30));
  handle.scroll_to_item(1);
  redraw();
  // Row 1 (30 to 60) is above the viewport at offset 80, so it is brought to the top: offset 30.
  EXPECT_EQ(handle.offset(), 30);
  handle.scroll_to_bottom();
  redraw();
  EXPECT_EQ(handle.offset(), 200);
  // `bounds_for_item` is in content coordinates: row 9 starts at 9 × 30 = 270 whatever the offset.
  EXPECT_EQ(handle.bounds_for_item(9), box(0, 270, 800, 30));
}

TEST_F(ScrollTest, ScrollOffsetIsKeptByElementId) {
  open([&](Window&, auto&) -> AnyElement {
    std::vector<AnyElement> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(div().id(ElementId("row", i)).h(30).flex_none());
    // No handle here; the offset is kept under the id "detail-body", so it outlives the tree
    // rebuilt on each frame.
    return div().id("detail-body").h(100).flex_col().overflow_y_scroll().children(std::move(rows));
  });
  t.scroll(win, {10, 10}, -45);
  redraw();
  // The offset 45 from the wheel was kept for the redraw, putting row 0 at −45.
  EXPECT_EQ(t.element(win, ElementId("row", 0)).bounds.origin.y, -45);
}

TEST_F(ScrollTest, AnInnerAreaThatCannotScrollLetsTheWheelThrough) {
  ScrollHandle outer;
  open([&](Window&, auto&) -> AnyElement {
    return div().id("outer").h(100).flex_col().overflow_y_scroll().track_scroll(outer).children(
        div().id("inner").h(50).flex_none().overflow_y_scroll().child(div().h(20).flex_none()),
        div().h(300).flex_none());
  });
  // (10, 10) is over the inner area, whose 20 px content fits its 50 px, so the wheel passes to
  // the outer area (350 px of content in 100).
  t.scroll(win, {10, 10}, -25);
  EXPECT_EQ(outer.offset(), 25);
}

// --- Uniform list ------------------------------------------------------------------------------

TEST_F(ElementTest, UniformListBuildsOnlyTheVisibleRows) {
  // Each call of the row builder records its [begin, end).
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  ScrollHandle handle;
  open([&](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().child(
        uniform_list("notes", 10'000,
                     [&](std::size_t begin, std::size_t end, Window&, App&) {
                       ranges.emplace_back(begin, end);
                       std::vector<AnyElement> rows;
                       for (std::size_t i = begin; i < end; ++i)
                         rows.push_back(div()
                                            .id(ElementId("note", static_cast<int64_t>(i)))
                                            .w_full()
                                            .h(74)
                                            .child(std::to_string(i)));
                       return rows;
                     })
            .track_scroll(handle)
            .flex_1()
            .min_h(0));
  });
  // 600 px show rows 0 to 8 (8 × 74 = 592): row 0 measures, then 1 to 9.
  EXPECT_THAT(ranges, ElementsAre(std::pair<std::size_t, std::size_t>{0, 1},
                                  std::pair<std::size_t, std::size_t>{1, 9}));
  // Row 8 starts at 8 × 74 = 592 and is clipped at the 600 px bottom, leaving height 8.
  EXPECT_EQ(at(ElementId("note", 8)), box(0, 592, 800, 8));
  // Row 9 would start at 666, past the viewport, so it is never built.
  EXPECT_FALSE(has(ElementId("note", 9)));
  // 74 × 10 000 − 600 = 739 400.
  EXPECT_EQ(handle.max_offset(), 74 * 10'000 - 600);

  ranges.clear();
  handle.scroll_to_item(5000);
  redraw();
  // Row 5000 ends at the bottom of the viewport.
  EXPECT_EQ(handle.offset(), 74 * 5001 - 600);
  // Offset 74 × 5001 − 600 = 369 474 lies 66 px into row 4992 (4992 × 74 = 369 408), so the second
  // call builds rows 4992 to 5000.
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[1], (std::pair<std::size_t, std::size_t>{4992, 5001}));
  // 5000 × 74 − 369 474 = 526.
  EXPECT_EQ(at(ElementId("note", 5000)), box(0, 526, 800, 74));
  EXPECT_FALSE(has(ElementId("note", 0)));
  // The visible row's own text is laid out, so the window finds "5000".
  EXPECT_FALSE(t.window(win).find_text("5000").empty());

  t.scroll(win, {10, 10}, -74);
  // A −74 wheel moves one row down: row 5001 takes the place row 5000 had.
  EXPECT_EQ(at(ElementId("note", 5001)), box(0, 526, 800, 74));
  t.scroll(win, {10, 10}, 1e9f);
  // A huge positive delta clamps at offset 0, with row 0 back at the top.
  EXPECT_EQ(at(ElementId("note", 0)), box(0, 0, 800, 74));
}

TEST_F(ElementTest, AnOverlayInTheMeasuredFirstRowGoesWithItWhenTheListScrolls) {
  ScrollHandle handle;
  open([&](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().child(
        uniform_list(
            "rows", 100,
            [&](std::size_t begin, std::size_t end, Window&, App&) {
              std::vector<AnyElement> rows;
              for (std::size_t i = begin; i < end; ++i) {
                auto row = div().id(ElementId("row", static_cast<int64_t>(i))).h(50);
                if (i == 0) {
                  row.child(anchored().position({0, 0}).child(div().id("row0-menu").w(40).h(20)));
                }
                rows.push_back(std::move(row));
              }
              return rows;
            })
            .track_scroll(handle)
            .flex_1()
            .min_h(0));
  });
  // While row 0 is visible, the overlay inside it is in the frame.
  EXPECT_TRUE(has("row0-menu"));
  // Row 0 is still built to measure the rows, then thrown away: its overlay
  // must not be laid out or painted from freed memory.
  handle.scroll_to_item(50);
  redraw();
  EXPECT_FALSE(has(ElementId("row", 0)));
  EXPECT_FALSE(has("row0-menu"));
}

// --- Animations ------------------------------------------------------------------------------

TEST_F(ElementTest, AnimationRunsOnceByIdAndAsksForFramesWhileItRuns) {
  // `counter` is part of the animation's id, so changing it starts a new animation.
  int counter = 1;
  open([&](Window&, auto&) -> AnyElement {
    return div().w(200).h(10).child(with_animation(
        ElementId("sidebar-slide", counter),
        Animation{std::chrono::milliseconds(200), ease_out_cubic()},
        [](float progress) -> AnyElement { return div().id("bar").h(10).w(200 * progress); }));
  });
  // The first frame draws progress 0, and the running animation asks for another frame.
  EXPECT_EQ(at("bar").size.width, 0);
  EXPECT_TRUE(t.window(win).has_pending_animation_frame());
  t.advance(std::chrono::milliseconds(100));
  // Frames come every 16 ms: the last one before 100 ms is at 96 ms.
  float p = 0.52f;  // 1 − t
  // At 96 ms, t = 0.48 and ease-out-cubic gives 1 − 0.52³ ≈ 0.859, so the width is about 171.9.
  EXPECT_NEAR(at("bar").size.width, 200 * (1 - p * p * p), 0.01);
  t.advance(std::chrono::milliseconds(150));
  // 250 ms is past the 200 ms duration, so progress is 1.
  EXPECT_EQ(at("bar").size.width, 200);
  EXPECT_FALSE(t.window(win).has_pending_animation_frame());
  std::size_t frames = t.window(win).frame_count();
  t.advance(std::chrono::seconds(1));
  EXPECT_EQ(t.window(win).frame_count(), frames);  // finished: no more frames
  redraw();
  EXPECT_EQ(at("bar").size.width, 200);  // the finished state persists
  counter = 2;                           // a new id starts it again
  redraw();
  EXPECT_EQ(at("bar").size.width, 0);
}

// --- Scene ----------------------------------------------------------------------------------

TEST_F(ElementTest, PaintRecordsShadowsQuadsTextAndLayersInOrder) {
  open([](Window&, auto&) -> AnyElement {
    return div()
        .id("toolbar")
        .w(100)
        .h(30)
        .opacity(0.5f)
        .rounded(9)
        .bg(white())
        .border(1)
        .border_colour(black())
        .shadow({BoxShadow{fade(black(), 0.1f), Point{0, 10}, 15, -3}})
        .overflow_hidden()
        .child(svg("icons/pen.svg").size(16).text_colour(black()))
        .child("B");
  });
  const auto& prims = t.window(win).scene().primitives();
  ASSERT_EQ(prims.size(), 8u);
  // The opacity layer comes first and wraps everything else the toolbar paints.
  EXPECT_EQ(std::get<PushLayer>(prims[0]).opacity, 0.5f);
  // Shadows are painted before the quad they belong to.
  EXPECT_EQ(std::get<PaintShadows>(prims[1]).shadows.at(0).spread, -3);
  EXPECT_EQ(std::get<PaintQuad>(prims[2]).corner_radii, all_corners(9));
  // `overflow_hidden` pushes a clip layer to the toolbar's bounds, inside the opacity layer; the
  // two pops close them in reverse order.
  EXPECT_EQ(std::get<PushLayer>(prims[3]).clip, box(0, 0, 100, 30));
  EXPECT_EQ(std::get<PaintSvg>(prims[4]).path, "icons/pen.svg");
  // The 1 px border plus the 16 px icon put the text at x 17; the border alone puts it at y 1.
  EXPECT_EQ(std::get<PaintText>(prims[5]).origin, (Point{17, 1}));  // inside the border
  EXPECT_TRUE(std::holds_alternative<PopLayer>(prims[6]));
  EXPECT_TRUE(std::holds_alternative<PopLayer>(prims[7]));
}

TEST_F(ElementTest, ScopesLeftByAnEarlyReturnLeaveTheFrameBalanced) {
  open([](Window&, auto&) -> AnyElement {
    return div().id("root").size_full().children(
        canvas(
            [](Bounds b, Window& window, App&) {
              // Each scope ends when it is destroyed, so the early return below still restores the
              // text style and mask.
              const TextStyleScope larger(window, TextStyleRefinement{.font_size = px(30)});
              const ContentMaskScope corner(window, Bounds{b.origin, Size{1, 1}});
              // The canvas is 50 wide, so both callbacks always return here and never add a hitbox
              // or quad.
              if (b.size.width > 0) return;
              window.insert_hitbox(Hitbox{.bounds = b});
            },
            [](Bounds b, Window& window, App&) {
              const LayerScope faded(window, std::nullopt, 0.5f);
              if (b.size.width > 0) return;
              window.paint_quad(PaintQuad{.bounds = b});
            })
            .w(50)
            .h(10),
        div().id("after").w(50).h(10));
  });
  const ElementRecord* root = t.window(win).find_element("root");
  const ElementRecord* after = t.window(win).find_element("after");
  ASSERT_TRUE(root && after);
  // No clip on "after" shows the canvas's one-pixel mask did not outlive the canvas.
  EXPECT_FALSE(after->clip.has_value());  // the canvas's mask ended with it
  EXPECT_EQ(after->text_style, root->text_style);
  const auto& prims = t.window(win).scene().primitives();
  // Only the layer's push and pop remain, balanced by the scope ending at the early return.
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<PushLayer>(prims[0]));
  EXPECT_TRUE(std::holds_alternative<PopLayer>(prims[1]));
}

// --- Images --------------------------------------------------------------------------------------

TEST_F(ElementTest, AnImageWithAnOpenSideTakesItsFilesShape) {
  // The process id in the name keeps two runs of this test at once from sharing a file.
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vorn-img-" + std::to_string(::getpid()) + ".png"))
          .string();
  auto write = [&](int w, int h) {
    auto bytes = Image(w, h).encode_png();
    ASSERT_TRUE(bytes.has_value());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
  };
  write(40, 20);
  open([&](Window&, auto&) -> AnyElement {
    return div().size_full().flex_col().items_start().children(
        div().id("natural").child(img_file(file)),
        div().id("narrowed").child(img_file(file).max_w(30)),
        div().id("sized").child(img_file(file).w(10)),
        div().id("styled").child(img_file(file).size(8)),
        div().id("unreadable").child(img_file(file + ".missing")));
  });
  // With no size set, the image takes its file's 40 × 20.
  EXPECT_EQ(at("natural").size, (Size{40, 20}));
  // Capping the width at 30 keeps the 2 : 1 shape: 30 × 15.
  EXPECT_EQ(at("narrowed").size, (Size{30, 15}));
  // A set width of 10 gives a height of 5 from the file's shape.
  EXPECT_EQ(at("sized").size, (Size{10, 5}));
  // Both sides set, so the file's shape does not apply.
  EXPECT_EQ(at("styled").size, (Size{8, 8}));
  // An unreadable file lays out as 0 × 0.
  EXPECT_EQ(at("unreadable").size, (Size{0, 0}));

  // Read again once the file changed.
  write(20, 20);
  // Moving the write time 5 s ahead makes the change visible even if the rewrite got the same
  // timestamp as the first write.
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  redraw();
  EXPECT_EQ(at("natural").size, (Size{20, 20}));
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vorn::ui
