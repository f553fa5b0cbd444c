/*
 * Checks the theme helpers against the numbers documented in theme.h. One group of tests covers
 * the HSLA conversion, including hue wrap-around, alpha copying and a NaN channel. Others cover
 * the light-dark switch of each named colour, how the glass background and settings respond to the
 * opacity and appearance strings, and what each hover style resolves to and sets. The light-theme
 * flag and glass opacity are process-wide, so the fixture puts them back after every test. Tests
 * may therefore assume they start in the dark appearance with opacity 0.55.
 */
#include "input/theme.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/process_values.h"

namespace vorn::input {
namespace {

// Restores the process-wide values every test here changes.
class Theme : public ::testing::Test {
 protected:
  // Runs after every test, even a failed one, so a test that switches to light or changes the
  // opacity cannot leak into the next test.
  ~Theme() override {
    set_light_theme(false);
    set_glass_opacity(0.55f);
  }
};

// The tolerance of 1e-4 absorbs single-precision rounding; the expected values are given to four
// decimals.
void expect_hsla(Hsla c, float h, float s, float l, float a) {
  EXPECT_NEAR(c.h, h, 1e-4) << "hue";
  EXPECT_NEAR(c.s, s, 1e-4) << "saturation";
  EXPECT_NEAR(c.l, l, 1e-4) << "lightness";
  EXPECT_NEAR(c.a, a, 1e-4) << "alpha";
}

TEST_F(Theme, ConvertsRgbToHsl) {
  struct Case {
    Rgba in;
    float h, s, l;
  };
  // Each case is opaque, so alpha is checked as 1. Black and white check that a lightness of 0 or
  // 1 gives saturation 0; the pure primaries check the three hue branches at 0, 1/3 and 2/3.
  for (const Case& c : {
           Case{rgba8(0, 0, 0), 0, 0, 0},
           Case{rgba8(255, 255, 255), 0, 0, 1},
           Case{rgba8(154, 154, 154), 0, 0, 0.6039f},
           Case{rgba8(255, 0, 0), 0, 1, 0.5f},
           Case{rgba8(0, 255, 0), 1.0f / 3, 1, 0.5f},
           Case{rgba8(0, 0, 255), 2.0f / 3, 1, 0.5f},
           Case{rgba8(229, 89, 94), 0.9940f, 0.7292f, 0.6235f},  // red above blue: hue wraps
           Case{rgba8(40, 100, 219), 0.6108f, 0.7131f, 0.5078f},
           Case{rgba8(52, 120, 246), 0.6082f, 0.9151f, 0.5843f},
           Case{rgba8(247, 246, 244), 0.1111f, 0.1579f, 0.9627f},
       }) {
    expect_hsla(to_hsla(c.in), c.h, c.s, c.l, 1);
  }
  // An exact comparison: to_hsla copies alpha without conversion.
  EXPECT_EQ(to_hsla(rgba8(1, 2, 3, 89)).a, 89 / 255.0f);
}

TEST_F(Theme, LeavesANanChannelOutOfTheLightness) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // fmax(NaN, 1) is 1 and fmin(NaN, 0) is 0, so l = (1 + 0) / 2 = 0.5 and d = 1, giving s = 1 / (2
  // × 0.5) = 1.
  const Hsla c = to_hsla(Rgba{nan, 1, 0, 1});
  EXPECT_FLOAT_EQ(c.l, 0.5f);
  EXPECT_FLOAT_EQ(c.s, 1.0f);
}

TEST_F(Theme, ThemedColourFollowsTheFlagAtEveryCall) {
  expect_hsla(secondary_text_colour(), 0, 0, 0.6039f, 1);
  set_light_theme(true);
  const Hsla light = secondary_text_colour();
  EXPECT_EQ(light, to_hsla(rgba8(119, 119, 124)));
  // The light member's blue channel differs from the others, so its hue is non-zero, while the
  // dark grey has hue 0. This tells the two results apart.
  EXPECT_GT(light.h, 0.0f);
  set_light_theme(false);
  expect_hsla(secondary_text_colour(), 0, 0, 0.6039f, 1);
}

// The documented pairs, as the HSLA a view paints with: light (119, 119, 124)
// is a faint blue grey, dark (154, 154, 154) a plain grey, and so on.
TEST_F(Theme, NamedPairs) {
  // Each entry gives the expected HSLA for both members, with alpha as the 8-bit value over 255
  // (for example, 85/255 ≈ 0.3333).
  struct Pair {
    const char* name;
    Hsla (*colour)();
    Hsla light, dark;
  };
  for (const Pair& p : {
           Pair{"secondary text",
                secondary_text_colour,
                {0.6667f, 0.0206f, 0.4765f, 1},
                {0, 0, 0.6039f, 1}},
           Pair{"mark highlight",
                mark_highlight_colour,
                {0.1389f, 1, 0.6f, 0.3333f},
                {0.1301f, 1, 0.6510f, 0.2510f}},
           Pair{"toolbar background",
                toolbar_background_colour,
                {0.1667f, 0.0909f, 0.9784f, 0.9608f},
                {0, 0, 0.1373f, 0.9490f}},
           Pair{"violet accent",
                violet_accent_colour,
                {0.7316f, 0.6996f, 0.5039f, 1},
                {0.7014f, 0.9474f, 0.8510f, 1}},
           Pair{"toolbar border", toolbar_border_colour, {0, 0, 0, 0.1333f}, {0, 0, 1, 0.1020f}},
       }) {
    SCOPED_TRACE(p.name);
    // The flag is set explicitly for each pair, because the previous iteration left it on light.
    set_light_theme(false);
    const Hsla dark = p.colour();
    expect_hsla(dark, p.dark.h, p.dark.s, p.dark.l, p.dark.a);
    set_light_theme(true);
    expect_hsla(p.colour(), p.light.h, p.light.s, p.light.l, p.light.a);
    // Guards against a pair whose two members resolve to the same colour.
    EXPECT_NE(p.colour(), dark) << "the appearances differ";
  }
}

TEST_F(Theme, GlassBackgroundUsesTheOpacity) {
  // Depends on the fixture's defaults: dark (8, 8, 8) has lightness 8/255 ≈ 0.0314 and alpha equal
  // to the opacity 0.55.
  expect_hsla(glass_background(), 0, 0, 0.0314f, 0.55f);  // the values before any settings

  // An opacity of 0.1 is below the floor and is stored as 0.2.
  apply_theme_settings("dark", 0.1f);
  EXPECT_EQ(glass_opacity(), 0.2f);
  expect_hsla(glass_background(), 0, 0, 0.0314f, 0.2f);
  apply_theme_settings("light", 0.1f);
  // Light alpha is 0.2 × 0.38 + 0.62 = 0.696, the lowest the light background can reach.
  expect_hsla(glass_background(), 0.1111f, 0.1579f, 0.9627f, 0.696f);

  apply_theme_settings("light", 1.0f);
  EXPECT_FLOAT_EQ(glass_background().a, 1.0f);
  apply_theme_settings("dark", 1.0f);
  EXPECT_FLOAT_EQ(glass_background().a, 1.0f);
}

TEST_F(Theme, AppliesSettingsStrictly) {
  // The appearance match is case-sensitive, so only the exact lowercase word selects light.
  apply_theme_settings("Light", 0.5f);  // capital L is not the light appearance
  EXPECT_FALSE(light_theme());
  apply_theme_settings("light", 7.0f);
  EXPECT_TRUE(light_theme());
  EXPECT_EQ(glass_opacity(), 1.0f);
  // An empty appearance selects dark, and a NaN opacity is stored as the fallback rather than
  // passed through.
  apply_theme_settings("", std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(light_theme());
  EXPECT_EQ(glass_opacity(), 0.55f);  // a non-finite opacity falls back to the default
  EXPECT_EQ(clamp_glass_opacity(std::numeric_limits<float>::infinity()), 0.55f);
  EXPECT_EQ(clamp_glass_opacity(0.7f), 0.7f);
}

TEST_F(Theme, HoverRefinements) {
  const Hsla black26 = to_hsla(rgba8(0, 0, 0, 26));
  const Hsla white23 = to_hsla(rgba8(255, 255, 255, 23));
  const Hsla ink_light = to_hsla(rgba8(28, 28, 30));
  const Hsla ink_dark = to_hsla(rgba8(237, 237, 237));

  // These first checks run with the flag left dark by the fixture.
  EXPECT_EQ(hover_refinement(Hover::fill), HoverStyle{.background = white23});
  EXPECT_EQ(hover_refinement(Hover::fill_text),
            (HoverStyle{.background = white23, .text_colour = ink_dark}));
  EXPECT_EQ(hover_refinement(Hover::text_fill), hover_refinement(Hover::fill_text));
  EXPECT_EQ(hover_refinement(Hover::bright_fill).background, to_hsla(rgba8(255, 255, 255, 31)));
  EXPECT_EQ(hover_refinement(Hover::light_fill).background, to_hsla(rgba8(255, 255, 255, 20)));
  EXPECT_EQ(hover_refinement(Hover::muted_text).text_colour, to_hsla(rgba8(154, 154, 154)));
  EXPECT_EQ(group_hover_refinement(GroupHover::accent).background,
            to_hsla(rgba8(76, 141, 255, 179)));

  set_light_theme(true);
  EXPECT_EQ(hover_refinement(Hover::fill_text),
            (HoverStyle{.background = black26, .text_colour = ink_light}));
  EXPECT_EQ(hover_refinement(Hover::text).text_colour, ink_light);
  EXPECT_EQ(hover_refinement(Hover::light_fill).background, to_hsla(rgba8(255, 255, 255, 230)));
  EXPECT_EQ(group_hover_refinement(GroupHover::accent).background,
            to_hsla(rgba8(52, 120, 246, 204)));

  // Fixed colours and the reveal are the same in both appearances.
  for (bool light : {false, true}) {
    // These colours bypass the flag, so the same expected values must hold in both appearances.
    set_light_theme(light);
    expect_hsla(*hover_refinement(Hover::tint).text_colour, 0.9940f, 0.7292f, 0.6235f, 1);
    expect_hsla(*hover_refinement(Hover::accent).background, 0.6108f, 0.7131f, 0.5078f, 1);
    EXPECT_EQ(group_hover_refinement(GroupHover::reveal), HoverStyle{.opacity = 1.0f});
  }
}

// What a style function sets on an empty style.
HoverStyle applied(const ui::Div::StyleFn& fn) {
  ui::Style base;
  // Opacity is optional in HoverStyle, so a sentinel that no hover style uses tells "not set"
  // apart from a set value.
  base.opacity = -1;  // a value no style sets, to see whether one was set
  ui::StyleRefinement refinement{base};
  fn(refinement);
  const ui::Style style = std::move(refinement).take();
  HoverStyle out;
  out.background = style.background;
  out.text_colour = style.text.colour;
  // Background and text colour are copied as they are: unset fields stay empty because the base
  // style starts without them.
  if (style.opacity != -1) out.opacity = style.opacity;
  return out;
}

TEST_F(Theme, StyleFnSetsExactlyWhatTheHoverStyleHolds) {
  for (Hover h : {Hover::tint, Hover::fill, Hover::fill_text, Hover::accent}) {
    EXPECT_EQ(applied(style_fn(hover_refinement(h))), hover_refinement(h));
  }
  // Checks the opacity-only path, since none of the Hover values in the loop sets opacity.
  EXPECT_EQ(applied(style_fn(HoverStyle{.opacity = 0.5f})), (HoverStyle{.opacity = 0.5f}));
}

// An element that records its styles as the element builder keeps them: a
// later hover style replaces an earlier one.
struct FakeElement {
  // The rvalue-qualified methods and the std::move returns match how the header's templates
  // forward the element.
  ui::Div::StyleFn hover_style;
  std::optional<std::pair<std::string, ui::Div::StyleFn>> group_style;
  FakeElement&& hover(ui::Div::StyleFn f) && {
    hover_style = std::move(f);
    return std::move(*this);
  }
  FakeElement&& group_hover(std::string group, ui::Div::StyleFn f) && {
    group_style = {std::move(group), std::move(f)};
    return std::move(*this);
  }
};

TEST_F(Theme, StyleFunctionsAddTheirRefinementToTheElement) {
  // Tint is applied first and fill second. Only fill remains, showing that a later hover style
  // replaces the earlier one.
  FakeElement e = hover_fill_style(hover_tint_style(FakeElement{}));
  EXPECT_EQ(applied(e.hover_style), hover_refinement(Hover::fill));
  // The group name is taken by value and moved into the element.
  FakeElement g = group_hover_reveal_style(FakeElement{}, "note-row");
  ASSERT_TRUE(g.group_style);
  EXPECT_EQ(g.group_style->first, "note-row");
  EXPECT_EQ(applied(g.group_style->second), HoverStyle{.opacity = 1.0f});
}

}  // namespace
}  // namespace vorn::input
