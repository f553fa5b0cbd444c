/*
 * Builds a fixed drawing in canvas coordinates: eight two-point shapes, a zigzag pen stroke, a
 * wide translucent marker stroke and one text item, in that order, so later items are drawn over
 * earlier ones. Only `ink` varies between calls; every other colour is fixed.
 */
#pragma once
// Test support: a drawing with every kind of item, for the pictures of the
// canvas and of the PNG (in canvas coordinates, 400 × 300).

#include <cstdint>
#include <string>
#include <vector>

#include "drawer/drawer.h"

namespace vorn::drawer::testing {

inline std::vector<DrawItem> sample_drawing(std::uint32_t ink) {
  using K = DrawItemKind;
  auto shape = [](K kind, ui::Point p0, ui::Point p1, std::uint32_t colour, bool fill) {
    return DrawItem{
        .points = {p0, p1}, .colour = colour, .width = 3.5f, .fill = fill, .kind = kind};
  };
  std::vector<DrawItem> items = {
      shape(K::Rect, {20, 20}, {110, 80}, ink, false),
      shape(K::RoundRect, {130, 20}, {220, 80}, 0x3478f6, true),
      shape(K::Ellipse, {240, 20}, {330, 80}, 0x30a46c, false),
      shape(K::Star, {345, 15}, {395, 85}, 0xf5a524, true),
      shape(K::Hexagon, {20, 110}, {90, 180}, 0xe5484d, true),
      shape(K::Bubble, {110, 110}, {220, 190}, ink, false),
      shape(K::Arrow, {240, 180}, {380, 110}, 0xe5484d, true),
      shape(K::Line, {20, 280}, {380, 280}, ink, false),
  };
  DrawItem pen{.colour = ink, .width = 2.0f, .kind = K::Freehand};
  // Makes 41 points with x from 20 to 380 in steps of 9. y rises through a group of five, and the
  // groups alternate direction: i = 4 gives 230 + 14 × 4 / 5 = 241.2, i = 5 returns to 230, and i
  // = 9 gives 218.8.
  for (int i = 0; i <= 40; ++i) {
    const float x = 20 + 9 * static_cast<float>(i);
    pen.points.push_back({x, 230 + 14 * ((i / 5) % 2 == 0 ? 1.0f : -1.0f) * (i % 5) / 5});
  }
  // Repeats the first point, so the pen stroke starts with a doubled point, as the marker below
  // does.
  pen.points.insert(pen.points.begin(), pen.points.front());
  items.push_back(pen);
  DrawItem marker{.points = {{20, 240}, {20, 240}, {200, 236}, {380, 240}},
                  .colour = 0xf5a524,
                  .width = 11.2f,
                  .alpha = 0.42f,
                  .kind = K::Freehand};
  items.push_back(marker);
  items.push_back(
      DrawItem{.points = {{250, 200}}, .text = "Clip it!", .colour = ink, .kind = K::Text});
  return items;
}

}  // namespace vorn::drawer::testing
