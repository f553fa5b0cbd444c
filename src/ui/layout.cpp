#include "ui/layout.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>

namespace vorn::ui {

namespace {

using Opt = std::optional<float>;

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

Len to_len(const Length& l, float rem) {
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

struct Request {
  Opt known_w, known_h;
  Opt parent_w, parent_h;
  AvailableSpace avail_w, avail_h;
  bool content_only = false;  // the node's own size and limits are left out (its content's)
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

float clamp_size(float v, Opt min, Opt max) {
  if (max) v = std::min(v, *max);
  if (min) v = std::max(v, *min);
  return v;
}

}  // namespace

struct LayoutEngine::Impl {
  std::vector<Node> nodes;

  // Lays out node `id` for `r`; places its children when `perform`.
  Size compute(std::uint32_t id, const Request& r, bool perform);
  Size compute_flex(std::uint32_t id, const Request& r, bool perform);
  void place_absolute(std::uint32_t parent, std::uint32_t child, Size parent_size, bool perform);
  void finish(std::uint32_t id, Point origin);
};

namespace {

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
// for it (asked for, or its own definite size within its limits). A request
// for content size alone ignores the limits and the node's own size.
struct ResolvedBox {
  Edges4 pb;
  Opt min_w, max_w, min_h, max_h;
  Opt known_w, known_h;
};

ResolvedBox resolve_box(const NodeStyle& s, const Request& r) {
  ResolvedBox b{padding_border(s, r.parent_w),
                s.min.w.resolve(r.parent_w),
                s.max.w.resolve(r.parent_w),
                s.min.h.resolve(r.parent_h),
                s.max.h.resolve(r.parent_h),
                r.known_w,
                r.known_h};
  if (r.content_only) {
    b.min_w = b.max_w = b.min_h = b.max_h = std::nullopt;
    return b;
  }
  if (!b.known_w) {
    if (auto w = s.size.w.resolve(r.parent_w)) b.known_w = clamp_size(*w, b.min_w, b.max_w);
  }
  if (!b.known_h) {
    if (auto h = s.size.h.resolve(r.parent_h)) b.known_h = clamp_size(*h, b.min_h, b.max_h);
  }
  return b;
}

AvailableSpace shrink_space(AvailableSpace a, float by) {
  if (a.is_definite()) a.value = std::max(0.0f, a.value - by);
  return a;
}

}  // namespace

Size LayoutEngine::Impl::compute(std::uint32_t id, const Request& r, bool perform) {
  Node& n = nodes[id];
  if (!perform) {
    for (const CacheEntry& e : n.cache) {
      if (e.request == r) return e.size;
    }
  }
  Size out;
  if (n.measure) {
    const NodeStyle& s = n.style;
    auto [pb, min_w, max_w, min_h, max_h, kw, kh] = resolve_box(s, r);
    if (kw && kh) {
      out = Size{*kw, *kh};
    } else {
      Opt inner_w = kw ? Opt(std::max(0.0f, *kw - pb.horizontal())) : std::nullopt;
      Opt inner_h = kh ? Opt(std::max(0.0f, *kh - pb.vertical())) : std::nullopt;
      AvailableSpace aw =
          inner_w ? AvailableSpace::definite(*inner_w) : shrink_space(r.avail_w, pb.horizontal());
      AvailableSpace ah =
          inner_h ? AvailableSpace::definite(*inner_h) : shrink_space(r.avail_h, pb.vertical());
      if (max_w && aw.is_definite()) aw.value = std::min(aw.value, *max_w - pb.horizontal());
      Size m = n.measure(inner_w, inner_h, aw, ah);
      out.width = kw ? *kw : clamp_size(m.width + pb.horizontal(), min_w, max_w);
      out.height = kh ? *kh : clamp_size(m.height + pb.vertical(), min_h, max_h);
    }
    if (perform) {
      nodes[id].size = out;
      nodes[id].content = out;
    }
  } else {
    out = compute_flex(id, r, perform);
  }
  if (!perform) {
    Node& again = nodes[id];
    if (again.cache.size() >= 6) again.cache.erase(again.cache.begin());
    again.cache.push_back(CacheEntry{r, out});
  }
  return out;
}

namespace {

struct Item {
  std::uint32_t id;
  bool row;  // the container's main axis is horizontal
  Edges4 margin;
  float margin_main = 0, margin_cross = 0;  // sums
  float margin_main_start = 0, margin_cross_start = 0;
  Opt main_size, cross_size;  // definite style sizes
  Opt min_main, max_main, min_cross, max_cross;
  bool auto_min_main = false;  // minimum is the content's
  float base = 0;              // flex base size
  float hypothetical = 0;
  float target = 0;
  bool frozen = false;
  float cross = 0;
  AlignItems align = AlignItems::stretch;
  float grow = 0, shrink = 0;
};

}  // namespace

Size LayoutEngine::Impl::compute_flex(std::uint32_t id, const Request& r, bool perform) {
  // Nodes are only added between computations, so references into `nodes` stay valid.
  const NodeStyle& s = nodes[id].style;
  const bool row = s.direction == FlexDirection::row;
  auto [pb, min_w, max_w, min_h, max_h, kw, kh] = resolve_box(s, r);
  Opt inner_w = kw ? Opt(std::max(0.0f, *kw - pb.horizontal())) : std::nullopt;
  Opt inner_h = kh ? Opt(std::max(0.0f, *kh - pb.vertical())) : std::nullopt;
  AvailableSpace avail_iw =
      inner_w ? AvailableSpace::definite(*inner_w) : shrink_space(r.avail_w, pb.horizontal());
  AvailableSpace avail_ih =
      inner_h ? AvailableSpace::definite(*inner_h) : shrink_space(r.avail_h, pb.vertical());
  if (!inner_w && max_w && avail_iw.is_definite())
    avail_iw.value = std::min(avail_iw.value, std::max(0.0f, *max_w - pb.horizontal()));
  if (!inner_h && max_h && avail_ih.is_definite())
    avail_ih.value = std::min(avail_ih.value, std::max(0.0f, *max_h - pb.vertical()));

  const Opt inner_main = row ? inner_w : inner_h;
  const Opt inner_cross = row ? inner_h : inner_w;
  const AvailableSpace avail_main = row ? avail_iw : avail_ih;
  const AvailableSpace avail_cross = row ? avail_ih : avail_iw;
  const float gap_main = row ? s.gap_x : s.gap_y;
  const float gap_cross = row ? s.gap_y : s.gap_x;

  // Requests for a child laid out inside this node's content box.
  auto child_request = [&](const Item& it, Opt main, Opt cross, AvailableSpace am,
                           AvailableSpace ac) {
    Request cr;
    cr.parent_w = inner_w;
    cr.parent_h = inner_h;
    if (row) {
      cr.known_w = main;
      cr.known_h = cross;
      cr.avail_w = shrink_space(am, it.margin_main);
      cr.avail_h = shrink_space(ac, it.margin_cross);
    } else {
      cr.known_w = cross;
      cr.known_h = main;
      cr.avail_w = shrink_space(ac, it.margin_cross);
      cr.avail_h = shrink_space(am, it.margin_main);
    }
    return cr;
  };
  auto main_of = [&](Size sz) { return row ? sz.width : sz.height; };
  auto cross_of = [&](Size sz) { return row ? sz.height : sz.width; };

  std::vector<Item> items;
  std::vector<std::uint32_t> absolutes;
  const std::vector<std::uint32_t>& children = nodes[id].children;
  items.reserve(children.size());
  for (std::uint32_t c : children) {
    const NodeStyle& cs = nodes[c].style;
    if (cs.position == Position::absolute) {
      absolutes.push_back(c);
      continue;
    }
    Item it;
    it.id = c;
    it.row = row;
    it.margin = resolve_edges(cs.margin, inner_w);
    it.margin_main = row ? it.margin.horizontal() : it.margin.vertical();
    it.margin_cross = row ? it.margin.vertical() : it.margin.horizontal();
    it.margin_main_start = row ? it.margin.left : it.margin.top;
    it.margin_cross_start = row ? it.margin.top : it.margin.left;
    Opt cw = cs.size.w.resolve(inner_w), ch = cs.size.h.resolve(inner_h);
    Opt cmin_w = cs.min.w.resolve(inner_w), cmax_w = cs.max.w.resolve(inner_w);
    Opt cmin_h = cs.min.h.resolve(inner_h), cmax_h = cs.max.h.resolve(inner_h);
    it.main_size = row ? cw : ch;
    it.cross_size = row ? ch : cw;
    it.min_main = row ? cmin_w : cmin_h;
    it.max_main = row ? cmax_w : cmax_h;
    it.min_cross = row ? cmin_h : cmin_w;
    it.max_cross = row ? cmax_h : cmax_w;
    const bool clips_main = row ? cs.clips_x : cs.clips_y;
    const Len& min_main_len = row ? cs.min.w : cs.min.h;
    it.auto_min_main = min_main_len.is_auto() && !clips_main;
    it.align = cs.align_self.value_or(s.align_items);
    it.grow = cs.grow;
    it.shrink = cs.shrink;
    if (it.cross_size) it.cross_size = clamp_size(*it.cross_size, it.min_cross, it.max_cross);

    // The cross size known before the main size: definite, or stretched in a
    // single line of definite cross size.
    Opt known_cross = it.cross_size;
    if (!known_cross && it.align == AlignItems::stretch && inner_cross &&
        s.wrap == FlexWrap::no_wrap) {
      known_cross =
          clamp_size(std::max(0.0f, *inner_cross - it.margin_cross), it.min_cross, it.max_cross);
    }
    Opt basis = cs.basis.resolve(inner_main);
    if (basis) {
      it.base = *basis;
    } else if (it.main_size) {
      it.base = *it.main_size;
    } else {
      // Content sizes its basis at its max-content main size.
      AvailableSpace basis_space = avail_main.kind == AvailableSpace::Kind::min_content
                                       ? AvailableSpace::min_content()
                                       : AvailableSpace::max_content();
      Size content =
          compute(c, child_request(it, std::nullopt, known_cross, basis_space, avail_cross), false);
      it.base = main_of(content);
    }
    it.hypothetical = clamp_size(it.base, it.min_main, it.max_main);
    it.cross = known_cross.value_or(0);
    items.push_back(it);
  }

  // Lines.
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // [begin, end) of items
  {
    Opt line_limit = inner_main;
    if (!line_limit && avail_main.is_definite()) line_limit = avail_main.value;
    std::size_t begin = 0;
    float used = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      float outer = items[i].hypothetical + items[i].margin_main;
      if (s.wrap == FlexWrap::wrap && line_limit && i > begin &&
          used + gap_main + outer > *line_limit + 0.001f) {
        lines.emplace_back(begin, i);
        begin = i;
        used = 0;
      }
      used += (i > begin ? gap_main : 0) + outer;
    }
    if (begin < items.size() || items.empty()) lines.emplace_back(begin, items.size());
  }

  // The main size of the container's content box.
  float container_main = 0;
  if (inner_main) {
    container_main = *inner_main;
  } else {
    float longest = 0;
    for (auto [b, e] : lines) {
      float sum = 0;
      for (std::size_t i = b; i < e; ++i)
        sum += items[i].hypothetical + items[i].margin_main + (i > b ? gap_main : 0);
      longest = std::max(longest, sum);
    }
    container_main = longest;
    if (avail_main.is_definite()) container_main = std::min(container_main, avail_main.value);
    Opt cmin = row ? min_w : min_h, cmax = row ? max_w : max_h;
    float pbm = row ? pb.horizontal() : pb.vertical();
    container_main = std::max(0.0f, clamp_size(container_main + pbm, cmin, cmax) - pbm);
  }
  const bool flexing = inner_main || avail_main.is_definite();

  // Resolves the flexible lengths of each line (freezing items at their limits).
  for (auto [b, e] : lines) {
    float gaps = e > b ? gap_main * static_cast<float>(e - b - 1) : 0;
    for (std::size_t i = b; i < e; ++i) {
      items[i].target = items[i].hypothetical;
      items[i].frozen = false;
    }
    if (!flexing) continue;
    float sum_h = 0;
    for (std::size_t i = b; i < e; ++i) sum_h += items[i].hypothetical + items[i].margin_main;
    const bool growing = container_main - gaps - sum_h > 0;
    for (std::size_t i = b; i < e; ++i) {
      Item& it = items[i];
      float factor = growing ? it.grow : it.shrink;
      if (factor == 0 || (growing && it.base > it.hypothetical) ||
          (!growing && it.base < it.hypothetical)) {
        it.frozen = true;
      }
    }
    for (int round = 0; round < 32; ++round) {
      bool any = false;
      float used = gaps;
      float factors = 0, scaled = 0;
      for (std::size_t i = b; i < e; ++i) {
        const Item& it = items[i];
        if (it.frozen) {
          used += it.target + it.margin_main;
        } else {
          any = true;
          used += it.base + it.margin_main;
          factors += growing ? it.grow : it.shrink;
          scaled += it.shrink * it.base;
        }
      }
      if (!any) break;
      float free = container_main - used;
      if (!growing && free > 0) free = 0;
      float total_violation = 0;
      for (std::size_t i = b; i < e; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        float t = it.base;
        if (growing) {
          if (factors > 0) t += free * it.grow / factors;
        } else if (scaled > 0) {
          t += free * (it.shrink * it.base) / scaled;
        }
        float lo = it.min_main.value_or(0);
        if (it.auto_min_main && !it.min_main && t < it.base) {
          Request mr = child_request(it, std::nullopt, it.cross_size, AvailableSpace::min_content(),
                                     avail_cross);
          mr.content_only = true;
          Size mc = compute(it.id, mr, false);
          float m = main_of(mc);
          if (it.main_size) m = std::min(m, *it.main_size);
          if (it.max_main) m = std::min(m, *it.max_main);
          lo = m;
        }
        float clamped = std::max(lo, t);
        if (it.max_main) clamped = std::min(clamped, std::max(lo, *it.max_main));
        clamped = std::max(0.0f, clamped);
        total_violation += clamped - t;
        it.target = clamped;
      }
      // Freeze by the sign of the total violation, then go round again.
      bool froze = false;
      for (std::size_t i = b; i < e; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        float t = it.base;
        if (growing) {
          if (factors > 0) t += free * it.grow / factors;
        } else if (scaled > 0) {
          t += free * (it.shrink * it.base) / scaled;
        }
        bool min_violation = it.target > t + 0.0001f;
        bool max_violation = it.target < t - 0.0001f;
        if (std::abs(total_violation) < 0.0001f || (total_violation > 0 && min_violation) ||
            (total_violation < 0 && max_violation)) {
          it.frozen = true;
          froze = true;
        }
      }
      if (!froze) break;
    }
  }

  // Cross sizes of items and lines.
  std::vector<float> line_cross(lines.size(), 0);
  for (std::size_t li = 0; li < lines.size(); ++li) {
    auto [b, e] = lines[li];
    for (std::size_t i = b; i < e; ++i) {
      Item& it = items[i];
      Opt known_cross = it.cross_size;
      if (!known_cross && it.align == AlignItems::stretch && inner_cross &&
          s.wrap == FlexWrap::no_wrap) {
        known_cross =
            clamp_size(std::max(0.0f, *inner_cross - it.margin_cross), it.min_cross, it.max_cross);
      }
      if (known_cross) {
        it.cross = *known_cross;
      } else {
        Size sz = compute(
            it.id, child_request(it, it.target, std::nullopt, avail_main, avail_cross), false);
        it.cross = clamp_size(cross_of(sz), it.min_cross, it.max_cross);
      }
      line_cross[li] = std::max(line_cross[li], it.cross + it.margin_cross);
    }
  }
  if (lines.size() == 1 && inner_cross) line_cross[0] = *inner_cross;
  // Stretched items of wrapping lines take their line's cross size.
  for (std::size_t li = 0; li < lines.size(); ++li) {
    auto [b, e] = lines[li];
    for (std::size_t i = b; i < e; ++i) {
      Item& it = items[i];
      const Len& cross_len = row ? nodes[it.id].style.size.h : nodes[it.id].style.size.w;
      if (it.align == AlignItems::stretch && cross_len.is_auto() && !it.cross_size) {
        it.cross = clamp_size(std::max(0.0f, line_cross[li] - it.margin_cross), it.min_cross,
                              it.max_cross);
      }
    }
  }

  float cross_total = 0;
  for (std::size_t li = 0; li < lines.size(); ++li)
    cross_total += line_cross[li] + (li > 0 ? gap_cross : 0);

  Size out;
  {
    float pbm = row ? pb.horizontal() : pb.vertical();
    float pbc = row ? pb.vertical() : pb.horizontal();
    Opt kmain = row ? kw : kh, kcross = row ? kh : kw;
    Opt cmin = row ? min_h : min_w, cmax = row ? max_h : max_w;
    float main = kmain ? *kmain : container_main + pbm;
    float cross = kcross ? *kcross : clamp_size(cross_total + pbc, cmin, cmax);
    out = row ? Size{main, cross} : Size{cross, main};
  }

  if (!perform) return out;

  Node& self = nodes[id];
  self.size = out;
  const float start_main = row ? pb.left : pb.top;
  const float start_cross = row ? pb.top : pb.left;
  float content_w = 0, content_h = 0;
  float cross_cursor = start_cross;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    auto [b, e] = lines[li];
    float used = 0;
    for (std::size_t i = b; i < e; ++i)
      used += items[i].target + items[i].margin_main + (i > b ? gap_main : 0);
    float free = container_main - used;
    float main_cursor = start_main;
    float between = gap_main;
    std::size_t count = e - b;
    switch (s.justify) {
      case JustifyContent::start:
        break;
      case JustifyContent::end:
        main_cursor += free;
        break;
      case JustifyContent::center:
        main_cursor += free / 2;
        break;
      case JustifyContent::space_between:
        if (count > 1 && free > 0) between += free / static_cast<float>(count - 1);
        break;
      case JustifyContent::space_around:
        if (count > 0 && free > 0) {
          float each = free / static_cast<float>(count);
          main_cursor += each / 2;
          between += each;
        }
        break;
    }
    for (std::size_t i = b; i < e; ++i) {
      Item& it = items[i];
      float cross_free = line_cross[li] - it.cross - it.margin_cross;
      float cross_pos = cross_cursor + it.margin_cross_start;
      switch (it.align) {
        case AlignItems::end:
          cross_pos += cross_free;
          break;
        case AlignItems::center:
          cross_pos += cross_free / 2;
          break;
        default:
          break;
      }
      float main_pos = main_cursor + it.margin_main_start;
      Request cr = child_request(it, it.target, it.cross, avail_main, avail_cross);
      Size sz = compute(it.id, cr, true);
      Node& child = nodes[it.id];
      Point at = row ? Point{main_pos, cross_pos} : Point{cross_pos, main_pos};
      // Relative offsets: left/top win over right/bottom.
      const NodeStyle& cs = child.style;
      if (auto l = cs.inset[kLeft].resolve(inner_w)) {
        at.x += *l;
      } else if (auto rr = cs.inset[kRight].resolve(inner_w)) {
        at.x -= *rr;
      }
      if (auto t = cs.inset[kTop].resolve(inner_h)) {
        at.y += *t;
      } else if (auto bb = cs.inset[kBottom].resolve(inner_h)) {
        at.y -= *bb;
      }
      child.offset = at;
      content_w = std::max(content_w, at.x + sz.width + it.margin.right);
      content_h = std::max(content_h, at.y + sz.height + it.margin.bottom);
      main_cursor += it.target + it.margin_main + between;
    }
    cross_cursor += line_cross[li] + gap_cross;
  }
  nodes[id].content =
      Size{std::max(out.width, content_w + pb.right), std::max(out.height, content_h + pb.bottom)};
  for (std::uint32_t a : absolutes) place_absolute(id, a, out, true);
  return out;
}

void LayoutEngine::Impl::place_absolute(std::uint32_t parent, std::uint32_t child, Size parent_size,
                                        bool perform) {
  // The containing block is the parent's padding box (its border box less the borders).
  const NodeStyle& ps = nodes[parent].style;
  float pw = std::max(0.0f, parent_size.width - ps.border[kLeft] - ps.border[kRight]);
  float ph = std::max(0.0f, parent_size.height - ps.border[kTop] - ps.border[kBottom]);
  const NodeStyle cs = nodes[child].style;
  Edges4 m = resolve_edges(cs.margin, pw);
  Opt l = cs.inset[kLeft].resolve(pw), rr = cs.inset[kRight].resolve(pw);
  Opt t = cs.inset[kTop].resolve(ph), bb = cs.inset[kBottom].resolve(ph);
  Opt min_w = cs.min.w.resolve(pw), max_w = cs.max.w.resolve(pw);
  Opt min_h = cs.min.h.resolve(ph), max_h = cs.max.h.resolve(ph);
  Opt w = cs.size.w.resolve(pw), h = cs.size.h.resolve(ph);
  if (!w && l && rr) w = std::max(0.0f, pw - *l - *rr - m.horizontal());
  if (!h && t && bb) h = std::max(0.0f, ph - *t - *bb - m.vertical());
  if (w) w = clamp_size(*w, min_w, max_w);
  if (h) h = clamp_size(*h, min_h, max_h);
  Request r;
  r.known_w = w;
  r.known_h = h;
  r.parent_w = pw;
  r.parent_h = ph;
  r.avail_w = AvailableSpace::definite(std::max(0.0f, pw - l.value_or(0) - rr.value_or(0)));
  r.avail_h = AvailableSpace::definite(std::max(0.0f, ph - t.value_or(0) - bb.value_or(0)));
  Size sz = compute(child, r, false);
  r.known_w = sz.width;
  r.known_h = sz.height;
  sz = compute(child, r, perform);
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
  impl_->nodes.clear();
}

LayoutId LayoutEngine::add_node(const Style& style, std::span<const LayoutId> children,
                                float rem_size) {
  Node n;
  n.style = to_node_style(style, rem_size);
  n.children.reserve(children.size());
  for (LayoutId c : children) {
    assert(c.value < impl_->nodes.size());
    n.children.push_back(c.value);
  }
  impl_->nodes.push_back(std::move(n));
  return LayoutId{static_cast<std::uint32_t>(impl_->nodes.size() - 1)};
}

LayoutId LayoutEngine::add_measured(const Style& style, MeasureFn measure, float rem_size) {
  Node n;
  n.style = to_node_style(style, rem_size);
  n.measure = std::move(measure);
  impl_->nodes.push_back(std::move(n));
  return LayoutId{static_cast<std::uint32_t>(impl_->nodes.size() - 1)};
}

void LayoutEngine::compute(LayoutId root, Size available, Point origin, bool fill_width,
                           bool fill_height) {
  assert(root.value < impl_->nodes.size());
  for (Node& n : impl_->nodes) n.cache.clear();
  Node& n = impl_->nodes[root.value];
  Request r;
  r.parent_w = available.width;
  r.parent_h = available.height;
  r.avail_w = AvailableSpace::definite(available.width);
  r.avail_h = AvailableSpace::definite(available.height);
  if (fill_width && n.style.size.w.is_auto()) r.known_w = available.width;
  if (fill_height && n.style.size.h.is_auto()) r.known_h = available.height;
  Size sz = impl_->compute(root.value, r, false);
  r.known_w = sz.width;
  r.known_h = sz.height;
  impl_->compute(root.value, r, true);
  impl_->nodes[root.value].offset = origin;
  impl_->finish(root.value, origin);
}

Bounds LayoutEngine::bounds(LayoutId id) const {
  const Node& n = impl_->nodes.at(id.value);
  return Bounds{n.absolute, n.size};
}

Size LayoutEngine::content_size(LayoutId id) const {
  return impl_->nodes.at(id.value).content;
}

std::size_t LayoutEngine::node_count() const {
  return impl_->nodes.size();
}

}  // namespace vorn::ui
