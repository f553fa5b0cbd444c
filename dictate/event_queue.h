#pragma once
// The main executor: one serial queue of work served by the main thread.
// Audio and recogniser threads post to it; the run sequence, the results
// handling and the idle flush run only from it, so their lines never mix and
// the run state needs no lock.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace vorn::dictate {

class EventQueue {
 public:
  using Task = std::function<void()>;

  // Adds `task` to the end of the queue. Safe from any thread; never waits.
  void post(Task task);

  // Runs every task queued so far (and those they post) until the queue is
  // empty. Returns the number run.
  std::size_t run_pending();

  // Runs tasks as they come until `done()` holds (checked after each task)
  // or `deadline` passes. Returns whether `done()` holds.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::steady_clock::time_point deadline =
                     std::chrono::steady_clock::time_point::max());

 private:
  bool pop(Task& task, std::chrono::steady_clock::time_point deadline);

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Task> tasks_;
};

}  // namespace vorn::dictate
