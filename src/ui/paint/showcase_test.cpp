// One window with a bit of everything, painted headless with the embedded
// assets and fonts: set VORN_UI_PNG_DIR to keep the picture for a look.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/env.h"
#include "base/testing/test_env.h"
#include "ui/assets/embedded_assets.h"
#include "ui/paint/pango_text_system.h"
#include "ui/paint/renderer.h"
#include "ui/testing/icon_names.h"
#include "ui/testing/scratch_view.h"

namespace vorn::ui {
namespace {

using test_support::icon_names;

constexpr Hsla kAccent = hsla(0.6082f, 0.9151f, 0.5843f, 1);
constexpr Hsla kInk = hsla(0, 0, 0.11f, 1);

class ShowcaseTest : public ElementTest {
 protected:
  void SetUp() override {
    // The Geist faces when they were fetched, else DejaVu for "Geist" to fall back on.
    auto system = make_pango_text_system({.system_fonts = false});
    auto fonts = embedded_fonts();
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> dejavu{std::istreambuf_iterator<char>(in), {}};
    fonts.push_back(dejavu);
    ASSERT_TRUE(system->add_fonts(fonts).has_value());
    t.platform().use_text_system(std::move(system));
    t.app().set_assets(embedded_assets());
  }
};

TEST_F(ShowcaseTest, AWindowOfEverythingLooksRight) {
  auto dir = testing::make_temp_dir();
  std::string picture = (dir / "photo.png").string();
  {
    // A small picture to show with cover fit: a red and blue half.
    Scene s;
    s.push(PaintQuad{.bounds = {{0, 0}, {30, 20}}, .background = hsla(0, 0.8f, 0.55f, 1)});
    s.push(PaintQuad{.bounds = {{30, 0}, {30, 20}}, .background = kAccent});
    Renderer r;
    auto png = r.render(s, {60, 20}).encode_png();
    ASSERT_TRUE(png.has_value());
    testing::write_file(picture, std::string(png->begin(), png->end()));
  }
  open(
      [&](Window&, auto&) -> AnyElement {
        std::vector<AnyElement> icons;
        for (const std::string& name : icon_names())
          icons.push_back(svg(std::string("icons/") + name + ".svg").size(20).text_colour(kInk));
        std::string styled = "Bold, italic, accent and struck words";
        return div()
            .size_full()
            .bg(hsla(0, 0, 0.97f, 1))
            .flex_col()
            .p(16)
            .gap(12)
            .text_colour(kInk)
            .child(styled_text(styled, {TextHighlight{0, 4, {.font_weight = FontWeight{700}}},
                                        TextHighlight{6, 12, {.italic = true}},
                                        TextHighlight{14, 20, {.colour = kAccent}},
                                        TextHighlight{25, 31, {.strikethrough = Decoration{}}}}))
            .child(div().w(220).text_size(13).child(
                text("A longer paragraph that wraps at the width of its box, row after row, "
                     "with a line clamp that cuts it after the second row.")))
            .child(div().w(220).text_size(13).line_clamp(2).child(
                text("A longer paragraph that wraps at the width of its box, row after row, "
                     "with a line clamp that cuts it after the second row.")))
            .child(div().w(160).text_ellipsis().child(text("One line cut with an ellipsis")))
            .child(div().id("icons").flex().flex_wrap().gap(6).w(400).children(std::move(icons)))
            .child(
                div()
                    .flex()
                    .gap(16)
                    .child(div()
                               .id("card")
                               .w(80)
                               .h(60)
                               .bg(white())
                               .rounded(12)
                               .border(1)
                               .border_colour(hsla(0, 0, 0.8f, 1))
                               .shadow({BoxShadow{fade(black(), 0.35f), {0, 6}, 12, 0}}))
                    .child(img_file(picture).object_fit(ObjectFit::cover).w(60).h(60).rounded(30))
                    .child(div().id("faded").w(60).h(60).bg(kAccent).opacity(0.4f)));
      },
      {440, 460});
  Image img = t.render(win);
  if (auto out = env_get("VORN_UI_PNG_DIR")) {
    ASSERT_TRUE(t.save_png(win, std::filesystem::path(*out) / "showcase.png").has_value());
  }

  // The first icon takes its tint: some pixel of it is the ink colour, opaque.
  Bounds icons = at("icons");
  bool tinted = false;
  for (int y = 0; y < 20 && !tinted; ++y)
    for (int x = 0; x < 20 && !tinted; ++x) {
      Pixel p =
          img.pixel(static_cast<int>(icons.origin.x) + x, static_cast<int>(icons.origin.y) + y);
      tinted = p.r < 40 && p.g < 40 && p.b < 40;
    }
  EXPECT_TRUE(tinted);
  // The card's shadow darkens the background just below it, not far away.
  Bounds card = at("card");
  Pixel background = img.pixel(430, 450);
  Pixel below =
      img.pixel(static_cast<int>(card.origin.x + 40), static_cast<int>(card.bottom() + 4));
  EXPECT_LT(below.r, background.r - 20);
  EXPECT_EQ(img.pixel(static_cast<int>(card.origin.x + 40), static_cast<int>(card.origin.y + 30)),
            (Pixel{255, 255, 255, 255}));
  // The rounded card leaves its corner to the background (and the shadow).
  EXPECT_NE(img.pixel(static_cast<int>(card.origin.x) + 1, static_cast<int>(card.origin.y) + 1),
            (Pixel{255, 255, 255, 255}));
  // The faded square is the accent at 40 % over the background.
  Bounds faded = at("faded");
  Pixel f = img.pixel(static_cast<int>(faded.origin.x + 30), static_cast<int>(faded.origin.y + 30));
  EXPECT_GT(f.b, f.r + 30);
  EXPECT_GT(f.r, 100);
}

}  // namespace
}  // namespace vorn::ui
