#pragma once
// The element tree that views build each frame.
//
// A view's render returns an AnyElement; the window then runs three phases
// over the tree:
//   1. request_layout: child views render, every element adds its layout
//      node (Window::request_layout / request_measured_layout); the window
//      then lays the tree out in its content size, and the anchored
//      overlays after it.
//   2. prepaint(bounds): elements declare what input needs: dispatch nodes
//      (ids, key contexts, focus tracking, action listeners), hitboxes with
//      their mouse listeners, text-input handlers.
//   3. paint(bounds): elements record the scene (Window::paint_*).
// Element ids keep state across frames (scroll offsets, animation starts,
// hover); state of an id missing from a frame is dropped.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/action.h"
#include "ui/events.h"
#include "ui/focus.h"
#include "ui/geometry.h"
#include "ui/layout.h"
#include "ui/scene.h"
#include "ui/styled.h"
#include "ui/text_system.h"

namespace vorn::ui {

class App;
class Window;

// Names an element across frames: a string, or a name and an index ("note", 42).
struct ElementId {
  std::string name;
  std::optional<std::int64_t> index;
  ElementId() = default;
  ElementId(std::string n) : name(std::move(n)) {}  // NOLINT: ids are written as plain strings
  ElementId(const char* n) : name(n) {}             // NOLINT
  ElementId(std::string n, std::int64_t i) : name(std::move(n)), index(i) {}
  friend bool operator==(const ElementId&, const ElementId&) = default;
};

struct ElementIdHash {
  std::size_t operator()(const ElementId& id) const {
    std::size_t h = std::hash<std::string>()(id.name);
    if (id.index) h ^= std::hash<std::int64_t>()(*id.index) * 0x9e3779b97f4a7c15ULL;
    return h;
  }
};

using ActionListener = std::function<void(const Action&, Window&, App&)>;
using MouseDownListener = std::function<void(const MouseDownEvent&, Window&, App&)>;
using MouseUpListener = std::function<void(const MouseUpEvent&, Window&, App&)>;
using MouseMoveListener = std::function<void(const MouseMoveEvent&, Window&, App&)>;
using ScrollWheelListener = std::function<void(const ScrollWheelEvent&, Window&, App&)>;
using ClickListener = std::function<void(const ClickEvent&, Window&, App&)>;
using DropListener = std::function<void(const FileDropEvent&, Window&, App&)>;

class Element {
 public:
  Element() = default;
  Element(Element&&) = default;
  Element& operator=(Element&&) = default;
  virtual ~Element() = default;
  // Elements are made and dropped by the hundred every frame: their memory is
  // kept on per-thread free lists by size and reused by the next frame's.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  // Adds this element's layout node (after its children's) and returns it.
  // The default is an empty box.
  virtual LayoutId request_layout(Window& window, App& app);
  // Declares what input needs, with the laid-out bounds. The default declares nothing.
  virtual void prepaint(Bounds, Window&, App&) {}
  // Records what this element draws.
  virtual void paint(Bounds, Window&, App&) {}
};

// An owned element of any kind; move-only. Empty lays out as nothing.
class AnyElement final {
 public:
  AnyElement() = default;
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, Element> AnyElement(
      E&& element)  // NOLINT: elements convert implicitly, as children are written
      : element_(std::make_unique<std::remove_cvref_t<E>>(std::forward<E>(element))) {}
  explicit AnyElement(std::unique_ptr<Element> element) : element_(std::move(element)) {}

  // The three phases; prepaint and paint use the bounds of the element's
  // layout node, moved by the window's current element offset (scrolling).
  LayoutId request_layout(Window& window, App& app);
  void prepaint(Window& window, App& app);
  void paint(Window& window, App& app);

  [[nodiscard]] bool is_empty() const { return element_ == nullptr; }
  [[nodiscard]] Element* get() const { return element_.get(); }
  [[nodiscard]] std::optional<LayoutId> layout_id() const { return layout_; }
  [[nodiscard]] const Bounds& bounds() const { return bounds_; }

 private:
  std::unique_ptr<Element> element_;
  std::optional<LayoutId> layout_;
  Bounds bounds_;
};

// The scroll position of a scrolling Div or a uniform list, shared with the
// view: it reads where the children were laid out and asks for scrolls,
// which the next layout resolves. Offsets grow downwards from 0 (the top).
class ScrollHandle final {
 public:
  ScrollHandle();
  [[nodiscard]] float offset() const;
  void set_offset(float offset);  // clamped at the next frame
  // Brings child `index` (list row `index`) into view at the next frame.
  void scroll_to_item(std::size_t index);
  void scroll_to_bottom();
  [[nodiscard]] float max_offset() const;  // from the last frame
  [[nodiscard]] Bounds bounds() const;     // the scrolling element's, last frame
  // Where child `index` was laid out last frame (unscrolled); none when absent.
  [[nodiscard]] std::optional<Bounds> bounds_for_item(std::size_t index) const;

  struct State {
    float offset = 0;
    float max_offset = 0;
    Bounds bounds;
    std::vector<Bounds> children;
    std::optional<std::size_t> scroll_to;
    bool to_bottom = false;
  };
  [[nodiscard]] State& state() const { return *state_; }
  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) {
    return a.state_ == b.state_;
  }

 private:
  std::shared_ptr<State> state_;
};

// The pointer listeners of one element (Div collects them; custom elements may too).
struct MouseListeners {
  std::vector<std::pair<std::optional<MouseButton>, MouseDownListener>> downs;
  std::vector<MouseDownListener> downs_out;
  std::vector<std::pair<MouseButton, MouseUpListener>> ups;
  std::vector<std::pair<MouseButton, MouseUpListener>> ups_out;
  std::vector<MouseMoveListener> moves;
  std::vector<ScrollWheelListener> wheels;
  std::vector<ClickListener> clicks;
  std::vector<DropListener> drops;
  [[nodiscard]] bool empty() const {
    return downs.empty() && downs_out.empty() && ups.empty() && ups_out.empty() && moves.empty() &&
           wheels.empty() && clicks.empty() && drops.empty();
  }
};

#define VORN_DIV_CHAIN(name, params, args, body) \
  Div& name params& {                            \
    body;                                        \
    return *this;                                \
  }                                              \
  Div&& name params&& {                          \
    return std::move(name args);                 \
  }

// The box element. Setters chain on a temporary, div().id("x").child(...), or
// work in place on a named Div (d.child(...)).
class Div final : public Element, public Styled<Div> {
 public:
  using StyleFn = std::function<void(StyleRefinement&)>;

  VORN_DIV_CHAIN(id, (ElementId v), (std::move(v)), id_ = std::move(v))
  // Declares a key context for bindings while the focus is in this element.
  VORN_DIV_CHAIN(key_context, (std::string v), (std::move(v)), key_context_ = std::move(v))
  // Places `handle` here: the focus path of a focused handle runs through
  // this element, and a mouse press on it focuses it.
  VORN_DIV_CHAIN(track_focus, (const FocusHandle& v), (v), focus_ = v.id())
  VORN_DIV_CHAIN(child, (AnyElement v), (std::move(v)), children_.push_back(std::move(v)))
  // A text child in the inherited style.
  VORN_DIV_CHAIN(child, (std::string text), (std::move(text)), add_text(std::move(text)))
  VORN_DIV_CHAIN(children, (std::vector<AnyElement> v), (std::move(v)), add_children(std::move(v)))
  // Style changes while the pointer is over this element (replaces an earlier one).
  VORN_DIV_CHAIN(hover, (StyleFn f), (std::move(f)), hover_ = std::move(f))
  // Style changes while files from another program are dragged over this
  // element (replaces an earlier one); none while the platform does not say where.
  VORN_DIV_CHAIN(drag_over, (StyleFn f), (std::move(f)), drag_over_ = std::move(f))
  // Makes this element the hover group `name`.
  VORN_DIV_CHAIN(group, (std::string name), (std::move(name)), group_ = std::move(name))
  // Style changes while any element of the group `name` is under the pointer.
  VORN_DIV_CHAIN(group_hover, (std::string name, StyleFn f), (std::move(name), std::move(f)),
                 group_hover_ = std::make_pair(std::move(name), std::move(f)))
  // Hides what lies beneath from hover and presses.
  VORN_DIV_CHAIN(block_mouse, (), (), block_mouse_ = true)
  // Keeps the scroll offset in `handle` (scrolling elements).
  VORN_DIV_CHAIN(track_scroll, (const ScrollHandle& v), (v), scroll_handle_ = v)

  // Pointer listeners. Down, up and move run while the pointer is over the
  // element, topmost element first, until one stops propagation. Down
  // outside and up outside run before those, for elements not under the
  // pointer. A click is a press and a release of the button on the same
  // element id.
  VORN_DIV_CHAIN(on_mouse_down, (MouseButton b, MouseDownListener f), (b, std::move(f)),
                 mouse_.downs.emplace_back(b, std::move(f)))
  VORN_DIV_CHAIN(on_any_mouse_down, (MouseDownListener f), (std::move(f)),
                 mouse_.downs.emplace_back(std::nullopt, std::move(f)))
  VORN_DIV_CHAIN(on_mouse_down_out, (MouseDownListener f), (std::move(f)),
                 mouse_.downs_out.push_back(std::move(f)))
  VORN_DIV_CHAIN(on_mouse_up, (MouseButton b, MouseUpListener f), (b, std::move(f)),
                 mouse_.ups.emplace_back(b, std::move(f)))
  VORN_DIV_CHAIN(on_mouse_up_out, (MouseButton b, MouseUpListener f), (b, std::move(f)),
                 mouse_.ups_out.emplace_back(b, std::move(f)))
  VORN_DIV_CHAIN(on_mouse_move, (MouseMoveListener f), (std::move(f)),
                 mouse_.moves.push_back(std::move(f)))
  VORN_DIV_CHAIN(on_scroll_wheel, (ScrollWheelListener f), (std::move(f)),
                 mouse_.wheels.push_back(std::move(f)))
  // A left-button click.
  VORN_DIV_CHAIN(on_click, (ClickListener f), (std::move(f)), mouse_.clicks.push_back(std::move(f)))
  // Files dropped on the element (or anywhere, when the platform gives no position).
  VORN_DIV_CHAIN(on_drop, (DropListener f), (std::move(f)), mouse_.drops.push_back(std::move(f)))

  // Adds each argument as a child: children(div(), text("a"), "b").
  template <class... Es>
  requires(sizeof...(Es) > 0 &&
           (std::constructible_from<AnyElement, Es> && ...)) Div& children(Es&&... elements) & {
    children_.reserve(children_.size() + sizeof...(Es));
    (children_.push_back(AnyElement(std::forward<Es>(elements))), ...);
    return *this;
  }
  template <class... Es>
  requires(sizeof...(Es) > 0 && (std::constructible_from<AnyElement, Es> && ...)) Div &&
      children(Es&&... elements) && {
    return std::move(children(std::forward<Es>(elements)...));
  }

  // Listens for action `A` dispatched from the focus inside this element (or here).
  template <class A>
  Div& on_action(std::function<void(const A&, Window&, App&)> listener) & {
    listeners_.emplace_back(std::type_index(typeid(A)),
                            [listener = std::move(listener)](const Action& a, Window& w, App& app) {
                              listener(static_cast<const A&>(a), w, app);
                            });
    return *this;
  }
  template <class A>
  Div&& on_action(std::function<void(const A&, Window&, App&)> v) && {
    return std::move(on_action<A>(std::move(v)));
  }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  void add_text(std::string text);
  void add_children(std::vector<AnyElement> children);

  std::optional<ElementId> id_;
  std::optional<std::string> key_context_;
  std::optional<FocusId> focus_;
  std::vector<std::pair<std::type_index, ActionListener>> listeners_;
  std::vector<AnyElement> children_;
  StyleFn hover_;
  StyleFn drag_over_;
  std::optional<std::string> group_;
  std::optional<std::pair<std::string, StyleFn>> group_hover_;
  bool block_mouse_ = false;
  std::optional<ScrollHandle> scroll_handle_;
  MouseListeners mouse_;
  // Per frame.
  ElementId key_;  // the id, or one made from the element's place in the frame
  bool hovered_ = false;
  float scroll_offset_ = 0;
};

#undef VORN_DIV_CHAIN

[[nodiscard]] inline Div div() {
  return Div();
}

// A byte range of a text with the style changes it gets.
struct HighlightStyle {
  std::optional<FontWeight> font_weight;
  std::optional<bool> italic;
  std::optional<Hsla> colour;
  std::optional<Hsla> background;
  std::optional<Decoration> underline;
  std::optional<Decoration> strikethrough;
  friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};
struct TextHighlight {
  std::size_t start = 0;
  std::size_t end = 0;
  HighlightStyle style;
};

// Text in the inherited style, wrapped at its box (unless no-wrap), cut by
// ellipsis and line clamp; "\n" starts a new line.
class Text final : public Element {
 public:
  explicit Text(std::string text, std::vector<TextHighlight> highlights = {});
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

  struct Layout;
  struct Shaped;

 private:
  std::string text_;
  std::vector<TextHighlight> highlights_;
  std::shared_ptr<Layout> layout_;
  std::shared_ptr<const Shaped> shaped_;  // the rows at this element's width
};

[[nodiscard]] AnyElement text(std::string text);
// Text with highlights by byte range (later ones win where they overlap);
// ranges off the text or off character boundaries are left out.
[[nodiscard]] AnyElement styled_text(std::string text, std::vector<TextHighlight> highlights);

// A picture from a file or an asset, drawn into its box (sized by its style).
class Img final : public Element, public Styled<Img> {
 public:
  explicit Img(ImageSource source) : source_(std::move(source)) {}
  Img& object_fit(ObjectFit fit) & {
    fit_ = fit;
    return *this;
  }
  Img&& object_fit(ObjectFit fit) && { return std::move(object_fit(fit)); }
  LayoutId request_layout(Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  ImageSource source_;
  ObjectFit fit_ = ObjectFit::fill;
};
[[nodiscard]] Img img_file(std::string path);
[[nodiscard]] Img img_asset(std::string path);

// An SVG icon from the assets, tinted with the inherited text colour.
class Svg final : public Element, public Styled<Svg> {
 public:
  explicit Svg(std::string path) : path_(std::move(path)) {}
  LayoutId request_layout(Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};
[[nodiscard]] Svg svg(std::string asset_path);

// A box whose prepaint and paint are the caller's.
class Canvas final : public Element, public Styled<Canvas> {
 public:
  using Callback = std::function<void(Bounds, Window&, App&)>;
  Canvas(Callback prepaint, Callback paint)
      : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  Callback prepaint_, paint_;
};
[[nodiscard]] Canvas canvas(Canvas::Callback prepaint, Canvas::Callback paint);

// An overlay whose top left is at a window point: laid out after the rest of
// the window at its content size, moved back inside the window keeping
// `margin` from each edge, drawn above everything and hit first.
class Anchored final : public Element {
 public:
  Anchored& position(Point p) & {
    position_ = p;
    return *this;
  }
  Anchored&& position(Point p) && { return std::move(position(p)); }
  Anchored& window_margin(float m) & {
    margin_ = m;
    return *this;
  }
  Anchored&& window_margin(float m) && { return std::move(window_margin(m)); }
  Anchored& child(AnyElement e) & {
    child_ = std::move(e);
    return *this;
  }
  Anchored&& child(AnyElement e) && { return std::move(child(std::move(e))); }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;

  // Window: lays the overlay out, then prepaints and paints it.
  void layout_overlay(Window& window, App& app);
  void prepaint_overlay(Window& window, App& app);
  void paint_overlay(Window& window, App& app);

 private:
  Point position_;
  float margin_ = 0;
  AnyElement child_;
  TextStyle text_style_;
  std::vector<std::size_t> dispatch_path_;
  bool laid_out_ = false;
};
[[nodiscard]] inline Anchored anchored() {
  return Anchored();
}

// A list of `count` rows of one height that builds only the rows in view.
// `render(begin, end)` gives the rows of [begin, end); row 0 is rendered
// first to measure the height of every row. Scrolls vertically; the id keeps
// its offset.
class UniformList final : public Element, public Styled<UniformList> {
 public:
  using Render =
      std::function<std::vector<AnyElement>(std::size_t begin, std::size_t end, Window&, App&)>;
  UniformList(ElementId id, std::size_t count, Render render);
  UniformList& track_scroll(const ScrollHandle& h) & {
    handle_ = h;
    return *this;
  }
  UniformList&& track_scroll(const ScrollHandle& h) && { return std::move(track_scroll(h)); }

  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  ElementId id_;
  std::size_t count_;
  Render render_;
  std::optional<ScrollHandle> handle_;
  std::vector<AnyElement> rows_;
  LayoutId layout_id_;
};
[[nodiscard]] UniformList uniform_list(ElementId id, std::size_t count, UniformList::Render render);

// Easing curves for animations: progress in [0, 1] to eased progress.
using Easing = std::function<float(float)>;
[[nodiscard]] Easing linear();
[[nodiscard]] Easing ease_out_cubic();  // 1 − (1 − t)³
[[nodiscard]] Easing ease_in_out();

struct Animation {
  std::chrono::nanoseconds duration{std::chrono::milliseconds(200)};
  Easing easing = linear();
};

// A one-shot animation keyed by `id`: `build(t)` makes the element for the
// eased progress t each frame, from the first frame the id appears in; the
// window asks for frames until t reaches 1, then the last state stays. A new
// id starts it again.
class Animated final : public Element {
 public:
  Animated(ElementId id, Animation animation, std::function<AnyElement(float)> build)
      : id_(std::move(id)), animation_(std::move(animation)), build_(std::move(build)) {}
  LayoutId request_layout(Window& window, App& app) override;
  void prepaint(Bounds bounds, Window& window, App& app) override;
  void paint(Bounds bounds, Window& window, App& app) override;

 private:
  ElementId id_;
  Animation animation_;
  std::function<AnyElement(float)> build_;
  AnyElement child_;
};
[[nodiscard]] AnyElement with_animation(ElementId id, Animation animation,
                                        std::function<AnyElement(float)> build);

}  // namespace vorn::ui
