#include "ui/executor.h"

#include "ui/app.h"

namespace vorn::ui {

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

Task::~Task() {
  cancel();
}

void Task::cancel() {
  if (state_) state_->cancelled = true;
  state_.reset();
}

bool Task::is_finished() const {
  return !state_ || state_->finished || state_->cancelled;
}

// --- ForegroundExecutor ------------------------------------------------------

void ForegroundExecutor::schedule(Timer timer) {
  timer.seq = next_seq_++;
  timers_.push(std::move(timer));
}

Task ForegroundExecutor::after(std::chrono::nanoseconds delay, Once fn) {
  auto state = std::make_shared<detail::TaskState>();
  Timer t{clock_.monotonic() + std::max(delay, std::chrono::nanoseconds(0)),
          0,
          std::chrono::nanoseconds(0),
          state,
          std::make_shared<Once>(std::move(fn)),
          nullptr};
  schedule(std::move(t));
  return Task(std::move(state));
}

Task ForegroundExecutor::every(std::chrono::nanoseconds period, Repeat fn) {
  // A period of zero would run forever within one turn of the loop.
  period = std::max(period, std::chrono::nanoseconds(1));
  auto state = std::make_shared<detail::TaskState>();
  Timer t{clock_.monotonic() + period,
          0,
          period,
          state,
          nullptr,
          std::make_shared<Repeat>(std::move(fn))};
  schedule(std::move(t));
  return Task(std::move(state));
}

void ForegroundExecutor::drop_cancelled() {
  while (!timers_.empty() && timers_.top().state->cancelled) timers_.pop();
}

std::optional<std::chrono::nanoseconds> ForegroundExecutor::next_deadline() {
  drop_cancelled();
  if (timers_.empty()) return std::nullopt;
  return timers_.top().deadline;
}

std::size_t ForegroundExecutor::run_due() {
  std::size_t ran = 0;
  const auto now = clock_.monotonic();
  while (true) {
    drop_cancelled();
    if (timers_.empty() || timers_.top().deadline > now) break;
    Timer t = timers_.top();
    timers_.pop();
    ++ran;
    App::Batch batch(app_);
    if (t.once) {
      (*t.once)(app_);
      t.state->finished = true;
      continue;
    }
    bool keep = (*t.repeat)(app_);
    if (!keep) {
      t.state->finished = true;
    } else if (!t.state->cancelled) {
      // Keep the rhythm; after a stall (the loop was busy, the machine slept)
      // skip the missed runs instead of running them all at once.
      t.deadline += t.period;
      if (t.deadline <= now) t.deadline = now + t.period;
      schedule(std::move(t));
    }
  }
  return ran;
}

// --- MainQueue -----------------------------------------------------------------

namespace detail {

bool MainQueue::post(Fn fn) {
  // The wake happens under the lock: close() takes it too, so no poster can
  // wake a platform that the closing App is about to destroy.
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  items_.push_back(std::move(fn));
  if (wake_) wake_();
  return true;
}

std::deque<MainQueue::Fn> MainQueue::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(items_, {});
}

void MainQueue::close() {
  std::deque<Fn> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(items_);
  }
}

bool MainQueue::empty() const {
  std::lock_guard lock(mutex_);
  return items_.empty();
}

}  // namespace detail

// --- BackgroundExecutor ----------------------------------------------------------

void BackgroundExecutor::start(UniqueFunction<void()> job) {
  auto state = state_;
  {
    std::lock_guard lock(state->mutex);
    ++state->in_flight;
    if (mode_ == Mode::manual) {
      state->manual.push_back(std::move(job));
      return;
    }
  }
  // Detached: a job may block for minutes, and quitting must not wait for it.
  // The thread holds only shared state (the queue, the counter), never the App.
  std::thread([state, job = std::move(job)]() mutable {
    job();
    job = nullptr;  // drop what the job held before reporting idle
    std::lock_guard lock(state->mutex);
    if (--state->in_flight == 0) state->idle.notify_all();
  }).detach();
}

std::size_t BackgroundExecutor::run_manual_jobs() {
  std::size_t ran = 0;
  while (true) {
    UniqueFunction<void()> job;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->manual.empty()) break;
      job = std::move(state_->manual.front());
      state_->manual.pop_front();
    }
    job();
    job = nullptr;
    ++ran;
    std::lock_guard lock(state_->mutex);
    if (--state_->in_flight == 0) state_->idle.notify_all();
  }
  return ran;
}

bool BackgroundExecutor::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, timeout, [&] {
    return state_->in_flight == state_->manual.size();  // only held-back jobs remain
  });
}

std::size_t BackgroundExecutor::in_flight() const {
  std::lock_guard lock(state_->mutex);
  return state_->in_flight;
}

}  // namespace vorn::ui
