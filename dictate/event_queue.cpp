/*
 * A mutex-guarded deque of tasks with one condition variable. post appends the task and wakes one
 * waiter. pop blocks for ever when the deadline is time_point::max(), and otherwise waits until
 * the deadline and returns false on timeout. run_pending and run_until are loops over pop.
 */
#include "dictate/event_queue.h"

namespace vorn::dictate {

void EventQueue::post(Task task) {
  {
    std::lock_guard guard(lock_);
    tasks_.push_back(std::move(task));
  }
  // The waiter is notified after the lock is released, so the woken thread does not block at once
  // on the mutex that post still holds.
  ready_.notify_one();
}

bool EventQueue::pop(Task& task, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock guard(lock_);
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    ready_.wait(guard, [&] { return !tasks_.empty(); });
  } else if (!ready_.wait_until(guard, deadline, [&] { return !tasks_.empty(); })) {
    return false;
  }
  task = std::move(tasks_.front());
  tasks_.pop_front();
  return true;
}

std::size_t EventQueue::run_pending() {
  std::size_t n = 0;
  Task task;
  // time_point::min() has always passed, so wait_until only checks the predicate once. The loop
  // drains the queue, including tasks posted meanwhile, and never blocks.
  while (pop(task, std::chrono::steady_clock::time_point::min())) {
    task();
    ++n;
  }
  return n;
}

bool EventQueue::run_until(const std::function<bool()>& done,
                           std::chrono::steady_clock::time_point deadline) {
  Task task;
  while (!done()) {
    // On timeout the result is done() as it stands, so a run that finished with the last task
    // still counts as done.
    if (!pop(task, deadline)) return done();
    task();
  }
  return true;
}

}  // namespace vorn::dictate
