/*
 * Drives the drawer view through a fixture that opens the board in its own window or embedded in a
 * host, clicks elements by id and reads back each element's recorded style and bounds. The tests
 * pin layout numbers (a 44 px header, the embedded overlay offsets, the text box position), which
 * swatch and tool are marked after a sequence of clicks, how the menus open and close, that panels
 * stop presses from reaching the canvas, and the pixel size of a clipped image. DrawerPictures
 * sketches the same scene in both hosts and themes and saves PNGs only when VORN_DRAWER_PNG_DIR is
 * set.
 */
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/process_values.h"
#include "base/testing/test_env.h"
#include "drawer/testing/drawer_view_fixture.h"
#include "input/theme.h"
#include "store/data_dir.h"

namespace vorn::drawer {
namespace {

using ui::ElementId;
using ui::Point;

class DrawerViewTest : public testing::DrawerViewFixture {
 protected:
  // Whether the element shows the accent background of a chosen tool.
  bool highlighted(const ElementId& id) {
    // Compares against the same HSLA value that accent() returns in the view, so only a tool or
    // mode drawn selected passes.
    return el(id).style.background == ui::hsla(0.608f, 0.915f, 0.584f, 1);
  }
  // True for any background at all, which in the menus means the chosen shade.
  bool shaded(const ElementId& id) { return el(id).style.background.has_value(); }
  // A ringed swatch has a 2 px border; an unringed one has none.
  float ring(const ElementId& id) { return el(id).style.border_widths.top; }
};

TEST_F(DrawerViewTest, TheWindowBoardHasAHeaderWithClipItAndNoDiscard) {
  open_window();
  const ui::Bounds clip = *t.bounds_of(win, "clip-it");
  // The header is 44 px tall, so Clip it's vertical centre at 22 means it is centred in it.
  EXPECT_FLOAT_EQ(clip.top() + clip.size.height / 2, 22);  // centred in the 44 px header
  EXPECT_FLOAT_EQ(clip.right(), 860 - 14);
  EXPECT_FALSE(has("drawer-discard"));
  // The window is 860 wide, and 44 + 556 gives its 600 px height.
  EXPECT_EQ(d().canvas_bounds, (ui::Bounds{{0, 44}, {860, 556}}));
  EXPECT_EQ(d().window, win);
}

TEST_F(DrawerViewTest, TheEmbeddedBoardHasDiscardAndClipItTopRightAndNoHeader) {
  open_embedded();
  // The canvas starts right below the host's row: no header of its own.
  EXPECT_EQ(d().canvas_bounds, (ui::Bounds{{0, 40}, {860, 560}}));
  const ui::Bounds discard = *t.bounds_of(win, "drawer-discard");
  const ui::Bounds clip = *t.bounds_of(win, "clip-it");
  // The overlay sits 10 px below the top of the area, which starts at 40.
  EXPECT_FLOAT_EQ(clip.top(), 40 + 10);
  EXPECT_FLOAT_EQ(clip.right(), 860 - 12);
  // The overlay's 6 px gap separates Discard from Clip it.
  EXPECT_FLOAT_EQ(discard.right() + 6, clip.left());
  EXPECT_EQ(d().window, win);

  click("drawer-discard");
  EXPECT_EQ(done_events, 1);
}

TEST_F(DrawerViewTest, AFreshBoardRingsTheFirstSwatchInBothThemes) {
  struct Case {
    bool light;
    Rgba ring;
  };
  for (const Case& c :
       {Case{true, Rgba{0.235, 0.235, 0.263, 0.349}}, Case{false, Rgba{1, 1, 1, 0.302}}}) {
    set_light_theme(c.light);
    open_window();
    // A fresh board's colour depends on the theme in force when it opens.
    EXPECT_EQ(d().colour, c.light ? 0x1c1c1eu : 0xf2f2f2u);
    EXPECT_EQ(ring(ElementId("swatch", 0)), 2) << c.light;
    EXPECT_EQ(el(ElementId("swatch", 0)).style.border_colour, input::to_hsla(c.ring));
    for (int i = 1; i < 5; ++i) EXPECT_EQ(ring(ElementId("swatch", i)), 0) << i;
  }
}

TEST_F(DrawerViewTest, APickedSwatchStaysRingedAcrossToolChanges) {
  open_window();
  click(ElementId("swatch", 1));
  click("t-eraser");
  click("t-select");
  // Neither tool change alters the picked colour.
  EXPECT_EQ(d().colour, 0xe5484du);
  EXPECT_EQ(ring(ElementId("swatch", 1)), 2);
  EXPECT_EQ(ring(ElementId("swatch", 0)), 0);
  EXPECT_TRUE(highlighted("t-select"));
}

TEST_F(DrawerViewTest, TheShapeMenuKeepsThePenHighlightedUntilAnEntryIsPicked) {
  open_window();
  click("t-shapes");
  ASSERT_TRUE(has("sh-star"));
  // Opening the shapes menu alone does not change the tool; only picking an entry does.
  EXPECT_TRUE(highlighted("t-pen"));
  EXPECT_FALSE(highlighted("t-shapes"));
  EXPECT_TRUE(shaded("sh-rect"));  // the board's shape
  EXPECT_FALSE(shaded("sh-star"));
  // Three 32 px buttons a row in the 120 wide menu.
  EXPECT_FLOAT_EQ(t.bounds_of(win, "sh-rect")->top(), t.bounds_of(win, "sh-line")->top());
  // sh-round is the fourth entry, so it wraps to a second row.
  EXPECT_GT(t.bounds_of(win, "sh-round")->top(), t.bounds_of(win, "sh-line")->top());

  click("sh-star");
  EXPECT_FALSE(has("sh-star"));
  EXPECT_TRUE(highlighted("t-shapes"));
  EXPECT_FALSE(highlighted("t-pen"));
  click("t-shapes");
  EXPECT_TRUE(shaded("sh-star"));
  EXPECT_FALSE(shaded("sh-rect"));
}

TEST_F(DrawerViewTest, ThePenMenuShadesTheMiddleWidthAndFollowsPicks) {
  open_window();
  click("t-pen");
  ASSERT_TRUE(has(ElementId("pen-w", 1)));
  // A fresh board starts on the middle width.
  EXPECT_FALSE(shaded(ElementId("pen-w", 0)));
  EXPECT_TRUE(shaded(ElementId("pen-w", 1)));
  EXPECT_FALSE(shaded(ElementId("pen-w", 2)));
  EXPECT_FLOAT_EQ(t.bounds_of(win, ElementId("pen-w", 2))->size.width, 26);
  EXPECT_TRUE(highlighted("pen-pen"));

  click(ElementId("pen-w", 2));
  click("pen-marker");
  EXPECT_EQ(d().menu, DrawerMenu::Pen);  // neither pick closes the menu
  EXPECT_TRUE(shaded(ElementId("pen-w", 2)));
  EXPECT_TRUE(highlighted("pen-marker"));
  EXPECT_FALSE(highlighted("pen-pen"));
}

TEST_F(DrawerViewTest, AClickOnThePenWithItsMenuOpenClosesOnThePressAndOpensOnTheClick) {
  open_window();
  click("t-pen");
  ASSERT_EQ(d().menu, DrawerMenu::Pen);
  const Point pen = t.centre_of(win, "t-pen");
  // The pen button lies outside the menu panel, so its press counts as a press out and closes the
  // menu first.
  t.mouse_down(win, pen);
  EXPECT_EQ(d().menu, DrawerMenu::Closed);
  t.mouse_up(win, pen);
  EXPECT_EQ(d().menu, DrawerMenu::Pen);

  // A press on the canvas closes it for good.
  t.click_at(win, {400, 200});
  EXPECT_EQ(d().menu, DrawerMenu::Closed);
  EXPECT_FALSE(has(ElementId("pen-w", 0)));
}

TEST_F(DrawerViewTest, PressesOnTheToolbarNeverReachTheCanvas) {
  open_window();
  // The y coordinate is the toolbar's middle, so the stroke runs along the toolbar's row.
  const ui::Bounds bar = *t.bounds_of(win, "t-select");
  const float y = bar.top() + bar.size.height / 2;
  // A stroke right across the toolbar's row, drawn before the toolbar got in the way.
  drag({20, y}, {{300, y}, {840, y}});
  ASSERT_EQ(d().item_list().size(), 1u);

  click("t-eraser");
  click(ElementId("swatch", 2));
  const Point undo = t.centre_of(win, "t-undo");
  // 16 px right of undo's centre is still inside the panel, whose block_mouse keeps the eraser
  // from firing.
  t.click_at(win, {undo.x + 16, undo.y});  // the panel's padding, right of the last button
  EXPECT_EQ(d().item_list().size(), 1u);
  // The same press on the canvas erases.
  t.click_at(win, {20, y});
  EXPECT_TRUE(d().item_list().empty());

  // Drawing from the canvas over the toolbar still ends with the release.
  click("t-pen");
  // The drag ends over the fill cell, yet the release listener still finishes the stroke and
  // clears `drawing`.
  drag({100, 200}, {{150, 220}, t.centre_of(win, "t-fill")});
  EXPECT_EQ(d().item_list().size(), 1u);
  EXPECT_FALSE(d().drawing.has_value());
}

TEST_F(DrawerViewTest, ATextBoxNearTheRightEdgeIsNotClamped) {
  open_window();
  click("t-text");
  EXPECT_EQ(el("drawer-canvas").style.cursor, ui::CursorStyle::ibeam);
  t.click_at(win, {820, 300});
  ASSERT_TRUE(d().text_field.has_value());
  const ui::ElementRecord& box = el("drawer-text-box");
  // The 240 px box starts at 820 and runs past the 860 px window; its position is not moved to
  // fit.
  EXPECT_FLOAT_EQ(box.bounds.left(), 820);
  EXPECT_FLOAT_EQ(box.bounds.top(), 300);
  EXPECT_FLOAT_EQ(box.bounds.size.width, 240);

  // Typing goes to the field; a press elsewhere on the canvas commits it.
  EXPECT_TRUE(t.type(win, "Hi"));
  t.click_at(win, {100, 100});
  ASSERT_EQ(d().item_list().size(), 1u);
  EXPECT_EQ(d().item_list()[0].text, "Hi");
}

// Width and height of a PNG file, from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& path) {
  // PNG files start with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type,
  // so the big-endian width and height sit at bytes 16 and 20. bytes.at throws if the file is
  // shorter than that.
  const std::string bytes = vorn::testing::read_file(path);
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
  };
  return {be32(16), be32(20)};
}

TEST_F(DrawerViewTest, ClipItAfterAResizeRendersTheNewCanvasSize) {
  open_window({400, 300});
  drag({50, 100}, {{80, 120}, {120, 140}});
  // A 344 px content height minus the 44 px header leaves the 300 px canvas checked below.
  t.window(win).set_content_size({500, 344});
  t.draw(win);
  EXPECT_EQ(d().canvas_bounds, (ui::Bounds{{0, 44}, {500, 300}}));

  t.mouse_down(win, t.centre_of(win, "clip-it"));
  EXPECT_THAT(toasts, ::testing::ElementsAre("Clipped"));
  const std::vector<std::string> staged = take_staged_images();
  ASSERT_EQ(staged.size(), 1u);
  // The image is twice the 500 × 300 canvas in each dimension.
  EXPECT_EQ(png_size(staged[0]), std::make_pair(1000u, 600u));
}

// Pictures of the board, kept in VORN_DRAWER_PNG_DIR when it is set.
class DrawerPictures : public DrawerViewTest {
 protected:
  // Real text shaping makes the saved labels show actual glyphs.
  DrawerPictures() { use_real_text(); }
  void save(const std::string& name) {
    const ui::Image image = t.render(win);
    EXPECT_GT(image.width(), 0);
    // Without the variable set, a picture is only checked to be non-empty.
    if (auto dir = env_get("VORN_DRAWER_PNG_DIR")) {
      ASSERT_TRUE(t.save_png(win, std::filesystem::path(*dir) / (name + ".png")).has_value());
    }
  }
  // A few strokes, shapes and a label through the toolbar and the canvas.
  void sketch() {
    drag({60, 140}, {{90, 170}, {130, 150}, {170, 190}, {220, 160}});
    click(ElementId("swatch", 1));
    click("t-shapes");
    click("sh-ellipse");
    drag({260, 120}, {{400, 220}});
    click(ElementId("swatch", 2));
    click("t-fill");
    click("t-shapes");
    click("sh-star");
    drag({450, 110}, {{560, 230}});
    click("t-fill");
    click("t-shapes");
    click("sh-arrow");
    drag({600, 250}, {{720, 160}});
    click("t-text");
    t.click_at(win, {120, 260});
    EXPECT_TRUE(t.type(win, "Look here"));
    t.click_at(win, {300, 400});
    // The first click reselects the pen after the text tool; the second, on the pen that is now
    // current, opens its menu.
    click("t-pen");  // the pen again, then its menu
    click("t-pen");
  }
};

TEST_F(DrawerPictures, TheBoardInItsWindowAndEmbeddedInBothThemes) {
  for (bool light : {true, false}) {
    set_light_theme(light);
    const std::string theme = light ? "light" : "dark";
    open_window();
    sketch();
    ASSERT_TRUE(has(ElementId("pen-w", 0)));
    save("drawer-window-" + theme);

    open_embedded();
    sketch();
    // The embedded picture shows the shapes menu instead of the pen menu.
    click("t-shapes");
    ASSERT_TRUE(has("sh-hex"));
    save("drawer-embedded-" + theme);
  }
}

}  // namespace
}  // namespace vorn::drawer
