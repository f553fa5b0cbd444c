#pragma once
// Window, permission and system helpers for the windows of the program.
//
// Thin functions over the desktop's services; each runs on the main thread.
// "Every window" is the application's window list at the time of the call,
// hidden and miniaturised windows included.

#include <string>
#include <string_view>

#include "os/desktop.h"

namespace vorn::platform {

struct PermissionState {
  bool accessibility = false;   // trusted for accessibility
  bool microphone = false;      // audio capture authorised
  bool screen_capture = false;  // screen (and system audio) capture allowed
  friend bool operator==(const PermissionState&, const PermissionState&) = default;
};

// The system's version text (invalid UTF-8 replaced); "macOS" when it gives none.
[[nodiscard]] std::string os_version_string(const os::SystemInfo& system);
// Offers `text` to the sharing picker below the key window's top right; nothing without one.
void share_text(const os::Desktop& desktop, std::string_view text);
[[nodiscard]] PermissionState permission_state(const os::Desktop& desktop);
// Content size limits (min, and max width × 100000) of every titled window that is not a panel.
void set_window_size_limits(os::AppWindows& windows, double min_width, double min_height,
                            double max_width);
// The floating level (or the normal level) for the same windows.
void set_float_on_top(os::AppWindows& windows, bool on);
// Opens the privacy pane of the system settings at `anchor` ("Privacy_Accessibility").
void open_privacy_settings(os::Workspace& workspace, std::string_view anchor);
// Settles every panel (pinned notes): stays on deactivation, joins all spaces,
// 200 × 120 minimum, no standard buttons.
void configure_pin_panels(os::AppWindows& windows);
void request_microphone_access(os::Permissions& permissions);
// Asks the user to allow screen capture (the system's sound output comes with it).
void request_screen_capture_access(os::Permissions& permissions);
// Shows or hides the standard buttons of every window that is not a panel.
void set_window_buttons_visible(os::AppWindows& windows, bool visible);
// Asks the user for accessibility trust when it is not granted; whether it is.
bool prompt_accessibility(os::Accessibility& accessibility);
// Opens an http or https URL; anything else is refused. Whether it was handed on.
bool open_url(os::Workspace& workspace, std::string_view url);

}  // namespace vorn::platform
