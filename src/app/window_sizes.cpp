/*
 * Picks the main window's opening size, minimum and later size limits from whether the welcome
 * page was seen and which layout is chosen. main_window_options then turns a chosen set into
 * window options shrunk to fit the display's usable area.
 */
#include "app/window_sizes.h"

#include <algorithm>

namespace vorn::app {

WindowSizeSet size_set_for(bool welcomed, bool expanded) {
  // Before the welcome page is seen the layout flag is ignored, and the set has no limits.
  if (!welcomed) return {.open = {720, 660}, .minimum = {620, 560}};
  if (!expanded) {
    return {.open = kCompactSize, .minimum = {320, 480}, .limits = SizeLimits{320, 320, 480}};
  }
  return {.open = {1160, 780},
          .zoomed = true,
          .minimum = {820, 520},
          .limits = SizeLimits{820, 520, 100000}};
}

ui::WindowOptions main_window_options(const WindowSizeSet& set, ui::Bounds usable) {
  ui::Size open = set.open;
  // A usable area with a zero or negative side counts as unknown, so the set opens at its own
  // size.
  if (usable.size.width > 0 && usable.size.height > 0) {
    open.width = std::min(open.width, usable.size.width);
    open.height = std::min(open.height, usable.size.height);
  }
  ui::WindowOptions options;
  options.size = open;
  options.state = set.zoomed ? ui::WindowState::zoomed : ui::WindowState::windowed;
  options.kind = ui::WindowKind::normal;
  // The minimum never exceeds the opening size: a first-run set on a 600x500 area opens at
  // 600x500, and its 620x560 minimum drops to 600x500.
  options.min_size =
      ui::Size{std::min(set.minimum.width, open.width), std::min(set.minimum.height, open.height)};
  options.titlebar = ui::TitlebarOptions{
      .transparent = true, .full_size_content = true, .traffic_light_position = ui::Point{12, 12}};
  options.background = ui::WindowBackground::blurred;
  options.app_id = "vorn";
  return options;
}

}  // namespace vorn::app
