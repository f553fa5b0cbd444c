#pragma once
// The flex layout engine: a tree of nodes with box styles, some of them
// measured leaves, laid out into rectangles in logical pixels.
//
// Within its subset it lays out as CSS Flexible Box Layout Level 1 does
// (checked against a browser engine's boxes: layout_diff_test). The subset:
// rows and columns, wrapping, grow and shrink with a basis, min and max sizes,
// padding, margins (negative too), borders, gaps, align-items/-self start,
// end, center and stretch, justification, percentages, relative offsets, and
// absolute children placed by their insets against their parent's padding
// box. Sizes are border-box sizes; no box is smaller than its padding and
// border. An item's automatic minimum is its content's minimum (capped by its
// own size) unless its minimum is set or it clips. Lines of a wrapping
// container share its free cross space (align-content: normal). A row's
// content width sums its items' contributions, held at an item's flex base
// where it cannot grow (or shrink), as browsers do it; a wrapping row or
// column is never narrower than its widest item.
//
// Where the engine differs from CSS on purpose:
// - A node with an auto size takes the size of its content, at most the space
//   available: a flex container's auto main size (a row's width, a column's
//   height) and an absolute box's auto size never exceed the space offered,
//   where CSS lets a row grow to its min-content width and a column to its
//   content's height. A wrapping column breaks its lines at that height.
// - An absolute box with both insets and a size on one axis lets left and top
//   win, and its align-self is not applied; one with no inset on an axis sits
//   at its parent's padding-box start there (no static position).
// Not supported at all: text baselines, auto margins, order, reversed
// directions, align-content values other than normal, aspect ratios.
//
// Nodes are added bottom-up for one frame, then each root is computed; more
// roots may be added and computed afterwards (overlays, list rows).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ui/geometry.h"
#include "ui/style.h"

namespace vorn::ui {

struct LayoutId {
  std::uint32_t value = 0;
  friend bool operator==(const LayoutId&, const LayoutId&) = default;
};

// The space offered to a node on one axis.
struct AvailableSpace {
  enum class Kind : std::uint8_t { definite, min_content, max_content };
  Kind kind = Kind::max_content;
  float value = 0;  // px, for definite
  [[nodiscard]] static AvailableSpace definite(float v) { return {Kind::definite, v}; }
  [[nodiscard]] static AvailableSpace min_content() { return {Kind::min_content, 0}; }
  [[nodiscard]] static AvailableSpace max_content() { return {Kind::max_content, 0}; }
  [[nodiscard]] bool is_definite() const { return kind == Kind::definite; }
  friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

// Sizes a measured leaf's content box: the known width or height when the
// layout has fixed it, else what fits the available space.
using MeasureFn =
    std::function<Size(std::optional<float> known_width, std::optional<float> known_height,
                       AvailableSpace available_width, AvailableSpace available_height)>;

class LayoutEngine final {
 public:
  LayoutEngine();
  ~LayoutEngine();
  LayoutEngine(const LayoutEngine&) = delete;
  LayoutEngine& operator=(const LayoutEngine&) = delete;

  // Forgets every node (each frame starts empty).
  void clear();
  // A box with `children` (already added). Rem lengths resolve with `rem_size`.
  LayoutId add_node(const Style& style, std::span<const LayoutId> children, float rem_size = 16);
  // A leaf whose content size `measure` gives.
  LayoutId add_measured(const Style& style, MeasureFn measure, float rem_size = 16);
  // How a root with an auto width or height is sized on that axis.
  enum class AutoSize : std::uint8_t {
    fill,         // exactly the available space
    fit_content,  // its content's size, at most the available space
  };
  // Lays out the tree under `root` in `available`, its top left at `origin`.
  void compute(LayoutId root, Size available, Point origin = {}, AutoSize width = AutoSize::fill,
               AutoSize height = AutoSize::fill);

  // The node's border box in window coordinates, after its root was computed.
  [[nodiscard]] Bounds bounds(LayoutId id) const;
  // How far the node's children reach, measured from its border-box origin,
  // with its bottom and right padding (the scrollable extent).
  [[nodiscard]] Size content_size(LayoutId id) const;
  [[nodiscard]] std::size_t node_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::ui
