/*
 * Template bodies for App's entity store and for the Context and WeakEntity helpers built on top
 * of it. Each entity lives in a typed slot keyed by its id. make builds the value inside its slot
 * while the slot is leased, update leases the slot around a callback, and read refuses a leased
 * slot, so no value is read while a callback holds it mutably. Context's subscribe,
 * observe_release, defer, after, every, background and listener each capture a WeakEntity and go
 * back through update, so a callback that arrives after the entity is released calls nothing.
 * Event and release listeners hide their types behind a call that takes a void pointer.
 */
#pragma once
// Template definitions of app.h; included at its end, not on its own.

#include "ui/app.h"

namespace vorn::ui {

template <class T>
App::TypedSlot<T>& App::slot_of(EntityId id) const {
  // An id whose slot is no longer in entities_ ends in fatal here.
  auto it = entities_.find(id.value);
  if (it == entities_.end()) fatal("ui: use of an entity that was released");
  // The stored type_index is checked before the static_cast below, which would otherwise treat
  // another type's slot as this one.
  if (it->second->type != std::type_index(typeid(T))) fatal("ui: entity of another type");
  return static_cast<TypedSlot<T>&>(*it->second);
}

template <class T, class Build>
Entity<T> App::make(Build&& build) {
  // Ids are drawn from seq_, which emit_from also advances, so the counter only grows.
  EntityId id{++seq_};
  auto slot = std::make_unique<TypedSlot<T>>();
  // raw stays valid after the unique_ptr moves into the map, because the slot it points at does
  // not move.
  TypedSlot<T>& raw = *slot;
  entities_.emplace(id.value, std::move(slot));
  Entity<T> entity(std::make_shared<detail::EntityRef>(link_, id));
  {
    Batch batch(*this);
    // Leased while build runs, so a try_read of the new entity from inside build gets null and
    // read is fatal, instead of dereferencing the still-empty optional.
    raw.leased = true;
    Context<T> cx(*this, entity.ref_);
    struct Lazy {
      Build& build;
      Context<T>& cx;
      // Lazy converts to T by calling build, so emplace constructs T directly from build's result,
      // and T needs no default constructor.
      operator T() { return build(cx); }  // NOLINT: builds the value in place
    };
    raw.content.emplace(Lazy{build, cx});
    raw.leased = false;
  }
  return entity;
}

template <class T, class F>
decltype(auto) App::update(const Entity<T>& entity, F&& f) {
  Entity<T> keep = entity;  // `entity` may name a handle that f drops
  TypedSlot<T>& slot = slot_of<T>(keep.id());
  // A second update of the same entity from inside f would hand out two mutable references to one
  // value, so it is fatal.
  if (slot.leased) fatal("ui: re-entrant update of an entity that is already being updated");
  Batch batch(*this);
  slot.leased = true;
  // Unlease clears the lease when the scope ends, including when f throws.
  struct Unlease {
    Slot& slot;
    ~Unlease() { slot.leased = false; }
  } unlease{slot};
  Context<T> cx(*this, keep.ref_);
  // decltype(auto) returns whatever f returns, references included.
  return std::forward<F>(f)(*slot.content, cx);
}

template <class T>
const T& App::read(const Entity<T>& entity) const {
  const T* value = try_read(entity);
  if (!value) fatal("ui: read of an entity that is being updated");
  return *value;
}

template <class T>
const T* App::try_read(const Entity<T>& entity) const {
  TypedSlot<T>& slot = slot_of<T>(entity.id());
  // Null while the slot is leased, which is how read detects an entity that is inside its own
  // update.
  return slot.leased ? nullptr : &*slot.content;
}

template <class E, class U>
Subscription App::subscribe_for(const Entity<U>& emitter, std::optional<EntityId> owner,
                                UniqueFunction<void(const E&, App&)> fn) {
  // The typed callback is wrapped in one that takes a void pointer, so listeners for every event
  // type fit one Listener record that carries typeid(E) and the emitter's id.
  auto call = std::make_shared<UniqueFunction<void(App&, void*)>>(
      [fn = std::move(fn)](App& app, void* event) mutable {
        fn(*static_cast<const E*>(event), app);
      });
  return add_listener(
      Listener{ListenerKind::event, emitter.id(), typeid(E), owner, std::move(call)});
}

template <class U>
Subscription App::observe_release_for(const Entity<U>& entity, std::optional<EntityId> owner,
                                      UniqueFunction<void(U&, App&)> fn) {
  auto call = std::make_shared<UniqueFunction<void(App&, void*)>>(
      [fn = std::move(fn)](App& app, void* value) mutable { fn(*static_cast<U*>(value), app); });
  return add_listener(
      Listener{ListenerKind::release, entity.id(), typeid(void), owner, std::move(call)});
}

template <class E>
void App::emit_from(EntityId emitter, E event) {
  // The event is moved to the heap and handed to push_effect with a fresh sequence number from
  // seq_; no listener is called within this function.
  push_effect(EmitEffect{emitter, typeid(E), std::make_shared<E>(std::move(event)), ++seq_});
}

template <class A>
void App::on_action(std::function<void(const A&, App&)> handler) {
  // There is one handler per action type: a later on_action for the same A replaces the earlier
  // one.
  global_actions_[std::type_index(typeid(A))] = [handler = std::move(handler)](const Action& a,
                                                                               App& app) {
    handler(static_cast<const A&>(a), app);
  };
}

template <class F>
bool App::update_window(AnyWindowHandle handle, F&& f) {
  Window* w = window(handle);
  // Returns false without calling f when the handle names no window.
  if (!w) return false;
  Batch batch(*this);
  std::forward<F>(f)(*w, *this);
  return true;
}

template <class T>
AnyElement App::render_entity(const std::shared_ptr<detail::EntityRef>& ref, Window& window) {
  // The view renders inside update, so its slot is leased and it gets a Context for itself while
  // it builds its element tree.
  return update(Entity<T>(ref), [&](T& view, Context<T>& cx) { return view.render(window, cx); });
}

template <class T>
template <class E, class U, class F>
Subscription Context<T>::subscribe(const Entity<U>& emitter, F f) {
  return app_.subscribe_for<E>(
      emitter, entity_id(), [weak = weak(), f = std::move(f)](const E& event, App& app) mutable {
        // The subscription is owned by this entity's id; once this entity is released, weak.update
        // finds nothing and f is skipped.
        weak.update(app, [&](T& self, Context<T>& cx) { f(self, event, cx); });
      });
}

template <class T>
template <class U, class F>
Subscription Context<T>::observe_release(const Entity<U>& entity, F f) {
  return app_.observe_release_for<U>(
      entity, entity_id(), [weak = weak(), f = std::move(f)](U& value, App& app) mutable {
        weak.update(app, [&](T& self, Context<T>& cx) { f(self, value, cx); });
      });
}

template <class T>
template <class F>
void Context<T>::defer(F f) {
  app_.defer([weak = weak(), f = std::move(f)](App& app) mutable {
    weak.update(app, [&](T& self, Context<T>& cx) { f(self, cx); });
  });
}

template <class T>
template <class F>
Task Context<T>::after(std::chrono::nanoseconds delay, F f) {
  return app_.foreground().after(delay, [weak = weak(), f = std::move(f)](App& app) mutable {
    weak.update(app, [&](T& self, Context<T>& cx) { f(self, cx); });
  });
}

template <class T>
template <class F>
Task Context<T>::every(std::chrono::nanoseconds period, F f) {
  return app_.foreground().every(period, [weak = weak(), f = std::move(f)](App& app) mutable {
    bool keep = false;
    // The repeating task stops when f returns false or when the entity is gone, since keep then
    // stays false.
    bool alive = weak.update(app, [&](T& self, Context<T>& cx) { keep = f(self, cx); });
    return alive && keep;
  });
}

template <class T>
template <class Work, class Done>
Task Context<T>::background(Work work, Done done) {
  using R = std::invoke_result_t<Work&>;
  // Work that returns nothing gets a done without a result; otherwise the result is moved into
  // done.
  if constexpr (std::is_void_v<R>) {
    return app_.background().spawn(
        std::move(work), [weak = weak(), done = std::move(done)](App& app) mutable {
          weak.update(app, [&](T& self, Context<T>& cx) { done(self, cx); });
        });
  } else {
    return app_.background().spawn(
        std::move(work), [weak = weak(), done = std::move(done)](R result, App& app) mutable {
          weak.update(app, [&](T& self, Context<T>& cx) { done(self, std::move(result), cx); });
        });
  }
}

template <class T>
template <class A, class F>
std::function<void(const A&, Window&, App&)> Context<T>::listener(F f) const {
  return [weak = weak(), f = std::move(f)](const A& action, Window& window, App& app) mutable {
    weak.update(app, [&](T& self, Context<T>& cx) { f(self, action, window, cx); });
  };
}

template <class T>
template <class F>
bool WeakEntity<T>::update(App& app, F&& f) const {
  // upgrade yields none once the entity is released, and then f is not called.
  auto entity = upgrade();
  if (!entity) return false;
  app.update(*entity, std::forward<F>(f));
  return true;
}

template <class T>
std::optional<Entity<T>> AnyWindowHandle::root_as(const App& app) const {
  const Window* w = app.window(*this);
  if (!w || !w->root()) return std::nullopt;
  auto root = w->root()->downcast<T>();
  // A root that is in the middle of an update is reported as none, since reading it then would be
  // fatal.
  if (!root || app.is_in_update(root->id())) return std::nullopt;
  return root;
}

namespace detail {
template <class T>
AnyElement render_view(App& app, const std::shared_ptr<EntityRef>& ref, Window& window) {
  return app.render_entity<T>(ref, window);
}
}  // namespace detail

}  // namespace vorn::ui
