/*
 * Tests the embedded asset source and the embedded font list against the renderer and the Pango
 * text system. Icons are loaded by exact path and checked for a 24-unit view box and a
 * currentColor fill. They are then drawn side by side in one scene, so each 24-pixel cell can be
 * checked for ink. Logos are checked as PNGs drawn as images, and near-miss paths must find
 * nothing. The font tests skip when the faces were not fetched at set-up, and they compare shaped
 * widths across weights and between narrow and wide letters.
 */
#include "ui/assets/embedded_assets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/paint/pango_text_system.h"
#include "ui/paint/renderer.h"
#include "ui/testing/icon_names.h"

namespace vorn::ui {
namespace {

using test_support::icon_names;

TEST(EmbeddedAssets, EveryIconAndLogoByExactPath) {
  auto assets = embedded_assets();
  const std::vector<std::string> names = icon_names();
  // An empty name list would let every loop below pass without checking anything.
  ASSERT_FALSE(names.empty());
  Scene scene;
  float x = 0;
  for (const std::string& name : names) {
    std::string path = std::string("icons/") + name + ".svg";
    auto bytes = assets->load(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    std::string text(bytes->begin(), bytes->end());
    EXPECT_NE(text.find("viewBox=\"0 0 24 24\""), std::string::npos) << path;
    // currentColor is what lets the colour given in PaintSvg tint the icon; the ink count below
    // draws them in black.
    EXPECT_NE(text.find("currentColor"), std::string::npos) << path;
    // Icons sit left to right 24 px apart, so icon i covers columns i*24 to i*24+23, and x ends at
    // names.size()*24, the scene width.
    scene.push(PaintSvg{.bounds = {{x, 0}, {24, 24}}, .path = path, .colour = black()});
    x += 24;
  }
  // Each icon draws something, in its tint.
  Renderer renderer([&](std::string_view p) { return assets->load(p); });
  // The renderer reads assets through the same source, so each path that loaded above resolves
  // here too.
  Image img = renderer.render(scene, {x, 24});
  for (std::size_t i = 0; i < names.size(); ++i) {
    int inked = 0;
    for (int py = 0; py < 24; ++py)
      for (int px = 0; px < 24; ++px) inked += img.pixel(static_cast<int>(i) * 24 + px, py).a > 128;
    // More than 10 pixels with alpha over 128, out of the 576 in a cell, rules out an icon that
    // drew nothing or only a speck.
    EXPECT_GT(inked, 10) << names[i];
  }
  for (const char* logo : {"icon/logo.png", "icon/logo-dark.png"}) {
    auto bytes = assets->load(logo);
    ASSERT_TRUE(bytes.has_value()) << logo;
    // Compares the first four bytes with the PNG file signature.
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "\x89PNG");
  }
  // Each near miss differs from a real path by case, name, a leading slash, a missing extension or
  // the other file type; the font path shows that fonts are not served through load, and the empty
  // path finds nothing.
  for (const char* other : {"icons/Pen.svg", "icons/magnifier.svg", "/icons/pen.svg", "icons/pen",
                            "icon/logo.svg", "fonts/Geist-Regular.ttf", ""})
    EXPECT_FALSE(assets->load(other).has_value()) << other;
}

TEST(EmbeddedAssets, LogosAre64SquareAndDrawnAsImages) {
  auto assets = embedded_assets();
  Scene scene;
  scene.push(PaintImage{.bounds = {{0, 0}, {64, 64}},
                        .source = {ImageSource::Kind::asset, "icon/logo.png"}});
  scene.push(PaintImage{.bounds = {{64, 0}, {64, 64}},
                        .source = {ImageSource::Kind::asset, "icon/logo-dark.png"}});
  Renderer renderer([&](std::string_view p) { return assets->load(p); });
  Image img = renderer.render(scene, {128, 64});
  // Both points lie near the top centre of each 64-px logo, where both logos must be fully opaque.
  EXPECT_EQ(img.pixel(32, 5).a, 255);
  EXPECT_EQ(img.pixel(96, 5).a, 255);
  EXPECT_NE(img.pixel(32, 5), img.pixel(96, 5));  // one mark for each appearance
}

TEST(EmbeddedAssets, GeistFacesRegisterWhenTheyWereFetched) {
  auto fonts = embedded_fonts();
  if (fonts.empty()) GTEST_SKIP() << "the Geist faces were not fetched at set-up";
  // 4 faces means only Geist was fetched and 6 means Geist Mono too, following the order
  // embedded_fonts returns.
  ASSERT_TRUE(fonts.size() == 4u || fonts.size() == 6u) << fonts.size();
  auto system = make_pango_text_system({.system_fonts = false});
  ASSERT_TRUE(system->add_fonts(fonts).has_value());
  std::string text = "Geist";
  auto width = [&](float weight) {
    std::vector<TextRun> runs{TextRun{.len = text.size(), .font = {.weight = FontWeight{weight}}}};
    return system->shape_line(text, 16, runs).width;
  };
  // A heavier weight shaping wider shows that the Bold and SemiBold faces registered as faces of
  // their own.
  EXPECT_LT(width(400), width(700));
  EXPECT_LT(width(400), width(600));
}

// Narrow and wide letters in "Geist Mono" take one advance: key caps and
// hotkey texts line up, whether its faces were embedded or fontconfig's
// monospace stands in.
TEST(EmbeddedAssets, GeistMonoIsMonospacedWithOrWithoutItsFaces) {
  auto mono_width = [](TextSystem& system, const std::string& text) {
    std::vector<TextRun> runs{TextRun{.len = text.size(), .font = {.family = "Geist Mono"}}};
    return system.shape_line(text, 12, runs).width;
  };
  auto fallback = make_pango_text_system();
  // The default system adds no embedded faces, so this checks the fontconfig monospace that stands
  // behind "Geist Mono".
  EXPECT_FLOAT_EQ(mono_width(*fallback, "iiii"), mono_width(*fallback, "MMMM"));
  EXPECT_GT(mono_width(*fallback, "iiii"), 0);

  auto fonts = embedded_fonts();
  // Fewer than 6 faces means the Geist Mono family was left out.
  if (fonts.size() < 6) GTEST_SKIP() << "the Geist Mono faces were not fetched at set-up";
  auto embedded = make_pango_text_system({.system_fonts = false});
  ASSERT_TRUE(embedded->add_fonts(fonts).has_value());
  EXPECT_FLOAT_EQ(mono_width(*embedded, "iiii"), mono_width(*embedded, "MMMM"));
  // Its own advance, not the sans faces' (which are proportional).
  std::vector<TextRun> sans{TextRun{.len = 4}};
  // A run with no family uses the sans faces; a different width shows the mono run did not resolve
  // to them.
  EXPECT_NE(embedded->shape_line("iiii", 12, sans).width, mono_width(*embedded, "iiii"));
}

}  // namespace
}  // namespace vorn::ui
