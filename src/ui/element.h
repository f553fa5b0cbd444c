#pragma once
// The element tree that views build each frame.
//
// A view's render returns an AnyElement; the window then runs the frame's
// phases over the tree. This core has one phase, prepaint, in which elements
// declare what dispatch needs: element ids, key contexts, focus tracking and
// action listeners, nested as the tree is. Layout (a request-layout phase before
// it, with bounds handed to prepaint and paint) and pointer input extend
// Element and Div; the dispatch tree stays what they build on.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/action.h"
#include "ui/focus.h"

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

using ActionListener = std::function<void(const Action&, Window&, App&)>;

class Element {
 public:
  Element() = default;
  Element(Element&&) = default;
  Element& operator=(Element&&) = default;
  virtual ~Element() = default;
  // Declares this element and its children to the window's frame. Runs once per frame.
  virtual void prepaint(Window& window, App& app) = 0;
};

// An owned element of any kind; move-only. Empty prepaints nothing.
class AnyElement final {
 public:
  AnyElement() = default;
  template <class E>
  requires std::derived_from<std::remove_cvref_t<E>, Element> AnyElement(
      E&& element)  // NOLINT: elements convert implicitly, as children are written
      : element_(std::make_unique<std::remove_cvref_t<E>>(std::forward<E>(element))) {}
  explicit AnyElement(std::unique_ptr<Element> element) : element_(std::move(element)) {}

  void prepaint(Window& window, App& app) {
    if (element_) element_->prepaint(window, app);
  }
  [[nodiscard]] bool is_empty() const { return element_ == nullptr; }
  [[nodiscard]] Element* get() const { return element_.get(); }

 private:
  std::unique_ptr<Element> element_;
};

// The box element. Setters chain on a temporary, div().id("x").child(...), or
// work in place on a named Div (d.child(...)).
class Div final : public Element {
 public:
  Div& id(ElementId id) & {
    id_ = std::move(id);
    return *this;
  }
  // Declares a key context for bindings while the focus is in this element.
  Div& key_context(std::string context) & {
    key_context_ = std::move(context);
    return *this;
  }
  // Places `handle` here: the focus path of a focused handle runs through this element.
  Div& track_focus(const FocusHandle& handle) & {
    focus_ = handle.id();
    return *this;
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
  Div& child(AnyElement element) & {
    children_.push_back(std::move(element));
    return *this;
  }
  Div& children(std::vector<AnyElement> elements) & {
    for (auto& e : elements) children_.push_back(std::move(e));
    return *this;
  }

  Div&& id(ElementId v) && { return std::move(id(std::move(v))); }
  Div&& key_context(std::string v) && { return std::move(key_context(std::move(v))); }
  Div&& track_focus(const FocusHandle& v) && { return std::move(track_focus(v)); }
  template <class A>
  Div&& on_action(std::function<void(const A&, Window&, App&)> v) && {
    return std::move(on_action<A>(std::move(v)));
  }
  Div&& child(AnyElement v) && { return std::move(child(std::move(v))); }
  Div&& children(std::vector<AnyElement> v) && { return std::move(children(std::move(v))); }

  void prepaint(Window& window, App& app) override;

 private:
  std::optional<ElementId> id_;
  std::optional<std::string> key_context_;
  std::optional<FocusId> focus_;
  std::vector<std::pair<std::type_index, ActionListener>> listeners_;
  std::vector<AnyElement> children_;
};

[[nodiscard]] inline Div div() {
  return Div();
}

}  // namespace vorn::ui
