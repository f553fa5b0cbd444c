/*
 * Implements every desktop service in memory for tests. FakeRunLoop keeps two queues: a
 * mutex-guarded queue of posted messages that any thread may fill, and a main-thread list of
 * delayed messages that wait on the ManualClock and run only inside advance. FakeWorld is shared
 * by the workspace, accessibility and key-event fakes. A command-C sent to a FakeApp with a
 * copy_delay schedules a delayed message that writes the pasteboard, so a test must advance time
 * before the copy appears. The other fakes record what was done to them and answer from flags that
 * tests set.
 */
#include "os/fake/fake_desktop.h"

#include <algorithm>
#include <cassert>

#include "base/utf8.h"

namespace vorn::os::fake {

// ---- FakeRunLoop ----

void FakeRunLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
    ++posted_total_;
  }
  // Notified after the lock is released, so a thread woken in run_posted_until can take the lock
  // at once.
  posted_cv_.notify_all();
}

void FakeRunLoop::post_after(MessageKey key, std::chrono::milliseconds delay,
                             std::function<void()> fn) {
  // The order number breaks ties: two messages due at the same instant run in the order they were
  // posted. No lock is taken because delayed_ is touched only on the main thread.
  delayed_.push_back(
      Delayed{clock_.monotonic() + delay, next_order_++, std::move(key), std::move(fn)});
}

void FakeRunLoop::cancel(const MessageKey& key) {
  // Drops every delayed message whose key matches; posted messages are untouched.
  std::erase_if(delayed_, [&](const Delayed& d) { return d.key == key; });
}

std::size_t FakeRunLoop::run_posted() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      // The lock is held only while taking a message, so a message may post again without
      // deadlock. Messages it posts are picked up by this same loop.
      if (posted_.empty()) return ran;
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
    ++ran;
  }
}

bool FakeRunLoop::run_posted_until(const std::function<bool()>& done,
                                   std::chrono::milliseconds limit) {
  // The deadline is in real time, not on the virtual clock, because other threads make progress in
  // real time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    run_posted();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(mutex_);
    // Some conditions change without a post (another process ends): look again soon.
    const auto wake =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    // Sleeps until a post arrives or the wake time passes, whichever is first. With the default 20
    // s limit, done is rechecked at least every 5 ms.
    posted_cv_.wait_until(lock, wake, [&] { return !posted_.empty(); });
  }
}

std::size_t FakeRunLoop::posted_count() const {
  std::lock_guard lock(mutex_);
  // Counts posts ever made; running a message does not lower it.
  return posted_total_;
}

void FakeRunLoop::advance(std::chrono::milliseconds d) {
  // The target is fixed before anything runs, so messages scheduled during this call run only if
  // they fall due by the target.
  const auto target = clock_.monotonic() + d;
  for (;;) {
    run_posted();
    auto next =
        std::min_element(delayed_.begin(), delayed_.end(), [](const auto& a, const auto& b) {
          // Earliest due first, then earliest order; the list is scanned again each round because
          // a message may add or cancel others.
          return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    // Uses > rather than >=, so a message due exactly at the target still runs.
    if (next == delayed_.end() || next->due > target) break;
    // Moved out and erased before running, so its function may call post_after or cancel without
    // invalidating the iterator.
    Delayed due = std::move(*next);
    delayed_.erase(next);
    // The clock is set to the due time before the message runs. Example: at 0, advance(100) with
    // messages due at 30 and 70 runs the first at 30, drains posted messages, runs the second at
    // 70, then sets the clock to 100.
    if (due.due > clock_.monotonic()) clock_.advance(due.due - clock_.monotonic());
    due.fn();
  }
  if (target > clock_.monotonic()) clock_.advance(target - clock_.monotonic());
  // Drains what the last delayed message posted.
  run_posted();
}

std::size_t FakeRunLoop::pending(const MessageKey& key) const {
  return static_cast<std::size_t>(std::count_if(delayed_.begin(), delayed_.end(),
                                                [&](const Delayed& d) { return d.key == key; }));
}

std::optional<std::chrono::milliseconds> FakeRunLoop::due_in(const MessageKey& key) const {
  std::optional<std::chrono::nanoseconds> first;
  for (const auto& d : delayed_) {
    if (d.key == key && (!first || d.due < *first)) first = d.due;
  }
  if (!first) return std::nullopt;
  // Measured from the current virtual time and truncated toward zero, so 1.9 ms remaining reads as
  // 1 ms.
  return std::chrono::duration_cast<std::chrono::milliseconds>(*first - clock_.monotonic());
}

// ---- FakeWorld ----

FakeApp* FakeWorld::front() {
  // Null when no application is in front or the front pid has no entry.
  return frontmost ? app(*frontmost) : nullptr;
}

FakeApp* FakeWorld::app(pid_t pid) {
  auto it = apps.find(pid);
  // Points into the map node, which stays valid until that pid is erased or its FakeApp replaced.
  return it == apps.end() ? nullptr : &it->second;
}

// ---- FakePasteboard ----

std::optional<std::string> FakePasteboard::string_for_type(std::string_view type) const {
  // Items are searched in order and the first item holding the type wins.
  for (const auto& item : items_) {
    for (const auto& [t, bytes] : item.types) {
      if (t == type) return bytes;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::optional<std::string>>> FakePasteboard::read_attributed_strings()
    const {
  if (fail_attributed_read) return std::nullopt;
  std::vector<std::optional<std::string>> out;
  for (const auto& item : items_) {
    for (const auto& [t, bytes] : item.types) {
      // Each item contributes at most one string: the first of its types that is rich or plain
      // text. Items with neither type contribute nothing.
      if (t == kRichTextType || t == kPlainTextType) {
        out.emplace_back(utf8_lossy(bytes));
        break;
      }
    }
  }
  return out;
}

void FakePasteboard::clear_contents() {
  items_.clear();
  // Clearing moves the change count, as an empty pasteboard is a change.
  ++count_;
}

bool FakePasteboard::set_string(std::string_view text, std::string_view type) {
  // Writes into the last item, creating one when empty. An existing entry of the same type is
  // replaced, and the count does not move. For example, clear, then set plain "a", then rich "b",
  // gives one item with two types and one count step.
  if (items_.empty()) items_.emplace_back();
  auto& types = items_.back().types;
  std::erase_if(types, [&](const auto& p) { return p.first == type; });
  types.emplace_back(std::string(type), std::string(text));
  return true;
}

bool FakePasteboard::restore(const PasteboardSnapshot& items) {
  // Restoring moves the count exactly once, through clear_contents.
  clear_contents();
  items_ = items;
  return true;
}

void FakePasteboard::external_copy(std::string_view text) {
  external_items({PasteboardItem{{{std::string(kPlainTextType), std::string(text)}}}});
}

void FakePasteboard::set_rich_only(std::string_view text) {
  external_items({PasteboardItem{{{std::string(kRichTextType), std::string(text)}}}});
}

void FakePasteboard::external_items(PasteboardSnapshot items) {
  items_ = std::move(items);
  // One count step per external write, however many items it holds.
  ++count_;
}

// ---- FakeWorkspace ----

std::optional<RunningApp> FakeWorkspace::frontmost() const {
  if (auto* app = world_.front()) return app->info;
  return std::nullopt;
}

bool FakeWorkspace::open_url(std::string_view url) {
  // Without an opener nothing is recorded.
  if (!url_opener_present) return false;
  opened_urls.emplace_back(url);
  return true;
}

// ---- FakeAccessibility ----

bool FakeAccessibility::trusted_with_prompt() {
  // Counted even when already trusted.
  ++prompts;
  return trusted;
}

AxRead FakeAccessibility::focused_selected_text() {
  ++reads;
  // Checks run in a fixed order: system-wide failure, then no front application, then the
  // enhanced-UI gate, then the application's own status. Selected text is returned only for status
  // text.
  if (system_wide_fails) return {AxRead::Status::failed, {}};
  FakeApp* app = world_.front();
  if (app == nullptr) return {AxRead::Status::no_focused_element, {}};
  if (app->selection_needs_enhanced_ui && !app->enhanced_ui) return {AxRead::Status::no_value, {}};
  if (app->ax_status == AxRead::Status::text) return {AxRead::Status::text, app->selection};
  return {app->ax_status, {}};
}

bool FakeAccessibility::set_enhanced_user_interface(pid_t pid, bool on) {
  FakeApp* app = world_.app(pid);
  // An unknown pid changes and records nothing.
  if (app == nullptr) return false;
  enhanced_ui_sets.emplace_back(pid, on);
  app->enhanced_ui = on;
  return true;
}

// ---- FakeKeyEvents ----

std::optional<KeyStroke> FakeKeyEvents::make_keystroke(uint16_t key_code, uint64_t flags) {
  if (fail_source) return std::nullopt;
  return KeyStroke{key_code, flags};
}

void FakeKeyEvents::post_to_pid(pid_t pid, const KeyStroke& stroke) {
  // The post is recorded before delivery, even when no application has this pid.
  posts.push_back(Post{pid, false, stroke});
  deliver(world_.app(pid), stroke);
}

void FakeKeyEvents::post_hid(const KeyStroke& stroke) {
  // Goes to whichever application is in front at the moment of posting; it is recorded with pid 0.
  posts.push_back(Post{0, true, stroke});
  deliver(world_.front(), stroke);
}

void FakeKeyEvents::deliver(FakeApp* app, const KeyStroke& stroke) {
  constexpr uint16_t kKeyC = 8;
  // Only the stroke with the key code named kKeyC and flags exactly equal to command counts;
  // command with shift, for example, is ignored.
  if (app == nullptr || stroke.key_code != kKeyC || stroke.flags != kEventFlagCommand) return;
  ++app->copies_received;
  // The command is counted even by an application that never copies.
  if (!app->copy_delay) return;
  const pid_t pid = app->info.pid;
  // Captures the pid, not the FakeApp pointer, and looks the application up again when the delay
  // ends; if it is gone, nothing is copied. copy_text, or the selection, is read at that later
  // moment.
  run_loop_.post_after(MessageKey{"fake-app-copy", nullptr}, *app->copy_delay, [this, pid] {
    if (FakeApp* a = world_.app(pid))
      pasteboard_.external_copy(a->copy_text.value_or(a->selection));
  });
}

// ---- FakeHotKeys ----

Result<void> FakeHotKeys::install_handler(std::function<void(HotKeyId)> handler) {
  ++install_calls;
  // install_calls counts attempts and handlers_installed counts successes; a failed install keeps
  // the previous handler.
  if (fail_install) return fail(ErrorKind::process, -1, "event handler not installed");
  handler_ = std::move(handler);
  ++handlers_installed;
  return {};
}

Result<HotKeyRef> FakeHotKeys::register_hot_key(uint32_t key_code, uint32_t modifiers,
                                                HotKeyId id) {
  const bool taken = std::any_of(live_.begin(), live_.end(), [&](const auto& entry) {
    return entry.second.key_code == key_code && entry.second.modifiers == modifiers;
  });
  // A combination conflicts with a live registration or a refused pair. Ids are not compared, so
  // one id may hold several combinations.
  if (taken || refused_.contains({key_code, modifiers})) {
    return fail(ErrorKind::invalid, -9878, "hot key already taken");
  }
  // Refs start at 1 and are never reused, even after unregistering.
  const HotKeyRef ref = next_ref_++;
  live_.emplace(ref, Registration{key_code, modifiers, id});
  return ref;
}

void FakeHotKeys::unregister_hot_key(HotKeyRef ref) {
  live_.erase(ref);
}

std::vector<FakeHotKeys::Registration> FakeHotKeys::registrations() const {
  std::vector<Registration> out;
  for (const auto& [ref, r] : live_) out.push_back(r);  // refs ascend in registration order
  return out;
}

void FakeHotKeys::press(HotKeyId id) {
  // The id is not checked against registrations.
  if (handler_) handler_(id);
}

// ---- FakeEventTaps ----

struct FakeEventTaps::Tap final : EventTap {
  Tap(FakeEventTaps& taps, uint64_t events, std::function<void(const TapEvent&)> on_event)
      : owner(taps), mask(events), callback(std::move(on_event)) {
    // A tap adds itself on construction and removes itself in its destructor, so live_ holds only
    // taps still owned; the owner must outlive them.
    owner.live_.push_back(this);
  }
  ~Tap() override { std::erase(owner.live_, this); }
  void set_enabled(bool on) override { enabled = on; }

  FakeEventTaps& owner;
  uint64_t mask;
  std::function<void(const TapEvent&)> callback;
  bool enabled = false;
};

std::unique_ptr<EventTap> FakeEventTaps::create(uint64_t mask,
                                                std::function<void(const TapEvent&)> callback) {
  if (fail_create) return nullptr;
  ++created;
  last_mask = mask;
  return std::make_unique<Tap>(*this, mask, std::move(callback));
}

void FakeEventTaps::inject(const TapEvent& event) {
  // The loop walks a copy taken at the start, so a tap created by a callback does not receive this
  // event.
  const auto taps = live_;
  for (Tap* tap : taps) {
    // Type other never reaches a tap. Left mouse up is value 2, so it needs mask bit 0x4.
    if (tap->enabled && event.type != TapEventType::other &&
        (tap->mask & tap_mask_bit(event.type))) {
      tap->callback(event);
    }
  }
}

bool FakeEventTaps::any_enabled() const {
  return std::any_of(live_.begin(), live_.end(), [](const Tap* t) { return t->enabled; });
}

// ---- Toast ----

double FakeToastWindow::size_label_to_fit(double origin_x, double origin_y) {
  // Width comes from the measure function; height keeps the one given in the options.
  label_frame = Rect{origin_x, origin_y, measure_(text), options.label_frame.height};
  return label_frame.width;
}

FakeToastSurface::FakeToastSurface(std::function<double(std::string_view)> measure)
    : measure_(std::move(measure)) {
  if (!measure_) {
    // Example: "héllo" has 5 scalars and so measures 32.5.
    measure_ = [](std::string_view text) { return 6.5 * static_cast<double>(count_scalars(text)); };
  }
}

std::unique_ptr<ToastWindow> FakeToastSurface::create(const ToastWindowOptions& options) {
  if (fail_create) return nullptr;
  auto w = std::make_unique<FakeToastWindow>(options, measure_);
  // Non-owning: the caller owns the window.
  window = w.get();
  ++created;
  return w;
}

// ---- Status bar ----

bool FakeStatusItem::set_image(std::string_view png, double width, double height, bool tmpl) {
  // A PNG opens with its signature and the IHDR chunk of a non-empty image.
  static constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  // 33 bytes covers the 8-byte signature, the IHDR length and type (8), its 13 data bytes and its
  // 4-byte CRC. The chunk type sits at offset 12.
  if (!decodes || png.size() < 33 || png.substr(0, 8) != kSignature || png.substr(12, 4) != "IHDR")
    return false;
  auto be32 = [&](std::size_t at) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  // The PNG's width (offset 16) and height (offset 20) must be non-zero. The stored size is the
  // given display size, not these values.
  if (be32(16) == 0 || be32(20) == 0) return false;
  has_image = true;
  image_size = Size{width, height};
  template_image = tmpl;
  return true;
}

std::unique_ptr<StatusItem> FakeStatusBar::create_item(double length) {
  if (absent) return nullptr;
  auto i = std::make_unique<FakeStatusItem>();
  // Copied at creation, so changing images_decode later affects only items created later.
  i->decodes = images_decode;
  item = i.get();
  last_length = length;
  ++created;
  return i;
}

// ---- Sharing ----

bool FakeSharing::show_picker(std::string_view text, const Rect& anchor, WindowRef window,
                              int preferred_edge) {
  if (fail) return false;
  shown.push_back(Shown{std::string(text), anchor, window, preferred_edge});
  return true;
}

// ---- Windows ----

WindowRef FakeAppWindows::add(Window w) {
  // Handles start at 1 and are never reused.
  const WindowRef ref = next_++;
  windows_.emplace(ref, w);
  order_.push_back(ref);
  return ref;
}

void FakeAppWindows::remove(WindowRef w) {
  windows_.erase(w);
  std::erase(order_, w);
  // Removing the key window leaves no key window.
  if (key == w) key.reset();
}

const FakeAppWindows::Window* FakeAppWindows::find(WindowRef w) const {
  auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : &it->second;
}

FakeAppWindows::Window* FakeAppWindows::find(WindowRef w) {
  auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : &it->second;
}

void FakeAppWindows::hide_app() {
  hidden = true;
  active = false;
  ++hides;
}

void FakeAppWindows::activate_ignoring_other_apps() {
  active = true;
  ++activations;
}

uint64_t FakeAppWindows::style_mask(WindowRef w) const {
  const Window* win = find(w);
  return win ? win->style_mask : 0;
}
bool FakeAppWindows::is_panel(WindowRef w) const {
  const Window* win = find(w);
  return win && win->panel;
}
bool FakeAppWindows::is_visible(WindowRef w) const {
  const Window* win = find(w);
  // Visible needs the window's flag, no miniaturization, and the application not hidden.
  return win && win->visible && !win->miniaturized && !hidden;
}
bool FakeAppWindows::is_miniaturized(WindowRef w) const {
  const Window* win = find(w);
  return win && win->miniaturized;
}
std::optional<Size> FakeAppWindows::content_view_size(WindowRef w) const {
  const Window* win = find(w);
  return win ? win->content_view : std::nullopt;
}
void FakeAppWindows::deminiaturize(WindowRef w) {
  if (Window* win = find(w)) win->miniaturized = false;
}
void FakeAppWindows::make_key_and_order_front(WindowRef w) {
  if (Window* win = find(w)) {
    win->visible = true;
    ++win->fronted;
    // Shows the window and makes it key, but does not deminiaturize it or unhide the application.
    key = w;
  }
}
void FakeAppWindows::set_level(WindowRef w, int level) {
  if (Window* win = find(w)) win->level = level;
}
void FakeAppWindows::set_content_min_size(WindowRef w, Size size) {
  if (Window* win = find(w)) win->min_size = size;
}
void FakeAppWindows::set_content_max_size(WindowRef w, Size size) {
  if (Window* win = find(w)) win->max_size = size;
}
bool FakeAppWindows::set_button_hidden(WindowRef w, WindowButton button, bool hide) {
  Window* win = find(w);
  if (win == nullptr) return false;
  auto& b = win->buttons[static_cast<std::size_t>(button)];
  // A window without this button refuses and stays unchanged.
  if (!b) return false;
  *b = hide;
  return true;
}
void FakeAppWindows::set_hides_on_deactivate(WindowRef w, bool hides_on) {
  if (Window* win = find(w)) win->hides_on_deactivate = hides_on;
}
void FakeAppWindows::set_collection_behavior(WindowRef w, uint64_t behavior) {
  if (Window* win = find(w)) win->collection_behavior = behavior;
}

// ---- FakeDesktop ----

FakeDesktop::FakeDesktop(Timestamp start) : clock(start) {}

Desktop FakeDesktop::desktop() {
  // Arguments follow the field order of Desktop. The references point into this object, so the
  // Desktop is usable only while it lives.
  return Desktop{clock,      run_loop,    pasteboard,    workspace,  hot_keys,   accessibility,
                 key_events, event_taps,  toast_surface, screens,    status_bar, permissions,
                 sharing,    app_windows, system_info,   file_panels};
}

FakeApp& FakeDesktop::add_app(FakeApp app) {
  const pid_t pid = app.info.pid;
  // Pid 0 is the one recorded for HID posts; the assert checks only in builds where assert is
  // active.
  assert(pid != 0);
  // An existing application with the same pid is replaced, and the returned reference points into
  // the map.
  auto [it, inserted] = world.apps.insert_or_assign(pid, std::move(app));
  (void)inserted;
  return it->second;
}

}  // namespace vorn::os::fake
