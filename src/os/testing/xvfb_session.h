#pragma once
// A private X server for tests: Xvfb on a display number of its own choosing,
// optionally with a window manager, and a connection of the test's own for
// injecting input through XTest.
//
// Tests run in parallel, so the display is never a fixed number: Xvfb picks a
// free one and reports it through -displayfd. Both servers are children of
// this process, die with it (PR_SET_PDEATHSIG) and are ended by pid when the
// session is dropped (SIGTERM, then SIGKILL). Every wait has a time-out.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "base/error.h"

// Xlib's types without its macros (None, Bool, ...), which break other headers.
using Display = struct _XDisplay;
using Window = unsigned long;
using KeySym = unsigned long;

namespace vorn::os::testing {

struct XvfbOptions {
  bool window_manager = true;  // openbox, waited for until it announces itself
  int width = 1280;
  int height = 800;
  std::chrono::milliseconds start_timeout{15000};  // for each of the two servers
};

class XvfbSession {
 public:
  // Starts the server (and the window manager) and connects to it. Error:
  // a server could not be started or did not come up in time.
  [[nodiscard]] static Result<std::unique_ptr<XvfbSession>> start(const XvfbOptions& options = {});

  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;
  ~XvfbSession();

  // ":N", for DISPLAY or XOpenDisplay.
  [[nodiscard]] const std::string& display_name() const { return name_; }
  // "DISPLAY=:N", for the environment of a peer process.
  [[nodiscard]] std::string display_env() const { return "DISPLAY=" + name_; }
  // The test's own connection (input injection, looking at properties).
  [[nodiscard]] Display* display() const { return display_; }
  [[nodiscard]] Window root() const;
  [[nodiscard]] pid_t server_pid() const { return server_pid_; }
  // 0 without a window manager.
  [[nodiscard]] pid_t window_manager_pid() const { return wm_pid_; }

  // ---- Input through XTest, each flushed and synced before it returns ----
  // Presses the keys in order and releases them in reverse: key_combo({XK_Control_L, XK_c}).
  void key_combo(std::initializer_list<KeySym> keys);
  void key_down(KeySym key);
  void key_up(KeySym key);
  void button_down(unsigned button);
  void button_up(unsigned button);
  void click(unsigned button);
  // Moves the pointer to (x, y) on the root window.
  void move_pointer(int x, int y);

  // Polls `done` (every few milliseconds) until it holds or `timeout` has
  // passed; whether it held. For waiting on peers (the server, xclip).
  static bool wait_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds{5000});

 private:
  XvfbSession() = default;
  Result<void> start_server(const XvfbOptions& options);
  Result<void> start_window_manager(const XvfbOptions& options);
  [[nodiscard]] bool window_manager_ready() const;
  [[nodiscard]] unsigned code_of(KeySym key) const;

  std::string name_;
  Display* display_ = nullptr;
  pid_t server_pid_ = 0;
  pid_t wm_pid_ = 0;
};

// Writes the root window of `display` (empty: $DISPLAY) as a PNG to `path`;
// `io` when the display, the image or the file fails.
[[nodiscard]] Result<void> save_root_screenshot(const std::string& display,
                                                const std::string& path);

}  // namespace vorn::os::testing
