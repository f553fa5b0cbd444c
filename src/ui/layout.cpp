#include "ui/layout.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorn::ui {

namespace {

// A px value or none. A float with NaN for none, where std::optional<float>
// would be: it travels in a float register, so the many of them that every
// node's computation passes around cost no trips through memory.
class Opt {
 public:
  constexpr Opt() = default;
  constexpr Opt(std::nullopt_t) {}       // NOLINT: written as std::nullopt, as for optionals
  constexpr Opt(float v) : value_(v) {}  // NOLINT: a value converts, as for optionals
  Opt(std::optional<float> v) : value_(v ? *v : kNone) {}  // NOLINT
  [[nodiscard]] constexpr bool has_value() const { return value_ == value_; }
  constexpr explicit operator bool() const { return has_value(); }
  [[nodiscard]] constexpr float operator*() const { return value_; }
  [[nodiscard]] constexpr float value_or(float other) const { return has_value() ? value_ : other; }
  operator std::optional<float>() const {  // NOLINT
    return has_value() ? std::optional<float>(value_) : std::nullopt;
  }
  friend constexpr bool operator==(Opt a, Opt b) {
    return a.has_value() ? b.has_value() && a.value_ == b.value_ : !b.has_value();
  }

 private:
  static constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
  float value_ = kNone;
};

// Lengths with rems already turned into px: px, fraction or auto.
struct Len {
  enum class Kind : std::uint8_t { automatic, px, fraction } kind = Kind::automatic;
  float value = 0;
  [[nodiscard]] bool is_auto() const { return kind == Kind::automatic; }
  // Px, or the fraction of `base`; none when auto or the base is unknown.
  [[nodiscard]] Opt resolve(Opt base) const {
    if (kind == Kind::px) return value;
    if (kind == Kind::fraction && base) return value * *base;
    return std::nullopt;
  }
  [[nodiscard]] float resolve_or_zero(Opt base) const { return resolve(base).value_or(0); }
};

[[gnu::always_inline]] inline Len to_len(const Length& l, float rem) {
  switch (l.kind) {
    case Length::Kind::automatic:
      return {};
    case Length::Kind::px:
      return {Len::Kind::px, l.value};
    case Length::Kind::fraction:
      return {Len::Kind::fraction, l.value};
    case Length::Kind::rems:
      return {Len::Kind::px, l.value * rem};
  }
  return {};
}

struct Axis2 {
  Len w, h;
};

struct NodeStyle {
  FlexDirection direction;
  FlexWrap wrap;
  AlignItems align_items;
  std::optional<AlignItems> align_self;
  JustifyContent justify;
  float grow, shrink;
  Len basis;
  float gap_x, gap_y;
  Axis2 size, min, max;
  Len padding[4];  // top right bottom left
  Len margin[4];
  float border[4];
  Position position;
  Len inset[4];
  bool clips_x, clips_y;
};

NodeStyle to_node_style(const Style& s, float rem) {
  NodeStyle n{};
  n.direction = s.direction;
  n.wrap = s.wrap;
  n.align_items = s.align_items;
  n.align_self = s.align_self;
  n.justify = s.justify;
  n.grow = s.grow;
  n.shrink = s.shrink;
  n.basis = to_len(s.basis, rem);
  n.gap_x = s.gap_size.width;
  n.gap_y = s.gap_size.height;
  n.size = {to_len(s.width, rem), to_len(s.height, rem)};
  n.min = {to_len(s.min_width, rem), to_len(s.min_height, rem)};
  n.max = {to_len(s.max_width, rem), to_len(s.max_height, rem)};
  const Length* pad[4] = {&s.padding.top, &s.padding.right, &s.padding.bottom, &s.padding.left};
  const Length* mar[4] = {&s.margin.top, &s.margin.right, &s.margin.bottom, &s.margin.left};
  const Length* ins[4] = {&s.inset.top, &s.inset.right, &s.inset.bottom, &s.inset.left};
  const float bor[4] = {s.border_widths.top, s.border_widths.right, s.border_widths.bottom,
                        s.border_widths.left};
  for (int i = 0; i < 4; ++i) {
    n.padding[i] = to_len(*pad[i], rem);
    n.margin[i] = to_len(*mar[i], rem);
    n.inset[i] = to_len(*ins[i], rem);
    n.border[i] = bor[i];
  }
  n.position = s.position;
  n.clips_x = s.overflow_x != Overflow::visible;
  n.clips_y = s.overflow_y != Overflow::visible;
  return n;
}

enum Side { kTop = 0, kRight = 1, kBottom = 2, kLeft = 3 };

// A computation either only sizes a node (and is cached), or sizes it and
// places its children.
enum class Pass : std::uint8_t { measure, place };

struct Request {
  Opt known_w, known_h;    // border-box sizes the parent has fixed
  Opt parent_w, parent_h;  // the bases of the node's percentages
  AvailableSpace avail_w, avail_h;
  // A known height that came from the content (a content-sized parent, an
  // item of a content-sized column) is no base for the children's percentages.
  bool height_definite = true;
  // The node's own size and limits on that axis are left out (its content's).
  bool content_w = false, content_h = false;
  friend bool operator==(const Request&, const Request&) = default;
};

struct CacheEntry {
  Request request;
  Size size;
};

struct Node {
  NodeStyle style;
  std::vector<std::uint32_t> children;
  MeasureFn measure;
  Point offset;  // from the parent's border-box origin
  Size size;
  Size content;
  Point absolute;
  std::vector<CacheEntry> cache;
};

// Within the limits, the minimum winning over the maximum.
float clamp_size(float v, Opt min, Opt max) {
  if (max) v = std::min(v, *max);
  if (min) v = std::max(v, *min);
  return v;
}

struct Edges4 {
  float top = 0, right = 0, bottom = 0, left = 0;
  [[nodiscard]] float horizontal() const { return left + right; }
  [[nodiscard]] float vertical() const { return top + bottom; }
};

Edges4 resolve_edges(const Len (&e)[4], Opt base) {
  return Edges4{e[kTop].resolve_or_zero(base), e[kRight].resolve_or_zero(base),
                e[kBottom].resolve_or_zero(base), e[kLeft].resolve_or_zero(base)};
}

Edges4 padding_border(const NodeStyle& s, Opt parent_w) {
  Edges4 p = resolve_edges(s.padding, parent_w);
  p.top += s.border[kTop];
  p.right += s.border[kRight];
  p.bottom += s.border[kBottom];
  p.left += s.border[kLeft];
  return p;
}

// A node's padding and border, its size limits, and the sizes already known
// for it (asked for, or its own definite size within its limits, never less
// than its padding and border). A request for the content's size on an axis
// leaves the limits and the node's own size on that axis out.
struct ResolvedBox {
  Edges4 padding_border;
  Opt min_width, max_width, min_height, max_height;
  Opt known_width, known_height;
  bool height_definite = false;  // known_height is a base for percentages
};

ResolvedBox resolve_box(const NodeStyle& s, const Request& r) {
  ResolvedBox b{padding_border(s, r.parent_w),
                s.min.w.resolve(r.parent_w),
                s.max.w.resolve(r.parent_w),
                s.min.h.resolve(r.parent_h),
                s.max.h.resolve(r.parent_h),
                r.known_w,
                r.known_h};
  b.height_definite = r.known_h && r.height_definite;
  if (r.content_w) b.min_width = b.max_width = std::nullopt;
  if (r.content_h) b.min_height = b.max_height = std::nullopt;
  if (!b.known_width && !r.content_w) {
    if (auto w = s.size.w.resolve(r.parent_w)) {
      b.known_width =
          std::max(clamp_size(*w, b.min_width, b.max_width), b.padding_border.horizontal());
    }
  }
  if (!r.content_h) {
    if (auto h = s.size.h.resolve(r.parent_h)) {
      if (!b.known_height) {
        b.known_height =
            std::max(clamp_size(*h, b.min_height, b.max_height), b.padding_border.vertical());
      }
      // Its own height is definite, unless a parent's flexing replaced it.
      if (!r.known_h) b.height_definite = true;
    }
  }
  return b;
}

AvailableSpace shrink_space(AvailableSpace a, float by) {
  if (a.is_definite()) a.value = std::max(0.0f, a.value - by);
  return a;
}

// A node's content box: its size where the box is known, else the space its
// content may take (the offered space less padding and border, at most its
// maximum), and the bases of its children's percentages.
struct ContentBox {
  Opt width, height;
  AvailableSpace available_width, available_height;
  Opt base_width, base_height;
};

ContentBox content_box(const ResolvedBox& b, const Request& r) {
  ContentBox c;
  const float across = b.padding_border.horizontal(), down = b.padding_border.vertical();
  if (b.known_width) c.width = std::max(0.0f, *b.known_width - across);
  if (b.known_height) c.height = std::max(0.0f, *b.known_height - down);
  c.available_width =
      c.width ? AvailableSpace::definite(*c.width) : shrink_space(r.avail_w, across);
  c.available_height =
      c.height ? AvailableSpace::definite(*c.height) : shrink_space(r.avail_h, down);
  if (!c.width && b.max_width && c.available_width.is_definite()) {
    c.available_width.value =
        std::min(c.available_width.value, std::max(0.0f, *b.max_width - across));
  }
  if (!c.height && b.max_height && c.available_height.is_definite()) {
    c.available_height.value =
        std::min(c.available_height.value, std::max(0.0f, *b.max_height - down));
  }
  c.base_width = c.width;
  if (b.height_definite) c.base_height = c.height;
  return c;
}

// A flex item: the child's margins, sizes and limits on the container's axes,
// and its sizes as the flex steps find them.
struct Item {
  std::uint32_t id = 0;
  Edges4 margin;
  float margin_main = 0, margin_cross = 0;  // sums
  float margin_main_start = 0, margin_cross_start = 0;
  float padding_border_main = 0, padding_border_cross = 0;
  Opt main_size, cross_size;  // definite style sizes
  Opt min_main, max_main, min_cross, max_cross;
  bool auto_min_main = false;      // minimum is the content's
  Opt content_min_main;            // that minimum, once measured
  Opt measure_cross;               // the cross size its main size is measured at
  bool stretches = false;          // aligned by stretching, its cross size auto
  float base = 0;                  // flex base size
  bool base_from_content = false;  // the content's size: never less than its minimum
  bool basis_definite = false;     // a flexed main size is definite from the basis alone
  float hypothetical = 0;
  float target = 0;
  bool frozen = false;
  float cross = 0;
  bool cross_definite = false;  // `cross` is a base for the item's percentages
  AlignItems align = AlignItems::stretch;
  float grow = 0, shrink = 0;
};

// A line of items, [begin, end) of the container's items.
struct Line {
  std::size_t begin = 0, end = 0;
  float cross = 0;
};

// The vectors of one flex container being laid out, kept between
// computations so their capacity is reused.
struct FlexScratch {
  std::vector<Item> items;
  std::vector<std::uint32_t> absolutes;
  std::vector<Line> lines;
};

// One flex container while it is laid out: its own box on the main and
// cross axes, then its items and lines as the steps fill them in (in the
// vectors of its nesting depth, emptied first).
struct Flex {
  explicit Flex(FlexScratch& scratch)
      : items(scratch.items), absolutes(scratch.absolutes), lines(scratch.lines) {
    items.clear();
    absolutes.clear();
    lines.clear();
  }
  Flex(const Flex&) = delete;
  Flex& operator=(const Flex&) = delete;

  std::uint32_t id = 0;
  const NodeStyle* style = nullptr;
  bool row = true;  // the main axis is horizontal
  ResolvedBox box;
  ContentBox inner;
  Opt inner_main, inner_cross;
  Opt base_main, base_cross;  // percentage bases on each axis
  AvailableSpace available_main, available_cross;
  float gap_main = 0, gap_cross = 0;
  float padding_border_main = 0, padding_border_cross = 0;
  std::vector<Item>& items;
  std::vector<std::uint32_t>& absolutes;
  std::vector<Line>& lines;
  float container_main = 0;   // the main size of the content box
  float container_cross = 0;  // the cross size of the content box

  [[nodiscard]] float main_of(Size s) const { return row ? s.width : s.height; }
  [[nodiscard]] float cross_of(Size s) const { return row ? s.height : s.width; }
  [[nodiscard]] bool wraps() const { return style->wrap == FlexWrap::wrap; }

  // A request for an item laid out inside this container's content box.
  [[nodiscard]] Request child_request(const Item& it, Opt main, Opt cross,
                                      AvailableSpace available_main_space,
                                      AvailableSpace available_cross_space) const {
    Request cr;
    cr.parent_w = inner.base_width;
    cr.parent_h = inner.base_height;
    cr.known_w = row ? main : cross;
    cr.known_h = row ? cross : main;
    // A flexed main size is definite when the container's is; a cross size
    // when it is the item's own or stretched.
    cr.height_definite = row ? it.cross_definite : base_main || it.basis_definite;
    AvailableSpace on_main = shrink_space(available_main_space, it.margin_main);
    AvailableSpace on_cross = shrink_space(available_cross_space, it.margin_cross);
    cr.avail_w = row ? on_main : on_cross;
    cr.avail_h = row ? on_cross : on_main;
    return cr;
  }

  // A request for the item's content size alone on the main axis.
  [[nodiscard]] Request content_request(const Item& it, AvailableSpace on_main) const {
    Request r = child_request(it, std::nullopt, it.measure_cross, on_main, available_cross);
    (row ? r.content_w : r.content_h) = true;
    return r;
  }

  // The item's cross size when it is known before its main size: definite,
  // or stretched in a single line of definite cross size.
  [[nodiscard]] Opt known_cross(const Item& it) const {
    if (it.cross_size) return it.cross_size;
    if (it.stretches && inner_cross && !wraps()) return stretched(it, *inner_cross);
    return std::nullopt;
  }

  [[nodiscard]] static float stretched(const Item& it, float line_cross) {
    return std::max(clamp_size(line_cross - it.margin_cross, it.min_cross, it.max_cross),
                    it.padding_border_cross);
  }
};

void start_flex(Flex& f, std::uint32_t id, const NodeStyle& s, const Request& r) {
  f.id = id;
  f.style = &s;
  f.row = s.direction == FlexDirection::row;
  f.box = resolve_box(s, r);
  f.inner = content_box(f.box, r);
  f.inner_main = f.row ? f.inner.width : f.inner.height;
  f.inner_cross = f.row ? f.inner.height : f.inner.width;
  f.base_main = f.row ? f.inner.base_width : f.inner.base_height;
  f.base_cross = f.row ? f.inner.base_height : f.inner.base_width;
  f.available_main = f.row ? f.inner.available_width : f.inner.available_height;
  f.available_cross = f.row ? f.inner.available_height : f.inner.available_width;
  f.gap_main = f.row ? s.gap_x : s.gap_y;
  f.gap_cross = f.row ? s.gap_y : s.gap_x;
  const Edges4& pb = f.box.padding_border;
  f.padding_border_main = f.row ? pb.horizontal() : pb.vertical();
  f.padding_border_cross = f.row ? pb.vertical() : pb.horizontal();
}

// The sums over a line's unfrozen items that share its free space.
struct Shares {
  float grow = 0;           // grow factors
  float shrink = 0;         // shrink factors
  float scaled_shrink = 0;  // shrink factors times inner bases
};

float inner_base(const Item& it) {
  return std::max(0.0f, it.base - it.padding_border_main);
}

// Whether the item's automatic minimum can be more than `size`: it is never
// more than the item's own size, its maximum or its content's size.
bool minimum_may_exceed(const Item& it, float size) {
  float bound = std::numeric_limits<float>::infinity();
  if (it.main_size) bound = std::min(bound, *it.main_size);
  if (it.max_main) bound = std::min(bound, *it.max_main);
  if (it.base_from_content) bound = std::min(bound, it.base);
  return size < bound;
}

// Where the line's free space takes an unfrozen item before its limits.
float flexed_size(const Item& it, const Shares& shares, float free, bool growing) {
  if (growing) return shares.grow > 0 ? it.base + free * it.grow / shares.grow : it.base;
  if (shares.scaled_shrink > 0)
    return it.base + free * (it.shrink * inner_base(it)) / shares.scaled_shrink;
  return it.base;
}

// Where a line starts its first item and what it puts between two, for its free space.
struct Spacing {
  float start = 0, between = 0;
};

Spacing justify(JustifyContent justify_content, float free, std::size_t count, float gap) {
  Spacing sp{0, gap};
  switch (justify_content) {
    case JustifyContent::start:
      break;
    case JustifyContent::end:
      sp.start = free;
      break;
    case JustifyContent::center:
      sp.start = free / 2;
      break;
    case JustifyContent::space_between:
      if (count > 1 && free > 0) sp.between += free / static_cast<float>(count - 1);
      break;
    case JustifyContent::space_around:
      if (count > 0 && free > 0) {
        float each = free / static_cast<float>(count);
        sp.start = each / 2;
        sp.between += each;
      }
      break;
  }
  return sp;
}

// A relatively positioned node's offset: left and top win over right and bottom.
Point relative_offset(const NodeStyle& s, Opt parent_w, Opt parent_h) {
  Point at;
  if (auto l = s.inset[kLeft].resolve(parent_w)) {
    at.x = *l;
  } else if (auto r = s.inset[kRight].resolve(parent_w)) {
    at.x = -*r;
  }
  if (auto t = s.inset[kTop].resolve(parent_h)) {
    at.y = *t;
  } else if (auto b = s.inset[kBottom].resolve(parent_h)) {
    at.y = -*b;
  }
  return at;
}

}  // namespace

struct LayoutEngine::Impl {
  // Slots [0, live) are this frame's nodes; the rest keep their vectors'
  // capacity for the next frame.
  std::vector<Node> nodes;
  std::size_t live = 0;
  // One scratch per nesting depth of compute_flex (it recurses); a deque, so
  // a deeper level that adds one moves none of those in use.
  std::deque<FlexScratch> scratch;
  std::size_t depth = 0;

  Node& next_node(const Style& style, float rem_size);
  [[nodiscard]] const Node& live_node(std::uint32_t id) const {
    if (id >= live) throw std::out_of_range("no such layout node in this frame");
    return nodes[id];
  }

  // Lays out node `id` for `r`; the place pass also places its children.
  Size compute(std::uint32_t id, const Request& r, Pass pass);
  Size compute_measured(std::uint32_t id, const Request& r, Pass pass);
  Size compute_flex(std::uint32_t id, const Request& r, Pass pass);
  void place_absolute(std::uint32_t parent, std::uint32_t child, Size parent_size, Pass pass);
  void finish(std::uint32_t id, Point origin);

  // The steps of compute_flex, in order.
  void collect_items(Flex& f);
  void size_container_main(Flex& f);
  void break_lines(Flex& f);
  void resolve_flexible_lengths(Flex& f, const Line& line);
  void size_cross(Flex& f);
  [[nodiscard]] Size outer_size(const Flex& f) const;
  void place(Flex& f, Size outer);

  Item make_item(const Flex& f, std::uint32_t child);
  // The item's flex base size, before its own limits.
  float flex_base(const Flex& f, Item& it);
  // The item's smallest main size where it matters for `size`: its minimum,
  // else (unless it clips) the smaller of its content's minimum and its own
  // size, within its maximum; never less than its padding and border.
  float minimum_main(const Flex& f, Item& it, float size);
  // What the item adds to its container's content size on the main axis.
  float contribution(const Flex& f, Item& it, AvailableSpace on_main);
};

Size LayoutEngine::Impl::compute(std::uint32_t id, const Request& r, Pass pass) {
  if (pass == Pass::measure) {
    for (const CacheEntry& e : nodes[id].cache) {
      if (e.request == r) return e.size;
    }
  }
  Size out = nodes[id].measure ? compute_measured(id, r, pass) : compute_flex(id, r, pass);
  if (pass == Pass::measure) {
    Node& n = nodes[id];
    if (n.cache.size() >= 6) n.cache.erase(n.cache.begin());
    n.cache.push_back(CacheEntry{r, out});
  }
  return out;
}

Size LayoutEngine::Impl::compute_measured(std::uint32_t id, const Request& r, Pass pass) {
  Node& n = nodes[id];
  const ResolvedBox b = resolve_box(n.style, r);
  const Edges4& pb = b.padding_border;
  Size out;
  if (b.known_width && b.known_height) {
    out = Size{*b.known_width, *b.known_height};
  } else {
    const ContentBox inner = content_box(b, r);
    Size m = n.measure(inner.width, inner.height, inner.available_width, inner.available_height);
    out.width = b.known_width
                    ? *b.known_width
                    : std::max(clamp_size(m.width + pb.horizontal(), b.min_width, b.max_width),
                               pb.horizontal());
    out.height = b.known_height
                     ? *b.known_height
                     : std::max(clamp_size(m.height + pb.vertical(), b.min_height, b.max_height),
                                pb.vertical());
  }
  if (pass == Pass::place) {
    n.size = out;
    n.content = out;
  }
  return out;
}

Size LayoutEngine::Impl::compute_flex(std::uint32_t id, const Request& r, Pass pass) {
  // Nodes are only added between computations, so references into `nodes` stay valid.
  if (scratch.size() <= depth) scratch.resize(depth + 1);
  Flex f(scratch[depth]);
  struct Nesting {
    std::size_t& depth;
    explicit Nesting(std::size_t& d) : depth(++d) {}
    ~Nesting() { --depth; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
  } nesting(depth);
  start_flex(f, id, nodes[id].style, r);
  collect_items(f);
  size_container_main(f);
  break_lines(f);
  // Without a definite main size the items keep their hypothetical sizes.
  if (f.inner_main || f.available_main.is_definite()) {
    for (const Line& line : f.lines) resolve_flexible_lengths(f, line);
  }
  size_cross(f);
  const Size outer = outer_size(f);
  if (pass == Pass::place) place(f, outer);
  return outer;
}

Item LayoutEngine::Impl::make_item(const Flex& f, std::uint32_t child) {
  const NodeStyle& cs = nodes[child].style;
  const bool row = f.row;
  const Opt base_w = f.inner.base_width, base_h = f.inner.base_height;
  Item it;
  it.id = child;
  it.margin = resolve_edges(cs.margin, base_w);
  it.margin_main = row ? it.margin.horizontal() : it.margin.vertical();
  it.margin_cross = row ? it.margin.vertical() : it.margin.horizontal();
  it.margin_main_start = row ? it.margin.left : it.margin.top;
  it.margin_cross_start = row ? it.margin.top : it.margin.left;
  const Edges4 pb = padding_border(cs, base_w);
  it.padding_border_main = row ? pb.horizontal() : pb.vertical();
  it.padding_border_cross = row ? pb.vertical() : pb.horizontal();
  const Opt width = cs.size.w.resolve(base_w), height = cs.size.h.resolve(base_h);
  const Opt min_width = cs.min.w.resolve(base_w), max_width = cs.max.w.resolve(base_w);
  const Opt min_height = cs.min.h.resolve(base_h), max_height = cs.max.h.resolve(base_h);
  it.main_size = row ? width : height;
  it.cross_size = row ? height : width;
  it.min_main = row ? min_width : min_height;
  it.max_main = row ? max_width : max_height;
  it.min_cross = row ? min_height : min_width;
  it.max_cross = row ? max_height : max_width;
  const bool clips_main = row ? cs.clips_x : cs.clips_y;
  it.auto_min_main = (row ? cs.min.w : cs.min.h).is_auto() && !clips_main;
  it.align = cs.align_self.value_or(f.style->align_items);
  it.stretches = it.align == AlignItems::stretch && (row ? cs.size.h : cs.size.w).is_auto();
  it.grow = cs.grow;
  it.shrink = cs.shrink;
  if (it.cross_size) {
    it.cross_size =
        std::max(clamp_size(*it.cross_size, it.min_cross, it.max_cross), it.padding_border_cross);
  }
  if (it.main_size) {
    it.main_size = std::max(*it.main_size, it.padding_border_main);
  }
  return it;
}

float LayoutEngine::Impl::flex_base(const Flex& f, Item& it) {
  const Len& basis = nodes[it.id].style.basis;
  // A percentage of an indefinite main size is the content's size.
  if (Opt b = basis.resolve(f.base_main)) {
    it.basis_definite = true;
    return std::max(*b, it.padding_border_main);
  }
  if (it.main_size && basis.is_auto()) {
    it.basis_definite = true;
    return *it.main_size;
  }
  const AvailableSpace on_main = f.available_main.kind == AvailableSpace::Kind::min_content
                                     ? AvailableSpace::min_content()
                                     : AvailableSpace::max_content();
  it.base_from_content = true;
  return f.main_of(compute(it.id, f.content_request(it, on_main), Pass::measure));
}

float LayoutEngine::Impl::minimum_main(const Flex& f, Item& it, float size) {
  if (it.min_main) return std::max(*it.min_main, it.padding_border_main);
  if (!it.auto_min_main || !minimum_may_exceed(it, size)) return it.padding_border_main;
  if (!it.content_min_main) {
    // Heights do not depend on the space offered, so a column shares the measure
    // of the content basis.
    const AvailableSpace on_main =
        f.row ? AvailableSpace::min_content() : AvailableSpace::max_content();
    float m = f.main_of(compute(it.id, f.content_request(it, on_main), Pass::measure));
    if (it.main_size) m = std::min(m, *it.main_size);
    if (it.max_main) m = std::min(m, *it.max_main);
    it.content_min_main = std::max(m, it.padding_border_main);
  }
  return *it.content_min_main;
}

float LayoutEngine::Impl::contribution(const Flex& f, Item& it, AvailableSpace on_main) {
  float c = it.main_size ? *it.main_size
                         : f.main_of(compute(it.id, f.content_request(it, on_main), Pass::measure));
  // An item that cannot grow (shrink) adds no more (less) than its base to a
  // line; the smallest width of a wrapping row is its widest item's own.
  const bool own = f.wraps() && on_main.kind == AvailableSpace::Kind::min_content;
  if (!own) {
    // A percentage basis the container cannot resolve yet limits no contribution.
    const bool open_basis = nodes[it.id].style.basis.kind == Len::Kind::fraction && !f.base_main;
    const float base = open_basis && it.main_size ? *it.main_size : it.base;
    if (it.grow == 0) c = std::min(c, base);
    if (it.shrink == 0) c = std::max(c, base);
  }
  c = std::max(clamp_size(c, std::nullopt, it.max_main), it.padding_border_main);
  return std::max(c, minimum_main(f, it, c)) + it.margin_main;
}

// Collects the in-flow items with their flex base and hypothetical sizes;
// absolute children are set aside.
void LayoutEngine::Impl::collect_items(Flex& f) {
  const std::vector<std::uint32_t>& children = nodes[f.id].children;
  f.items.reserve(children.size());
  for (std::uint32_t c : children) {
    if (nodes[c].style.position == Position::absolute) {
      f.absolutes.push_back(c);
      continue;
    }
    Item& it = f.items.emplace_back(make_item(f, c));
    const Opt known = f.known_cross(it);
    it.measure_cross = known;
    // A column item's content height is measured at the width it fits in.
    if (!known && !f.row) {
      const Size fit = compute(
          c, f.child_request(it, std::nullopt, std::nullopt, f.available_main, f.available_cross),
          Pass::measure);
      it.measure_cross =
          std::max(clamp_size(fit.width, it.min_cross, it.max_cross), it.padding_border_cross);
    }
    it.cross_definite = it.cross_size || (known && f.base_cross);
    it.base = flex_base(f, it);
    const float capped = clamp_size(it.base, std::nullopt, it.max_main);
    it.hypothetical = std::max(capped, minimum_main(f, it, capped));
    it.target = it.hypothetical;
    it.cross = known.value_or(0);
  }
}

// The main size of the container's content box: its own, else its content's
// within the available space and its limits. A row's content is its items'
// contributions (the widest one for the smallest size of a wrapping row), a
// column's its items' hypothetical sizes.
void LayoutEngine::Impl::size_container_main(Flex& f) {
  if (f.inner_main) {
    f.container_main = *f.inner_main;
    return;
  }
  const float gaps = f.items.empty() ? 0 : f.gap_main * static_cast<float>(f.items.size() - 1);
  float main = 0;
  if (f.row) {
    const bool smallest = f.available_main.kind == AvailableSpace::Kind::min_content;
    const AvailableSpace on_main =
        smallest ? AvailableSpace::min_content() : AvailableSpace::max_content();
    float sum = gaps, widest = 0;
    for (Item& it : f.items) {
      sum += contribution(f, it, on_main);
      if (f.wraps()) widest = std::max(widest, contribution(f, it, AvailableSpace::min_content()));
    }
    // A wrapping row is never narrower than its widest item.
    main = smallest ? (f.wraps() ? widest : sum) : std::max(sum, widest);
  } else {
    main = gaps;
    for (const Item& it : f.items) main += it.hypothetical + it.margin_main;
  }
  if (f.available_main.is_definite()) main = std::min(main, f.available_main.value);
  const Opt min = f.row ? f.box.min_width : f.box.min_height;
  const Opt max = f.row ? f.box.max_width : f.box.max_height;
  f.container_main =
      std::max(0.0f, clamp_size(main + f.padding_border_main, min, max) - f.padding_border_main);
}

// Breaks the items into lines at the container's main size (one line unless
// it wraps).
void LayoutEngine::Impl::break_lines(Flex& f) {
  std::size_t begin = 0;
  float used = 0;
  for (std::size_t i = 0; i < f.items.size(); ++i) {
    float outer = f.items[i].hypothetical + f.items[i].margin_main;
    if (f.wraps() && i > begin && used + f.gap_main + outer > f.container_main + 0.001f) {
      f.lines.push_back(Line{begin, i});
      begin = i;
      used = 0;
    }
    used += (i > begin ? f.gap_main : 0) + outer;
  }
  if (begin < f.items.size() || f.items.empty()) f.lines.push_back(Line{begin, f.items.size()});
}

// Shares the line's free space by grow or shrink factors, freezing items at
// their limits until none is violated.
void LayoutEngine::Impl::resolve_flexible_lengths(Flex& f, const Line& line) {
  const auto items = std::span(f.items).subspan(line.begin, line.end - line.begin);
  const float gaps = items.empty() ? 0 : f.gap_main * static_cast<float>(items.size() - 1);
  float hypothetical_sum = 0;
  for (const Item& it : items) hypothetical_sum += it.hypothetical + it.margin_main;
  const bool growing = f.container_main - gaps - hypothetical_sum > 0;
  for (Item& it : items) {
    float factor = growing ? it.grow : it.shrink;
    if (factor == 0 || (growing && it.base > it.hypothetical) ||
        (!growing && it.base < it.hypothetical)) {
      it.frozen = true;
    }
  }
  // Free space before any item flexes, less what the frozen items take.
  auto free_space = [&] {
    float used = gaps;
    for (const Item& it : items) used += (it.frozen ? it.target : it.base) + it.margin_main;
    return f.container_main - used;
  };
  const float initial_free = free_space();
  for (int round = 0; round < 32; ++round) {
    Shares shares;
    bool any = false;
    for (const Item& it : items) {
      if (it.frozen) continue;
      any = true;
      shares.grow += it.grow;
      shares.shrink += it.shrink;
      shares.scaled_shrink += it.shrink * inner_base(it);
    }
    if (!any) break;
    float free = free_space();
    // Factors that sum below 1 take only that fraction of the free space.
    const float factors = growing ? shares.grow : shares.shrink;
    if (factors < 1 && std::abs(initial_free * factors) < std::abs(free))
      free = initial_free * factors;
    float total_violation = 0;
    for (Item& it : items) {
      if (it.frozen) continue;
      const float flexed = flexed_size(it, shares, free, growing);
      float clamped = flexed;
      if (it.max_main) clamped = std::min(clamped, *it.max_main);
      clamped = std::max(clamped, minimum_main(f, it, clamped));
      total_violation += clamped - flexed;
      it.target = clamped;
    }
    // Freeze by the sign of the total violation, then go round again.
    bool froze = false;
    for (Item& it : items) {
      if (it.frozen) continue;
      const float flexed = flexed_size(it, shares, free, growing);
      bool min_violation = it.target > flexed + 0.0001f;
      bool max_violation = it.target < flexed - 0.0001f;
      if (std::abs(total_violation) < 0.0001f || (total_violation > 0 && min_violation) ||
          (total_violation < 0 && max_violation)) {
        it.frozen = true;
        froze = true;
      }
    }
    if (!froze) break;
  }
}

// The items' cross sizes at their main sizes, the lines' cross sizes (a
// single line takes the container's, several share its free space), and
// stretched items taking their line's.
void LayoutEngine::Impl::size_cross(Flex& f) {
  float lines_cross = f.lines.empty() ? 0 : f.gap_cross * static_cast<float>(f.lines.size() - 1);
  for (Line& line : f.lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      Item& it = f.items[i];
      if (Opt known = f.known_cross(it)) {
        it.cross = *known;
      } else {
        Size sz = compute(
            it.id,
            f.child_request(it, it.target, std::nullopt, f.available_main, f.available_cross),
            Pass::measure);
        it.cross = std::max(clamp_size(f.cross_of(sz), it.min_cross, it.max_cross),
                            it.padding_border_cross);
      }
      it.cross_definite = it.cross_size.has_value() || (it.stretches && f.base_cross);
      line.cross = std::max(line.cross, it.cross + it.margin_cross);
    }
    lines_cross += line.cross;
  }
  float content_cross = lines_cross;
  // A wrapping column's lines fit the width it is offered, but it is never
  // narrower than its widest item.
  if (f.wraps() && !f.row) {
    float widest = 0;
    for (const Item& it : f.items) widest = std::max(widest, it.cross + it.margin_cross);
    if (f.available_cross.kind == AvailableSpace::Kind::min_content) content_cross = widest;
    if (f.available_cross.is_definite())
      content_cross = std::min(lines_cross, std::max(widest, f.available_cross.value));
  }
  if (f.inner_cross) {
    f.container_cross = *f.inner_cross;
  } else {
    const Opt min = f.row ? f.box.min_height : f.box.min_width;
    const Opt max = f.row ? f.box.max_height : f.box.max_width;
    f.container_cross =
        std::max(0.0f, clamp_size(content_cross + f.padding_border_cross, min, max) -
                           f.padding_border_cross);
  }
  if (!f.wraps()) {
    f.lines[0].cross = f.container_cross;
  } else if (f.container_cross > lines_cross) {
    const float extra = (f.container_cross - lines_cross) / static_cast<float>(f.lines.size());
    for (Line& line : f.lines) line.cross += extra;
  }
  for (const Line& line : f.lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      Item& it = f.items[i];
      if (!it.stretches) continue;
      it.cross = Flex::stretched(it, line.cross);
      it.cross_definite = true;
    }
  }
}

// The container's border box: its known sizes, else its content's within its limits.
Size LayoutEngine::Impl::outer_size(const Flex& f) const {
  const Opt known_main = f.row ? f.box.known_width : f.box.known_height;
  const Opt known_cross = f.row ? f.box.known_height : f.box.known_width;
  const float main = known_main ? *known_main : f.container_main + f.padding_border_main;
  const float cross = known_cross ? *known_cross : f.container_cross + f.padding_border_cross;
  return f.row ? Size{main, cross} : Size{cross, main};
}

// Places each line's items by justification and alignment, lays them out
// at their final sizes, then places the absolute children.
void LayoutEngine::Impl::place(Flex& f, Size outer) {
  nodes[f.id].size = outer;
  const Edges4& pb = f.box.padding_border;
  const float start_main = f.row ? pb.left : pb.top;
  float cross_cursor = f.row ? pb.top : pb.left;
  float content_w = 0, content_h = 0;
  for (const Line& line : f.lines) {
    float used = 0;
    for (std::size_t i = line.begin; i < line.end; ++i)
      used += f.items[i].target + f.items[i].margin_main + (i > line.begin ? f.gap_main : 0);
    const Spacing spacing =
        justify(f.style->justify, f.container_main - used, line.end - line.begin, f.gap_main);
    float main_cursor = start_main + spacing.start;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const Item& it = f.items[i];
      const float cross_free = line.cross - it.cross - it.margin_cross;
      float cross_pos = cross_cursor + it.margin_cross_start;
      if (it.align == AlignItems::end) cross_pos += cross_free;
      if (it.align == AlignItems::center) cross_pos += cross_free / 2;
      const float main_pos = main_cursor + it.margin_main_start;
      Size sz = compute(
          it.id, f.child_request(it, it.target, it.cross, f.available_main, f.available_cross),
          Pass::place);
      Node& child = nodes[it.id];
      Point at = f.row ? Point{main_pos, cross_pos} : Point{cross_pos, main_pos};
      const Point shift = relative_offset(child.style, f.inner.base_width, f.inner.base_height);
      at.x += shift.x;
      at.y += shift.y;
      child.offset = at;
      content_w = std::max(content_w, at.x + sz.width + it.margin.right);
      content_h = std::max(content_h, at.y + sz.height + it.margin.bottom);
      main_cursor += it.target + it.margin_main + spacing.between;
    }
    cross_cursor += line.cross + f.gap_cross;
  }
  nodes[f.id].content = Size{std::max(outer.width, content_w + pb.right),
                             std::max(outer.height, content_h + pb.bottom)};
  for (std::uint32_t a : f.absolutes) place_absolute(f.id, a, outer, Pass::place);
}

void LayoutEngine::Impl::place_absolute(std::uint32_t parent, std::uint32_t child, Size parent_size,
                                        Pass pass) {
  // The containing block is the parent's padding box (its border box less the borders).
  const NodeStyle& ps = nodes[parent].style;
  float pw = std::max(0.0f, parent_size.width - ps.border[kLeft] - ps.border[kRight]);
  float ph = std::max(0.0f, parent_size.height - ps.border[kTop] - ps.border[kBottom]);
  const NodeStyle& cs = nodes[child].style;
  Edges4 m = resolve_edges(cs.margin, pw);
  const Edges4 pb = padding_border(cs, pw);
  Opt l = cs.inset[kLeft].resolve(pw), rr = cs.inset[kRight].resolve(pw);
  Opt t = cs.inset[kTop].resolve(ph), bb = cs.inset[kBottom].resolve(ph);
  Opt min_w = cs.min.w.resolve(pw), max_w = cs.max.w.resolve(pw);
  Opt min_h = cs.min.h.resolve(ph), max_h = cs.max.h.resolve(ph);
  Opt w = cs.size.w.resolve(pw), h = cs.size.h.resolve(ph);
  // The space inside the insets is never negative; the margins come off it
  // afterwards, so negative margins can make the box larger than that space.
  const float inside_w = std::max(0.0f, pw - l.value_or(0) - rr.value_or(0));
  const float inside_h = std::max(0.0f, ph - t.value_or(0) - bb.value_or(0));
  if (!w && l && rr) w = inside_w - m.horizontal();
  if (!h && t && bb) h = inside_h - m.vertical();
  if (w) w = std::max(clamp_size(*w, min_w, max_w), pb.horizontal());
  if (h) h = std::max(clamp_size(*h, min_h, max_h), pb.vertical());
  Request r;
  r.known_w = w;
  r.known_h = h;
  r.parent_w = pw;
  r.parent_h = ph;
  r.avail_w = AvailableSpace::definite(std::max(0.0f, inside_w - m.horizontal()));
  // A box hung from one vertical inset takes its content's height, however
  // little room that inset leaves (a menu standing on its anchor's top).
  const bool hung = !h && t.has_value() != bb.has_value();
  r.avail_h = hung ? AvailableSpace::max_content()
                   : AvailableSpace::definite(std::max(0.0f, inside_h - m.vertical()));
  Size sz = compute(child, r, Pass::measure);
  r.known_w = sz.width;
  r.known_h = sz.height;
  r.height_definite = h.has_value();
  sz = compute(child, r, pass);
  Point at;
  if (l) {
    at.x = *l + m.left;
  } else if (rr) {
    at.x = pw - *rr - m.right - sz.width;
  } else {
    at.x = m.left;
  }
  if (t) {
    at.y = *t + m.top;
  } else if (bb) {
    at.y = ph - *bb - m.bottom - sz.height;
  } else {
    at.y = m.top;
  }
  at.x += ps.border[kLeft];
  at.y += ps.border[kTop];
  nodes[child].offset = at;
}

void LayoutEngine::Impl::finish(std::uint32_t id, Point origin) {
  Node& n = nodes[id];
  n.absolute = origin;
  for (std::uint32_t c : n.children) {
    Point o{origin.x + nodes[c].offset.x, origin.y + nodes[c].offset.y};
    finish(c, o);
  }
}

LayoutEngine::LayoutEngine() : impl_(std::make_unique<Impl>()) {}
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::clear() {
  // Measure functions hold their elements' state: they go now, the vectors stay.
  for (std::size_t i = 0; i < impl_->live; ++i) impl_->nodes[i].measure = nullptr;
  impl_->live = 0;
}

Node& LayoutEngine::Impl::next_node(const Style& style, float rem_size) {
  if (live == nodes.size()) nodes.emplace_back();
  Node& n = nodes[live++];
  n.style = to_node_style(style, rem_size);
  n.children.clear();
  n.cache.clear();
  n.offset = {};
  n.size = {};
  n.content = {};
  n.absolute = {};
  return n;
}

LayoutId LayoutEngine::add_node(const Style& style, std::span<const LayoutId> children,
                                float rem_size) {
  Node& n = impl_->next_node(style, rem_size);
  for (LayoutId c : children) {
    assert(c.value < impl_->live - 1);
    n.children.push_back(c.value);
  }
  return LayoutId{static_cast<std::uint32_t>(impl_->live - 1)};
}

LayoutId LayoutEngine::add_measured(const Style& style, MeasureFn measure, float rem_size) {
  Node& n = impl_->next_node(style, rem_size);
  n.measure = std::move(measure);
  return LayoutId{static_cast<std::uint32_t>(impl_->live - 1)};
}

void LayoutEngine::compute(LayoutId root, Size available, Point origin, AutoSize width,
                           AutoSize height) {
  assert(root.value < impl_->live);
  for (std::size_t i = 0; i < impl_->live; ++i) impl_->nodes[i].cache.clear();
  Node& n = impl_->nodes[root.value];
  Request r;
  r.parent_w = available.width;
  r.parent_h = available.height;
  r.avail_w = AvailableSpace::definite(available.width);
  r.avail_h = AvailableSpace::definite(available.height);
  if (width == AutoSize::fill && n.style.size.w.is_auto()) r.known_w = available.width;
  if (height == AutoSize::fill && n.style.size.h.is_auto()) r.known_h = available.height;
  // A content-sized height is no base for the children's percentages.
  const bool height_definite = r.known_h || n.style.size.h.resolve(available.height);
  Size sz = impl_->compute(root.value, r, Pass::measure);
  r.known_w = sz.width;
  r.known_h = sz.height;
  r.height_definite = height_definite;
  impl_->compute(root.value, r, Pass::place);
  impl_->nodes[root.value].offset = origin;
  impl_->finish(root.value, origin);
}

Bounds LayoutEngine::bounds(LayoutId id) const {
  const Node& n = impl_->live_node(id.value);
  return Bounds{n.absolute, n.size};
}

Size LayoutEngine::content_size(LayoutId id) const {
  return impl_->live_node(id.value).content;
}

std::size_t LayoutEngine::node_count() const {
  return impl_->live;
}

}  // namespace vorn::ui
