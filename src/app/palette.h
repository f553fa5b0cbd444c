#pragma once
// The colour pairs and the popup look that the main window's screens share.
// Each pair resolves against the light-theme flag when called, so call them
// while rendering.

#include <vector>

#include "input/theme.h"
#include "ui/style.h"

namespace vorn::app {

[[nodiscard]] inline ui::Hsla primary_text_colour() {
  return input::themed_colour({0.110, 0.110, 0.118, 1}, {0.929, 0.929, 0.929, 1});
}
[[nodiscard]] inline ui::Hsla tertiary_text_colour() {
  return input::themed_colour({0.235, 0.235, 0.263, 0.349}, {1, 1, 1, 0.302});
}
[[nodiscard]] inline ui::Hsla chip_fill_colour() {
  return input::themed_colour({0, 0, 0, 0.102}, {1, 1, 1, 0.090});
}
[[nodiscard]] inline ui::Hsla raised_fill_colour() {
  return input::themed_colour({1, 1, 1, 0.902}, {1, 1, 1, 0.078});
}
[[nodiscard]] inline ui::Hsla pick_border_colour() {
  return input::themed_colour({0.780, 0.780, 0.800, 1}, {1, 1, 1, 0.302});
}
// The same in both appearances.
[[nodiscard]] inline ui::Hsla danger_red_colour() {
  return input::to_hsla({0.898, 0.349, 0.369, 1});
}

// The two-layer shadow under popups, panels and dialogs.
[[nodiscard]] inline std::vector<ui::BoxShadow> popup_shadow() {
  const ui::Hsla shade = input::to_hsla({0, 0, 0, 0.1});
  return {ui::BoxShadow{shade, {0, 10}, 15, -3}, ui::BoxShadow{shade, {0, 4}, 6, -4}};
}

}  // namespace vorn::app
