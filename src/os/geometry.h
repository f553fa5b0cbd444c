#pragma once
// Small value types shared by the desktop services: rectangles, sizes, colours.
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

// RGBA, each channel in [0, 1].
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace vorn::os
