/*
 * Wraps the desktop's window, permission, sharing and workspace services in small stateless
 * functions. The window functions walk windows.windows() afresh on each call and pick their
 * targets by one of three tests. is_ordinary_window (a nonzero style mask and not a panel) selects
 * the windows for size limits and the floating level. is_panel selects the windows for pin
 * configuration. "Not a panel" selects the windows for the standard buttons, so borderless
 * non-panel windows get button changes but no sizes or levels. open_url filters the scheme before
 * handing a URL on, while open_privacy_settings goes straight to the workspace.
 */
#include "platform/system_helpers.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::platform {

namespace {

// The maximum in the directions callers leave open: the height of ordinary windows and both
// dimensions of panels.
constexpr double kUnboundedSize = 100000;

// Titled windows that are not panels: the main window and drawing boards.
bool is_ordinary_window(const os::AppWindows& windows, os::WindowRef w) {
  // A zero style mask marks borderless windows such as the toast, whose options set style_mask 0;
  // they stay out of size and level changes.
  return windows.style_mask(w) != 0 && !windows.is_panel(w);
}

void set_standard_buttons_hidden(os::AppWindows& windows, os::WindowRef w, bool hidden) {
  for (auto button :
       {os::WindowButton::close, os::WindowButton::miniaturize, os::WindowButton::zoom}) {
    // A window without a button of that kind is simply left as it is.
    (void)windows.set_button_hidden(w, button, hidden);
  }
}

}  // namespace

std::string os_version_string(const os::SystemInfo& system) {
  // utf8_lossy replaces invalid sequences, so a lone byte 0xFF comes back as U+FFFD.
  if (auto text = system.os_version_string()) return utf8_lossy(*text);
  return "macOS";
}

void share_text(const os::Desktop& desktop, std::string_view text) {
  // The picker is anchored in the key window's content view, so without a key window or a content
  // size nothing is offered.
  const auto key = desktop.app_windows.key_window();
  if (!key) return;
  const auto bounds = desktop.app_windows.content_view_size(*key);
  if (!bounds) return;
  // The anchor is a 1 × 1 rect at (width − 60, height − 40) of the content view; for a 400 × 300
  // view that is (340, 260).
  constexpr int kMinYEdge = 1;
  (void)desktop.sharing.show_picker(text, os::Rect{bounds->width - 60, bounds->height - 40, 1, 1},
                                    *key, kMinYEdge);
}

PermissionState permission_state(const os::Desktop& desktop) {
  // Only authorized counts as microphone access; not_determined, restricted and denied all give
  // false.
  return PermissionState{
      .accessibility = desktop.accessibility.is_trusted(),
      .microphone = desktop.permissions.microphone_status() == os::MicrophoneStatus::authorized,
      .screen_capture = desktop.permissions.screen_capture_preflight(),
  };
}

void set_window_size_limits(os::AppWindows& windows, double min_width, double min_height,
                            double max_width) {
  for (os::WindowRef w : windows.windows()) {
    if (!is_ordinary_window(windows, w)) continue;
    windows.set_content_min_size(w, os::Size{min_width, min_height});
    // Only the width is capped; the height limit is kUnboundedSize.
    windows.set_content_max_size(w, os::Size{max_width, kUnboundedSize});
  }
}

void set_float_on_top(os::AppWindows& windows, bool on) {
  for (os::WindowRef w : windows.windows()) {
    if (!is_ordinary_window(windows, w)) continue;
    windows.set_level(w, on ? os::kFloatingWindowLevel : os::kNormalWindowLevel);
  }
}

void open_privacy_settings(os::Workspace& workspace, std::string_view anchor) {
  // The anchor is appended raw after the '?', with no escaping.
  std::string url = "x-apple.systempreferences:com.apple.preference.security?";
  url.append(anchor);
  (void)workspace.open_url(url);
}

void configure_pin_panels(os::AppWindows& windows) {
  for (os::WindowRef w : windows.windows()) {
    // Only panels are configured; ordinary and borderless windows keep these settings.
    if (!windows.is_panel(w)) continue;
    windows.set_hides_on_deactivate(w, false);
    windows.set_collection_behavior(w, os::kCanJoinAllSpaces | os::kFullScreenAuxiliary);
    windows.set_content_min_size(w, os::Size{200, 120});
    windows.set_content_max_size(w, os::Size{kUnboundedSize, kUnboundedSize});
    // Standard buttons a panel lacks are left missing, not created.
    set_standard_buttons_hidden(windows, w, true);
  }
}

void request_microphone_access(os::Permissions& permissions) {
  permissions.request_microphone();
}

void request_screen_capture_access(os::Permissions& permissions) {
  permissions.request_screen_capture();
}

void set_window_buttons_visible(os::AppWindows& windows, bool visible) {
  for (os::WindowRef w : windows.windows()) {
    // Panels are skipped, but borderless non-panel windows are reached; set_button_hidden leaves
    // alone any button kind they lack.
    if (windows.is_panel(w)) continue;
    set_standard_buttons_hidden(windows, w, !visible);
  }
}

bool prompt_accessibility(os::Accessibility& accessibility) {
  return accessibility.trusted_with_prompt();
}

bool open_url(os::Workspace& workspace, std::string_view url) {
  // The URL may come from a downloaded manifest: only web pages are opened,
  // never files or programs behind other schemes.
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = to_lower_full(url.substr(0, colon));
  if ((scheme != "http" && scheme != "https") || !url.substr(colon + 1).starts_with("//"))
    return false;
  // The result is whatever the workspace reports for the hand-off.
  return workspace.open_url(url);
}

}  // namespace vorn::platform
