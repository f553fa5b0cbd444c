#pragma once
// The application core: the App, its entities and their update contexts.
//
// Entities. App::make creates an entity and hands back a strong handle; every
// change goes through App::update (or Context/WeakEntity helpers), which leases
// the value for the duration of the call. A second update of a leased entity is
// a programming error and stops the program ("re-entrant update"), in every
// build: it would hand out two mutable references to one value.
//
// Effects. notify, emit, releases of entities, defer and window removal are
// queued and run, in order, once the outermost update (or dispatch, timer, draw
// or posted task) has returned. So a subscriber may drop the emitter of the
// event it is handling, and a view may drop itself; its value goes only when
// the queue reaches its release. A subscription sees only events emitted after
// it was made.
//
// Threads. Everything here is main-thread only, except MainThreadPoster and
// BackgroundExecutor jobs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/fatal.h"
#include "base/time.h"
#include "ui/action.h"
#include "ui/clipboard.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/events.h"
#include "ui/executor.h"
#include "ui/focus.h"
#include "ui/function.h"
#include "ui/geometry.h"
#include "ui/input_handler.h"
#include "ui/keymap.h"
#include "ui/platform.h"
#include "ui/view.h"
#include "ui/window.h"

namespace vorn::ui {

// Embedded files by exact path (icons, logos, fonts).
class AssetSource {
 public:
  AssetSource() = default;
  AssetSource(const AssetSource&) = delete;
  AssetSource& operator=(const AssetSource&) = delete;
  virtual ~AssetSource() = default;
  // The bytes at exactly `path` (case-sensitive); none when there is no such asset.
  [[nodiscard]] virtual std::optional<std::span<const std::uint8_t>> load(
      std::string_view path) const = 0;
};

struct AppOptions {
  BackgroundExecutor::Mode background = BackgroundExecutor::Mode::threads;
};

class App final {
 public:
  explicit App(Platform& platform, AppOptions options = {});
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // --- Running -------------------------------------------------------------
  // Runs the platform's loop with `on_start` as its first callback; returns after quit().
  void run(UniqueFunction<void(App&)> on_start);
  // The handler the platform calls when the user reopens the running application.
  void on_reopen(UniqueFunction<void(App&)> handler) { reopen_ = std::move(handler); }
  // Backend: the user asked to reopen the application (runs the reopen handler).
  void reopen();
  void quit() { platform_.quit(); }
  // Brings the application to the front, ignoring other applications.
  void activate() { platform_.activate(); }

  // --- Assets --------------------------------------------------------------
  void set_assets(std::shared_ptr<const AssetSource> assets) { assets_ = std::move(assets); }
  // The asset at `path`; none when it is not in the source or no source is set.
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> asset(std::string_view path) const;
  // The pixel size of the picture file at `path` (the platform's reading),
  // read again only when the file's modification time changed; none when it
  // cannot be read.
  [[nodiscard]] std::optional<Size> image_file_size(const std::string& path);

  // --- Entities --------------------------------------------------------------
  // Creates an entity whose value is `build(Context<T>&)`; the value is leased while built.
  template <class T, class Build>
  Entity<T> make(Build&& build);
  // Runs `f(T&, Context<T>&)` with the value leased; returns what f returns.
  // Fatal when the entity is already in an update.
  template <class T, class F>
  decltype(auto) update(const Entity<T>& entity, F&& f);
  // The value for reading; fatal while it is in an update.
  template <class T>
  [[nodiscard]] const T& read(const Entity<T>& entity) const;
  // The value for reading; null while it is in an update.
  template <class T>
  [[nodiscard]] const T* try_read(const Entity<T>& entity) const;
  [[nodiscard]] bool is_in_update(EntityId id) const;
  [[nodiscard]] bool is_alive(EntityId id) const { return entities_.contains(id.value); }
  [[nodiscard]] std::size_t entity_count() const { return entities_.size(); }

  // Queues a redraw of every window whose last frame showed `id`.
  void notify(EntityId id);
  // The same for a caret's blink: a window whose last frame painted `id`'s
  // carets repaints only them (Window::paint_caret).
  void notify_caret(EntityId id);
  // Runs `fn` once the current update has ended (at once when none runs).
  void defer(UniqueFunction<void(App&)> fn);
  // Calls `fn(event, app)` for each E that `emitter` emits after this call,
  // while the emitter and the token live.
  template <class E, class U>
  Subscription subscribe(const Entity<U>& emitter, UniqueFunction<void(const E&, App&)> fn) {
    return subscribe_for<E>(emitter, std::nullopt, std::move(fn));
  }
  // Calls `fn(value, app)` when `entity` is released, just before its value goes.
  template <class U>
  Subscription observe_release(const Entity<U>& entity, UniqueFunction<void(U&, App&)> fn) {
    return observe_release_for<U>(entity, std::nullopt, std::move(fn));
  }

  // --- Executors and services --------------------------------------------------
  [[nodiscard]] ForegroundExecutor& foreground() { return foreground_; }
  [[nodiscard]] BackgroundExecutor& background() { return background_; }
  [[nodiscard]] MainThreadPoster main_thread_poster() const {
    return MainThreadPoster(main_queue_);
  }
  [[nodiscard]] const Clock& clock() const { return platform_.clock(); }
  [[nodiscard]] Clipboard& clipboard() { return platform_.clipboard(); }
  [[nodiscard]] Bounds primary_display() const { return platform_.primary_display(); }
  // The platform's shaper, which every window shares (fonts go here before the first window).
  [[nodiscard]] TextSystem& text_system() { return platform_.text_system(); }
  [[nodiscard]] FocusHandle focus_handle() { return FocusHandle(FocusId{++seq_}); }

  // --- Actions and keys ------------------------------------------------------
  // Installs bindings after the present ones (see Keymap::add).
  [[nodiscard]] Result<void> bind_keys(std::span<const KeyBinding> bindings) {
    return keymap_.add(bindings);
  }
  [[nodiscard]] const Keymap& keymap() const { return keymap_; }
  // The handler of `A` when no element of the focused window handled it. Replaces an earlier one.
  template <class A>
  void on_action(std::function<void(const A&, App&)> handler);
  // Dispatches `action` from the focus of `window` up to its root, then to the
  // global handler. True when something handled it. `window` may be gone.
  bool dispatch_action(AnyWindowHandle window, const Action& action);
  // Matches `keystroke` against the keymap with `window`'s key contexts and
  // dispatches the bound action. True when a binding matched.
  bool dispatch_keystroke(AnyWindowHandle window, const Keystroke& keystroke);

  // Text input for the focused element of `window` (platform input events).
  // Each is false when nothing focused there takes text.
  // Typed or committed text, replacing the composition or the selection.
  bool send_text(AnyWindowHandle window, std::string_view text);
  // Composition text from an input method; empty text cancels the composition.
  bool send_composition(AnyWindowHandle window, std::string_view text,
                        std::optional<Utf16Range> selected);
  // The input method ended the composition, keeping its text.
  bool send_unmark(AnyWindowHandle window);

  // Pointer input for `window`, hit-tested against its last frame. False
  // when the window is gone.
  bool dispatch_pointer(AnyWindowHandle window, const PointerEvent& event);
  // Files dropped on `window`; false when nothing there takes them.
  bool drop_paths(AnyWindowHandle window, FileDropEvent event);
  // Files being dragged over `window` at `position`, or gone from it (none).
  // False when the window is gone.
  bool drag_files(AnyWindowHandle window, std::optional<Point> position);
  // The same as a drag event (entered, moved or left).
  bool drag_files(AnyWindowHandle window, const FileDragEvent& event);

  // --- Windows -----------------------------------------------------------------
  using RootBuilder = UniqueFunction<AnyView(Window&, App&)>;
  // Opens a window (centred on the primary display when `options` has no
  // origin) whose root view `build` makes. Its first frame is drawn at once
  // when no update is running, else at the next turn of the loop.
  [[nodiscard]] Result<AnyWindowHandle> open_window(WindowOptions options, RootBuilder build);
  // Open windows, oldest first.
  [[nodiscard]] std::vector<AnyWindowHandle> windows() const;
  [[nodiscard]] Window* window(AnyWindowHandle handle);
  [[nodiscard]] const Window* window(AnyWindowHandle handle) const;
  // Runs `f(Window&, App&)` when the window is open; false when it is gone.
  template <class F>
  bool update_window(AnyWindowHandle handle, F&& f);

  // --- Loop pump (backends and the test harness; never inside an update) ------------
  [[nodiscard]] std::optional<std::chrono::nanoseconds> next_timer_deadline() {
    return foreground_.next_deadline();
  }
  std::size_t run_due_timers();
  // Runs work posted from other threads until the queue is empty; returns how much ran.
  std::size_t drain_main_queue();
  // Draws every window that needs it; returns how many were drawn.
  std::size_t draw_dirty_windows();
  // Runs `fn` once, right after draw_dirty_windows next draws a window and
  // before the loop handles anything else; what it makes dirty is drawn again
  // then. (Work the first frame need not wait for, done before any input.)
  void after_next_frame(UniqueFunction<void(App&)> fn);

  // For views (AnyView): renders entity `ref` as a T.
  template <class T>
  AnyElement render_entity(const std::shared_ptr<detail::EntityRef>& ref, Window& window);

 private:
  friend struct detail::EntityRef;
  friend class Subscription;
  friend class ForegroundExecutor;
  friend class Window;
  template <class T>
  friend class Context;

  struct Slot {
    explicit Slot(std::type_index t) : type(t) {}
    virtual ~Slot() = default;
    virtual void* value() = 0;
    std::type_index type;
    bool leased = false;
  };
  template <class T>
  struct TypedSlot final : Slot {
    TypedSlot() : Slot(typeid(T)) {}
    void* value() override { return &*content; }
    std::optional<T> content;
  };
  enum class ListenerKind { event, release };
  struct Listener {
    ListenerKind kind;
    EntityId source;
    std::type_index event_type;
    std::optional<EntityId> owner;  // an entity whose release ends the listener
    std::shared_ptr<UniqueFunction<void(App&, void*)>> fn;
  };
  struct NotifyEffect {
    EntityId id;
    bool caret_only = false;
  };
  struct EmitEffect {
    EntityId emitter;
    std::type_index type;
    std::shared_ptr<void> event;
    std::uint64_t seq;
  };
  struct ReleaseEffect {
    EntityId id;
  };
  struct DeferEffect {
    UniqueFunction<void(App&)> fn;
  };
  struct RemoveWindowEffect {
    WindowId id;
  };
  using Effect =
      std::variant<NotifyEffect, EmitEffect, ReleaseEffect, DeferEffect, RemoveWindowEffect>;

  // Holds effects back while user code runs; the outermost one flushes them.
  class Batch {
   public:
    explicit Batch(App& app) : app_(app) { ++app_.depth_; }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch() {
      if (--app_.depth_ == 0) app_.flush_effects();
    }

   private:
    App& app_;
  };

  template <class T>
  TypedSlot<T>& slot_of(EntityId id) const;
  void push_effect(Effect effect);
  void flush_effects();
  void run_effect(Effect& effect);
  void release_entity(EntityId id);
  void deliver(const EmitEffect& emit);
  void remove_window_now(WindowId id);
  void entity_dropped(EntityId id) { push_effect(ReleaseEffect{id}); }
  void remove_listener(std::uint64_t id) { listeners_.erase(id); }
  Subscription add_listener(Listener listener);
  template <class E>
  void emit_from(EntityId emitter, E event);
  // As subscribe and observe_release; the listener also ends when `owner` is released.
  template <class E, class U>
  Subscription subscribe_for(const Entity<U>& emitter, std::optional<EntityId> owner,
                             UniqueFunction<void(const E&, App&)> fn);
  template <class U>
  Subscription observe_release_for(const Entity<U>& entity, std::optional<EntityId> owner,
                                   UniqueFunction<void(U&, App&)> fn);
  void queue_remove_window(WindowId id) { push_effect(RemoveWindowEffect{id}); }
  void draw_window(Window& window);
  bool run_global_action(const Action& action);

  Platform& platform_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::shared_ptr<detail::AppLink> link_;
  std::shared_ptr<detail::MainQueue> main_queue_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Slot>> entities_;
  std::map<std::uint64_t, Listener> listeners_;  // by id: creation order
  std::deque<Effect> effects_;
  std::vector<UniqueFunction<void(App&)>> after_frame_;
  int depth_ = 0;
  bool flushing_ = false;
  std::uint64_t seq_ = 0;  // ids of entities, listeners, focus handles, windows; emit order
  std::vector<std::unique_ptr<Window>> windows_;
  Keymap keymap_;
  std::unordered_map<std::type_index, std::function<void(const Action&, App&)>> global_actions_;
  UniqueFunction<void(App&)> reopen_;
  std::shared_ptr<const AssetSource> assets_;
  struct ImageSizeEntry {
    std::filesystem::file_time_type modified;
    std::optional<Size> size;
  };
  std::unordered_map<std::string, ImageSizeEntry> image_sizes_;  // by path
  ForegroundExecutor foreground_;
  BackgroundExecutor background_;
};

// The handle of the entity being updated, with its effects.
template <class T>
class Context final {
 public:
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  [[nodiscard]] App& app() { return app_; }
  [[nodiscard]] EntityId entity_id() const { return ref_->id; }
  [[nodiscard]] Entity<T> entity() const { return Entity<T>(ref_); }
  [[nodiscard]] WeakEntity<T> weak() const { return entity().downgrade(); }

  // Redraws the views that show this entity, after the update.
  void notify() { app_.notify(ref_->id); }
  // Only this entity's caret changed (a blink): App::notify_caret.
  void notify_caret() { app_.notify_caret(ref_->id); }
  // Delivers `event` to the subscribers of this entity for E, after the update.
  template <class E>
  void emit(E event) {
    app_.emit_from(ref_->id, std::move(event));
  }
  // Calls `f(T&, const E&, Context<T>&)` on this entity for each E that
  // `emitter` emits from now on, while both live and the token is held.
  template <class E, class U, class F>
  Subscription subscribe(const Entity<U>& emitter, F f);
  // Calls `f(T&, U&, Context<T>&)` on this entity when `entity` is released.
  template <class U, class F>
  Subscription observe_release(const Entity<U>& entity, F f);
  // Runs `f(T&, Context<T>&)` after the current update, if this entity still lives.
  template <class F>
  void defer(F f);
  [[nodiscard]] FocusHandle focus_handle() { return app_.focus_handle(); }

  // Timers holding only a weak handle: they end when the entity is gone.
  // `f(T&, Context<T>&)` once after `delay`.
  template <class F>
  Task after(std::chrono::nanoseconds delay, F f);
  // `f(T&, Context<T>&) -> bool` every `period` while it returns true.
  template <class F>
  Task every(std::chrono::nanoseconds period, F f);
  // Runs `work()` off the main thread, then `done(T&, result, Context<T>&)`
  // (`done(T&, Context<T>&)` for void work) if the entity still lives.
  template <class Work, class Done>
  Task background(Work work, Done done);
  // An action listener for elements that runs `f(T&, const A&, Window&, Context<T>&)`
  // in an update of this entity (nothing when it is gone).
  template <class A, class F>
  [[nodiscard]] std::function<void(const A&, Window&, App&)> listener(F f) const;

 private:
  friend class App;
  Context(App& app, const std::shared_ptr<detail::EntityRef>& ref) : app_(app), ref_(ref) {}
  App& app_;
  const std::shared_ptr<detail::EntityRef>& ref_;
};

}  // namespace vorn::ui

#include "ui/detail/app_impl.h"
