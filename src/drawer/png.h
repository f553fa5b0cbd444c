#pragma once
// The drawing as a PNG file at twice the canvas size, drawn apart from the
// screen painting (strokes get round caps and joins here) from the same
// outlines.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "drawer/drawer.h"

namespace vorn::drawer {

// The largest side of an image, in pixels (the image library's limit).
inline constexpr int kMaxImageSide = 32767;

// `items` (canvas coordinates: origin at the canvas's top left) on an opaque
// `background` (0xRRGGBB), trunc(2w) × trunc(2h) pixels, as PNG bytes: text
// in the system sans at 32 px, its line centred in the 44.8 px below the
// doubled anchor; other kinds as outlines twice the size, 2 × width wide.
// None when a side is not finite or, doubled, under 1 or over kMaxImageSide,
// or when drawing or encoding fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> render_drawing_png(
    std::span<const DrawItem> items, std::uint32_t background, double w, double h);

}  // namespace vorn::drawer
