#pragma once
// Drawing geometry: the outline of every item kind (shared by the screen, the
// hit test and the PNG), the text box rule, hit testing, and painting the
// board's canvas into a window frame.
//
// Coordinates are those of the items (window coordinates, 32-bit floats); the
// canvas neither moves nor clips them. Nothing here keeps state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "drawer/drawer.h"
#include "ui/app.h"

namespace vorn::drawer {

// An ordered list of points; a closed shape repeats its first point at the end.
using Polyline = std::vector<ui::Point>;

// The item's outline as polylines: none for text and for fewer than two points.
// Shapes use the first two points only (press point, end point).
[[nodiscard]] std::vector<Polyline> shape_outline(const DrawItem& item);

// Whether the item is painted and hit as filled: `fill` set on a Rect,
// RoundRect, Ellipse, Star, Hexagon or Bubble (never a stroke, arrow or line).
[[nodiscard]] bool is_filled(const DrawItem& item);

// A text item's box: from its anchor, max(UTF-8 bytes × 16 × 0.55, 24) wide
// (40 without text) and 22.4 high. The width counts bytes, not characters.
[[nodiscard]] ui::Bounds text_box(const DrawItem& item);

// The box the selection frame surrounds: the text box of a text item, else the
// bounding box of all points (not of the stroke's width); none without points.
[[nodiscard]] std::optional<ui::Bounds> item_box(const DrawItem& item);

// The top-most item under `p` (tried from the last): text and filled items by
// their box grown 8 px (edges included); others within 8 + width of a segment
// of their outline (strictly). None when nothing is hit.
[[nodiscard]] std::optional<std::size_t> hit_test_item(std::span<const DrawItem> items,
                                                       ui::Point p);

// The item's ink: 0xRRGGBB as HSL by the rules of the theme colours, with the
// item's alpha.
[[nodiscard]] ui::Hsla item_colour(const DrawItem& item);

// Paints one item into the frame being built: text as one 16 px line in the
// window's text style (line height 22.4, anchor at its top left); filled
// kinds as fills; the rest as strokes of `width` with butt caps and miter joins.
void paint_draw_item(const DrawItem& item, ui::Window& window);

// What the board's render hands its canvas: the items (a handle), the item
// being drawn and the selection, as they were when the frame was built.
struct DrawerSnapshot {
  DrawItems items;
  std::optional<DrawItem> drawing;
  std::optional<std::size_t> selected;
};
[[nodiscard]] DrawerSnapshot snapshot_of(const Drawer& drawer);

// The canvas's prepaint: records `bounds` as the board's canvas bounds,
// without a redraw. Nothing when the board is gone.
void drawer_canvas_prepaint(const ui::WeakEntity<Drawer>& board, ui::Bounds bounds, ui::App& app);

// The canvas's paint: the items in order, then the drawing, then a 1 px frame
// in (52, 120, 246) around the selected item, 6 px outside its box.
void drawer_canvas_paint(const DrawerSnapshot& snapshot, ui::Window& window);

}  // namespace vorn::drawer
