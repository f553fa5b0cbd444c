#pragma once
// Logical-pixel geometry shared by windows, and later by layout and painting.
//
// Plain values: a point, a size and a rectangle with its origin at the top left
// and y growing downwards.

namespace vorn::ui {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  // Left and top edges inside, right and bottom edges outside.
  bool contains(Point p) const {
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A rectangle of `size` centred in `outer` (halves rounded down to whole pixels).
[[nodiscard]] Bounds centred_in(const Bounds& outer, Size size);

}  // namespace vorn::ui
