/*
 * Centres a rectangle inside another, flooring each half-gap so the result lands on whole pixels.
 */
#include "ui/geometry.h"

#include <cmath>

namespace vorn::ui {

Bounds centred_in(const Bounds& outer, Size size) {
  float x = outer.origin.x + std::floor((outer.size.width - size.width) / 2);
  float y = outer.origin.y + std::floor((outer.size.height - size.height) / 2);
  return Bounds{Point{x, y}, size};
}

}  // namespace vorn::ui
