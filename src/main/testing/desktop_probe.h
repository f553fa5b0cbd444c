#pragma once
// Test support for the program on a real X server: `vorn` started as a child
// with the test's HOME and display, and what another X client can see of it
// (its windows, their places and stacking, their pixels).
//
// Everything here looks from outside, as a window manager or a screenshot
// tool would: nothing reaches into the running program.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/process.h"

using Display = struct _XDisplay;

namespace vorn::main_testing {

using namespace std::chrono_literals;

// ---- The program as a child ------------------------------------------------------

struct VornOptions {
  std::string display;               // ":N"; empty leaves DISPLAY out of the environment
  std::vector<std::string> set_env;  // more "NAME=value" entries
  std::filesystem::path executable;  // empty: the vorn this test was built with
};

// Starts `vorn` with this process's environment (its HOME, so the test's data
// directory is the program's), its temporary files in HOME/tmp, DISPLAY as
// given and no session bus unless `set_env` names one. Its output goes to the
// test's own.
[[nodiscard]] Result<Child> start_vorn(const VornOptions& options);

// Waits up to `timeout` for `child` to end; its status, or none when it still runs.
[[nodiscard]] std::optional<ExitStatus> wait_for_exit(Child& child,
                                                      std::chrono::milliseconds timeout = 10s);

// ---- Windows as another client sees them ------------------------------------------

struct ClientWindow {
  unsigned long id = 0;
  std::string instance;    // WM_CLASS, first part
  std::string class_name;  // WM_CLASS, second part
  std::string title;       // _NET_WM_NAME, else WM_NAME
  std::optional<pid_t> pid;
  int x = 0, y = 0;  // the client area's top left corner on the root window
  int width = 0, height = 0;
  bool viewable = false;
  bool override_redirect = false;

  [[nodiscard]] bool contains(int root_x, int root_y) const {
    return root_x >= x && root_y >= y && root_x < x + width && root_y < y + height;
  }
};

// The windows the window manager manages, bottom of the stack first.
[[nodiscard]] std::vector<ClientWindow> managed_windows(Display* display);
// The viewable override-redirect windows (menus, toasts), bottom first.
[[nodiscard]] std::vector<ClientWindow> override_redirect_windows(Display* display);
// The managed, viewable windows of `pid` for which `pick` holds, bottom first.
[[nodiscard]] std::vector<ClientWindow> windows_of(
    Display* display, pid_t pid,
    const std::function<bool(const ClientWindow&)>& pick = [](const ClientWindow&) {
      return true;
    });
// The one managed, viewable window of `pid` with no title: the main window
// (pinned notes and the board carry titles of their own).
[[nodiscard]] std::optional<ClientWindow> main_window_of(Display* display, pid_t pid);

// Asks the window manager to close `window`, as its close button does.
void request_close(Display* display, unsigned long window);

// Waits until the keyboard focus is in `window` (the window manager gives it
// on a click, a little after the click itself); whether it got there.
bool wait_focused(Display* display, const ClientWindow& window,
                  std::chrono::milliseconds timeout = 5s);

// Input at a person's pace: each key event a few milliseconds after the
// last. (Events all stamped in the same millisecond are not what a keyboard
// sends, and SDL's X11 backend can lose a modifier's release among them.)
//
// Types `text` (ASCII) into whatever has the keyboard focus, with Shift where
// a character needs it; Return for '\n'.
void type_text(Display* display, std::string_view text);
// Presses `keys` in order and releases them in reverse (a chord like Ctrl+Q).
void press_keys(Display* display, std::initializer_list<unsigned long> keys);

// ---- Pixels ------------------------------------------------------------------------

// A rectangle of the screen as 0xRRGGBB pixels, row by row.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
  friend bool operator==(const Pixels&, const Pixels&) = default;
};

// What the screen shows in `window`'s rectangle; empty when it cannot be read.
[[nodiscard]] Pixels grab(Display* display, const ClientWindow& window);
// Writes pixels as a PNG; `io` on failure.
[[nodiscard]] Result<void> save_png(const Pixels& pixels, const std::filesystem::path& path);
// Waits until `window` shows more than one colour and two grabs 100 ms apart
// agree: its frame is drawn and nothing is moving. Whether that happened.
bool wait_painted(Display* display, const ClientWindow& window,
                  std::chrono::milliseconds timeout = 10s);

}  // namespace vorn::main_testing
