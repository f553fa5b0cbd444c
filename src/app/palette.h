#pragma once
// The colour pairs and the popup look that the main window's screens share.
// Each pair resolves against the light-theme flag when called, so call them
// while rendering (light member first).

#include <vector>

#include "base/color.h"
#include "input/theme.h"
#include "ui/element.h"
#include "ui/style.h"

namespace vorn::app::palette {

[[nodiscard]] inline ui::Hsla primary_text() {
  return input::themed_colour({0.110, 0.110, 0.118, 1}, {0.929, 0.929, 0.929, 1});
}
[[nodiscard]] inline ui::Hsla tertiary_text() {
  return input::themed_colour({0.235, 0.235, 0.263, 0.349}, {1, 1, 1, 0.302});
}
[[nodiscard]] inline ui::Hsla chip_fill() {
  return input::themed_colour({0, 0, 0, 0.102}, {1, 1, 1, 0.090});
}
[[nodiscard]] inline ui::Hsla raised_fill() {
  return input::themed_colour({1, 1, 1, 0.902}, {1, 1, 1, 0.078});
}
[[nodiscard]] inline ui::Hsla card_fill() {
  return input::themed_colour({0.980, 0.980, 0.976, 0.961}, {0.137, 0.137, 0.137, 0.949});
}
[[nodiscard]] inline ui::Hsla hairline() {
  return input::themed_colour({0, 0, 0, 0.133}, {1, 1, 1, 0.102});
}
[[nodiscard]] inline ui::Hsla accent() {
  return input::themed_colour({0.204, 0.471, 0.965, 0.8}, {0.298, 0.553, 1.0, 0.702});
}
[[nodiscard]] inline ui::Hsla pick_border() {
  return input::themed_colour({0.780, 0.780, 0.800, 1}, {1, 1, 1, 0.302});
}
[[nodiscard]] inline ui::Hsla success_green() {
  return input::themed_colour({0.180, 0.620, 0.341, 1}, {0.325, 0.788, 0.490, 1});
}
[[nodiscard]] inline ui::Hsla code_fill() {
  return input::themed_colour({0.486, 0.227, 0.929, 0.133}, {0.655, 0.545, 0.980, 0.180});
}

[[nodiscard]] inline ui::Hsla sidebar_tint() {
  return input::themed_colour({0, 0, 0, 0.071}, {1, 1, 1, 0.039});
}
[[nodiscard]] inline ui::Hsla open_row_fill() {
  return input::themed_colour({1, 1, 1, 0.980}, {1, 1, 1, 0.122});
}
// The same red in both appearances.
[[nodiscard]] inline ui::Hsla danger_red() {
  return input::to_hsla({0.898, 0.349, 0.369, 1});
}

// The two-layer shadow under popups, panels and dialogs.
[[nodiscard]] inline std::vector<ui::BoxShadow> popup_shadow() {
  const ui::Hsla shade = input::to_hsla({0, 0, 0, 0.1});
  return {ui::BoxShadow{shade, {0, 10}, 15, -3}, ui::BoxShadow{shade, {0, 4}, 6, -4}};
}

// The look popups share: the toolbar's fill and hairline border, radius 10,
// padding 4, the shadow; a column of `width`.
[[nodiscard]] inline ui::Div popup_box(float width) {
  return ui::div()
      .w(width)
      .p(4)
      .rounded(10)
      .bg(input::toolbar_background_colour())
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .shadow(popup_shadow())
      .flex_col();
}

}  // namespace vorn::app::palette
