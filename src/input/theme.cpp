/*
 * Resolves every themed colour at call time from the process-wide light-theme flag and glass
 * opacity, so nothing here holds state of its own. to_hsla turns each RGBA value into the HSLA
 * that views paint with. themed_colour picks one member of a pair before converting it, and the
 * named colours, glass background and hover refinements are all built from it.
 * apply_theme_settings checks raw settings values before storing them in the process values.
 * style_fn turns a HoverStyle into the style function the element builder takes.
 */
#include "input/theme.h"

#include <algorithm>
#include <cmath>

#include "base/process_values.h"

namespace vorn::input {

namespace {

// Used when a stored opacity would otherwise be non-finite; the tests' fixture also restores this
// value after each test.
constexpr float kDefaultGlassOpacity = 0.55f;

// For colours that are the same in both appearances; it skips the light-theme flag.
Hsla fixed(Rgba c) {
  return to_hsla(c);
}

}  // namespace

// Worked example: (255, 0, 0) gives max 1 and min 0, so l = 0.5 and d = 1; then s = 1 / (2 × 0.5)
// = 1 and h = fmod(0, 6) / 6 = 0. When channels tie for the largest, red is checked before green
// and green before blue.
Hsla to_hsla(Rgba colour) {
  struct {
    float r, g, b, a;
  } c{static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b),
      static_cast<float>(colour.a)};
  // fmax and fmin skip a NaN argument.
  const float max = std::fmax(std::fmax(c.r, c.g), c.b);
  const float min = std::fmin(std::fmin(c.r, c.g), c.b);
  const float l = (max + min) / 2;
  const float d = max - min;
  float s = 0;
  // At l of exactly 0 or 1 every channel is equal, so s stays 0 and neither denominator can be
  // zero.
  if (l != 0 && l != 1) s = l < 0.5f ? d / (2 * l) : d / (2 - 2 * l);
  float h = 0;
  if (max != min) {
    if (max == c.r) {
      h = std::fmod((c.g - c.b) / d, 6.0f);
      // fmod keeps the sign of its dividend, so a negative hue is wrapped into 0..6. Example: for
      // (229, 89, 94), green is below blue and the raw value is slightly negative, giving a final
      // hue of about 0.994.
      if (h < 0) h += 6;
      h /= 6;
    } else if (max == c.g) {
      h = ((c.b - c.r) / d + 2) / 6;
    } else {
      h = ((c.r - c.g) / d + 4) / 6;
    }
  }
  return {h, s, l, c.a};
}

Hsla themed_colour(Rgba light, Rgba dark) {
  return to_hsla(light_theme() ? light : dark);
}

Hsla secondary_text_colour() {
  return themed_colour(rgba8(119, 119, 124), rgba8(154, 154, 154));
}
Hsla mark_highlight_colour() {
  return themed_colour(rgba8(255, 221, 51, 85), rgba8(255, 216, 77, 64));
}
Hsla toolbar_background_colour() {
  return themed_colour(rgba8(250, 250, 249, 245), rgba8(35, 35, 35, 242));
}
Hsla violet_accent_colour() {
  return themed_colour(rgba8(109, 40, 217), rgba8(196, 181, 253));
}
Hsla toolbar_border_colour() {
  return themed_colour(rgba8(0, 0, 0, 34), rgba8(255, 255, 255, 26));
}

Hsla glass_background() {
  const float opacity = glass_opacity();
  if (light_theme()) {
    Hsla c = to_hsla(rgba8(247, 246, 244));
    // Maps the clamped opacity range 0.2..1 onto an alpha of 0.696..1, so the light background
    // stays mostly opaque.
    c.a = opacity * 0.38f + 0.62f;
    return c;
  }
  Hsla c = to_hsla(rgba8(8, 8, 8));
  c.a = opacity;
  return c;
}

bool is_light_appearance(std::string_view appearance) {
  // The comparison is exact and case-sensitive: "Light" and "" both select the dark appearance.
  return appearance == "light";
}

float clamp_glass_opacity(float opacity) {
  // std::clamp passes NaN through, which would make every background invisible.
  if (!std::isfinite(opacity)) return kDefaultGlassOpacity;
  // This line is reached only with finite input.
  return std::clamp(opacity, 0.2f, 1.0f);
}

void apply_theme_settings(std::string_view appearance, float glass_opacity) {
  set_light_theme(is_light_appearance(appearance));
  set_glass_opacity(clamp_glass_opacity(glass_opacity));
}

HoverStyle hover_refinement(Hover style) {
  // Both values are resolved before the switch because two branches each share them; fill_text and
  // text_fill fall through to the same refinement.
  const Hsla fill = themed_colour(rgba8(0, 0, 0, 26), rgba8(255, 255, 255, 23));
  const Hsla text = themed_colour(rgba8(28, 28, 30), rgba8(237, 237, 237));
  switch (style) {
    case Hover::tint:
      return {.text_colour = fixed(rgba8(229, 89, 94))};
    case Hover::light_fill:
      return {.background = themed_colour(rgba8(255, 255, 255, 230), rgba8(255, 255, 255, 20))};
    case Hover::fill:
      return {.background = fill};
    case Hover::text:
      return {.text_colour = text};
    case Hover::fill_text:
    case Hover::text_fill:
      return {.background = fill, .text_colour = text};
    case Hover::bright_fill:
      return {.background = themed_colour(rgba8(255, 255, 255, 250), rgba8(255, 255, 255, 31))};
    case Hover::accent:
      return {.background = fixed(rgba8(40, 100, 219))};
    case Hover::muted_text:
      return {.text_colour = themed_colour(rgba8(119, 119, 124), rgba8(154, 154, 154))};
  }
  // Reached only for a value outside the listed enumerators, and returns a refinement that sets
  // nothing.
  return {};
}

HoverStyle group_hover_refinement(GroupHover style) {
  switch (style) {
    case GroupHover::reveal:
      return {.opacity = 1.0f};
    case GroupHover::accent:
      return {.background = themed_colour(rgba8(52, 120, 246, 204), rgba8(76, 141, 255, 179))};
  }
  return {};
}

// Captures the style by value, so the returned function does not depend on the argument's
// lifetime. It sets only the fields the style holds, leaving the rest to the element's own style.
ui::Div::StyleFn style_fn(HoverStyle style) {
  return [style](ui::StyleRefinement& s) {
    if (style.background) s.bg(*style.background);
    if (style.text_colour) s.text_colour(*style.text_colour);
    if (style.opacity) s.opacity(*style.opacity);
  };
}

}  // namespace vorn::input
