#pragma once
// The desktop's run loop as the UI application's: posted work goes through
// the App's main queue and delayed messages are its foreground timers, so the
// toast and capture timers run on the same clock as the windows.

#include <chrono>
#include <functional>
#include <vector>

#include "os/run_loop.h"
#include "ui/app.h"
#include "ui/executor.h"

namespace vorn::platform {

class UiRunLoop final : public os::RunLoop {
 public:
  explicit UiRunLoop(ui::App& app) : app_(app), poster_(app.main_thread_poster()) {}

  // Dropped once the App is gone.
  void post(std::function<void()> fn) override;
  void post_after(os::MessageKey key, std::chrono::milliseconds delay,
                  std::function<void()> fn) override;
  void cancel(const os::MessageKey& key) override;

  // Delayed messages not yet run or cancelled.
  [[nodiscard]] std::size_t pending() const;

 private:
  struct Delayed {
    os::MessageKey key;
    ui::Task task;
  };
  void drop_finished();

  ui::App& app_;
  ui::MainThreadPoster poster_;
  std::vector<Delayed> delayed_;
};

}  // namespace vorn::platform
