/*
 * Implements the App's effect queue and the entry points that feed it. Each input dispatch, window
 * build, draw, posted task and start or reopen callback runs inside a Batch, which raises depth_.
 * While depth_ is above zero, the notify, emit, release, defer and window-removal effects that are
 * pushed wait in effects_. When the outermost Batch ends, flush_effects runs them in order.
 * Handles and subscriptions reach the App only through the shared AppLink, whose app pointer the
 * destructor clears. The loop pump methods run only between updates, when depth_ is zero.
 */
#include "ui/app.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <system_error>

namespace vorn::ui {

namespace detail {
EntityRef::~EntityRef() {
  // A dropped handle queues the entity's release rather than destroying it here, so the value
  // lives until the queue reaches that ReleaseEffect.
  if (link && link->app) link->app->entity_dropped(id);
}
}  // namespace detail

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    link_ = std::move(other.link_);
    // Leaves other with id 0, so a later reset of other removes no listener.
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Subscription::reset() {
  // Id 0 marks an empty token; a cleared link means the App is gone and there is nothing to
  // remove.
  if (id_ != 0 && link_ && link_->app) link_->app->remove_listener(id_);
  id_ = 0;
  link_.reset();
}

App::App(Platform& platform, AppOptions options)
    : platform_(platform),
      link_(std::make_shared<detail::AppLink>(detail::AppLink{this})),
      main_queue_(std::make_shared<detail::MainQueue>([&platform] { platform.wake(); })),
      foreground_(*this, platform.clock()),
      background_(main_queue_, options.background) {}

App::~App() {
  // From here on, handles and tokens that outlive us find no App.
  link_->app = nullptr;
  main_queue_->close();
  for (auto& w : windows_) w->platform_->close();
  // Values destroyed from here on may drop handles or tokens, but those find link_->app null and
  // do nothing.
  windows_.clear();
  effects_.clear();
  listeners_.clear();
  entities_.clear();
}

void App::run(UniqueFunction<void(App&)> on_start) {
  platform_.run(*this, [this, on_start = std::move(on_start)]() mutable {
    // The Batch makes effects pushed by on_start run only after it returns.
    Batch batch(*this);
    on_start(*this);
  });
}

void App::reopen() {
  // Does nothing when no handler has been set with on_reopen.
  if (!reopen_) return;
  Batch batch(*this);
  reopen_(*this);
}

std::optional<std::span<const std::uint8_t>> App::asset(std::string_view path) const {
  if (!assets_) return std::nullopt;
  return assets_->load(path);
}

// Caches sizes per path, checked against the file's modification time. If the file was read at
// time t1, later calls seeing t1 reuse the cached size. After an edit gives t2, the platform reads
// it again. A failed platform read is cached too, so it is not retried until the time changes. A
// failed stat drops the entry.
std::optional<Size> App::image_file_size(const std::string& path) {
  std::error_code error;
  const auto modified = std::filesystem::last_write_time(path, error);
  if (error) {
    image_sizes_.erase(path);
    return std::nullopt;
  }
  auto found = image_sizes_.find(path);
  if (found != image_sizes_.end() && found->second.modified == modified) return found->second.size;
  auto size = platform_.image_file_size(path);
  image_sizes_.insert_or_assign(path, ImageSizeEntry{modified, size});
  return size;
}

bool App::is_in_update(EntityId id) const {
  auto it = entities_.find(id.value);
  // An unknown or released id counts as not in an update.
  return it != entities_.end() && it->second->leased;
}

void App::notify(EntityId id) {
  push_effect(NotifyEffect{id});
}

void App::notify_caret(EntityId id) {
  push_effect(NotifyEffect{id, true});
}

void App::defer(UniqueFunction<void(App&)> fn) {
  push_effect(DeferEffect{std::move(fn)});
}

Subscription App::add_listener(Listener listener) {
  // The pre-increment makes ids start at 1, keeping 0 free for an empty Subscription. Because seq_
  // is shared, listener ids rise in creation order, which deliver relies on.
  std::uint64_t id = ++seq_;
  listeners_.emplace(id, std::move(listener));
  return Subscription(link_, id);
}

// --- Effects -------------------------------------------------------------------

void App::push_effect(Effect effect) {
  // Effects come from updates, handles and tokens: all main-thread only.
  assert(std::this_thread::get_id() == main_thread_ && "ui used off the main thread");
  effects_.push_back(std::move(effect));
  // Outside any Batch, the effect runs at once. Inside one, it waits for the outermost Batch.
  // During a flush, it joins the back of the loop already running.
  if (depth_ == 0 && !flushing_) flush_effects();
}

void App::flush_effects() {
  // Prevents re-entry: effects pushed while an effect runs are appended and handled by this same
  // loop, not a nested one.
  if (flushing_) return;
  flushing_ = true;
  while (!effects_.empty()) {
    // Moved out and popped before running, so effects that run_effect pushes land behind it
    // without disturbing the element being run.
    Effect effect = std::move(effects_.front());
    effects_.pop_front();
    run_effect(effect);
  }
  flushing_ = false;
}

void App::run_effect(Effect& effect) {
  if (auto* n = std::get_if<NotifyEffect>(&effect)) {
    for (auto& w : windows_) {
      // Only windows whose last frame showed the entity are touched. Caret-only notifies refresh
      // just the carets.
      if (!w->showed(n->id)) continue;
      if (n->caret_only) {
        w->refresh_carets(n->id);
      } else {
        w->refresh();
      }
    }
  } else if (auto* e = std::get_if<EmitEffect>(&effect)) {
    deliver(*e);
  } else if (auto* r = std::get_if<ReleaseEffect>(&effect)) {
    release_entity(r->id);
  } else if (auto* d = std::get_if<DeferEffect>(&effect)) {
    d->fn(*this);
  } else if (auto* rw = std::get_if<RemoveWindowEffect>(&effect)) {
    remove_window_now(rw->id);
  }
}

void App::deliver(const EmitEffect& emit) {
  // Listeners made after the emit have larger ids than its sequence number.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, l] : listeners_) {
    // Example: for an emit with seq 10 and matching listeners 4, 9 and 12, listener 12 is skipped.
    // The map is ordered by id, so the scan stops there.
    if (id > emit.seq) break;
    if (l.kind == ListenerKind::event && l.source == emit.emitter && l.event_type == emit.type) {
      ids.push_back(id);
    }
  }
  // Ids are gathered first and each is looked up again before the call, because callbacks can add
  // or erase listeners.
  for (std::uint64_t id : ids) {
    auto it = listeners_.find(id);  // an earlier listener may have ended this one
    if (it == listeners_.end()) continue;
    auto fn = it->second.fn;  // the call may end its own listener
    (*fn)(*this, emit.event.get());
  }
}

void App::release_entity(EntityId id) {
  auto it = entities_.find(id.value);
  if (it == entities_.end()) return;
  assert(!it->second->leased && "released while in an update");
  // The slot is taken out of entities_ before observers run, so is_alive already reports false to
  // them while the value itself still exists.
  std::unique_ptr<Slot> slot = std::move(it->second);
  entities_.erase(it);

  std::vector<std::uint64_t> observers;
  for (const auto& [lid, l] : listeners_) {
    if (l.kind == ListenerKind::release && l.source == id) observers.push_back(lid);
  }
  for (std::uint64_t lid : observers) {
    auto lit = listeners_.find(lid);
    if (lit == listeners_.end()) continue;
    auto fn = lit->second.fn;
    (*fn)(*this, slot->value());
  }
  // Ends both the listeners on this entity and those owned by it, such as subscriptions made from
  // its Context. Release listeners have already fired above.
  std::erase_if(listeners_, [&](const auto& entry) {
    const Listener& l = entry.second;
    return l.source == id || (l.owner && *l.owner == id);
  });
  // The value's destructor may drop further handles and tokens; those only queue effects.
  slot.reset();
}

void App::remove_window_now(WindowId id) {
  auto it =
      std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->id() == id; });
  if (it == windows_.end()) return;
  std::unique_ptr<Window> window = std::move(*it);
  // Erased from windows_ before closing, so lookups made during teardown no longer find it.
  windows_.erase(it);
  window->platform_->close();
  window.reset();  // drops the root view: its release is queued
}

// --- Actions -----------------------------------------------------------------------

bool App::run_global_action(const Action& action) {
  auto it = global_actions_.find(action.type());
  if (it == global_actions_.end()) return false;
  auto handler = it->second;  // the handler may replace itself
  handler(action, *this);
  return true;
}

bool App::dispatch_action(AnyWindowHandle handle, const Action& action) {
  Batch batch(*this);
  // The focused window's elements get the action first, then the global handler. A gone window
  // goes straight to the global handler.
  if (Window* w = window(handle); w && w->dispatch_to_elements(action)) return true;
  return run_global_action(action);
}

bool App::dispatch_keystroke(AnyWindowHandle handle, const Keystroke& keystroke) {
  Batch batch(*this);
  std::vector<std::string> contexts;
  // A gone window matches with an empty context path.
  if (const Window* w = window(handle)) contexts = w->key_context_path();
  const BoundKey* binding = keymap_.match(keystroke, contexts);
  if (!binding) return false;
  std::unique_ptr<Action> action = binding->action->clone();
  // Returns true on any keymap match, whatever dispatch_action reports.
  dispatch_action(handle, *action);
  return true;
}

bool App::send_text(AnyWindowHandle handle, std::string_view text) {
  Batch batch(*this);
  Window* w = window(handle);
  InputHandler* h = w ? w->focused_input_handler() : nullptr;
  if (!h || !h->accepts_text_input(*w, *this)) return false;
  h->replace_text_in_range(std::nullopt, text, *w, *this);
  return true;
}

bool App::send_composition(AnyWindowHandle handle, std::string_view text,
                           std::optional<Utf16Range> selected) {
  Batch batch(*this);
  Window* w = window(handle);
  InputHandler* h = w ? w->focused_input_handler() : nullptr;
  if (!h || !h->accepts_text_input(*w, *this)) return false;
  h->replace_and_mark_text_in_range(std::nullopt, text, selected, *w, *this);
  return true;
}

bool App::send_unmark(AnyWindowHandle handle) {
  Batch batch(*this);
  Window* w = window(handle);
  InputHandler* h = w ? w->focused_input_handler() : nullptr;
  // Unlike send_text and send_composition, unmarking does not ask accepts_text_input.
  if (!h) return false;
  h->unmark_text(*w, *this);
  return true;
}

bool App::dispatch_pointer(AnyWindowHandle handle, const PointerEvent& event) {
  Batch batch(*this);
  Window* w = window(handle);
  if (!w) return false;
  w->dispatch_pointer(event);
  return true;
}

bool App::drop_paths(AnyWindowHandle handle, FileDropEvent event) {
  Batch batch(*this);
  Window* w = window(handle);
  return w && w->dispatch_drop(event);
}

bool App::drag_files(AnyWindowHandle handle, std::optional<Point> position) {
  Batch batch(*this);
  Window* w = window(handle);
  if (!w) return false;
  w->dispatch_file_drag(position);
  return true;
}

bool App::drag_files(AnyWindowHandle handle, const FileDragEvent& event) {
  Batch batch(*this);
  Window* w = window(handle);
  if (!w) return false;
  w->dispatch_file_drag(event);
  return true;
}

// --- Windows -------------------------------------------------------------------------

Result<AnyWindowHandle> App::open_window(WindowOptions options, RootBuilder build) {
  if (!options.origin)
    options.origin = centred_in(platform_.primary_display(), options.size).origin;
  auto platform_window = platform_.open_window(options);
  if (!platform_window) return std::unexpected(platform_window.error());
  WindowId id{++seq_};
  // The window is stored before its root is built, so build can already reach it by handle.
  windows_.push_back(std::make_unique<Window>(*this, id, options, std::move(*platform_window)));
  {
    // Effects pushed while building flush when this Batch ends, after root_ is set.
    Batch batch(*this);
    Window& w = *windows_.back();
    AnyView root = build(w, *this);
    w.root_ = std::move(root);
  }
  if (depth_ == 0) {
    // The window is looked up again because the flushed effects may already have removed it.
    // Inside an update, the first frame waits for draw_dirty_windows.
    if (Window* w = window(AnyWindowHandle(id))) draw_window(*w);
  }
  return AnyWindowHandle(id);
}

std::vector<AnyWindowHandle> App::windows() const {
  std::vector<AnyWindowHandle> out;
  out.reserve(windows_.size());
  for (const auto& w : windows_) out.push_back(w->handle());
  return out;
}

// Linear search over open windows; a closed or unknown handle yields null.
Window* App::window(AnyWindowHandle handle) {
  for (auto& w : windows_) {
    if (w->id() == handle.id()) return w.get();
  }
  return nullptr;
}

const Window* App::window(AnyWindowHandle handle) const {
  for (const auto& w : windows_) {
    if (w->id() == handle.id()) return w.get();
  }
  return nullptr;
}

void App::draw_window(Window& window) {
  // Effects pushed while drawing flush only after frame_drawn.
  Batch batch(*this);
  window.draw();
  window.platform_->frame_drawn(window, *this);
}

// --- Loop pump -------------------------------------------------------------------------

std::size_t App::run_due_timers() {
  assert(depth_ == 0 && "the loop runs timers between updates");
  return foreground_.run_due();
}

std::size_t App::drain_main_queue() {
  assert(depth_ == 0 && "the loop drains the queue between updates");
  std::size_t ran = 0;
  while (true) {
    // The queue is taken again after each round because tasks may post more work. The loop ends on
    // the first empty take.
    auto items = main_queue_->take_all();
    if (items.empty()) break;
    for (auto& fn : items) {
      // Each task gets its own Batch, so its effects flush before the next task runs.
      Batch batch(*this);
      fn(*this);
      ++ran;
    }
  }
  return ran;
}

std::size_t App::draw_dirty_windows() {
  assert(depth_ == 0 && "the loop draws between updates");
  // Ids are collected first, because a draw can flush effects that remove windows; each id is
  // looked up again below.
  std::vector<WindowId> dirty;
  for (const auto& w : windows_) {
    if (w->is_dirty() || w->has_carets_to_repaint()) dirty.push_back(w->id());
  }
  std::size_t drawn = 0;
  for (WindowId id : dirty) {
    Window* w = window(AnyWindowHandle(id));
    if (!w) continue;
    if (w->is_dirty()) {
      draw_window(*w);
    } else if (w->has_carets_to_repaint()) {
      // Nothing else changed: the last frame with its carets asked again.
      Batch batch(*this);
      w->repaint_carets();
      w->platform_->frame_drawn(*w, *this);
    }
    ++drawn;
  }
  // After-frame functions run only once some window was drawn. Exchanging the list first means
  // functions added meanwhile fall to the recursive call. That call draws what these dirtied and
  // adds its count, and it runs the new functions only if it draws something.
  if (drawn > 0 && !after_frame_.empty()) {
    for (auto& fn : std::exchange(after_frame_, {})) {
      Batch batch(*this);
      fn(*this);
    }
    drawn += draw_dirty_windows();
  }
  return drawn;
}

void App::after_next_frame(UniqueFunction<void(App&)> fn) {
  after_frame_.push_back(std::move(fn));
}

}  // namespace vorn::ui
