/*
 * post hands work to the App's main-thread poster; post_after starts an App foreground timer and
 * files its Task under the key, so cancel and pending act on that list.
 */
#include "platform/ui_run_loop.h"

#include <algorithm>
#include <utility>

namespace vorn::platform {

void UiRunLoop::post(std::function<void()> fn) {
  (void)poster_.post([fn = std::move(fn)](ui::App&) { fn(); });
}

void UiRunLoop::post_after(os::MessageKey key, std::chrono::milliseconds delay,
                           std::function<void()> fn) {
  // Finished tasks are pruned on each add, so the list does not keep growing.
  drop_finished();
  delayed_.push_back(
      {std::move(key), app_.foreground().after(delay, [fn = std::move(fn)](ui::App&) { fn(); })});
}

void UiRunLoop::cancel(const os::MessageKey& key) {
  // Dropping a task's handle cancels it.
  std::erase_if(delayed_, [&](const Delayed& d) { return d.key == key; });
}

std::size_t UiRunLoop::pending() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(delayed_, [](const Delayed& d) { return !d.task.is_finished(); }));
}

void UiRunLoop::drop_finished() {
  std::erase_if(delayed_, [](const Delayed& d) { return d.task.is_finished(); });
}

}  // namespace vorn::platform
