#pragma once
// Executors: tasks and timers on the main thread, jobs on other threads, and
// the thread-safe queue that carries work back to the main thread.
//
// Everything here hands user code an `App&` and runs it between updates, so
// effects queued by a task are flushed when it returns. Time comes from the
// platform's Clock (its monotonic reading); no timer sleeps.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/fatal.h"
#include "base/time.h"
#include "ui/function.h"

namespace vorn::ui {

class App;

namespace detail {
struct TaskState {
  bool cancelled = false;
  bool finished = false;
};
}  // namespace detail

// The handle of a scheduled task. Dropping it cancels the task (a job already
// running on another thread runs to its end; its result is then discarded).
// Main thread only.
class [[nodiscard]] Task final {
 public:
  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState> state) : state_(std::move(state)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept;
  ~Task();

  // Lets the task run on without this handle.
  void detach() { state_.reset(); }
  // Cancels now; the same as dropping the handle.
  void cancel();
  // True once the task ran to its end (a one-shot ran, a repeating one stopped) or was cancelled.
  [[nodiscard]] bool is_finished() const;
  [[nodiscard]] bool is_empty() const { return state_ == nullptr; }

 private:
  std::shared_ptr<detail::TaskState> state_;
};

// Tasks and timers of the main thread, ordered by deadline on the clock's
// monotonic reading; equal deadlines run in the order they were scheduled.
class ForegroundExecutor final {
 public:
  using Once = UniqueFunction<void(App&)>;
  using Repeat = UniqueFunction<bool(App&)>;  // false stops it

  ForegroundExecutor(App& app, const Clock& clock) : app_(app), clock_(clock) {}
  ForegroundExecutor(const ForegroundExecutor&) = delete;
  ForegroundExecutor& operator=(const ForegroundExecutor&) = delete;

  // Runs `fn` at the next turn of the loop.
  Task spawn(Once fn) { return after(std::chrono::nanoseconds(0), std::move(fn)); }
  // Runs `fn` once, `delay` from now.
  Task after(std::chrono::nanoseconds delay, Once fn);
  // Runs `fn` every `period` (first run one period from now) until it returns
  // false. Runs missed while the loop was held up are skipped, not made up.
  Task every(std::chrono::nanoseconds period, Repeat fn);

  // The earliest deadline of a live task; none when nothing is scheduled.
  [[nodiscard]] std::optional<std::chrono::nanoseconds> next_deadline();
  // Runs every task whose deadline is at or before the clock's now, in deadline
  // order; tasks scheduled while running wait for the next call when they are
  // not yet due. Returns how many ran. Called by the loop at depth 0.
  std::size_t run_due();

 private:
  struct Timer {
    std::chrono::nanoseconds deadline;
    std::uint64_t seq;
    std::chrono::nanoseconds period;  // zero for one-shot
    std::shared_ptr<detail::TaskState> state;
    std::shared_ptr<Once> once;
    std::shared_ptr<Repeat> repeat;
  };
  struct Later {
    bool operator()(const Timer& a, const Timer& b) const {
      return a.deadline != b.deadline ? a.deadline > b.deadline : a.seq > b.seq;
    }
  };
  void schedule(Timer timer);
  void drop_cancelled();

  App& app_;
  const Clock& clock_;
  std::priority_queue<Timer, std::vector<Timer>, Later> timers_;
  std::uint64_t next_seq_ = 0;
};

namespace detail {
// The queue behind MainThreadPoster. Shared with other threads, so it outlives the App.
class MainQueue final {
 public:
  using Fn = UniqueFunction<void(App&)>;
  explicit MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  bool post(Fn fn);           // false once closed
  std::deque<Fn> take_all();  // main thread
  void close();               // the App ends; later posts are dropped
  bool empty() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Fn> items_;
  bool closed_ = false;
  std::function<void()> wake_;  // set once at construction, thread-safe to call
};

struct BackgroundState {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t in_flight = 0;
  std::deque<UniqueFunction<void()>> manual;  // jobs held back in manual mode
};
}  // namespace detail

// A handle that other threads use to run work on the main thread. Copyable and
// thread-safe; it may outlive the App (posts then go nowhere).
class MainThreadPoster final {
 public:
  explicit MainThreadPoster(std::shared_ptr<detail::MainQueue> queue) : queue_(std::move(queue)) {}
  // Queues `fn` for the main thread and wakes its loop. False when the App is gone.
  bool post(UniqueFunction<void(App&)> fn) const { return queue_->post(std::move(fn)); }

 private:
  std::shared_ptr<detail::MainQueue> queue_;
};

// Jobs that may block for a long time (a child process, a download). Each job
// gets a thread of its own, so a stuck job cannot hold up the others; its
// result goes to a continuation on the main thread through the main queue.
class BackgroundExecutor final {
 public:
  enum class Mode {
    threads,  // each job starts on its own thread at once
    manual,   // jobs wait until run_manual_jobs() runs them on the calling thread, in order
  };

  BackgroundExecutor(std::shared_ptr<detail::MainQueue> queue, Mode mode)
      : queue_(std::move(queue)),
        state_(std::make_shared<detail::BackgroundState>()),
        mode_(mode) {}
  BackgroundExecutor(const BackgroundExecutor&) = delete;
  BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

  // Runs `work()` off the main thread, then `done(result, app)` (`done(app)` for
  // void work) on the main thread unless the returned task was dropped by then.
  // `work` must not touch entities or the App; `done` should hold entities only
  // weakly (Context::background does), since it may be dropped off the main
  // thread once the App has ended.
  template <class Work, class Done>
  Task spawn(Work work, Done done);

  // Manual mode: runs the held-back jobs on this thread, in order; returns how many.
  std::size_t run_manual_jobs();
  // Waits up to `timeout` until no job is running; true when idle.
  [[nodiscard]] bool wait_idle(std::chrono::milliseconds timeout);
  [[nodiscard]] std::size_t in_flight() const;
  [[nodiscard]] Mode mode() const { return mode_; }

 private:
  void start(UniqueFunction<void()> job);

  std::shared_ptr<detail::MainQueue> queue_;
  std::shared_ptr<detail::BackgroundState> state_;
  Mode mode_;
};

template <class Work, class Done>
Task BackgroundExecutor::spawn(Work work, Done done) {
  using R = std::invoke_result_t<Work&>;
  auto task_state = std::make_shared<detail::TaskState>();
  auto job = [queue = queue_, task_state, work = std::move(work),
              done = std::move(done)]() mutable {
    auto finish = [task_state, done = std::move(done)](auto&&... result) mutable {
      return
          [task_state, done = std::move(done), ... result = std::move(result)](App& app) mutable {
            if (!task_state->cancelled) done(std::move(result)..., app);
            task_state->finished = true;
          };
    };
    if constexpr (std::is_void_v<R>) {
      work();
      queue->post(finish());
    } else {
      queue->post(finish(work()));
    }
  };
  start(std::move(job));
  return Task(std::move(task_state));
}

}  // namespace vorn::ui
