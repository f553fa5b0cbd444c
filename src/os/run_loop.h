#pragma once
// The main run loop: work handed to the main thread, now or after a delay.
//
// Delayed messages carry a key (a selector name and the identity of the object
// they were sent with), so that every pending message of one key can be
// cancelled at once.

#include <chrono>
#include <functional>
#include <string>

namespace vorn::os {

// What a delayed message is cancelled by: its selector and its object (null for none).
struct MessageKey {
  std::string selector;
  const void* object = nullptr;
  friend bool operator==(const MessageKey&, const MessageKey&) = default;
};

class RunLoop {
 public:
  RunLoop() = default;
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;
  virtual ~RunLoop() = default;

  // Runs `fn` on the main thread at a later turn of the loop, in posting
  // order; does not wait for it. Callable from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs `fn` on the main thread `delay` from now unless cancelled first.
  // Equal due times run in the order they were sent. Main thread only.
  virtual void post_after(MessageKey key, std::chrono::milliseconds delay,
                          std::function<void()> fn) = 0;
  // Drops every pending delayed message sent with `key`. Main thread only.
  virtual void cancel(const MessageKey& key) = 0;
};

}  // namespace vorn::os
