#pragma once
// Windows: the App's record of each open window, its root view, its keyboard
// focus and the dispatch tree of its last frame.
//
// A Window is reached only on the main thread, by reference from the App
// (listeners, builders, App::update_window). Keep an AnyWindowHandle, never a
// Window&, past the call that handed it out. Commands go to the backend's
// PlatformWindow; removal is a deferred effect.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/action.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/events.h"
#include "ui/executor.h"
#include "ui/focus.h"
#include "ui/function.h"
#include "ui/geometry.h"
#include "ui/input_handler.h"
#include "ui/layout.h"
#include "ui/platform.h"
#include "ui/scene.h"
#include "ui/style.h"
#include "ui/text_system.h"
#include "ui/view.h"

namespace vorn::ui {

struct WindowId {
  std::uint64_t value = 0;
  friend bool operator==(const WindowId&, const WindowId&) = default;
};

// Names an open window; a copyable value that may outlive it.
class AnyWindowHandle final {
 public:
  AnyWindowHandle() = default;
  explicit AnyWindowHandle(WindowId id) : id_(id) {}
  [[nodiscard]] WindowId id() const { return id_; }
  // The window's root view as a T; none when the window is gone, its root is
  // not a T, or the root is in an update (it cannot be read now).
  template <class T>
  [[nodiscard]] std::optional<Entity<T>> root_as(const App& app) const;
  friend bool operator==(const AnyWindowHandle&, const AnyWindowHandle&) = default;

 private:
  WindowId id_;
};

// What the last frame knew of an element with an id (tests and tools read it).
struct ElementRecord {
  ElementId id;
  Bounds bounds;               // border box in window coordinates, as scrolled
  std::optional<Bounds> clip;  // the visible area when an ancestor clips
  Style style;                 // with the hover and group-hover changes in force
  TextStyle text_style;        // resolved inside the element
  bool hovered = false;
  std::optional<std::string> text;  // text elements: their text
};

// A hit-test rectangle of one frame, in paint order (later ones are on top).
struct Hitbox {
  Bounds bounds;  // clipped to what is visible
  ElementId key;  // the element id, or one made from its place in the frame
  bool blocks_mouse = false;
  std::optional<CursorStyle> cursor;
  std::optional<FocusId> focus;
  std::optional<std::string> group;
  std::optional<std::size_t> listeners;  // into the frame's listener sets
};

class Window final {
 public:
  Window(App& app, WindowId id, WindowOptions options, std::unique_ptr<PlatformWindow> platform);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  [[nodiscard]] WindowId id() const { return id_; }
  [[nodiscard]] AnyWindowHandle handle() const { return AnyWindowHandle(id_); }
  [[nodiscard]] const WindowOptions& options() const { return options_; }
  [[nodiscard]] const std::optional<AnyView>& root() const { return root_; }

  // Focus.
  void focus(const FocusHandle& handle);  // redraws
  void blur();                            // no focus; redraws
  [[nodiscard]] std::optional<FocusId> focused() const { return focused_; }
  [[nodiscard]] bool is_active() const;  // the window has the keyboard
  // The key contexts declared from the root down to the focused element of the
  // last frame; from the root alone when nothing focused is in the frame.
  [[nodiscard]] std::vector<std::string> key_context_path() const;
  // Whether the last frame has an element tracking `id`.
  [[nodiscard]] bool is_in_frame(FocusId id) const;
  // Whether the focus is `id` or inside the element that tracks `id`.
  [[nodiscard]] bool focus_is_within(FocusId id) const;
  // Whether the element with `id` was in the last frame.
  [[nodiscard]] bool has_element(const ElementId& id) const;

  // Window commands.
  void remove_window();  // deferred: the window closes after the current update
  void activate();
  void zoom();                   // toggles between zoomed and windowed
  void titlebar_double_click();  // the platform's title-bar double-click action
  [[nodiscard]] bool is_zoomed() const;
  [[nodiscard]] Bounds bounds() const;
  [[nodiscard]] Size content_size() const;
  void set_content_size(Size size);
  void set_content_size_limits(std::optional<Size> min, std::optional<Size> max);
  void start_window_move();
  void set_title(std::string_view title);
  void set_always_on_top(bool on);
  void set_sticky(bool on);
  void set_buttons_hidden(bool hidden);
  void hide();
  void show();  // without taking the keyboard focus
  void minimize();
  void restore();  // un-minimises
  [[nodiscard]] bool is_visible() const;
  [[nodiscard]] bool is_minimized() const;
  // Opens the system character palette; false when the platform has none.
  bool show_character_palette();

  // Frames.
  void refresh() { dirty_ = true; }  // draw again at the next turn
  [[nodiscard]] bool is_dirty() const { return dirty_; }
  // The caret `owner` painted in the last frame may have blinked: the next
  // turn asks each of its carets again and paints only them (a whole frame
  // when the last one had none of `owner`'s carets). See paint_caret.
  void refresh_carets(EntityId owner);
  [[nodiscard]] bool has_carets_to_repaint() const { return !dirty_ && !blinked_.empty(); }
  // Asks the carets refreshed since the last frame whether they show, and
  // puts them in or takes them out of the scene (App::draw_dirty_windows).
  void repaint_carets();
  [[nodiscard]] std::size_t frame_count() const { return frames_; }
  [[nodiscard]] bool showed(EntityId view) const { return rendered_.contains(view.value); }

  // Called by elements while a frame is built (prepaint). Dispatch nodes are
  // entered with a DispatchNodeScope; listeners go to the innermost one.
  void on_action(std::type_index type, ActionListener listener);
  void record_view(EntityId view) { rendered_.insert(view.value); }
  // Registers the text-input handler of the element tracking `focus`, for this frame.
  void handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler);

  // The handler registered in the last frame for the focused handle; null when
  // nothing focused takes text (no focus, or its element registered none).
  [[nodiscard]] InputHandler* focused_input_handler();
  // What the last frame told the platform about text input (see
  // PlatformWindow::set_text_input).
  [[nodiscard]] const std::optional<TextInputTarget>& text_input_target() const {
    return text_input_target_;
  }

  // --- Layout (request_layout phase) -------------------------------------------
  LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
  LayoutId request_measured_layout(const Style& style, MeasureFn measure);
  [[nodiscard]] LayoutEngine& layout_engine() { return layout_; }
  // A node's bounds in window coordinates (unscrolled) once laid out.
  [[nodiscard]] Bounds layout_bounds(LayoutId id) const { return layout_.bounds(id); }

  // --- Text ----------------------------------------------------------------------
  [[nodiscard]] TextSystem& text_system();
  // The text style in force at the current element (all three phases);
  // a TextStyleScope refines it for what is built inside it.
  [[nodiscard]] const TextStyle& text_style() const { return text_styles_.back(); }
  [[nodiscard]] float rem_size() const { return rem_size_; }
  void set_rem_size(float px) { rem_size_ = px; }
  // The current text style's row height in px.
  [[nodiscard]] float line_height() const { return text_style().line_height_px(rem_size_); }

  // --- Offsets, clips and element state (prepaint and paint) --------------------
  // What bounds of nodes are moved by (the scroll offsets of the ancestors);
  // an ElementOffsetScope adds to it.
  [[nodiscard]] Point element_offset() const;
  // The area children are clipped to; none: the whole window. A
  // ContentMaskScope narrows it.
  [[nodiscard]] std::optional<Bounds> content_mask() const;
  // State of type T kept for element `id` while the id appears in every frame.
  template <class T>
  T& element_state(const ElementId& id);
  // An id for an element that has none, from its place in the frame.
  [[nodiscard]] ElementId next_element_key();
  // Whether the pointer was over the element (its hitbox) in the last frame.
  [[nodiscard]] bool is_hovered(const ElementId& key) const { return hovered_.contains(key); }
  [[nodiscard]] bool is_group_hovered(const std::string& group) const {
    return hovered_groups_.contains(group);
  }
  // Asks for another frame soon (animations); the frame timer runs on the
  // foreground executor, so virtual time drives it in tests.
  void request_animation_frame();
  [[nodiscard]] bool has_pending_animation_frame() const { return animation_task_.has_value(); }

  // --- Hitboxes and listeners (prepaint) -----------------------------------------
  std::size_t insert_hitbox(Hitbox hitbox);
  void add_mouse_listeners(std::size_t hitbox, MouseListeners listeners);
  // Stops the event being dispatched from reaching further listeners.
  void stop_propagation() { propagate_ = false; }
  [[nodiscard]] bool is_propagating() const { return propagate_; }
  // Anchored overlays are laid out, prepainted and painted after the tree.
  void defer_overlay(Anchored* overlay) { overlays_.push_back(overlay); }
  // How many overlays are deferred so far, and forgetting those deferred after
  // such a mark (their elements are being thrown away before the overlay pass).
  [[nodiscard]] std::size_t overlay_mark() const { return overlays_.size(); }
  void drop_overlays_from(std::size_t mark) {
    if (mark < overlays_.size()) overlays_.resize(mark);
  }
  // The context an overlay was declared in: its dispatch path and text style.
  [[nodiscard]] std::vector<std::size_t> dispatch_path() const { return stack_; }
  // The stacks a FrameContextScope puts in place for an overlay.
  struct FrameContext {
    std::vector<std::size_t> dispatch;
    std::vector<TextStyle> text_styles;
    std::vector<Point> offsets;
    std::vector<Bounds> masks;
  };
  // Keeps an element record for tests and tools.
  void record_element(ElementRecord record);

  // --- Paint ----------------------------------------------------------------------
  void paint_quad(PaintQuad quad);
  void paint_shadows(PaintShadows shadows);
  void paint_text(PaintText text);
  void paint_svg(PaintSvg svg);
  void paint_image(PaintImage image);
  void paint_path(PaintPath path);
  // A caret: `quad`, painted now when `shown`, and afterwards while
  // `shows()` (asked at each refresh_carets of `owner`) holds. Its blink then
  // repaints only it; the answer may depend on nothing but the clock, the
  // focus and whether the window is active, which the rest of the frame does
  // not change.
  void paint_caret(PaintQuad quad, bool shown, EntityId owner,
                   UniqueFunction<bool(Window&, App&)> shows);
  // Layers (clip and opacity over what is painted inside) come from a LayerScope.
  [[nodiscard]] const Scene& scene() const { return scene_; }

  // --- Pointer input (between frames, against the last frame) ----------------------
  void dispatch_pointer(const PointerEvent& event);
  // Delivers dropped files: to the topmost drop target under the position,
  // or without one to the outermost drop target. False when none took them.
  bool dispatch_drop(const FileDropEvent& event);
  // Files from another program are dragged over the window at `position`, or
  // have left it (none); redraws when that changes, for drag-over styles.
  void dispatch_file_drag(std::optional<Point> position);
  // The same as a drag event: entered and moved carry the position when the
  // platform knows it, left ends the drag.
  void dispatch_file_drag(const FileDragEvent& event);
  // Where files being dragged in are over the window; none when no drag is
  // over it or the platform does not say where.
  [[nodiscard]] std::optional<Point> file_drag_position() const { return file_drag_; }
  // Whether files being dragged in are over the element (its hitbox) in the last frame.
  [[nodiscard]] bool is_drag_over(const ElementId& key) const { return drag_over_.contains(key); }
  [[nodiscard]] std::optional<Point> mouse_position() const { return mouse_; }
  // The cursor of the topmost hitbox under the pointer that sets one.
  [[nodiscard]] CursorStyle cursor_style() const { return cursor_; }
  // Hitboxes under `point`, topmost first, down to the first that blocks the mouse.
  [[nodiscard]] std::vector<std::size_t> hit_test(Point point) const;
  [[nodiscard]] const std::vector<Hitbox>& hitboxes() const { return hitboxes_; }

  // --- The last frame, for tests and tools -----------------------------------------
  [[nodiscard]] const ElementRecord* find_element(const ElementId& id) const;
  // Text elements whose text is `text`, in tree order.
  [[nodiscard]] std::vector<const ElementRecord*> find_text(std::string_view text) const;
  [[nodiscard]] const std::vector<ElementRecord>& element_records() const { return records_; }

 private:
  friend class App;
  friend class DispatchNodeScope;
  friend class TextStyleScope;
  friend class ElementOffsetScope;
  friend class ContentMaskScope;
  friend class LayerScope;
  friend class FrameContextScope;

  // The paired calls, reached only through the scopes below.
  void push_dispatch_node(const std::optional<ElementId>& id,
                          const std::optional<std::string>& key_context,
                          std::optional<FocusId> focus);
  void pop_dispatch_node();
  void push_text_style(const TextStyleRefinement& refinement);
  void pop_text_style();
  void keep_text_style() {}
  void push_element_offset(Point delta);
  void pop_element_offset();
  void push_content_mask(Bounds bounds);  // intersected with the current one
  void pop_content_mask();
  void push_layer(std::optional<Bounds> clip, float opacity);
  void pop_layer();
  FrameContext swap_frame_context(FrameContext context);

  struct DispatchNode {
    std::optional<std::size_t> parent;
    std::optional<ElementId> id;
    std::optional<std::string> key_context;
    std::optional<FocusId> focus;
    std::vector<std::pair<std::type_index, ActionListener>> listeners;
  };
  // Renders the root view and builds the dispatch tree (App::draw_dirty_windows).
  void draw();
  // The nodes from the focused element up to the root; the root alone when
  // the focus is not in the frame; empty before the first frame.
  std::vector<std::size_t> focus_chain() const;
  std::optional<std::size_t> node_of(FocusId id) const;
  // Runs the first listener for `action` from the focused element up. True when one ran.
  bool dispatch_to_elements(const Action& action);

  struct StateKey {
    ElementId id;
    std::type_index type;
    friend bool operator==(const StateKey&, const StateKey&) = default;
  };
  // A key to look one up by without copying the id.
  struct StateKeyRef {
    const ElementId& id;
    std::type_index type;
  };
  struct StateKeyHash {
    using is_transparent = void;
    std::size_t operator()(const StateKey& k) const { return (*this)(StateKeyRef{k.id, k.type}); }
    std::size_t operator()(const StateKeyRef& k) const {
      return ElementIdHash()(k.id) ^ k.type.hash_code();
    }
  };
  struct StateKeyEqual {
    using is_transparent = void;
    bool operator()(const StateKey& a, const StateKey& b) const { return a == b; }
    bool operator()(const StateKeyRef& a, const StateKey& b) const {
      return a.type == b.type && a.id == b.id;
    }
    bool operator()(const StateKey& a, const StateKeyRef& b) const { return (*this)(b, a); }
  };
  struct StateSlot {
    std::shared_ptr<void> value;
    std::size_t frame = 0;
  };
  struct PendingClick {
    MouseDownEvent down;
    std::vector<ElementId> keys;
  };
  void mouse_down(const MouseDownEvent& e);
  void mouse_up(const MouseUpEvent& e);
  void mouse_move(const MouseMoveEvent& e);
  void scroll_wheel(const ScrollWheelEvent& e);
  // Recomputes hover and cursor from the last frame at the pointer; true when hover changed.
  bool update_hover();
  // Recomputes which elements a file drag is over, from the last frame; true when that changed.
  bool update_drag_over();
  // Tells the platform where text input goes now, when that changed.
  void update_text_input();
  template <class E, class F>
  void call(F listener, const E& event) {
    F copy = listener;  // the listener may end the frame's storage of it
    copy(event, *this, app_);
  }

  App& app_;
  WindowId id_;
  WindowOptions options_;
  std::unique_ptr<PlatformWindow> platform_;
  std::optional<AnyView> root_;
  std::optional<FocusId> focused_;
  bool dirty_ = true;
  std::size_t frames_ = 0;
  // The carets of the last frame, in scene order; `at` is where the quad is
  // (or would be) in the scene.
  struct Caret {
    std::size_t at = 0;
    PaintQuad quad;
    EntityId owner;
    UniqueFunction<bool(Window&, App&)> shows;
    bool shown = false;
  };
  std::vector<Caret> carets_;
  std::vector<EntityId> blinked_;  // owners refreshed since the last frame
  std::set<std::uint64_t> rendered_;
  std::vector<DispatchNode> nodes_;
  std::vector<std::pair<FocusId, std::unique_ptr<InputHandler>>> input_handlers_;
  std::optional<TextInputTarget> text_input_target_;
  std::vector<std::size_t> stack_;

  LayoutEngine layout_;
  float rem_size_ = 16;
  std::vector<TextStyle> text_styles_{TextStyle{}};
  std::vector<Point> offsets_;
  std::vector<Bounds> masks_;
  std::size_t element_seq_ = 0;
  std::unordered_map<StateKey, StateSlot, StateKeyHash, StateKeyEqual> states_;
  std::vector<Hitbox> hitboxes_;
  std::vector<MouseListeners> listener_sets_;
  std::vector<Anchored*> overlays_;
  std::vector<ElementRecord> records_;
  mutable std::unordered_map<ElementId, std::size_t, ElementIdHash> record_index_;
  mutable std::size_t indexed_ = 0;  // records_ [0, indexed_) are in record_index_
  Scene scene_;
  std::unordered_set<ElementId, ElementIdHash> hovered_;
  std::unordered_set<std::string> hovered_groups_;
  std::optional<Point> mouse_;
  std::optional<Point> file_drag_;
  std::unordered_set<ElementId, ElementIdHash> drag_over_;
  CursorStyle cursor_ = CursorStyle::arrow;
  std::optional<PendingClick> pending_click_;
  bool propagate_ = true;
  std::optional<Task> animation_task_;
};

// --- Scopes for the paired calls of a frame ------------------------------------------
// Each enters its state when made and leaves it when its scope ends, so every
// path out of an element, an early return included, leaves the window's stacks
// as it found them. Make one per pair, in the order the states nest; one that
// is needed only sometimes goes in a std::optional and is emplaced.

// What the scopes share: the window and the call that leaves the state.
class FrameScope {
 public:
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 protected:
  using Leave = void (Window::*)();
  FrameScope(Window& window, Leave leave) : window_(window), leave_(leave) {}
  ~FrameScope() { (window_.*leave_)(); }

 private:
  Window& window_;
  Leave leave_;
};

// A dispatch node (element id, key context, focus tracking) for the element's
// children and action listeners (prepaint).
class [[nodiscard]] DispatchNodeScope final : FrameScope {
 public:
  DispatchNodeScope(Window& window, const std::optional<ElementId>& id,
                    const std::optional<std::string>& key_context, std::optional<FocusId> focus)
      : FrameScope(window, &Window::pop_dispatch_node) {
    window.push_dispatch_node(id, key_context, focus);
  }
};

// The inherited text style refined by `refinement` (all three phases).
class [[nodiscard]] TextStyleScope final : FrameScope {
 public:
  // Most elements refine nothing: they leave the style in force as it is.
  TextStyleScope(Window& window, const TextStyleRefinement& refinement)
      : TextStyleScope(window, refinement, refinement == TextStyleRefinement{}) {}

 private:
  TextStyleScope(Window& window, const TextStyleRefinement& refinement, bool unrefined)
      : FrameScope(window, unrefined ? &Window::keep_text_style : &Window::pop_text_style) {
    if (!unrefined) window.push_text_style(refinement);
  }
};

// The element offset moved by `delta` (scrolled children, prepaint).
class [[nodiscard]] ElementOffsetScope final : FrameScope {
 public:
  ElementOffsetScope(Window& window, Point delta)
      : FrameScope(window, &Window::pop_element_offset) {
    window.push_element_offset(delta);
  }
};

// The content mask narrowed to `bounds` (prepaint and paint).
class [[nodiscard]] ContentMaskScope final : FrameScope {
 public:
  ContentMaskScope(Window& window, Bounds bounds) : FrameScope(window, &Window::pop_content_mask) {
    window.push_content_mask(bounds);
  }
};

// A scene layer: what is painted inside is clipped to `clip` (none: not
// clipped) and drawn at `opacity` (paint).
class [[nodiscard]] LayerScope final : FrameScope {
 public:
  LayerScope(Window& window, std::optional<Bounds> clip, float opacity)
      : FrameScope(window, &Window::pop_layer) {
    window.push_layer(clip, opacity);
  }
};

// The window's stacks replaced by `context` (an overlay is built outside the
// tree it was declared in); the frame's own stacks come back at the end.
class [[nodiscard]] FrameContextScope final {
 public:
  FrameContextScope(Window& window, Window::FrameContext context)
      : window_(window), saved_(window_.swap_frame_context(std::move(context))) {}
  ~FrameContextScope() { window_.swap_frame_context(std::move(saved_)); }
  FrameContextScope(const FrameContextScope&) = delete;
  FrameContextScope& operator=(const FrameContextScope&) = delete;

 private:
  Window& window_;
  Window::FrameContext saved_;
};

template <class T>
T& Window::element_state(const ElementId& id) {
  const std::type_index type(typeid(T));
  auto found = states_.find(StateKeyRef{id, type});
  if (found == states_.end()) found = states_.emplace(StateKey{id, type}, StateSlot{}).first;
  StateSlot& slot = found->second;
  if (!slot.value) slot.value = std::make_shared<T>();
  slot.frame = frames_;
  return *static_cast<T*>(slot.value.get());
}

}  // namespace vorn::ui
