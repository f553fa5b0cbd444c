/*
 * Turns DrawItems into geometry for painting and hit testing. shape_outline maps an item's first
 * two points (or all of them for freehand) to one or more polylines for its kind. is_filled,
 * text_box and item_box decide whether an item counts as a solid area and where it lies;
 * hit_test_item combines them and checks items from last to first. paint_draw_item fills or
 * strokes those outlines, or shapes and paints a label. The canvas prepaint pushes its bounds into
 * the board, and paint draws a snapshot's items, the stroke in progress and the selection frame.
 */
#include "drawer/geometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <utility>

#include "base/color.h"
#include "input/theme.h"

namespace vorn::drawer {

namespace {

using ui::Point;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTextSize = 16;
// The label line height is 1.4 × the 16 px text size.
constexpr float kTextLineHeight = 22.4f;
// How far outside a shape's box or line a press still counts as a hit.
constexpr float kHitSlop = 8;
constexpr float kSelectionInset = 6;
constexpr float kArrowHead = 12;
constexpr float kArrowSpread = 0.45f;
constexpr float kStarInner = 0.45f;
constexpr float kMaxCornerRadius = 10;

struct Extent {
  float left, top, right, bottom;
};

// Sorts two arbitrary corners, so a drag in any direction gives the same extent.
Extent extent_of(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Polyline round_rect(Point p0, Point p1) {
  const Extent e = extent_of(p0, p1);
  // The radius is at most 10 and at most half the shorter side, so a 12 px-wide rect gets 6 and a
  // zero-size one gets 0.
  const float r =
      std::max(0.0f, std::min({kMaxCornerRadius, (e.right - e.left) / 2, (e.bottom - e.top) / 2}));
  // Quarter arcs clockwise from the top-right corner, 18° a step.
  const Point centres[4] = {{e.right - r, e.top + r},
                            {e.right - r, e.bottom - r},
                            {e.left + r, e.bottom - r},
                            {e.left + r, e.top + r}};
  Polyline out;
  // Four corners of 6 points each (0° to 90° in 18° steps), plus the closing point, make 25.
  out.reserve(25);
  for (int corner = 0; corner < 4; ++corner) {
    // In screen coordinates (y down), -π/2 points up, so corner 0 sweeps from the top edge to the
    // right edge around the top-right centre.
    const float start = -kPi / 2 + static_cast<float>(corner) * kPi / 2;
    for (int i = 0; i <= 5; ++i) {
      const float theta = start + static_cast<float>(i) * kPi / 10;
      out.push_back(
          {centres[corner].x + r * std::cos(theta), centres[corner].y + r * std::sin(theta)});
    }
  }
  out.push_back(out.front());
  return out;
}

// Points c + f(i) × (rx cos θ, ry sin θ) for θ = start + i × step, i = 0..count - 1.
template <class Factor>
Polyline around(Point p0, Point p1, int count, float start, float step, Factor factor) {
  // The centre is the midpoint of the two corners and the radii are half the spans, so the shape
  // fits the dragged box.
  const Point c{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
  const float rx = std::fabs(p1.x - p0.x) / 2;
  const float ry = std::fabs(p1.y - p0.y) / 2;
  Polyline out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float theta = start + static_cast<float>(i) * step;
    const float f = factor(i);
    out.push_back({c.x + f * rx * std::cos(theta), c.y + f * ry * std::sin(theta)});
  }
  return out;
}

Polyline bubble(Point p0, Point p1) {
  const Extent e = extent_of(p0, p1);
  const float w = e.right - e.left;
  // The body takes the top 72% of the box; the tail runs from 42% of the width down to the bottom
  // at 28% and back up.
  const float b = e.top + 0.72f * (e.bottom - e.top);
  return {{e.left, e.top},
          {e.right, e.top},
          {e.right, b},
          {e.left + 0.42f * w, b},
          {e.left + 0.28f * w, e.bottom},
          {e.left + 0.28f * w, b},
          {e.left, b},
          {e.left, e.top}};
}

std::vector<Polyline> arrow(Point p0, Point p1) {
  // The heads point back along the shaft: each is 12 px long, at 0.45 rad either side of the
  // reverse direction.
  const float alpha = std::atan2(p1.y - p0.y, p1.x - p0.x);
  auto head = [&](float side) {
    const float theta = alpha + kPi + side * kArrowSpread;
    return Polyline{p1, {p1.x + kArrowHead * std::cos(theta), p1.y + kArrowHead * std::sin(theta)}};
  };
  return {{p0, p1}, head(1), head(-1)};
}

bool in_grown(const ui::Bounds& box, Point p, float by) {
  return p.x >= box.left() - by && p.x <= box.right() + by && p.y >= box.top() - by &&
         p.y <= box.bottom() + by;
}

float segment_distance(Point p, Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  // Projects p onto the segment and clamps to its ends; a zero-length segment measures from `a`.
  float t = len2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
  t = std::clamp(t, 0.0f, 1.0f);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool is_hit(const DrawItem& item, Point p) {
  if (item.kind == DrawItemKind::Text) {
    // A label is hit anywhere in its estimated box, grown by the slop.
    return !item.points.empty() && in_grown(text_box(item), p, kHitSlop);
  }
  if (is_filled(item)) {
    // A filled shape is hit anywhere in its point bounds, not just on its outline.
    auto box = item_box(item);
    return box && in_grown(*box, p, kHitSlop);
  }
  // Stroked shapes are hit within slop plus the stroke width of any segment.
  const float reach = kHitSlop + item.width;
  for (const Polyline& line : shape_outline(item)) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (segment_distance(p, line[i - 1], line[i]) < reach) return true;
    }
  }
  return false;
}

}  // namespace

std::vector<Polyline> shape_outline(const DrawItem& item) {
  // With fewer than two points nothing is outlined; kinds other than Freehand read only points 0
  // and 1.
  if (item.kind == DrawItemKind::Text || item.points.size() < 2) return {};
  const Point p0 = item.points[0];
  const Point p1 = item.points[1];
  switch (item.kind) {
    case DrawItemKind::Freehand:
      return {item.points};
    case DrawItemKind::Rect:
      return {{p0, {p1.x, p0.y}, p1, {p0.x, p1.y}, p0}};
    case DrawItemKind::RoundRect:
      return {round_rect(p0, p1)};
    case DrawItemKind::Ellipse:
      // 49 points at 2π/48 apart: the last lands on the first and closes the ellipse.
      return {around(p0, p1, 49, 0, 2 * kPi / 48, [](int) { return 1.0f; })};
    case DrawItemKind::Arrow:
      return arrow(p0, p1);
    case DrawItemKind::Line:
      return {{p0, p1}};
    case DrawItemKind::Star:
      // 11 points 36° apart, starting straight up, alternate outer and inner radius; the eleventh
      // repeats the first.
      return {around(p0, p1, 11, -kPi / 2, 2 * kPi / 10,
                     [](int i) { return i % 2 == 0 ? 1.0f : kStarInner; })};
    case DrawItemKind::Hexagon:
      // 7 points 60° apart close the hexagon with a vertex at the top.
      return {around(p0, p1, 7, -kPi / 2, kPi / 3, [](int) { return 1.0f; })};
    case DrawItemKind::Bubble:
      return {bubble(p0, p1)};
    case DrawItemKind::Text:
      break;
  }
  return {};
}

// Open shapes (freehand, arrow, line) and labels are never filled, whatever their fill flag says.
bool is_filled(const DrawItem& item) {
  if (!item.fill) return false;
  switch (item.kind) {
    case DrawItemKind::Rect:
    case DrawItemKind::RoundRect:
    case DrawItemKind::Ellipse:
    case DrawItemKind::Star:
    case DrawItemKind::Hexagon:
    case DrawItemKind::Bubble:
      return true;
    case DrawItemKind::Freehand:
    case DrawItemKind::Arrow:
    case DrawItemKind::Line:
    case DrawItemKind::Text:
      return false;
  }
  return false;
}

ui::Bounds text_box(const DrawItem& item) {
  const Point anchor = item.points.empty() ? Point{} : item.points.front();
  // Estimates the width at 8.8 px per byte of text with a 24 px floor, so "Hi" gets 24; with no
  // text the box is 40 wide.
  const float w = item.text
                      ? std::max(static_cast<float>(item.text->size()) * kTextSize * 0.55f, 24.0f)
                      : 40.0f;
  return ui::Bounds{anchor, {w, kTextLineHeight}};
}

std::optional<ui::Bounds> item_box(const DrawItem& item) {
  if (item.points.empty()) return std::nullopt;
  if (item.kind == DrawItemKind::Text) return text_box(item);
  // Starts from the first point so the extent never begins at an arbitrary value.
  Extent e{item.points[0].x, item.points[0].y, item.points[0].x, item.points[0].y};
  for (const Point& q : item.points) {
    e.left = std::min(e.left, q.x);
    e.top = std::min(e.top, q.y);
    e.right = std::max(e.right, q.x);
    e.bottom = std::max(e.bottom, q.y);
  }
  return ui::Bounds{{e.left, e.top}, {e.right - e.left, e.bottom - e.top}};
}

std::optional<std::size_t> hit_test_item(std::span<const DrawItem> items, Point p) {
  // Walks from the last item so the one painted on top wins; i-- > 0 stops at index 0 without
  // wrapping the unsigned index.
  for (std::size_t i = items.size(); i-- > 0;) {
    if (is_hit(items[i], p)) return i;
  }
  return std::nullopt;
}

ui::Hsla item_colour(const DrawItem& item) {
  ui::Hsla c = input::to_hsla(
      rgba8((item.colour >> 16) & 0xff, (item.colour >> 8) & 0xff, item.colour & 0xff));
  // The item's own alpha replaces the opaque alpha from the colour value.
  c.a = item.alpha;
  return c;
}

void paint_draw_item(const DrawItem& item, ui::Window& window) {
  const ui::Hsla colour = item_colour(item);
  if (item.kind == DrawItemKind::Text) {
    if (!item.text || item.points.empty()) return;
    const ui::TextStyle& style = window.text_style();
    const ui::TextRun run{.len = item.text->size(),
                          .font = {style.font_family, style.font_weight, style.italic},
                          .colour = colour};
    auto line = window.text_system().shape_wrapped(*item.text, kTextSize, {&run, 1}, {});
    if (!line) return;  // a label holding a line break: the single-line field never makes one
    const float width = line->width();
    window.paint_text(
        ui::PaintText{.line = std::make_shared<const ui::WrappedLine>(std::move(*line)),
                      .origin = item.points.front(),
                      .line_height = kTextLineHeight,
                      .box_width = width});
    return;
  }
  const bool filled = is_filled(item);
  for (Polyline& line : shape_outline(item)) {
    // A fill needs at least three points and a stroke at least two; shorter polylines are skipped.
    if (line.size() < (filled ? 3u : 2u)) continue;
    std::optional<ui::StrokeOptions> stroke;
    if (!filled) {
      stroke = ui::StrokeOptions{.width = item.width,
                                 .cap = ui::LineCap::butt,
                                 .join = ui::LineJoin::miter,
                                 .miter_limit = 4,
                                 .tolerance = 0.1f};
    }
    window.paint_path(ui::PaintPath{std::move(line), stroke, colour});
  }
}

DrawerSnapshot snapshot_of(const Drawer& drawer) {
  return DrawerSnapshot{drawer.items, drawer.drawing, drawer.selected};
}

// Runs before paint and stores where the canvas landed; the text box and the tests read those
// bounds.
void drawer_canvas_prepaint(const ui::WeakEntity<Drawer>& board, ui::Bounds bounds, ui::App& app) {
  board.update(app, [&](Drawer& d, Drawer::Context&) { d.set_canvas_bounds(bounds); });
}

void drawer_canvas_paint(const DrawerSnapshot& snapshot, ui::Window& window) {
  const std::vector<DrawItem>& items = *snapshot.items;
  for (const DrawItem& item : items) paint_draw_item(item, window);
  if (snapshot.drawing) paint_draw_item(*snapshot.drawing, window);
  // A missing or out-of-range selection draws no frame.
  if (!snapshot.selected || *snapshot.selected >= items.size()) return;
  auto box = item_box(items[*snapshot.selected]);
  if (!box) return;
  // The frame sits 6 px outside the item's box and is stroked 1 px wide.
  const float l = box->left() - kSelectionInset, t = box->top() - kSelectionInset;
  const float r = box->right() + kSelectionInset, b = box->bottom() + kSelectionInset;
  window.paint_path(ui::PaintPath{
      {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}},
      ui::StrokeOptions{.width = 1, .cap = ui::LineCap::butt, .join = ui::LineJoin::miter},
      input::to_hsla(rgba8(52, 120, 246))});
}

}  // namespace vorn::drawer
