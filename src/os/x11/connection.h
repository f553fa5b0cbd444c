#pragma once
// The backend's own X connection and the service thread that owns it.
//
// Only the service thread touches the Display. Other threads hand it work
// (post, or call to wait for an answer); it wakes through poll on the
// connection and an eventfd. Events a wait does not take go to the handlers,
// so a read that waits for its answer still serves hot keys and selection
// requests meanwhile.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/fd.h"

namespace vorn::os::x11 {

using SteadyTime = std::chrono::steady_clock::time_point;

// Installs the non-fatal X error handler, once for the process (Xlib's own
// ends the process on any error, e.g. a requestor gone before we answer).
void install_error_handler();
// The code of the first X error the calling thread's requests caused since
// the last call (0: none), and forgets it. Call after XSync.
int take_error();

// A property's value; 32-bit items come as C longs, as Xlib gives them.
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::string bytes;
  [[nodiscard]] std::vector<unsigned long> longs() const;
};

class Connection {
 public:
  // Connects to `name` (empty: $DISPLAY) and makes the hidden window that
  // owns selections and receives answers. The thread starts with start().
  [[nodiscard]] static Result<std::unique_ptr<Connection>> open(const std::string& name);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Stops the thread, then closes the connection.
  ~Connection();

  // Handlers of every event no wait took, and of each turn of the loop
  // (time-outs). Added before start(); called on the service thread.
  void add_event_handler(std::function<void(XEvent&)> handler);
  void add_tick_handler(std::function<void(SteadyTime)> handler);
  void start();
  // Runs the finishing step, then stops and joins the thread (tasks still
  // queued are dropped). Called again, nothing happens.
  void stop();
  // Runs `fn` on the service thread as the last step before the thread ends.
  void set_finish(std::function<void()> fn) { finish_ = std::move(fn); }

  // Queues `fn` for the service thread.
  void post(std::function<void()> fn);
  // Runs `fn` on the service thread (at once when called there) and returns its result.
  template <class F>
  auto call(F&& fn) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (on_service_thread()) return fn();
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    std::future<R> answer = task->get_future();
    post([task] { (*task)(); });
    return answer.get();
  }
  [[nodiscard]] bool on_service_thread() const;

  // ---- Service thread only ----
  [[nodiscard]] Display* display() const { return display_; }
  [[nodiscard]] Window window() const { return window_; }
  [[nodiscard]] Window root() const { return root_; }
  [[nodiscard]] Atom atom(const char* name);
  [[nodiscard]] std::string atom_name(Atom atom);
  // Handles events until `want` takes one (true) or `deadline` passes (false).
  bool wait_for_event(SteadyTime deadline, const std::function<bool(XEvent&)>& want);
  // A server timestamp, from a zero-length append to the hidden window;
  // CurrentTime when none comes within the time-out.
  Time server_time();
  // The value of `property` on `w`; none when it is not set (or `w` is gone).
  std::optional<Property> property(Window w, Atom property, bool remove = false,
                                   Atom type = AnyPropertyType);
  // The first 32-bit item of a property.
  std::optional<unsigned long> first_long(Window w, Atom property, Atom type);

 private:
  Connection() = default;
  void run();
  void dispatch(XEvent& event);
  void run_tasks();

  Display* display_ = nullptr;
  Window window_ = None;
  Window root_ = None;
  UniqueFd wake_;
  std::vector<std::function<void(XEvent&)>> event_handlers_;
  std::vector<std::function<void(SteadyTime)>> tick_handlers_;
  std::function<void()> finish_;
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;  // guarded by mutex_
  bool stopping_ = false;                     // guarded by mutex_
  std::thread thread_;
  std::thread::id thread_id_;
};

}  // namespace vorn::os::x11
