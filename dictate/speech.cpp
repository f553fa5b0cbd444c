/*
 * Pushes append under the lock and wake one waiter; close wakes every waiter; pop blocks until a
 * buffer is queued or the queue is closed.
 */
#include "dictate/speech.h"

namespace vorn::dictate {

void AnalyzerInput::push(std::unique_ptr<PcmBuffer> buffer) {
  {
    std::lock_guard guard(lock_);
    if (closed_) return;
    items_.push_back(std::move(buffer));
  }
  ready_.notify_one();
}

void AnalyzerInput::close() {
  {
    std::lock_guard guard(lock_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::unique_ptr<PcmBuffer> AnalyzerInput::pop() {
  std::unique_lock guard(lock_);
  ready_.wait(guard, [&] { return closed_ || !items_.empty(); });
  // Closed and drained: buffers pushed before close are still handed out first.
  if (items_.empty()) return nullptr;
  auto item = std::move(items_.front());
  items_.pop_front();
  return item;
}

std::size_t AnalyzerInput::queued() {
  std::lock_guard guard(lock_);
  return items_.size();
}

}  // namespace vorn::dictate
