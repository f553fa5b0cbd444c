#pragma once
// A value that must be read and written under a lock of its own, kept
// together with that lock so that no code can reach one without the other.
//
// Every access holds the lock for its whole duration; a callback given to
// with() must not call back into the same Guarded (the lock is not recursive).

#include <mutex>
#include <type_traits>
#include <utility>

namespace vorn {

template <class T>
class Guarded final {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs `fn(value)` under the lock and returns what it returns.
  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }
  template <class Fn>
  decltype(auto) with(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(std::as_const(value_));
  }

  // The value, leaving a value-initialised T in its place.
  [[nodiscard]] T take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, T{});
  }

  // A copy of the value.
  [[nodiscard]] T get() const requires std::is_copy_constructible_v<T> {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // Replaces the value.
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace vorn
