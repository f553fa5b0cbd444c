#pragma once
// Monotonic time for pause timing. Wall-clock changes must not shorten or
// stretch a pause, so the helper only ever asks a steady clock.

#include <chrono>

namespace vorn::dictate {

using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Instant now() = 0;
};

class SteadyClock final : public Clock {
 public:
  [[nodiscard]] Instant now() override { return std::chrono::steady_clock::now(); }
};

// A clock that moves only when told; for tests.
class ManualClock final : public Clock {
 public:
  [[nodiscard]] Instant now() override { return now_; }
  void advance(std::chrono::steady_clock::duration by) { now_ += by; }

 private:
  Instant now_{};
};

}  // namespace vorn::dictate
