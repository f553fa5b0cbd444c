#pragma once
// Small value types shared by the desktop services: rectangles and sizes
// (colours are base/color.h's Rgba).
//
// Coordinates follow the convention of the layer above: points, origin at the
// bottom left of the screen, y growing upwards. A backend whose screen grows
// downwards (X11) flips y itself.

namespace vorn::os {

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace vorn::os
