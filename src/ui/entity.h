#pragma once
// Entity handles: strong (reference-counted) and weak, and subscription tokens.
//
// The App owns every entity's value; a handle only names it. When the last
// strong handle goes, the entity's release is queued as an effect, so a value
// never disappears in the middle of an update of it. Main thread only.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace vorn::ui {

class App;

struct EntityId {
  std::uint64_t value = 0;
  friend bool operator==(const EntityId&, const EntityId&) = default;
  friend auto operator<=>(const EntityId&, const EntityId&) = default;
};

namespace detail {
// Lets handles that outlive the App find out that it is gone.
struct AppLink {
  App* app = nullptr;
};
// Shared by the strong handles of one entity; its end queues the release.
struct EntityRef {
  std::shared_ptr<AppLink> link;
  EntityId id;
  EntityRef(std::shared_ptr<AppLink> l, EntityId i) : link(std::move(l)), id(i) {}
  EntityRef(const EntityRef&) = delete;
  EntityRef& operator=(const EntityRef&) = delete;
  ~EntityRef();
};
}  // namespace detail

template <class T>
class WeakEntity;

// A strong handle: the entity lives while one exists. Copyable.
template <class T>
class Entity final {
 public:
  [[nodiscard]] EntityId id() const { return ref_->id; }
  [[nodiscard]] WeakEntity<T> downgrade() const { return WeakEntity<T>(ref_); }
  friend bool operator==(const Entity& a, const Entity& b) { return a.id() == b.id(); }

 private:
  friend class App;
  friend class WeakEntity<T>;
  friend class AnyView;
  template <class U>
  friend class Context;
  explicit Entity(std::shared_ptr<detail::EntityRef> ref) : ref_(std::move(ref)) {}
  std::shared_ptr<detail::EntityRef> ref_;
};

// A weak handle: names the entity without keeping it.
template <class T>
class WeakEntity final {
 public:
  WeakEntity() = default;
  // The entity while a strong handle to it exists; none once it is released.
  [[nodiscard]] std::optional<Entity<T>> upgrade() const {
    if (auto ref = ref_.lock()) return Entity<T>(std::move(ref));
    return std::nullopt;
  }
  [[nodiscard]] bool is_alive() const { return !ref_.expired(); }
  // Runs `f(T&, Context<T>&)` in an update when the entity is alive; false when it is gone.
  template <class F>
  bool update(App& app, F&& f) const;

 private:
  friend class Entity<T>;
  explicit WeakEntity(const std::shared_ptr<detail::EntityRef>& ref) : ref_(ref) {}
  std::weak_ptr<detail::EntityRef> ref_;
};

// The token of a subscription or release observer: dropping it ends the
// subscription. It also ends when either side is released. Move-only.
class [[nodiscard]] Subscription final {
 public:
  Subscription() = default;
  Subscription(std::shared_ptr<detail::AppLink> link, std::uint64_t id)
      : link_(std::move(link)), id_(id) {}
  Subscription(Subscription&& other) noexcept
      : link_(std::move(other.link_)), id_(std::exchange(other.id_, 0)) {}
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { reset(); }

  // Keeps the subscription for as long as both sides live.
  void detach() { id_ = 0; }
  // Ends the subscription now.
  void reset();
  [[nodiscard]] bool is_empty() const { return id_ == 0; }

 private:
  std::shared_ptr<detail::AppLink> link_;
  std::uint64_t id_ = 0;
};

}  // namespace vorn::ui
