#pragma once
// Views: entities that render an element tree, and the type-erased handle that
// windows and parent elements hold.

#include <concepts>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>

#include "ui/element.h"
#include "ui/entity.h"

namespace vorn::ui {

template <class T>
class Context;

// A view renders itself inside an update: AnyElement render(Window&, Context<T>&).
template <class T>
concept View = requires(T& v, Window& w, Context<T>& cx) {
  { v.render(w, cx) } -> std::same_as<AnyElement>;
};

namespace detail {
template <class T>
AnyElement render_view(App& app, const std::shared_ptr<EntityRef>& ref, Window& window);
}

// A strong handle to a view of any type.
class AnyView final {
 public:
  template <View T>
  AnyView(const Entity<T>& entity)  // NOLINT: any view converts
      : ref_(entity.ref_), type_(typeid(T)), render_(&detail::render_view<T>) {}

  [[nodiscard]] EntityId id() const { return ref_->id; }
  [[nodiscard]] std::type_index type() const { return type_; }
  // The typed handle; none when the view is not a T.
  template <class T>
  [[nodiscard]] std::optional<Entity<T>> downcast() const {
    if (type_ != std::type_index(typeid(T))) return std::nullopt;
    return Entity<T>(ref_);
  }
  // Runs the view's render in an update of it.
  [[nodiscard]] AnyElement render(Window& window, App& app) const {
    return render_(app, ref_, window);
  }

 private:
  std::shared_ptr<detail::EntityRef> ref_;
  std::type_index type_;
  AnyElement (*render_)(App&, const std::shared_ptr<detail::EntityRef>&, Window&);
};

// Embeds `view` as a child: its render runs while the frame is built, and a
// notify of it redraws the window.
[[nodiscard]] AnyElement view(AnyView view);

}  // namespace vorn::ui
