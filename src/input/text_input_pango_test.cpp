// The text field on the Pango text system: the layout figures and hit tests
// that do not depend on the shaper, and a picture of a note editor in both
// themes (set VORN_UI_PNG_DIR to keep them for a look).

#include <filesystem>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "input/testing/view_fixture.h"
#include "input/theme.h"
#include "ui/assets/embedded_assets.h"
#include "ui/paint/pango_text_system.h"
#include "ui/testing/showcase_scene.h"

namespace vorn::input {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using Cx = TextInput::Context;

class PangoView : public testing::ViewFixture {
 public:
  PangoView() {
    // The Geist faces when they were fetched, else DejaVu for "Geist" to fall back on.
    auto system = ui::test_support::showcase_text_system();
    EXPECT_TRUE(system.has_value());
    if (system) t.platform().use_text_system(std::move(*system));
    t.app().set_assets(ui::embedded_assets());
  }
};

TEST_F(PangoView, HeadingRowsAndCaretsAreTheShapersToo) {
  add("# Title\nbody|", {.rendered = true});
  open();
  focus();
  EXPECT_THAT(in().line_heights, ElementsAre(FloatEq(27.9f), FloatEq(18)));
  EXPECT_THAT(in().content_height, FloatEq(45.9f));
  ASSERT_EQ(carets().size(), 1u);
  EXPECT_THAT(carets()[0].bounds.size.height, FloatEq(17.5f));
  EXPECT_THAT(carets()[0].bounds.top(), FloatEq(27.9f + 0.25f));
}

TEST_F(PangoView, RenderedClicksMapToSourceOffsets) {
  add("**ab**", {.rendered = true});
  open();
  focus();
  const float between = in().line_layouts[0].line.x_for_index(1);
  const float after = in().line_layouts[0].line.width;
  t.click_at(win, {between, 9});
  EXPECT_EQ(in().caret(), 3u);
  t.click_at(win, {after + 1, 9});
  EXPECT_EQ(in().caret(), 4u);
}

TEST_F(PangoView, ANulByteDoesNotCutTheLineShort) {
  add(std::string("ab\0cd", 5));
  open();
  focus();
  const ui::ShapedLine line = in().line_layouts[0].line;
  ASSERT_EQ(line.glyphs.size(), 5u);
  EXPECT_GT(line.x_for_index(4), line.x_for_index(2));
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(5, cx); });
  ASSERT_EQ(carets().size(), 1u);
  EXPECT_GT(carets()[0].bounds.left(), line.x_for_index(4));  // "d" has its width
}

TEST_F(PangoView, NoteEditorPictureInBothThemes) {
  for (bool light : {true, false}) {
    set_light_theme(light);
    inputs.clear();
    background = themed_colour(rgba8(247, 246, 244), rgba8(28, 28, 30));
    text_colour = themed_colour(rgba8(28, 28, 30), rgba8(237, 237, 237));
    left = 16;
    // Two empty lines leave room for the toolbar above the selected row.
    add("# Groceries\nBuy **fresh bread**, ==eggs==, `milk`, ~~jam~~\n\n\nthen {walk home|}",
        {.rendered = true});
    open(320, 40, {360, 200});
    focus();
    ASSERT_EQ(count("fmt-bold"), 1u);
    const ui::Image image = t.render(win);
    // The selection tints the text's background blue.
    const ui::Point sel = point_of(in().selection.start + 2);
    const ui::Pixel p = image.pixel(static_cast<int>(sel.x), static_cast<int>(sel.y));
    EXPECT_GT(p.b, p.r) << (light ? "light" : "dark");
    if (auto dir = env_get("VORN_UI_PNG_DIR")) {
      const auto path =
          std::filesystem::path(*dir) / (light ? "text_input_light.png" : "text_input_dark.png");
      ASSERT_TRUE(t.save_png(win, path).has_value());
    }
  }
}

}  // namespace
}  // namespace vorn::input
