#pragma once
// The scene: what a frame paints, as a display list in paint order.
//
// Elements record primitives in their paint phase through Window (paint_quad,
// paint_text, ...); the renderer of the painting layer draws the list, and
// tests read it. Layers nest: a clip, an opacity, or both, until the
// matching pop.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text_system.h"

namespace vorn::ui {

// A filled, bordered, rounded rectangle.
struct PaintQuad {
  Bounds bounds;
  Corners corner_radii;
  std::optional<Hsla> background;
  Edges<float> border_widths;
  Hsla border_colour = transparent();
  friend bool operator==(const PaintQuad&, const PaintQuad&) = default;
};

// The box shadows of a rectangle, drawn beneath it.
struct PaintShadows {
  Bounds bounds;
  Corners corner_radii;
  std::vector<BoxShadow> shadows;
  friend bool operator==(const PaintShadows&, const PaintShadows&) = default;
};

// Wrapped text: its rows `line_height` apart from `origin`, each placed in a
// box `box_width` wide by `align`.
struct PaintText {
  std::shared_ptr<const WrappedLine> line;
  Point origin;
  float line_height = 0;
  TextAlign align = TextAlign::left;
  float box_width = 0;
  // Equal when they draw the same: the same place and rows, shaped alike
  // (the backend's own shaping result aside).
  friend bool operator==(const PaintText& a, const PaintText& b);
};

// An SVG icon from the assets, drawn as a mask in `colour`.
struct PaintSvg {
  Bounds bounds;
  std::string path;
  Hsla colour;
  friend bool operator==(const PaintSvg&, const PaintSvg&) = default;
};

enum class ObjectFit { fill, cover, contain };

struct ImageSource {
  enum class Kind { file, asset };
  Kind kind = Kind::file;
  std::string path;
  friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

struct PaintImage {
  Bounds bounds;
  ImageSource source;
  Corners corner_radii;
  ObjectFit fit = ObjectFit::fill;
  friend bool operator==(const PaintImage&, const PaintImage&) = default;
};

enum class LineCap { butt, round };
enum class LineJoin { miter, round };
struct StrokeOptions {
  float width = 1;
  LineCap cap = LineCap::butt;
  LineJoin join = LineJoin::miter;
  float miter_limit = 4;
  float tolerance = 0.1f;
  friend bool operator==(const StrokeOptions&, const StrokeOptions&) = default;
};

// A polyline, filled (closed) or stroked.
struct PaintPath {
  std::vector<Point> points;
  std::optional<StrokeOptions> stroke;  // none: filled
  Hsla colour;
  friend bool operator==(const PaintPath&, const PaintPath&) = default;
};

struct PushLayer {
  std::optional<Bounds> clip;
  float opacity = 1;
  friend bool operator==(const PushLayer&, const PushLayer&) = default;
};
struct PopLayer {
  friend bool operator==(const PopLayer&, const PopLayer&) = default;
};

using Primitive = std::variant<PaintQuad, PaintShadows, PaintText, PaintSvg, PaintImage, PaintPath,
                               PushLayer, PopLayer>;

class Scene final {
 public:
  void clear() { primitives_.clear(); }
  template <class P>
  void push(P p) {
    primitives_.emplace_back(std::in_place_type<P>, std::move(p));
  }
  [[nodiscard]] const std::vector<Primitive>& primitives() const { return primitives_; }
  // Puts `p` before the primitive at `index` (at the end for the size).
  void insert(std::size_t index, Primitive p) {
    primitives_.insert(primitives_.begin() + static_cast<std::ptrdiff_t>(index), std::move(p));
  }
  void erase(std::size_t index) {
    primitives_.erase(primitives_.begin() + static_cast<std::ptrdiff_t>(index));
  }

 private:
  std::vector<Primitive> primitives_;
};

}  // namespace vorn::ui
