/*
 * Adapts the UI layer's App to os::AppWindows, so each os::WindowRef is a WindowId value that find
 * turns back into the App's window. Any query or command on a ref that names no window gives
 * false, nullopt or 0, or does nothing. Three maps hold state the UI window cannot report back:
 * the windows hide_app hid, so unhide_app shows just those; the size limits, so setting one bound
 * keeps the other; and each window's hidden buttons. bridged_to_ui assembles a Desktop from the
 * backend's services plus these UI-side ones.
 */
#include "platform/ui_app_windows.h"

namespace vorn::platform {

namespace {

// style_mask returns either this value or 0, never a partial set of the four flags.
constexpr std::uint64_t kTitledMask = 15;  // titled, closable, miniaturizable, resizable

// An ordinary window stays titled under a transparent title bar (the main
// window draws beneath its own); only a panel drawn edge to edge has none.
bool has_title_bar(const ui::Window& window) {
  // Any kind other than a floating panel returns here before its title bar options are read, so an
  // ordinary window drawing under a transparent, full-size title bar still reports 15.
  if (window.options().kind != ui::WindowKind::floating_panel) return true;
  const auto& bar = window.options().titlebar;
  // A panel with no title bar options, or with only one of the two flags set, still counts as
  // titled.
  return !(bar && bar->transparent && bar->full_size_content);
}

ui::Size to_ui(os::Size s) {
  return ui::Size{static_cast<float>(s.width), static_cast<float>(s.height)};
}

}  // namespace

// Returns null when the App holds no window with that id, for example after it closed.
ui::Window* UiAppWindows::find(os::WindowRef w) const {
  return app_.window(ui::AnyWindowHandle(ui::WindowId{w}));
}

// True as soon as any one window is active; with no windows the loop is empty and the result is
// false.
bool UiAppWindows::is_active() const {
  for (const ui::AnyWindowHandle& h : app_.windows()) {
    const ui::Window* window = app_.window(h);
    if (window && window->is_active()) return true;
  }
  return false;
}

// Skipping windows that are already hidden keeps them out of hidden_by_app_, so unhide_app does
// not bring back a window that was hidden before. A second call before unhide_app adds to the set
// rather than replacing it.
void UiAppWindows::hide_app() {
  for (const ui::AnyWindowHandle& h : app_.windows()) {
    ui::Window* window = app_.window(h);
    if (!window || !window->is_visible()) continue;
    window->hide();
    hidden_by_app_.insert(h.id().value);
  }
}

// Windows closed since hide_app are skipped by find; the set is emptied either way, so the next
// hide_app starts fresh.
void UiAppWindows::unhide_app() {
  for (os::WindowRef w : hidden_by_app_) {
    if (ui::Window* window = find(w)) window->show();
  }
  hidden_by_app_.clear();
}

// In the App's window order, which the test sees as opening order.
std::vector<os::WindowRef> UiAppWindows::windows() const {
  std::vector<os::WindowRef> refs;
  for (const ui::AnyWindowHandle& h : app_.windows()) refs.push_back(h.id().value);
  return refs;
}

// The first active window in the App's order, or nullopt when none is active.
std::optional<os::WindowRef> UiAppWindows::key_window() const {
  for (const ui::AnyWindowHandle& h : app_.windows()) {
    const ui::Window* window = app_.window(h);
    if (window && window->is_active()) return h.id().value;
  }
  return std::nullopt;
}

std::uint64_t UiAppWindows::style_mask(os::WindowRef w) const {
  const ui::Window* window = find(w);
  return window && has_title_bar(*window) ? kTitledMask : 0;
}

bool UiAppWindows::is_panel(os::WindowRef w) const {
  const ui::Window* window = find(w);
  return window && window->options().kind == ui::WindowKind::floating_panel;
}

bool UiAppWindows::is_visible(os::WindowRef w) const {
  const ui::Window* window = find(w);
  return window && window->is_visible();
}

bool UiAppWindows::is_miniaturized(os::WindowRef w) const {
  const ui::Window* window = find(w);
  return window && window->is_minimized();
}

// The App's float content size is copied field by field into os::Size.
std::optional<os::Size> UiAppWindows::content_view_size(os::WindowRef w) const {
  const ui::Window* window = find(w);
  if (!window) return std::nullopt;
  const ui::Size s = window->content_size();
  return os::Size{s.width, s.height};
}

void UiAppWindows::deminiaturize(os::WindowRef w) {
  if (ui::Window* window = find(w)) window->restore();
}

void UiAppWindows::make_key_and_order_front(os::WindowRef w) {
  if (ui::Window* window = find(w)) window->activate();
}

// A level equal to kFloatingWindowLevel keeps the window on top; one level below clears it again.
void UiAppWindows::set_level(os::WindowRef w, int level) {
  if (ui::Window* window = find(w)) window->set_always_on_top(level >= os::kFloatingWindowLevel);
}

// try_emplace creates the entry only on a window's first call, seeding min from the size it opened
// with and leaving max empty; later calls return the stored entry untouched, so earlier settings
// survive.
UiAppWindows::Limits& UiAppWindows::limits_of(os::WindowRef w, const ui::Window& window) {
  auto [it, added] = limits_.try_emplace(w);
  if (added) it->second.min = window.options().min_size;
  return it->second;
}

// set_content_size_limits takes both bounds at once, so the stored max goes along unchanged; after
// a max of 720x100000, a min of 380x600 still passes 720x100000 as max.
void UiAppWindows::set_content_min_size(os::WindowRef w, os::Size size) {
  ui::Window* window = find(w);
  if (!window) return;
  Limits& limits = limits_of(w, *window);
  limits.min = to_ui(size);
  window->set_content_size_limits(limits.min, limits.max);
}

// Mirrors set_content_min_size: the stored or seeded min goes along with the new max.
void UiAppWindows::set_content_max_size(os::WindowRef w, os::Size size) {
  ui::Window* window = find(w);
  if (!window) return;
  Limits& limits = limits_of(w, *window);
  limits.max = to_ui(size);
  window->set_content_size_limits(limits.min, limits.max);
}

bool UiAppWindows::set_button_hidden(os::WindowRef w, os::WindowButton button, bool hidden) {
  ui::Window* window = find(w);
  if (!window) return false;
  // The set is created on first use. Hiding close and minimize gives size 2 and the buttons stay
  // shown; hiding zoom makes 3 and hides them; showing any one drops to 2 and shows all again.
  // Hiding one twice does not change the count.
  std::set<os::WindowButton>& buttons = hidden_buttons_[w];
  if (hidden) {
    buttons.insert(button);
  } else {
    buttons.erase(button);
  }
  // The window hides its buttons together: hidden once all three are.
  window->set_buttons_hidden(buttons.size() == 3);
  return true;
}

void UiAppWindows::set_collection_behavior(os::WindowRef w, std::uint64_t behavior) {
  // Only the kCanJoinAllSpaces bit is read; a mask without it clears stickiness set by an earlier
  // call.
  if (ui::Window* window = find(w)) window->set_sticky((behavior & os::kCanJoinAllSpaces) != 0);
}

os::Desktop bridged_to_ui(const os::Desktop& base, const Clock& clock, os::RunLoop& run_loop,
                          os::AppWindows& windows, os::KeyEvents* key_events) {
  return os::Desktop{
      .clock = clock,
      .run_loop = run_loop,
      .pasteboard = base.pasteboard,
      .workspace = base.workspace,
      .hot_keys = base.hot_keys,
      .accessibility = base.accessibility,
      .key_events = key_events ? *key_events : base.key_events,
      .event_taps = base.event_taps,
      .toast_surface = base.toast_surface,
      .screens = base.screens,
      .status_bar = base.status_bar,
      .permissions = base.permissions,
      .sharing = base.sharing,
      .app_windows = windows,
      .system_info = base.system_info,
      .file_panels = base.file_panels,
  };
}

}  // namespace vorn::platform
