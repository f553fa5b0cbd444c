/*
 * Implements the window: focus and the dispatch tree of key contexts and action listeners,
 * commands forwarded to the platform window, and the per-frame stacks that elements push and pop
 * (dispatch nodes, text styles, offsets, content masks). It also holds hitboxes and their mouse
 * listener sets, the painted scene with carets that can be shown or hidden without a redraw,
 * pointer and file-drop dispatch, and the frame loop. draw clears all per-frame collections and
 * runs the root view through layout, prepaint and paint, each phase followed by the overlays. It
 * then drops states not stamped with this frame and recomputes text input, drag-over and hover.
 * Pointer dispatch reads the hitboxes and listener sets of the last drawn frame, and every
 * listener loop stops once propagate_ is false.
 */
#include "ui/window.h"

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <variant>

#include "ui/app.h"

namespace vorn::ui {

// This matches only the exact focused id; contains_focused also accepts the ancestors of the
// focused node.
bool FocusHandle::is_focused(const Window& window) const {
  return window.focused() == id_;
}

bool FocusHandle::contains_focused(const Window& window) const {
  return window.focus_is_within(id_);
}

void FocusHandle::focus(Window& window) const {
  window.focus(*this);
}

Window::Window(App& app, WindowId id, WindowOptions options,
               std::unique_ptr<PlatformWindow> platform)
    : app_(app), id_(id), options_(std::move(options)), platform_(std::move(platform)) {}

Window::~Window() = default;

// Refocusing the same handle does nothing; only a real change refreshes the window.
void Window::focus(const FocusHandle& handle) {
  if (focused_ == handle.id()) return;
  focused_ = handle.id();
  refresh();
}

void Window::blur() {
  if (!focused_) return;
  focused_.reset();
  refresh();
}

bool Window::is_active() const {
  return platform_->is_active();
}

// This is a linear scan, so with a duplicate focus id the earliest pushed node wins.
std::optional<std::size_t> Window::node_of(FocusId id) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].focus == id) return i;
  }
  return std::nullopt;
}

// Returns node indexes from the focused node up to the root. For example, focus at node 3, whose
// parent is 1, whose parent is 0, gives {3, 1, 0}. The result is empty when no frame has dispatch
// nodes.
std::vector<std::size_t> Window::focus_chain() const {
  std::vector<std::size_t> chain;
  if (nodes_.empty()) return chain;
  std::optional<std::size_t> at;
  if (focused_) at = node_of(*focused_);
  if (!at) return {0};  // focus not in the frame: dispatch from the root
  for (std::optional<std::size_t> n = at; n; n = nodes_[*n].parent) chain.push_back(*n);
  return chain;
}

// Walks the chain backward so the path runs from the root outward, skipping nodes without a key
// context. For example, chain {3, 1, 0} with contexts on nodes 0 and 3 gives those two in that
// order.
std::vector<std::string> Window::key_context_path() const {
  std::vector<std::string> path;
  auto chain = focus_chain();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (nodes_[*it].key_context) path.push_back(*nodes_[*it].key_context);
  }
  return path;
}

bool Window::is_in_frame(FocusId id) const {
  return node_of(id).has_value();
}

// True when the focused id is `id` itself, or when `id`'s node is an ancestor of the focused node.
// False when either id is absent from the frame.
bool Window::focus_is_within(FocusId id) const {
  if (!focused_) return false;
  if (*focused_ == id) return true;
  auto target = node_of(id);
  auto at = node_of(*focused_);
  if (!target || !at) return false;
  for (std::optional<std::size_t> n = at; n; n = nodes_[*n].parent) {
    if (*n == *target) return true;
  }
  return false;
}

bool Window::has_element(const ElementId& id) const {
  return std::any_of(nodes_.begin(), nodes_.end(),
                     [&](const DispatchNode& n) { return n.id == id; });
}

// Innermost first: the first listener whose type matches the action handles it and ends dispatch.
// An outer listener for the same type runs only when no inner node has one.
bool Window::dispatch_to_elements(const Action& action) {
  for (std::size_t n : focus_chain()) {
    for (const auto& [type, listener] : nodes_[n].listeners) {
      if (type != action.type()) continue;
      ActionListener call = listener;  // the tree is kept for the whole frame; a copy costs little
      call(action, *this, app_);
      return true;
    }
  }
  return false;
}

// --- Commands ------------------------------------------------------------------------

void Window::remove_window() {
  // Removal is queued on the app rather than done here, so this window still exists when the call
  // returns.
  app_.queue_remove_window(id_);
}
void Window::activate() {
  platform_->activate();
}
void Window::zoom() {
  platform_->toggle_zoom();
}
void Window::titlebar_double_click() {
  platform_->titlebar_double_click();
}
bool Window::is_zoomed() const {
  return platform_->is_zoomed();
}
Bounds Window::bounds() const {
  return platform_->bounds();
}
Size Window::content_size() const {
  return platform_->bounds().size;
}
void Window::set_content_size(Size size) {
  platform_->set_content_size(size);
  refresh();  // laid out again at the new size
}
void Window::set_content_size_limits(std::optional<Size> min, std::optional<Size> max) {
  platform_->set_content_size_limits(min, max);
}
void Window::start_window_move() {
  platform_->start_move();
}
void Window::set_title(std::string_view title) {
  platform_->set_title(title);
}
void Window::set_always_on_top(bool on) {
  platform_->set_always_on_top(on);
}
void Window::set_sticky(bool on) {
  platform_->set_sticky(on);
}
void Window::set_buttons_hidden(bool hidden) {
  platform_->set_buttons_hidden(hidden);
}
void Window::hide() {
  platform_->hide();
}
void Window::show() {
  platform_->show();
}
void Window::minimize() {
  platform_->minimize();
}
void Window::restore() {
  platform_->restore();
}
bool Window::is_visible() const {
  return platform_->is_visible();
}
bool Window::is_minimized() const {
  return platform_->is_minimized();
}
bool Window::show_character_palette() {
  return platform_->show_character_palette();
}

// --- Frames ------------------------------------------------------------------------------

void Window::push_dispatch_node(const std::optional<ElementId>& id,
                                const std::optional<std::string>& key_context,
                                std::optional<FocusId> focus) {
  // The parent is the innermost node still open. A node pushed with an empty stack becomes a root.
  std::optional<std::size_t> parent;
  if (!stack_.empty()) parent = stack_.back();
  nodes_.push_back(DispatchNode{parent, id, key_context, focus, {}});
  // The stack holds indexes into nodes_, which only grows during a frame, so open indexes stay
  // valid.
  stack_.push_back(nodes_.size() - 1);
}

void Window::on_action(std::type_index type, ActionListener listener) {
  assert(!stack_.empty() && "action listeners belong to an element");
  // Release builds drop a listener that has no open element.
  if (stack_.empty()) return;
  nodes_[stack_.back()].listeners.emplace_back(type, std::move(listener));
}

void Window::pop_dispatch_node() {
  assert(!stack_.empty());
  if (!stack_.empty()) stack_.pop_back();
}

void Window::handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler) {
  // Handlers keep registration order, and focused_input_handler returns the first one for the
  // focused id.
  input_handlers_.emplace_back(focus.id(), std::move(handler));
}

InputHandler* Window::focused_input_handler() {
  if (!focused_) return nullptr;
  for (auto& [focus, handler] : input_handlers_) {
    if (focus == *focused_) return handler.get();
  }
  return nullptr;
}

// Builds the platform's text input target from the focused handler. The area is the bounds of the
// marked text, or else a caret at the active end of the selection. The platform is told only when
// the target changes.
void Window::update_text_input() {
  std::optional<TextInputTarget> target;
  if (InputHandler* h = focused_input_handler(); h && h->accepts_text_input(*this, app_)) {
    target.emplace();
    std::optional<Utf16Range> at = h->marked_text_range(*this, app_);
    if (!at) {
      if (auto selected = h->selected_text_range(false, *this, app_)) {
        // For example, a selection 3..7 gives a caret at 3 when reversed and at 7 otherwise.
        const std::size_t caret = selected->reversed ? selected->range.start : selected->range.end;
        at = Utf16Range{caret, caret};
      }
    }
    // With neither a marked range nor a selection, the target is sent without an area.
    if (at) target->area = h->bounds_for_range(*at, *this, app_);
  }
  if (target == text_input_target_) return;
  text_input_target_ = target;
  platform_->set_text_input(target);
}

// --- Layout, text, offsets, state --------------------------------------------------------

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children) {
  return layout_.add_node(style, children, rem_size_);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
  return layout_.add_measured(style, std::move(measure), rem_size_);
}

TextSystem& Window::text_system() {
  return app_.platform_.text_system();
}

void Window::push_text_style(const TextStyleRefinement& refinement) {
  // Each pushed style refines a copy of the innermost one, so nested refinements compose over the
  // base style.
  TextStyle next = text_styles_.back();
  next.refine(refinement, rem_size_);
  text_styles_.push_back(std::move(next));
}

void Window::pop_text_style() {
  assert(text_styles_.size() > 1 && "every text style pushed is popped");
  // The base entry is never popped, so back() in push_text_style always has a style to copy.
  if (text_styles_.size() > 1) text_styles_.pop_back();
}

Point Window::element_offset() const {
  return offsets_.empty() ? Point{} : offsets_.back();
}

void Window::push_element_offset(Point delta) {
  // Each entry is absolute: pushing (10, 0) and then (5, 5) gives an offset of (15, 5).
  Point at = element_offset();
  offsets_.push_back(Point{at.x + delta.x, at.y + delta.y});
}

void Window::pop_element_offset() {
  assert(!offsets_.empty());
  if (!offsets_.empty()) offsets_.pop_back();
}

std::optional<Bounds> Window::content_mask() const {
  if (masks_.empty()) return std::nullopt;
  return masks_.back();
}

namespace {
// Disjoint bounds clamp to zero size at the larger left and top. For example, (0,0 10×10) and
// (20,0 5×5) give the origin (20,0) with size 0×5.
Bounds intersect(const Bounds& a, const Bounds& b) {
  float l = std::max(a.left(), b.left()), t = std::max(a.top(), b.top());
  float r = std::min(a.right(), b.right()), btm = std::min(a.bottom(), b.bottom());
  return Bounds{Point{l, t}, Size{std::max(0.0f, r - l), std::max(0.0f, btm - t)}};
}
}  // namespace

void Window::push_content_mask(Bounds bounds) {
  // Each mask is intersected with the enclosing one, so nested masks can only shrink.
  masks_.push_back(masks_.empty() ? bounds : intersect(masks_.back(), bounds));
}

void Window::pop_content_mask() {
  assert(!masks_.empty());
  if (!masks_.empty()) masks_.pop_back();
}

ElementId Window::next_element_key() {
  // draw resets element_seq_ to zero, so the nth key requested in a frame gets the same id each
  // frame while the call order stays the same.
  return ElementId("\x01", static_cast<std::int64_t>(element_seq_++));
}

void Window::request_animation_frame() {
  // Only one tick is pending at a time.
  if (animation_task_) return;
  AnyWindowHandle handle = this->handle();
  // The task captures the window handle, not this, and does nothing if the window is gone after 16
  // ms. Otherwise it clears the task so the next request can schedule again, and refreshes.
  animation_task_ = app_.foreground().after(std::chrono::milliseconds(16), [handle](App& app) {
    if (Window* w = app.window(handle)) {
      w->animation_task_.reset();
      w->refresh();
    }
  });
}

std::size_t Window::insert_hitbox(Hitbox hitbox) {
  // Clipping to the current mask keeps masked-away parts of an element from being hit.
  if (auto mask = content_mask()) hitbox.bounds = intersect(hitbox.bounds, *mask);
  hitboxes_.push_back(std::move(hitbox));
  // The returned index is what add_mouse_listeners takes.
  return hitboxes_.size() - 1;
}

void Window::add_mouse_listeners(std::size_t hitbox, MouseListeners listeners) {
  assert(hitbox < hitboxes_.size());
  // Each call appends a new set and points the hitbox at it, replacing any set attached earlier.
  listener_sets_.push_back(std::move(listeners));
  hitboxes_[hitbox].listeners = listener_sets_.size() - 1;
}

// Swaps the four per-frame stacks for `context` and returns the previous ones; passing them back
// restores the earlier state.
Window::FrameContext Window::swap_frame_context(FrameContext context) {
  FrameContext old{std::move(stack_), std::move(text_styles_), std::move(offsets_),
                   std::move(masks_)};
  stack_ = std::move(context.dispatch);
  text_styles_ = std::move(context.text_styles);
  // An empty text-style stack gets a default base, keeping the invariant pop_text_style relies on.
  if (text_styles_.empty()) text_styles_.push_back(TextStyle{});
  offsets_ = std::move(context.offsets);
  masks_ = std::move(context.masks);
  return old;
}

void Window::record_element(ElementRecord record) {
  // Without a mask the record's clip stays as given.
  if (auto mask = content_mask()) record.clip = intersect(record.bounds, *mask);
  records_.push_back(std::move(record));
}

const ElementRecord* Window::find_element(const ElementId& id) const {
  // Indexed when first asked for (tests and tools ask; frames do not), the
  // first record of an id winning.
  for (; indexed_ < records_.size(); ++indexed_)
    record_index_.try_emplace(records_[indexed_].id, indexed_);
  // draw resets both the index and indexed_, so a lookup never returns a record from an earlier
  // frame.
  auto it = record_index_.find(id);
  return it == record_index_.end() ? nullptr : &records_[it->second];
}

std::vector<const ElementRecord*> Window::find_text(std::string_view text) const {
  std::vector<const ElementRecord*> out;
  for (const ElementRecord& r : records_) {
    // The text must match exactly; all matches are returned in recording order.
    if (r.text && *r.text == text) out.push_back(&r);
  }
  return out;
}

// --- Paint ------------------------------------------------------------------------------

void Window::paint_quad(PaintQuad quad) {
  scene_.push(std::move(quad));
}
void Window::paint_caret(PaintQuad quad, bool shown, EntityId owner,
                         UniqueFunction<bool(Window&, App&)> shows) {
  // The caret stores its scene position (the primitive count before it) even when hidden, so
  // repaint_carets can insert or erase it in place.
  carets_.push_back(Caret{scene_.primitives().size(), quad, owner, std::move(shows), shown});
  if (shown) scene_.push(std::move(quad));
}

// If the owner has no caret in this frame, the window is fully redrawn. Otherwise the owner is
// queued once for repaint_carets, which edits only the scene.
void Window::refresh_carets(EntityId owner) {
  if (std::ranges::none_of(carets_, [&](const Caret& c) { return c.owner == owner; })) {
    refresh();
    return;
  }
  if (std::ranges::find(blinked_, owner) == blinked_.end()) blinked_.push_back(owner);
}

void Window::repaint_carets() {
  std::vector<EntityId> owners = std::exchange(blinked_, {});
  // Each caret shown or hidden moves those after it in the scene by one.
  std::ptrdiff_t moved = 0;
  for (Caret& caret : carets_) {
    // Every caret, queued or not, is shifted first. For example, with carets at 4 and 9, if the
    // first becomes shown it is inserted at 4 and the second moves to 10 before its own check.
    caret.at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(caret.at) + moved);
    if (std::ranges::find(owners, caret.owner) == owners.end()) continue;
    // Visibility is decided at repaint time by the caret's callback, not from the flag given at
    // paint.
    const bool shown = caret.shows(*this, app_);
    if (shown == caret.shown) continue;
    if (shown) {
      scene_.insert(caret.at, caret.quad);
      ++moved;
    } else {
      scene_.erase(caret.at);
      --moved;
    }
    caret.shown = shown;
  }
}
void Window::paint_shadows(PaintShadows shadows) {
  scene_.push(std::move(shadows));
}
void Window::paint_text(PaintText text) {
  scene_.push(std::move(text));
}
void Window::paint_svg(PaintSvg svg) {
  scene_.push(std::move(svg));
}
void Window::paint_image(PaintImage image) {
  scene_.push(std::move(image));
}
void Window::paint_path(PaintPath path) {
  scene_.push(std::move(path));
}
void Window::push_layer(std::optional<Bounds> clip, float opacity) {
  scene_.push(PushLayer{clip, opacity});
}
void Window::pop_layer() {
  scene_.push(PopLayer{});
}

// --- Pointer input ------------------------------------------------------------------------

std::vector<std::size_t> Window::hit_test(Point point) const {
  std::vector<std::size_t> out;
  for (std::size_t i = hitboxes_.size(); i-- > 0;) {
    const Hitbox& h = hitboxes_[i];
    if (!h.bounds.contains(point)) continue;
    out.push_back(i);
    if (h.blocks_mouse) break;
  }
  return out;
}

// Collects hovered keys and groups, and takes the cursor from the topmost hitbox that sets one.
// The arrow is used when none does or the mouse position is unknown. Returns whether the keys or
// groups changed.
bool Window::update_hover() {
  std::unordered_set<ElementId, ElementIdHash> keys;
  std::unordered_set<std::string> groups;
  std::optional<CursorStyle> cursor;
  if (mouse_) {
    for (std::size_t i : hit_test(*mouse_)) {
      const Hitbox& h = hitboxes_[i];
      keys.insert(h.key);
      if (h.group) groups.insert(*h.group);
      if (!cursor && h.cursor) cursor = h.cursor;
    }
  }
  CursorStyle next = cursor.value_or(CursorStyle::arrow);
  // The platform cursor is set only on a change.
  if (next != cursor_) {
    cursor_ = next;
    platform_->set_cursor(next);
  }
  bool changed = keys != hovered_ || groups != hovered_groups_;
  hovered_ = std::move(keys);
  hovered_groups_ = std::move(groups);
  return changed;
}

void Window::dispatch_pointer(const PointerEvent& event) {
  // propagate_ is reset before and after, so a stop inside one event never carries over to the
  // next.
  propagate_ = true;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, MouseDownEvent>) {
          mouse_down(e);
        } else if constexpr (std::is_same_v<E, MouseUpEvent>) {
          mouse_up(e);
        } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
          mouse_move(e);
        } else {
          scroll_wheel(e);
        }
      },
      event);
  propagate_ = true;
}

void Window::mouse_down(const MouseDownEvent& e) {
  mouse_ = e.position;
  const std::vector<std::size_t> hovered = hit_test(e.position);
  auto is_hovered = [&](std::size_t i) {
    return std::find(hovered.begin(), hovered.end(), i) != hovered.end();
  };
  // Capture: presses outside elements reach them before anything else.
  for (std::size_t i = 0; i < hitboxes_.size() && propagate_; ++i) {
    if (!hitboxes_[i].listeners || is_hovered(i)) continue;
    std::size_t set = *hitboxes_[i].listeners;
    for (std::size_t k = 0; k < listener_sets_[set].downs_out.size() && propagate_; ++k)
      call(listener_sets_[set].downs_out[k], e);
  }
  // Bubble, topmost first. The topmost element tracking a focus handle takes
  // the focus, unless a listener has moved it already.
  const std::optional<FocusId> focus_before = focused_;
  bool focus_taken = false;
  for (std::size_t i : hovered) {
    if (!propagate_) break;
    if (i >= hitboxes_.size()) break;  // a listener cannot end the frame, but stay safe
    // Only the topmost hitbox with a focus handle counts. It takes the focus only if no listener
    // has moved the focus since the press began and the focus differs.
    if (!focus_taken && hitboxes_[i].focus) {
      focus_taken = true;
      if (focused_ == focus_before && focused_ != hitboxes_[i].focus) {
        focused_ = hitboxes_[i].focus;
        refresh();
      }
    }
    if (!hitboxes_[i].listeners) continue;
    std::size_t set = *hitboxes_[i].listeners;
    for (std::size_t k = 0; k < listener_sets_[set].downs.size() && propagate_; ++k) {
      const auto& [button, fn] = listener_sets_[set].downs[k];
      // A listener without a button accepts every button.
      if (!button || *button == e.button) call(fn, e);
    }
  }
  // The pending click records every hovered key, even when a listener stopped propagation, for
  // matching at release.
  PendingClick pending{e, {}};
  for (std::size_t i : hovered) pending.keys.push_back(hitboxes_[i].key);
  pending_click_ = std::move(pending);
}

void Window::mouse_up(const MouseUpEvent& e) {
  mouse_ = e.position;
  const std::vector<std::size_t> hovered = hit_test(e.position);
  auto is_hovered = [&](std::size_t i) {
    return std::find(hovered.begin(), hovered.end(), i) != hovered.end();
  };
  // Release listeners outside the pointer must name the released button exactly.
  for (std::size_t i = 0; i < hitboxes_.size() && propagate_; ++i) {
    if (!hitboxes_[i].listeners || is_hovered(i)) continue;
    std::size_t set = *hitboxes_[i].listeners;
    for (std::size_t k = 0; k < listener_sets_[set].ups_out.size() && propagate_; ++k) {
      const auto& [button, fn] = listener_sets_[set].ups_out[k];
      if (button == e.button) call(fn, e);
    }
  }
  for (std::size_t i : hovered) {
    if (!propagate_) break;
    if (!hitboxes_[i].listeners) continue;
    std::size_t set = *hitboxes_[i].listeners;
    for (std::size_t k = 0; k < listener_sets_[set].ups.size() && propagate_; ++k) {
      const auto& [button, fn] = listener_sets_[set].ups[k];
      if (button == e.button) call(fn, e);
    }
  }
  // Any release consumes the pending press, so a press of another button or a non-left button
  // yields no click.
  std::optional<PendingClick> pending = std::move(pending_click_);
  pending_click_.reset();
  if (!pending || pending->down.button != e.button || e.button != MouseButton::left) return;
  // Up listeners may have stopped propagation; it is reset so the click is still dispatched.
  propagate_ = true;
  ClickEvent click{pending->down, e, false};
  for (std::size_t i : hovered) {
    if (!propagate_) break;
    const Hitbox& h = hitboxes_[i];
    if (!h.listeners || listener_sets_[*h.listeners].clicks.empty()) continue;
    // A click reaches only elements hovered at both press and release by key. A press on a button
    // that is released outside it clicks nothing.
    if (std::find(pending->keys.begin(), pending->keys.end(), h.key) == pending->keys.end())
      continue;
    std::size_t set = *h.listeners;
    for (std::size_t k = 0; k < listener_sets_[set].clicks.size() && propagate_; ++k)
      call(listener_sets_[set].clicks[k], click);
  }
}

void Window::mouse_move(const MouseMoveEvent& e) {
  mouse_ = e.position;
  for (std::size_t i : hit_test(e.position)) {
    if (!propagate_) break;
    if (!hitboxes_[i].listeners) continue;
    std::size_t set = *hitboxes_[i].listeners;
    for (std::size_t k = 0; k < listener_sets_[set].moves.size() && propagate_; ++k)
      call(listener_sets_[set].moves[k], e);
  }
  // A move redraws only when hovered keys or groups changed.
  if (update_hover()) refresh();
}

void Window::scroll_wheel(const ScrollWheelEvent& e) {
  mouse_ = e.position;
  // Scrolling reaches the hovered listeners but does not update hover or the cursor.
  for (std::size_t i : hit_test(e.position)) {
    if (!propagate_) break;
    if (!hitboxes_[i].listeners) continue;
    std::size_t set = *hitboxes_[i].listeners;
    for (std::size_t k = 0; k < listener_sets_[set].wheels.size() && propagate_; ++k)
      call(listener_sets_[set].wheels[k], e);
  }
}

void Window::dispatch_file_drag(std::optional<Point> position) {
  // None means the drag has left; an unchanged position does nothing.
  if (position == file_drag_) return;
  file_drag_ = position;
  update_drag_over();
  refresh();
}

void Window::dispatch_file_drag(const FileDragEvent& event) {
  dispatch_file_drag(event.phase == FileDragEvent::Phase::left ? std::nullopt : event.position);
}

bool Window::update_drag_over() {
  std::unordered_set<ElementId, ElementIdHash> keys;
  if (file_drag_) {
    for (std::size_t i : hit_test(*file_drag_)) keys.insert(hitboxes_[i].key);
  }
  const bool changed = keys != drag_over_;
  drag_over_ = std::move(keys);
  return changed;
}

// The target is the topmost listener set under the drop point that has drop listeners. With no
// position, it is the first such set in insertion order. Only that set receives the drop, and the
// return says whether one did.
bool Window::dispatch_drop(const FileDropEvent& event) {
  file_drag_.reset();  // the drag ends with the drop
  drag_over_.clear();
  refresh();
  std::optional<std::size_t> target;
  if (event.position) {
    for (std::size_t i : hit_test(*event.position)) {
      const Hitbox& h = hitboxes_[i];
      if (h.listeners && !listener_sets_[*h.listeners].drops.empty()) {
        target = *h.listeners;
        break;
      }
    }
  } else {
    for (const Hitbox& h : hitboxes_) {
      if (h.listeners && !listener_sets_[*h.listeners].drops.empty()) {
        target = *h.listeners;
        break;
      }
    }
  }
  if (!target) return false;
  propagate_ = true;
  for (std::size_t k = 0; k < listener_sets_[*target].drops.size() && propagate_; ++k)
    call(listener_sets_[*target].drops[k], event);
  propagate_ = true;
  return true;
}

// --- Frames -------------------------------------------------------------------------------

void Window::draw() {
  input_handlers_.clear();
  nodes_.clear();
  stack_.clear();
  rendered_.clear();
  layout_.clear();
  hitboxes_.clear();
  listener_sets_.clear();
  overlays_.clear();
  records_.clear();
  record_index_.clear();
  indexed_ = 0;
  scene_.clear();
  carets_.clear();
  blinked_.clear();
  // The single default entry is the base the text style push and pop rely on.
  text_styles_.assign(1, TextStyle{});
  offsets_.clear();
  masks_.clear();
  element_seq_ = 0;
  dirty_ = false;
  ++frames_;
  if (root_) {
    AnyElement root = view(*root_);
    LayoutId id = root.request_layout(*this, app_);
    // The root is laid out at the window's content size from the origin.
    layout_.compute(id, content_size(), Point{});
    // Overlays may declare further overlays; the list grows while it is walked.
    for (std::size_t i = 0; i < overlays_.size(); ++i) overlays_[i]->layout_overlay(*this, app_);
    root.prepaint(*this, app_);
    for (std::size_t i = 0; i < overlays_.size(); ++i) overlays_[i]->prepaint_overlay(*this, app_);
    assert(stack_.empty() && "every element pops what it pushes");
    root.paint(*this, app_);
    for (std::size_t i = 0; i < overlays_.size(); ++i) overlays_[i]->paint_overlay(*this, app_);
    overlays_.clear();  // they die with the tree
  }
  // States whose frame stamp is not this frame's are dropped.
  std::erase_if(states_, [&](const auto& entry) { return entry.second.frame != frames_; });
  update_text_input();
  // Hover is computed against this frame's hitboxes; a change needs another frame.
  const bool drag_changed = update_drag_over();
  if (update_hover() || drag_changed) refresh();
}

}  // namespace vorn::ui
