#pragma once
// Themed colours and hover styles, shared by every view.
//
// A themed colour is a pair, light member first, resolved at render time by
// the process-wide light-theme flag (base/process_values.h) into the HSLA
// colour that views paint with. Nothing is cached: a view rendered after the
// flag or the glass opacity changed shows the new colour. Main thread only, as
// renders are.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/color.h"
#include "ui/element.h"
#include "ui/style.h"

namespace vorn::input {

// Every colour here is written as 8-bit channels (rgba8 of base/color.h).

// Hue, saturation, lightness and alpha, each in 0..1: the colour views paint with.
using Hsla = ui::Hsla;

// `c` as HSLA, worked out in single precision; alpha is copied. A NaN channel is ignored when
// finding the largest and smallest channel; grey gives hue and saturation 0.
[[nodiscard]] Hsla to_hsla(Rgba c);

// The light member when the light-theme flag is set, else the dark one, as HSLA.
[[nodiscard]] Hsla themed_colour(Rgba light, Rgba dark);

// Named pairs.
[[nodiscard]] Hsla secondary_text_colour();
[[nodiscard]] Hsla mark_highlight_colour();
[[nodiscard]] Hsla toolbar_background_colour();
[[nodiscard]] Hsla violet_accent_colour();
[[nodiscard]] Hsla toolbar_border_colour();

// The window background: light (247, 246, 244) with alpha opacity × 0.38 +
// 0.62, so never below 0.696; dark (8, 8, 8) with alpha = the glass opacity.
[[nodiscard]] Hsla glass_background();

// Applying the settings (the main window does, at launch and from the settings
// page): light exactly when `appearance` is "light"; the opacity clamped into
// [0.2, 1.0], a non-finite one taken as the default 0.55.
[[nodiscard]] bool is_light_appearance(std::string_view appearance);
[[nodiscard]] float clamp_glass_opacity(float opacity);
void apply_theme_settings(std::string_view appearance, float glass_opacity);

// --- Hover styles ---------------------------------------------------------------
// What a hover or group-hover style sets on an element while the pointer is
// over it (or over its named group).
struct HoverStyle {
  std::optional<Hsla> background;
  std::optional<Hsla> text_colour;
  std::optional<float> opacity;
  friend bool operator==(const HoverStyle&, const HoverStyle&) = default;
};

enum class Hover {
  tint,         // text colour (229, 89, 94) in both appearances
  light_fill,   // background: white at 230/255, dark white at 20/255
  fill,         // background: black at 26/255, dark white at 23/255
  text,         // text colour (28, 28, 30), dark (237, 237, 237)
  fill_text,    // fill and text together
  text_fill,    // the same as fill_text
  bright_fill,  // background: white at 250/255, dark white at 31/255
  accent,       // background (40, 100, 219) in both appearances
  muted_text,   // text colour (119, 119, 124), dark (154, 154, 154)
};
enum class GroupHover {
  reveal,  // opacity 1: shows controls kept transparent while their row is not hovered
  accent,  // background (52, 120, 246) at 204/255, dark (76, 141, 255) at 179/255
};

// The refinement of each style, resolved against the light-theme flag now.
[[nodiscard]] HoverStyle hover_refinement(Hover style);
[[nodiscard]] HoverStyle group_hover_refinement(GroupHover style);

// `style` as the element builder's style function: sets what `style` holds.
[[nodiscard]] ui::Div::StyleFn style_fn(HoverStyle style);

// Each takes an element under construction and returns it with the style
// added. The element type E (ui::Div) supplies hover(StyleFn) and
// group_hover(std::string group, StyleFn), each replacing the element's
// earlier style of that kind.
template <class E>
decltype(auto) hover_tint_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::tint)));
}
template <class E>
decltype(auto) hover_light_fill_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::light_fill)));
}
template <class E>
decltype(auto) hover_fill_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::fill)));
}
template <class E>
decltype(auto) hover_text_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::text)));
}
template <class E>
decltype(auto) hover_fill_text_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::fill_text)));
}
template <class E>
decltype(auto) hover_text_fill_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::text_fill)));
}
template <class E>
decltype(auto) hover_bright_fill_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::bright_fill)));
}
template <class E>
decltype(auto) hover_accent_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::accent)));
}
template <class E>
decltype(auto) hover_muted_text_style(E&& e) {
  return std::forward<E>(e).hover(style_fn(hover_refinement(Hover::muted_text)));
}
template <class E>
decltype(auto) group_hover_reveal_style(E&& e, std::string group) {
  return std::forward<E>(e).group_hover(std::move(group),
                                        style_fn(group_hover_refinement(GroupHover::reveal)));
}
template <class E>
decltype(auto) group_hover_accent_style(E&& e, std::string group) {
  return std::forward<E>(e).group_hover(std::move(group),
                                        style_fn(group_hover_refinement(GroupHover::accent)));
}

}  // namespace vorn::input
