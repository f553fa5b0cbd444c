#pragma once
// The main window's size sets and the options it opens with.

#include <optional>

#include "ui/geometry.h"
#include "ui/platform.h"

namespace vorn::app {

// What set_window_size_limits gets once the welcome page has been seen.
struct SizeLimits {
  double min_width = 0;
  double min_height = 0;
  double max_width = 0;
  friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

struct WindowSizeSet {
  ui::Size open;
  bool zoomed = false;
  ui::Size minimum;
  std::optional<SizeLimits> limits;  // none: not applied
  friend bool operator==(const WindowSizeSet&, const WindowSizeSet&) = default;
};

// First run (not `welcomed`), else the notes app (`expanded`) or the compact panel.
[[nodiscard]] WindowSizeSet size_set_for(bool welcomed, bool expanded);

// The content size the compact panel is given when the layout switches to it.
inline constexpr ui::Size kCompactSize{380, 720};

// The main window's options for `set` on a display whose usable area is
// `usable`: a set bigger than it opens at the usable size (its minimum no
// bigger), so the whole window shows; sets that fit open as they are.
[[nodiscard]] ui::WindowOptions main_window_options(const WindowSizeSet& set, ui::Bounds usable);

}  // namespace vorn::app
