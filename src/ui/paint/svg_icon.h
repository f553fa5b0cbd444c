#pragma once
// Internal to the painting layer: our icons' SVG, read and drawn with Cairo.
//
// The icon set is single-colour line art, so this reads just the subset it is
// written in: an <svg> with a viewBox holding <g>, <path>, <circle>,
// <ellipse>, <rect>, <line>, <polyline> and <polygon>, painted by fill and
// stroke (any colour, "currentColor" included, counts as ink) with
// stroke-width, stroke-linecap, stroke-linejoin, stroke-miterlimit and
// fill-rule. A file using anything that would change the picture beyond that
// (a transform, a style sheet, opacity, dashes, text, gradients) is refused,
// so an icon is never drawn wrong without a word. Drawing one does not need
// the whole of an SVG library in the program.

#include <cairo.h>

#include <string_view>
#include <vector>

#include "base/error.h"

namespace vorn::ui::paint_detail {

// One step of a shape's outline, in viewBox units.
struct SvgSegment {
  enum class Kind { move, line, cubic, close };
  Kind kind = Kind::move;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;  // x1..y2: the cubic's controls
  friend bool operator==(const SvgSegment&, const SvgSegment&) = default;
};

enum class SvgCap { butt, round, square };
enum class SvgJoin { miter, round, bevel };

// How a shape is painted: what its element and those around it say, SVG's
// defaults otherwise (filled, not stroked).
struct SvgPaint {
  bool fill = true;
  bool even_odd = false;
  bool stroke = false;
  double stroke_width = 1;
  SvgCap cap = SvgCap::butt;
  SvgJoin join = SvgJoin::miter;
  double miter_limit = 4;
};

struct SvgShape {
  std::vector<SvgSegment> outline;
  SvgPaint paint;
};

struct SvgIcon {
  double view_x = 0, view_y = 0, view_width = 0, view_height = 0;
  std::vector<SvgShape> shapes;
};

// The icon in `svg`; `parse` for text that is not such an icon (or that uses
// what it cannot draw), with what was wrong.
[[nodiscard]] Result<SvgIcon> parse_svg_icon(std::string_view svg);

// The outline of SVG path data `d` ("M4 4h16v2z"), arcs and quadratic curves
// turned into cubics; `parse` for data it cannot read.
[[nodiscard]] Result<std::vector<SvgSegment>> parse_svg_path(std::string_view d);

// Paints `icon` into `cr` (its source as set) over a `width` × `height`
// viewport, the viewBox fitted in the middle keeping its aspect.
void draw_svg_icon(cairo_t* cr, const SvgIcon& icon, double width, double height);

}  // namespace vorn::ui::paint_detail
