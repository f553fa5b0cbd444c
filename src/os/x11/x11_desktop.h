#pragma once
// The X11 backend of the desktop services: hot keys, the PRIMARY selection as
// the focused selected text, the CLIPBOARD as the pasteboard, the frontmost
// application, synthesized copies, a raw-input event tap, the screens and
// the system's facts.
//
// One service thread owns the backend's own X connection; calls from the main
// thread are queued to it (and, where they answer, waited for with a
// time-out), and hot-key presses, tapped events and the answers of the save
// and open panels (zenity) reach the main thread through the run loop. The
// toast window and the panels are the backend's own; the status item and the
// program's own windows are handed in by whoever bundles the Desktop. Event
// taps and toast windows it made are dropped before the backend.

#include <filesystem>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/time.h"
#include "os/desktop.h"

namespace vorn::os {

struct X11DesktopOptions {
  // The display to connect to; empty: $DISPLAY.
  std::string display_name;
  // The application's icon (PNG) the toast window shows; empty: none.
  std::string toast_icon_png;
};

class X11Desktop {
 public:
  X11Desktop() = default;
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;
  // Hands text this program copied to a running clipboard manager, then
  // closes the connection and joins the service thread.
  virtual ~X11Desktop() = default;

  [[nodiscard]] virtual HotKeys& hot_keys() = 0;
  [[nodiscard]] virtual Accessibility& accessibility() = 0;
  [[nodiscard]] virtual Pasteboard& pasteboard() = 0;
  [[nodiscard]] virtual Workspace& workspace() = 0;
  [[nodiscard]] virtual KeyEvents& key_events() = 0;
  [[nodiscard]] virtual EventTaps& event_taps() = 0;
  [[nodiscard]] virtual Screens& screens() = 0;
  [[nodiscard]] virtual Permissions& permissions() = 0;
  [[nodiscard]] virtual Sharing& sharing() = 0;
  [[nodiscard]] virtual SystemInfo& system_info() = 0;
  // Override-redirect toast windows, above every other and never taking input.
  [[nodiscard]] virtual ToastSurface& toast_surface() = 0;
  // The running executable's path, read once at start; empty when unreadable.
  [[nodiscard]] virtual const std::filesystem::path& executable() const = 0;

  // The services bundled with the run loop given at creation, the status bar
  // and the program's windows; every reference outlives the Desktop.
  [[nodiscard]] virtual Desktop desktop(const Clock& clock, StatusBar& status_bar,
                                        AppWindows& app_windows) = 0;
};

// Connects to the display and starts the service thread. Handlers and answers
// are posted to `run_loop`, which outlives the backend. Error: no display is
// named ($DISPLAY unset), or the display refused the connection.
[[nodiscard]] Result<std::unique_ptr<X11Desktop>> make_x11_desktop(
    RunLoop& run_loop, const X11DesktopOptions& options = {});

}  // namespace vorn::os
