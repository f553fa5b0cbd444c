#pragma once
// The headless backend: no window system, a virtual clock, an in-memory
// clipboard, and windows that are records of everything asked of them.
//
// Tests read the records and script the backend (a failing window open, a
// failing clipboard write, another display). Time moves only when the test
// advances the ManualClock (TestApp::advance runs due timers on the way).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "ui/clipboard.h"
#include "ui/geometry.h"
#include "ui/platform.h"
#include "ui/text_system.h"

namespace vorn::ui {

class HeadlessClipboard final : public Clipboard {
 public:
  Result<void> write(ClipboardItem item) override;
  std::optional<ClipboardItem> read() const override { return item_; }
  std::uint64_t change_count() const override { return changes_; }

  // Another program changed the clipboard (or emptied it, with none).
  void set_from_outside(std::optional<ClipboardItem> item);
  // The next write fails with `error` and changes nothing.
  void fail_next_write(Error error) { next_error_ = std::move(error); }

 private:
  std::optional<ClipboardItem> item_;
  std::uint64_t changes_ = 0;
  std::optional<Error> next_error_;
};

// What a headless window was asked, and the state that follows from it.
struct WindowRecord {
  WindowOptions options;  // as opened (origin resolved)
  Bounds bounds;          // current content bounds
  Bounds restore_bounds;  // windowed bounds while zoomed
  bool zoomed = false;
  std::optional<Size> min_size;  // content limits in force
  std::optional<Size> max_size;
  bool visible = false;
  bool minimized = false;
  bool active = false;
  bool closed = false;
  bool always_on_top = false;
  bool sticky = false;
  bool buttons_hidden = false;
  std::string title;
  CursorStyle cursor = CursorStyle::arrow;  // the last one set
  int move_requests = 0;
  int palette_requests = 0;
  std::optional<TextInputTarget> text_input;  // the last set_text_input
  std::vector<std::string> calls;  // every request in order, e.g. "set_content_size 380x720"
  // Called with each request as it is made, so a test can look at other
  // state at that moment.
  std::function<void(std::string_view)> on_call;
};

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(Timestamp start = {1'700'000'000, 0});

  const Clock& clock() const override { return clock_; }
  Clipboard& clipboard() override { return other_clipboard_ ? *other_clipboard_ : clipboard_; }
  // The fixed-advance shaper (exact, deterministic geometry) unless another
  // was given with use_text_system.
  TextSystem& text_system() override { return other_text_ ? *other_text_ : text_system_; }
  Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) override;
  Bounds primary_display() const override { return display_; }
  void wake() override;
  void activate() override { ++activations_; }
  void quit() override { quit_requested_ = true; }
  // Runs `ready`, then the work it left (posted tasks, due timers, redraws), and returns.
  void run(App& app, UniqueFunction<void()> ready) override;

  // Scripting and inspection.
  [[nodiscard]] ManualClock& manual_clock() { return clock_; }
  [[nodiscard]] HeadlessClipboard& headless_clipboard() { return clipboard_; }
  void set_primary_display(Bounds bounds) { display_ = bounds; }
  // Serves `clipboard` (which outlives the platform's use of it) from now on,
  // as a desktop's one clipboard; headless_clipboard() stays the built-in one.
  void use_clipboard(Clipboard& clipboard) { other_clipboard_ = &clipboard; }
  // Shapes with `system` from now on (before the first frame: shaped lines
  // keep their shaper's data).
  void use_text_system(std::unique_ptr<TextSystem> system) { other_text_ = std::move(system); }
  void fail_next_window_open(Error error) { next_open_error_ = std::move(error); }
  // Every window ever opened, in order (closed ones stay, marked closed).
  [[nodiscard]] const std::vector<std::shared_ptr<WindowRecord>>& window_records() const {
    return records_;
  }
  [[nodiscard]] bool quit_requested() const { return quit_requested_; }
  [[nodiscard]] int activations() const { return activations_; }
  // Waits up to `timeout` for a wake() since the last call; true when one came.
  [[nodiscard]] bool wait_for_wake(std::chrono::milliseconds timeout);
  // Makes `record` the active window (the others lose it).
  void make_active(WindowRecord* record);

 private:
  ManualClock clock_;
  HeadlessClipboard clipboard_;
  Clipboard* other_clipboard_ = nullptr;
  FixedAdvanceTextSystem text_system_;
  std::unique_ptr<TextSystem> other_text_;
  Bounds display_{{0, 0}, {1440, 900}};
  std::optional<Error> next_open_error_;
  std::vector<std::shared_ptr<WindowRecord>> records_;
  bool quit_requested_ = false;
  int activations_ = 0;
  std::mutex wake_mutex_;
  std::condition_variable woken_;
  bool wake_pending_ = false;
};

}  // namespace vorn::ui
