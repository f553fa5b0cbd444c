#pragma once
// A helper X client for desktop tests: a mapped window of a given WM_CLASS
// and pid that can own a selection, be made active, and copy on Ctrl+C like
// an editor does. It runs on a thread and connection of its own, as another
// application would.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vorn::os::x11::testing {

struct HelperOptions {
  std::string instance = "helper";
  std::string class_name = "Helper";
  std::optional<pid_t> pid;  // its _NET_WM_PID; none: not set
  bool mapped = true;
};

// A key press the helper's window received.
struct SeenKey {
  unsigned long keysym = 0;
  unsigned state = 0;  // the modifier mask held with it
};

class HelperClient {
 public:
  [[nodiscard]] static Result<std::unique_ptr<HelperClient>> start(const std::string& display,
                                                                   const HelperOptions& options);
  HelperClient(const HelperClient&) = delete;
  HelperClient& operator=(const HelperClient&) = delete;
  ~HelperClient();

  [[nodiscard]] unsigned long window() const;
  // Owns "PRIMARY" or "CLIPBOARD" with `text`, offered as UTF8_STRING, or
  // only as STRING (the bytes as given) when `string_only`; false when the
  // ownership did not take.
  bool own(const std::string& selection, const std::string& text, bool string_only = false);
  // From now on, a Ctrl+C (with no other modifier) makes it own the CLIPBOARD with `text`.
  void copy_on_ctrl_c(const std::string& text);
  // Asks the window manager to activate the window and waits until it is
  // the active one; whether it became so.
  bool activate(std::chrono::milliseconds timeout = std::chrono::milliseconds{5000});
  // Every key press seen so far, after handling all the server has sent.
  [[nodiscard]] std::vector<SeenKey> key_presses();

 private:
  HelperClient() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::os::x11::testing
