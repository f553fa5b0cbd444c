/*
 * Implements the element tree. Each element requests layout, is prepainted with its final bounds,
 * and is then painted; AnyElement carries the layout id and the bounds between those passes. Div
 * stacks its children's layout ids, refines its style for hover, group hover and drag-over, and
 * sets up hitboxes, clipping and scrolling. Text shares shaped layouts across frames through a
 * per-window cache, UniformList lays out only the rows in view using the height of row 0, and
 * Anchored overlays are laid out after the main pass and kept inside the window. Element blocks
 * are reused from per-thread free lists, and ScrollHandle state is shared between elements and
 * their wheel listeners.
 */
#include "ui/element.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string_view>
#include <unordered_map>

#include "base/utf8.h"
#include "ui/app.h"
#include "ui/view.h"
#include "ui/window.h"

namespace vorn::ui {

// --- Element and AnyElement ---------------------------------------------------------

namespace {

// Freed element blocks by size class (64-byte steps), kept on per-thread
// lists for reuse. A sanitized build leaves them to the allocator, which then
// sees every misuse.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolElements = false;
#else
constexpr bool kPoolElements = true;
#endif
// Blocks are pooled in 64-byte classes, 32 of them up to 2048 bytes; each class keeps at most 4096
// freed blocks per thread, and the rest go back to the allocator.
constexpr std::size_t kPoolStep = 64, kPoolClasses = 32, kPoolKeep = 4096;

struct FreeBlock {
  // A freed block holds its own list link, so the lists need no memory of their own.
  FreeBlock* next;
};
struct FreeList {
  FreeBlock* head = nullptr;
  std::size_t count = 0;
};
// Trivially destructible, so a block freed while the thread ends still finds them.
thread_local constinit FreeList free_lists[kPoolClasses] = {};
// Set by the reaper; after that, deletes on this thread free the block at once instead of
// relinking it into lists that are already drained.
thread_local constinit bool free_lists_closed = false;

// Hands the kept blocks back when the thread ends; later ones are freed at once.
struct FreeListReaper {
  FreeListReaper() = default;
  FreeListReaper(const FreeListReaper&) = delete;
  FreeListReaper& operator=(const FreeListReaper&) = delete;
  ~FreeListReaper() {
    // Closed first, so any block freed during the rest of the thread's teardown skips the lists.
    free_lists_closed = true;
    for (std::size_t c = 0; c < kPoolClasses; ++c) {
      // Each block was allocated at its class's full size and is freed with that size; for
      // example, class 2 frees 192 bytes.
      while (FreeBlock* b = free_lists[c].head) {
        free_lists[c].head = b->next;
        ::operator delete(b, (c + 1) * kPoolStep);
      }
      free_lists[c].count = 0;
    }
  }
};

// The class of `size`, or kPoolClasses when it is not pooled.
std::size_t pool_class(std::size_t size) {
  if (!kPoolElements || size == 0) return kPoolClasses;
  // For example, 64 bytes gives class 0, 65 gives 1 and 2048 gives 31; anything from 2049 up gives
  // 32, the unpooled value, through the min.
  return std::min((size - 1) / kPoolStep, kPoolClasses);
}

}  // namespace

void* Element::operator new(std::size_t size) {
  const std::size_t c = pool_class(size);
  // Unpooled sizes go straight to the global allocator, matching the unpooled path in operator
  // delete.
  if (c == kPoolClasses) return ::operator new(size);
  FreeList& list = free_lists[c];
  // Takes the most recently freed block of the class; any block in class c has room for (c+1)*64
  // bytes, so it fits size.
  if (FreeBlock* b = list.head) {
    list.head = b->next;
    --list.count;
    return b;
  }
  // Constructed with the first block this thread takes from the allocator, so its destructor runs
  // at thread exit and drains the lists.
  thread_local FreeListReaper reaper;  // made with the thread's first block
  // Allocates the whole class size rather than size, so the block can later serve any request of
  // its class.
  return ::operator new((c + 1) * kPoolStep);
}

void Element::operator delete(void* p, std::size_t size) noexcept {
  // The sized delete receives the size new was given, so it finds the same class.
  const std::size_t c = pool_class(size);
  if (c == kPoolClasses) {
    ::operator delete(p, size);
    return;
  }
  FreeList& list = free_lists[c];
  // After the reaper has run, or when the class already holds kPoolKeep blocks, the block goes
  // back to the allocator.
  if (free_lists_closed || list.count == kPoolKeep) {
    ::operator delete(p, (c + 1) * kPoolStep);
    return;
  }
  // Placement-new turns the freed memory into the new list head.
  list.head = ::new (p) FreeBlock{list.head};
  ++list.count;
}

LayoutId Element::request_layout(Window& window, App&) {
  return window.request_layout(Style{}, {});
}

LayoutId AnyElement::request_layout(Window& window, App& app) {
  // An empty AnyElement still requests an empty node, so its parent always has a layout id to
  // place.
  layout_ = element_ ? element_->request_layout(window, app) : window.request_layout(Style{}, {});
  return *layout_;
}

void AnyElement::prepaint(Window& window, App& app) {
  // Without a layout id from this frame there are no bounds to read.
  if (!element_ || !layout_) return;
  Bounds b = window.layout_bounds(*layout_);
  // layout_bounds are unscrolled; the window's element offset, such as the negative y shift a
  // scrolling Div sets, is added to get the bounds on screen. For example, layout y 300 under a
  // scroll of 120 gives 180.
  Point offset = window.element_offset();
  b.origin.x += offset.x;
  b.origin.y += offset.y;
  bounds_ = b;
  element_->prepaint(b, window, app);
}

void AnyElement::paint(Window& window, App& app) {
  // Uses the bounds stored by prepaint, so paint must follow prepaint in the same frame.
  if (element_ && layout_) element_->paint(bounds_, window, app);
}

// --- Scroll handles -------------------------------------------------------------------

ScrollHandle::ScrollHandle() : state_(std::make_shared<State>()) {}

float ScrollHandle::offset() const {
  return state_->offset;
}
void ScrollHandle::set_offset(float offset) {
  // Non-finite values are ignored and negative ones clamp to 0; the upper clamp to max_offset
  // waits for the next resolve_scroll.
  if (std::isfinite(offset)) state_->offset = std::max(0.0f, offset);
}
void ScrollHandle::scroll_to_item(std::size_t index) {
  // A request for an item cancels a pending scroll to the bottom; it is resolved at the next
  // prepaint.
  state_->scroll_to = index;
  state_->to_bottom = false;
}
void ScrollHandle::scroll_to_bottom() {
  // The reverse: a scroll to the bottom drops any pending item request.
  state_->to_bottom = true;
  state_->scroll_to.reset();
}
float ScrollHandle::max_offset() const {
  return state_->max_offset;
}
Bounds ScrollHandle::bounds() const {
  return state_->bounds;
}
std::optional<Bounds> ScrollHandle::bounds_for_item(std::size_t index) const {
  // Item bounds are the ones recorded at the last prepaint; an index past them gives none.
  if (index >= state_->children.size()) return std::nullopt;
  return state_->children[index];
}

namespace {

// Resolves a pending scroll request of `st` for a viewport of `viewport`
// height whose content starts at `top`; then clamps the offset.
void resolve_scroll(ScrollHandle::State& st, float viewport,
                    const std::optional<std::pair<float, float>>& item_span) {
  // max_offset must already hold this frame's value when this runs.
  if (st.to_bottom) {
    st.offset = st.max_offset;
    st.to_bottom = false;
  } else if (st.scroll_to) {
    if (item_span) {
      auto [top, bottom] = *item_span;
      // Scrolls by the least amount that brings the item into view: with viewport 100 and offset
      // 50, an item at 180–200 gives offset 100; an item already in view leaves the offset alone.
      if (top < st.offset) {
        st.offset = top;
      } else if (bottom > st.offset + viewport) {
        st.offset = bottom - viewport;
      }
    }
    // The request is dropped even when its index had no span, so an out-of-range index does not
    // stay pending.
    st.scroll_to.reset();
  }
  // Clamping on every frame also pulls the offset back in when the content shrinks.
  st.offset = std::clamp(st.offset, 0.0f, st.max_offset);
}

ScrollWheelListener scroll_listener(ScrollHandle handle, float line_height) {
  return [handle, line_height](const ScrollWheelEvent& e, Window& window, App&) {
    ScrollHandle::State& st = handle.state();
    const float delta = e.pixel_delta_y(line_height);
    if (!std::isfinite(delta)) return;  // a broken device report moves nothing
    float before = st.offset;
    // A positive delta lowers the offset: offset 40 with delta 60 clamps to 0.
    st.offset = std::clamp(before - delta, 0.0f, st.max_offset);
    // Only a wheel that moved this area redraws and stops propagation, so at either end the event
    // can still reach an outer scroller.
    if (st.offset != before) {
      window.refresh();
      window.stop_propagation();
    }
  };
}

// Any other length kind counts as 0.
float px_or_zero(const Length& l, float rem) {
  if (l.kind == Length::Kind::px) return l.value;
  if (l.kind == Length::Kind::rems) return l.value * rem;
  return 0;
}

}  // namespace

// --- Div ---------------------------------------------------------------------------------

void Div::add_text(std::string s) {
  children_.push_back(text(std::move(s)));
}

void Div::add_children(std::vector<AnyElement> children) {
  // Moving the whole vector in avoids copying it when there are no children yet.
  if (children_.empty()) {
    children_ = std::move(children);
    return;
  }
  children_.reserve(children_.size() + children.size());
  for (AnyElement& e : children) children_.push_back(std::move(e));
}

LayoutId Div::request_layout(Window& window, App& app) {
  key_ = id_ ? *id_ : window.next_element_key();
  hovered_ = window.is_hovered(key_);
  // Refinements apply in a fixed order, hover then group hover then drag-over, so a later one wins
  // on any property both set.
  if (hover_ && hovered_) {
    StyleRefinement r(std::move(style_));
    hover_(r);
    style_ = std::move(r).take();
  }
  if (group_hover_ && window.is_group_hovered(group_hover_->first)) {
    StyleRefinement r(std::move(style_));
    group_hover_->second(r);
    style_ = std::move(r).take();
  }
  if (drag_over_ && window.is_drag_over(key_)) {
    StyleRefinement r(std::move(style_));
    drag_over_(r);
    style_ = std::move(r).take();
  }
  // The children's ids go on one stack shared down the tree: each element
  // takes its own off the top once they are laid out, so no frame allocates.
  thread_local std::vector<LayoutId> ids;
  // Nested Divs inside the loop push onto the stack and resize it back above first, so only this
  // Div's ids lie past first when the loop ends.
  const std::size_t first = ids.size();
  {
    // Children inherit this Div's text style only while they request layout; the scope closes
    // before the Div's own node is requested.
    const TextStyleScope inherited(window, style_.text);
    for (AnyElement& c : children_) {
      const LayoutId id = c.request_layout(window, app);
      ids.push_back(id);
    }
  }
  const LayoutId id = window.request_layout(style_, std::span(ids).subspan(first));
  // Popped back, so the parent finds the stack as it left it.
  ids.resize(first);
  return id;
}

void Div::prepaint(Bounds bounds, Window& window, App& app) {
  // The dispatch node stays open through the children's prepaint, so their actions and focus nest
  // under this Div.
  const DispatchNodeScope node(window, id_, key_context_, focus_);
  // Listeners are moved into the window and the map is cleared, so a second prepaint of the same
  // Div registers none.
  for (auto& [type, listener] : listeners_) window.on_action(type, std::move(listener));
  listeners_.clear();
  const TextStyleScope inherited(window, style_.text);
  if (id_) {
    window.record_element(ElementRecord{.id = *id_,
                                        .bounds = bounds,
                                        .style = style_,
                                        .text_style = window.text_style(),
                                        .hovered = hovered_});
  }
  const bool scrolls = style_.overflow_y == Overflow::scroll;
  if (scrolls) {
    ScrollHandle handle =
        scroll_handle_ ? *scroll_handle_ : window.element_state<ScrollHandle>(key_);
    ScrollHandle::State& st = handle.state();
    // Children and extent, unscrolled and relative to this element's top.
    Bounds unscrolled = bounds;
    // bounds already include the ancestors' scroll offsets and the children's layout_bounds do
    // not; subtracting the offset puts both in the same unscrolled frame.
    const Point off = window.element_offset();
    unscrolled.origin.x -= off.x;
    unscrolled.origin.y -= off.y;
    st.bounds = bounds;
    st.children.clear();
    float extent = 0;
    for (const AnyElement& c : children_) {
      if (!c.layout_id()) continue;
      Bounds cb = window.layout_bounds(*c.layout_id());
      st.children.push_back(cb);
      // For example, a top at 100 and a child ending at 450 give an extent of 350 before the
      // bottom padding and border are added.
      extent = std::max(extent, cb.bottom() - unscrolled.top());
    }
    extent += px_or_zero(style_.padding.bottom, window.rem_size()) + style_.border_widths.bottom;
    // For example, an extent of 350 plus 8 of padding in a 200-high box gives a max_offset of 158.
    st.max_offset = std::max(0.0f, extent - bounds.size.height);
    std::optional<std::pair<float, float>> span;
    if (st.scroll_to && *st.scroll_to < st.children.size()) {
      const Bounds& cb = st.children[*st.scroll_to];
      // The span is measured from this element's top, the same frame the offset uses.
      span = std::make_pair(cb.top() - unscrolled.top(), cb.bottom() - unscrolled.top());
    }
    resolve_scroll(st, bounds.size.height, span);
    scroll_offset_ = st.offset;
    // The wheel listener joins the Div's own mouse listeners, which also makes mouse_ non-empty
    // and so asks for a hitbox below.
    mouse_.wheels.push_back(scroll_listener(handle, window.line_height()));
  }
  const bool needs_hitbox = !mouse_.empty() || hover_ || group_ || style_.cursor || block_mouse_ ||
                            focus_ || group_hover_ || drag_over_;
  // An invisible Div gets no hitbox, so it neither blocks the mouse nor receives its mouse
  // listeners' events.
  if (needs_hitbox && style_.visible) {
    std::size_t h = window.insert_hitbox(Hitbox{.bounds = bounds,
                                                .key = key_,
                                                .blocks_mouse = block_mouse_,
                                                .cursor = style_.cursor,
                                                .focus = focus_,
                                                .group = group_});
    if (!mouse_.empty()) window.add_mouse_listeners(h, std::move(mouse_));
  }
  const bool clips =
      style_.overflow_x != Overflow::visible || style_.overflow_y != Overflow::visible;
  std::optional<ContentMaskScope> mask;
  // If either axis is anything but visible, the mask covers the full bounds on both axes.
  if (clips) mask.emplace(window, bounds);
  std::optional<ElementOffsetScope> scrolled;
  // Children shift up by the offset; AnyElement::prepaint adds this shift to their layout bounds.
  if (scrolls) scrolled.emplace(window, Point{0, -scroll_offset_});
  for (AnyElement& c : children_) c.prepaint(window, app);
}

void Div::paint(Bounds bounds, Window& window, App& app) {
  if (!style_.visible) return;
  std::optional<LayerScope> faded;
  // Opacity is a layer around everything the Div paints, with negative values clamped to 0.
  if (style_.opacity < 1) faded.emplace(window, std::nullopt, std::max(0.0f, style_.opacity));
  if (!style_.shadows.empty())
    window.paint_shadows(PaintShadows{bounds, style_.corner_radii, style_.shadows});
  const Edges<float>& bw = style_.border_widths;
  // A quad is painted only when it would show: a background, or a border wider than 0 on any side.
  if (style_.background || bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) {
    window.paint_quad(
        PaintQuad{bounds, style_.corner_radii, style_.background, bw, style_.border_colour});
  }
  const TextStyleScope inherited(window, style_.text);
  const bool clips =
      style_.overflow_x != Overflow::visible || style_.overflow_y != Overflow::visible;
  std::optional<LayerScope> clipped;
  std::optional<ContentMaskScope> mask;
  if (clips) {
    // Clipping opens a layer limited to the bounds at full opacity, as well as the content mask.
    clipped.emplace(window, bounds, 1);
    mask.emplace(window, bounds);
  }
  for (AnyElement& c : children_) c.paint(window, app);
}

// --- Text ---------------------------------------------------------------------------------

struct Text::Shaped {
  // There is one wrapped line per newline-separated paragraph; size holds the widest row and the
  // height of all rows.
  std::vector<std::shared_ptr<const WrappedLine>> lines;
  Size size;
};

struct Text::Layout {
  std::string text;
  std::vector<TextHighlight> highlights;
  std::vector<TextRun> runs;
  TextStyle style;
  float line_height = 0;
  TextSystem* system = nullptr;
  // The last few widths asked for.
  std::vector<std::pair<std::optional<float>, std::shared_ptr<const Shaped>>> shaped;

  [[nodiscard]] bool ellipsis() const { return style.text_overflow == TextOverflow::ellipsis; }
  [[nodiscard]] bool nowrap() const { return style.white_space == WhiteSpace::nowrap; }

  const std::shared_ptr<const Shaped>& shape(std::optional<float> width) {
    // Unwrapped text without an ellipsis shapes the same at any width, so every width shares the
    // width-less entry.
    if (nowrap() && !ellipsis()) width.reset();
    for (const auto& [w, result] : shaped) {
      if (w == width) return result;
    }
    auto result = std::make_shared<Shaped>();
    std::size_t rows = 0;
    float widest = 0;
    std::size_t start = 0;
    std::optional<std::size_t> clamp = style.line_clamp;
    while (true) {
      // Each paragraph between newlines is shaped on its own, and the newline itself is not passed
      // to the shaper.
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      WrapOptions options;
      options.width = width;
      options.ellipsis = ellipsis();
      if (nowrap()) {
        options.max_rows = 1;
      } else if (clamp) {
        // Rows used by earlier paragraphs count against the clamp: with a clamp of 3 and 2 rows
        // used, 1 row is left.
        options.max_rows = *clamp - rows;
      }
      // Runs are cut to the paragraph's byte range, so their lengths match the substring.
      auto runs_here = slice_runs(runs, start, end);
      auto line = system->shape_wrapped(std::string_view(text).substr(start, end - start),
                                        style.font_size, runs_here, options);
      if (line) {
        rows += line->rows();
        widest = std::max(widest, line->width());
        result->lines.push_back(std::make_shared<const WrappedLine>(std::move(*line)));
      }
      if (end >= text.size()) break;
      // Stops once the clamp is filled, so later paragraphs are not shaped.
      if (clamp && rows >= *clamp) break;
      start = end + 1;
    }
    // The height counts rows, not paragraphs: 2 paragraphs that wrap to 3 rows at line height 20
    // give 60.
    result->size = Size{widest, line_height * static_cast<float>(rows)};
    // The cache holds at most 8 widths; adding a ninth drops the oldest.
    if (shaped.size() >= 8) shaped.erase(shaped.begin());
    shaped.emplace_back(width, std::move(result));
    return shaped.back().second;
  }

  // The widest word: text never breaks inside a word for its minimum.
  float min_content_width() {
    // Computed once per layout and kept, since it does not depend on the width.
    if (!widest_word) widest_word = measure_widest_word();
    return *widest_word;
  }
  std::optional<float> widest_word;

  float measure_widest_word() {
    ShapedLine whole = system->shape_line(text, style.font_size, runs);
    float widest = 0, word_start = 0;
    bool in_word = false;
    // k runs one past the last glyph, so a word that ends the text is closed at the line's width.
    for (std::size_t k = 0; k <= whole.glyphs.size(); ++k) {
      bool space = k == whole.glyphs.size() || text[whole.glyphs[k].index] == ' ' ||
                   text[whole.glyphs[k].index] == '\n';
      float x = k < whole.glyphs.size() ? whole.glyphs[k].x : whole.width;
      if (space) {
        // A word spans from its first glyph's x to the x of the next space or newline; glyphs at
        // 0, 7 and 14 followed by a space at 20 give 20.
        if (in_word) widest = std::max(widest, x - word_start);
        in_word = false;
      } else if (!in_word) {
        in_word = true;
        word_start = x;
      }
    }
    return widest;
  }
};

namespace {

std::vector<TextRun> build_runs(const std::string& text, const TextStyle& style,
                                const std::vector<TextHighlight>& highlights) {
  // Every run starts from the base run for the style; a text with no valid highlight is one run of
  // its full length.
  const TextRun base = text_run_for(style, text.size());
  std::vector<const TextHighlight*> valid;
  std::vector<std::size_t> cuts{0, text.size()};
  for (const TextHighlight& h : highlights) {
    // Highlights that are empty, reversed, past the end, or that split a UTF-8 character are
    // dropped.
    if (h.start >= h.end || h.end > text.size() || !is_char_boundary(text, h.start) ||
        !is_char_boundary(text, h.end))
      continue;
    valid.push_back(&h);
    cuts.push_back(h.start);
    cuts.push_back(h.end);
  }
  if (valid.empty() || text.empty()) return {base};
  // The sorted, deduplicated cuts split the text into pieces that no highlight starts or ends
  // inside: 10 bytes with a highlight at 2–5 give runs of 2, 3 and 5 bytes.
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<TextRun> runs;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    TextRun run = base;
    run.len = cuts[i + 1] - cuts[i];
    for (const TextHighlight* h : valid) {
      // A highlight applies to a piece only when it covers the whole piece; overlapping highlights
      // apply in list order, the later one winning on each field it sets.
      if (h->start > cuts[i] || h->end < cuts[i + 1]) continue;
      const HighlightStyle& hs = h->style;
      if (hs.font_weight) run.font.weight = *hs.font_weight;
      if (hs.italic) run.font.italic = *hs.italic;
      if (hs.colour) run.colour = *hs.colour;
      if (hs.background) run.background = hs.background;
      if (hs.underline) run.underline = hs.underline;
      if (hs.strikethrough) run.strikethrough = hs.strikethrough;
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace

Text::Text(std::string text, std::vector<TextHighlight> highlights)
    : text_(std::move(text)), highlights_(std::move(highlights)) {}

namespace {

bool same_highlights(const std::vector<TextHighlight>& a, const std::vector<TextHighlight>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const TextHighlight& x, const TextHighlight& y) {
                      // Compared in order, so the same highlights in another order count as
                      // different.
                      return x.start == y.start && x.end == y.end && x.style == y.style;
                    });
}

// The window's text layouts of this frame and the one before, so a text whose
// words, style and highlights are unchanged keeps its shaped rows.
struct TextLayouts {
  struct Entry {
    std::shared_ptr<Text::Layout> layout;
    std::size_t frame = 0;
  };
  std::unordered_multimap<std::string_view, Entry> entries;  // keyed by the layout's own text
  std::size_t frame = 0;
  const TextSystem* system = nullptr;
  std::uint64_t revision = 0;

  std::shared_ptr<Text::Layout> find(const std::string& text,
                                     const std::vector<TextHighlight>& highlights,
                                     const TextStyle& style, float line_height,
                                     TextSystem& text_system, std::size_t this_frame) {
    // A different text system, or a new revision of the same one, drops every cached layout.
    if (system != &text_system || revision != text_system.revision()) {
      entries.clear();
      system = &text_system;
      revision = text_system.revision();
    }
    if (frame != this_frame) {
      // Entries last used two or more frames ago are dropped: at frame 10, an entry last used at
      // frame 9 stays and one from frame 8 goes.
      std::erase_if(entries, [&](const auto& e) { return e.second.frame + 1 < this_frame; });
      frame = this_frame;
    }
    auto [begin, end] = entries.equal_range(text);
    for (auto it = begin; it != end; ++it) {
      const Text::Layout& l = *it->second.layout;
      // The same text alone is not a match: the line height, the whole text style and the
      // highlights must match too.
      if (l.line_height == line_height && l.style == style &&
          same_highlights(l.highlights, highlights)) {
        it->second.frame = this_frame;
        return it->second.layout;
      }
    }
    auto layout = std::make_shared<Text::Layout>();
    layout->text = text;
    layout->highlights = highlights;
    layout->style = style;
    layout->line_height = line_height;
    layout->runs = build_runs(text, style, highlights);
    layout->system = &text_system;
    // The key view points into layout->text rather than the caller's string, so it stays valid as
    // long as the entry holds the layout.
    entries.emplace(layout->text, Entry{layout, this_frame});
    return layout;
  }
};

}  // namespace

LayoutId Text::request_layout(Window& window, App&) {
  // Drops last frame's shaped rows; prepaint sets them again for the new bounds.
  shaped_.reset();
  static const ElementId layouts_id("vorn.text-layouts");
  // One cache per window, kept under a fixed element id.
  layout_ = window.element_state<TextLayouts>(layouts_id)
                .find(text_, highlights_, window.text_style(), window.line_height(),
                      window.text_system(), window.frame_count());
  // A plain pointer keeps the function small enough to hold no allocation;
  // this element, which owns the layout, outlives the frame's layout.
  static const Style no_style;
  return window.request_measured_layout(
      no_style, [layout = layout_.get()](std::optional<float> known_w, std::optional<float> known_h,
                                         AvailableSpace avail_w, AvailableSpace) {
        // Min-content sizing: ellipsis text may shrink to 0, unwrapped text needs its full
        // single-row width, and wrapped text needs its widest word.
        if (!known_w && avail_w.kind == AvailableSpace::Kind::min_content) {
          float w = layout->ellipsis() ? 0
                    : layout->nowrap() ? layout->shape(std::nullopt)->size.width
                                       : layout->min_content_width();
          Size s = layout->shape(w)->size;
          return Size{w, known_h.value_or(s.height)};
        }
        std::optional<float> wrap = known_w;
        // Without a known width, a definite available width sets the wrap; otherwise the text is
        // shaped with no wrap width.
        if (!wrap && avail_w.is_definite()) wrap = avail_w.value;
        Size s = layout->shape(wrap)->size;
        // A known width wins over the shaped width, so the node reports exactly the width it was
        // given.
        float w = known_w.value_or(s.width);
        return Size{w, known_h.value_or(s.height)};
      });
}

void Text::prepaint(Bounds bounds, Window& window, App&) {
  // Shapes at the final width; shape returns the cached result when measuring already used this
  // width.
  shaped_ = layout_->shape(bounds.size.width);
  window.record_element(ElementRecord{.id = window.next_element_key(),
                                      .bounds = bounds,
                                      .text_style = layout_->style,
                                      .text = text_});
}

void Text::paint(Bounds bounds, Window& window, App&) {
  float y = bounds.top();
  if (!shaped_) return;
  for (const auto& line : shaped_->lines) {
    window.paint_text(PaintText{line, Point{bounds.left(), y}, layout_->line_height,
                                layout_->style.align, bounds.size.width});
    // Each paragraph moves y down by its own row count, matching the height that shape computed.
    y += layout_->line_height * static_cast<float>(line->rows());
  }
}

AnyElement text(std::string s) {
  return AnyElement(Text(std::move(s)));
}

AnyElement styled_text(std::string s, std::vector<TextHighlight> highlights) {
  return AnyElement(Text(std::move(s), std::move(highlights)));
}

// --- Leaves: images, icons, canvases ----------------------------------------------------------

LayoutId Img::request_layout(Window& window, App& app) {
  // With both sides set, the style alone decides the size and the picture's size is not read.
  if (!style_.width.is_auto() && !style_.height.is_auto()) return window.request_layout(style_, {});
  // A side the style leaves open follows the picture's own size, keeping its
  // aspect ratio: a px max_w narrows the picture and shortens it in step.
  std::optional<Size> natural;
  // Only file images get a natural size here; an asset, or a file whose size cannot be read, falls
  // back to the style's layout.
  if (source_.kind == ImageSource::Kind::file) natural = app.image_file_size(source_.path);
  if (!natural) return window.request_layout(style_, {});
  const float rem = window.rem_size();
  std::optional<float> max_width;
  if (style_.max_width.kind == Length::Kind::px) max_width = style_.max_width.value;
  if (style_.max_width.kind == Length::Kind::rems) max_width = style_.max_width.value * rem;
  return window.request_measured_layout(
      style_,
      [size = *natural, max_width](std::optional<float> known_w, std::optional<float> known_h,
                                   AvailableSpace, AvailableSpace) {
        // For example, an 800×600 picture with max_width 400 and no known side gives 400×300, and
        // a known height of 150 gives 200×150.
        const float aspect = size.height / size.width;
        if (known_w) return Size{*known_w, *known_w * aspect};
        if (known_h) return Size{*known_h / aspect, *known_h};
        const float w = max_width ? std::min(size.width, *max_width) : size.width;
        return Size{w, w * aspect};
      });
}

void Img::paint(Bounds bounds, Window& window, App&) {
  if (!style_.visible) return;
  std::optional<LayerScope> faded;
  if (style_.opacity < 1) faded.emplace(window, std::nullopt, style_.opacity);
  window.paint_image(PaintImage{bounds, source_, style_.corner_radii, fit_});
}

Img img_file(std::string path) {
  return Img(ImageSource{ImageSource::Kind::file, std::move(path)});
}
Img img_asset(std::string path) {
  return Img(ImageSource{ImageSource::Kind::asset, std::move(path)});
}

LayoutId Svg::request_layout(Window& window, App&) {
  return window.request_layout(style_, {});
}

void Svg::paint(Bounds bounds, Window& window, App&) {
  if (!style_.visible) return;
  // The icon takes the style's text colour, or else the inherited one; opacity scales that
  // colour's alpha instead of opening a layer.
  Hsla colour = style_.text.colour.value_or(window.text_style().colour);
  colour.a *= std::clamp(style_.opacity, 0.0f, 1.0f);
  window.paint_svg(PaintSvg{bounds, path_, colour});
}

Svg svg(std::string asset_path) {
  return Svg(std::move(asset_path));
}

LayoutId Canvas::request_layout(Window& window, App&) {
  return window.request_layout(style_, {});
}
void Canvas::prepaint(Bounds bounds, Window& window, App& app) {
  if (prepaint_) prepaint_(bounds, window, app);
}
void Canvas::paint(Bounds bounds, Window& window, App& app) {
  if (paint_) paint_(bounds, window, app);
}

Canvas canvas(Canvas::Callback prepaint, Canvas::Callback paint) {
  return Canvas(std::move(prepaint), std::move(paint));
}

// --- Anchored overlays ------------------------------------------------------------------------

LayoutId Anchored::request_layout(Window& window, App&) {
  // The inherited text style is captured now, because the overlay is laid out and painted later,
  // outside this element's ancestors.
  text_style_ = window.text_style();
  laid_out_ = false;
  // Registers this element with the window for the later overlay passes.
  window.defer_overlay(this);
  Style placeholder;
  placeholder.position = Position::absolute;
  placeholder.width = px(0);
  placeholder.height = px(0);
  // In the normal flow it is a zero-size absolute box, so it moves nothing around it.
  return window.request_layout(placeholder, {});
}

void Anchored::prepaint(Bounds, Window& window, App&) {
  dispatch_path_ = window.dispatch_path();
}

void Anchored::layout_overlay(Window& window, App& app) {
  laid_out_ = true;
  // Restores the captured text style for the child, since the overlay pass runs outside the tree
  // that set it.
  const FrameContextScope overlay(window, Window::FrameContext{.text_styles = {text_style_}});
  LayoutId id = child_.request_layout(window, app);
  const Size area = window.content_size();
  // Laid out at position_ within the window's content area and sized to fit its content.
  window.layout_engine().compute(id, area, position_, LayoutEngine::AutoSize::fit_content,
                                 LayoutEngine::AutoSize::fit_content);
  Size size = window.layout_bounds(id).size;
  Point at = position_;
  // Shifted to stay margin_ inside the window: with an area width of 800, a margin of 8 and a
  // 200-wide child at x 700, x becomes 592; the left check runs last, so an overlay wider than the
  // area keeps its left edge in view.
  if (at.x + size.width > area.width - margin_) at.x = area.width - margin_ - size.width;
  if (at.x < margin_) at.x = margin_;
  if (at.y + size.height > area.height - margin_) at.y = area.height - margin_ - size.height;
  if (at.y < margin_) at.y = margin_;
  // Layout is computed again only when the position had to move.
  if (at != position_)
    window.layout_engine().compute(id, area, at, LayoutEngine::AutoSize::fit_content,
                                   LayoutEngine::AutoSize::fit_content);
}

void Anchored::prepaint_overlay(Window& window, App& app) {
  if (!laid_out_) layout_overlay(window, app);  // declared after the layout pass (list rows)
  const FrameContextScope overlay(
      window, Window::FrameContext{.dispatch = dispatch_path_, .text_styles = {text_style_}});
  child_.prepaint(window, app);
}

void Anchored::paint_overlay(Window& window, App& app) {
  const FrameContextScope overlay(window, Window::FrameContext{.text_styles = {text_style_}});
  child_.paint(window, app);
}

// --- Uniform lists --------------------------------------------------------------------------

UniformList::UniformList(ElementId id, std::size_t count, Render render)
    : id_(std::move(id)), count_(count), render_(std::move(render)) {}

UniformList uniform_list(ElementId id, std::size_t count, UniformList::Render render) {
  return UniformList(std::move(id), count, std::move(render));
}

LayoutId UniformList::request_layout(Window& window, App&) {
  // The list's own node has no children; rows are placed by hand in prepaint.
  layout_id_ = window.request_layout(style_, {});
  return layout_id_;
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
  ScrollHandle handle = handle_ ? *handle_ : window.element_state<ScrollHandle>(id_);
  ScrollHandle::State& st = handle.state();
  const DispatchNodeScope node(window, id_, std::nullopt, std::nullopt);
  window.record_element(ElementRecord{
      .id = id_, .bounds = bounds, .style = style_, .text_style = window.text_style()});

  const float rem = window.rem_size();
  // Padding and border on each side shrink the area the rows are placed in.
  const float pad_top = px_or_zero(style_.padding.top, rem) + style_.border_widths.top;
  const float pad_bottom = px_or_zero(style_.padding.bottom, rem) + style_.border_widths.bottom;
  const float pad_left = px_or_zero(style_.padding.left, rem) + style_.border_widths.left;
  const float pad_right = px_or_zero(style_.padding.right, rem) + style_.border_widths.right;
  const Bounds unscrolled = window.layout_bounds(layout_id_);
  const float inner_w = std::max(0.0f, bounds.size.width - pad_left - pad_right);
  const float viewport = std::max(0.0f, bounds.size.height - pad_top - pad_bottom);
  const float origin_x = unscrolled.left() + pad_left;
  const float origin_y = unscrolled.top() + pad_top;

  rows_.clear();
  float row_h = 0;
  // Marks the overlay list before row 0 is rendered, so overlays that row 0 declares can be
  // dropped if row 0 turns out to be out of view.
  const std::size_t overlays_before_row0 = window.overlay_mark();
  if (count_ > 0) {
    // Row 0 is rendered and laid out on its own to learn the height that every row shares.
    rows_ = render_(0, 1, window, app);
    if (!rows_.empty()) {
      LayoutId first = rows_[0].request_layout(window, app);
      window.layout_engine().compute(first, Size{inner_w, viewport}, Point{origin_x, origin_y},
                                     LayoutEngine::AutoSize::fill,
                                     LayoutEngine::AutoSize::fit_content);
      row_h = window.layout_bounds(first).size.height;
    }
  }
  // For example, 1000 rows of 24 px give 24000 px of content.
  const float content = row_h * static_cast<float>(count_);
  st.bounds = bounds;
  st.children.clear();
  st.max_offset = std::max(0.0f, content - viewport);
  std::optional<std::pair<float, float>> span;
  if (st.scroll_to && *st.scroll_to < count_) {
    // A row's span comes from its index alone: row 5 at 24 px spans 120–144.
    float top = row_h * static_cast<float>(*st.scroll_to);
    span = std::make_pair(top, top + row_h);
  }
  resolve_scroll(st, viewport, span);

  std::size_t begin = 0, end = 0;
  if (row_h > 0) {
    // The visible rows, with end excluded: offset 100, viewport 200 and row height 24 give rows 4
    // up to 13.
    begin = std::min(count_, static_cast<std::size_t>(std::floor(st.offset / row_h)));
    end = std::min(count_, static_cast<std::size_t>(std::ceil((st.offset + viewport) / row_h)));
  }
  // When row 0 is in view, its measured element is kept and only rows 1 onward are rendered.
  if (begin == 0 && end > 0 && !rows_.empty()) {
    rows_.resize(1);
    if (end > 1) {
      for (AnyElement& r : render_(1, end, window, app)) rows_.push_back(std::move(r));
    }
  } else {
    // Row 0 was only measured: overlays inside it must not outlive it.
    window.drop_overlays_from(overlays_before_row0);
    rows_ = begin < end ? render_(begin, end, window, app) : std::vector<AnyElement>{};
  }

  // One hitbox over the whole list carries the wheel listener that scrolls it.
  std::size_t hit =
      window.insert_hitbox(Hitbox{.bounds = bounds, .key = id_, .cursor = style_.cursor});
  MouseListeners wheel;
  wheel.wheels.push_back(scroll_listener(handle, window.line_height()));
  window.add_mouse_listeners(hit, std::move(wheel));

  const ContentMaskScope mask(window, bounds);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    AnyElement& row = rows_[i];
    // Row 0 already has a layout id from measuring and does not request one again.
    LayoutId id = (i == 0 && begin == 0 && row.layout_id()) ? *row.layout_id()
                                                            : row.request_layout(window, app);
    // Rows are placed by index minus the offset: row 5 at offset 100 sits 20 px below the content
    // top.
    float y = origin_y + row_h * static_cast<float>(begin + i) - st.offset;
    window.layout_engine().compute(id, Size{inner_w, row_h}, Point{origin_x, y});
    row.prepaint(window, app);
  }
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
  const LayerScope clipped(window, bounds, 1);
  const ContentMaskScope mask(window, bounds);
  for (AnyElement& row : rows_) row.paint(window, app);
}

// --- Animations -----------------------------------------------------------------------------

Easing linear() {
  return [](float t) { return t; };
}
Easing ease_out_cubic() {
  // Starts fast and ends slow: t of 0.5 gives 0.875.
  return [](float t) { return 1 - (1 - t) * (1 - t) * (1 - t); };
}
Easing ease_in_out() {
  // Eases in, then out, passing 0.5 at t of 0.5.
  return [](float t) { return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2; };
}

namespace {
struct AnimationState {
  std::optional<std::chrono::nanoseconds> start;
};
}  // namespace

LayoutId Animated::request_layout(Window& window, App& app) {
  AnimationState& st = window.element_state<AnimationState>(id_);
  const auto now = app.clock().monotonic();
  // The start time is set at the first layout under this id and kept in element state, so later
  // frames with the same id continue from it.
  if (!st.start) st.start = now;
  float t = 1;
  // A zero or negative duration finishes at once, with t at 1.
  if (animation_.duration.count() > 0) {
    // For example, 150 ms into a 300 ms animation gives t of 0.5.
    t = static_cast<float>(static_cast<double>((now - *st.start).count()) /
                           static_cast<double>(animation_.duration.count()));
    t = std::clamp(t, 0.0f, 1.0f);
  }
  // Asks for another frame until the end is reached; the last frame builds with t exactly 1.
  if (t < 1) window.request_animation_frame();
  // The child is rebuilt at every layout with the eased progress; with no easing, the progress is
  // linear.
  child_ = build_(animation_.easing ? animation_.easing(t) : t);
  return child_.request_layout(window, app);
}

void Animated::prepaint(Bounds, Window& window, App& app) {
  child_.prepaint(window, app);
}

void Animated::paint(Bounds, Window& window, App& app) {
  child_.paint(window, app);
}

AnyElement with_animation(ElementId id, Animation animation,
                          std::function<AnyElement(float)> build) {
  return AnyElement(Animated(std::move(id), std::move(animation), std::move(build)));
}

// --- Child views ----------------------------------------------------------------------------

namespace {
// A child view: rendered when the frame's layout reaches it, so a notify of
// it redraws the window.
class ViewElement final : public Element {
 public:
  explicit ViewElement(AnyView view) : view_(std::move(view)) {}
  LayoutId request_layout(Window& window, App& app) override {
    window.record_view(view_.id());
    // Renders again at every layout request, so the element tree shows the view's current state.
    child_ = view_.render(window, app);
    return child_.request_layout(window, app);
  }
  void prepaint(Bounds, Window& window, App& app) override { child_.prepaint(window, app); }
  void paint(Bounds, Window& window, App& app) override { child_.paint(window, app); }

 private:
  AnyView view_;
  AnyElement child_;
};
}  // namespace

AnyElement view(AnyView v) {
  return AnyElement(ViewElement(std::move(v)));
}

}  // namespace vorn::ui
