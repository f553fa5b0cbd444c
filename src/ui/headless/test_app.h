#pragma once
// The test harness: an App on the headless backend, driven by the test.
//
// Input goes in through press (keystrokes as bindings write them, or physical
// keys through the Linux mapping) and dispatch (actions); time moves only by
// advance, which runs due timers in deadline order; run_until_parked runs
// posted work and redraws until nothing is left. Background jobs run on real
// threads (wait_for_background) or, in manual mode, when the test says so.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "ui/app.h"
#include "ui/headless/headless.h"
#include "ui/paint/renderer.h"

namespace vorn::ui {

class TestApp final {
 public:
  explicit TestApp(AppOptions options = {}, Timestamp start = {1'700'000'000, 0});
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;
  ~TestApp();

  [[nodiscard]] App& app() { return *app_; }
  [[nodiscard]] HeadlessPlatform& platform() { return platform_; }
  [[nodiscard]] ManualClock& clock() { return platform_.manual_clock(); }
  [[nodiscard]] HeadlessClipboard& clipboard() { return platform_.headless_clipboard(); }

  // Opens a window and draws it; fails the test's expectations only through the result.
  [[nodiscard]] Result<AnyWindowHandle> open_window(WindowOptions options, App::RootBuilder build);
  [[nodiscard]] Window& window(AnyWindowHandle handle);
  // The record the backend keeps of the index-th window opened.
  [[nodiscard]] WindowRecord& record(std::size_t index);

  // Presses each space-separated keystroke ("shift-left cmd-b") in `window`,
  // drawing before each. `parse` error for a malformed keystroke; otherwise
  // the number of keystrokes that matched a binding.
  [[nodiscard]] Result<std::size_t> press(AnyWindowHandle window, std::string_view keystrokes);
  // Presses `key` with physical modifiers, mapped as the Linux backend maps them.
  bool press_physical(AnyWindowHandle window, PhysicalModifiers mods, std::string_view key);
  // Text through the focused element's input handler, as the platform sends it.
  bool type(AnyWindowHandle window, std::string_view text);
  bool compose(AnyWindowHandle window, std::string_view text,
               std::optional<Utf16Range> selected = std::nullopt);
  bool unmark(AnyWindowHandle window);
  // Dispatches `action` in `window` as a binding would; true when handled.
  bool dispatch(AnyWindowHandle window, const Action& action);

  // --- Frames and pointer input ---------------------------------------------------
  // Draws `window` now (as a frame would), then settles.
  void draw(AnyWindowHandle window);
  // The element `id` of the last frame; fails the test run when absent.
  [[nodiscard]] const ElementRecord& element(AnyWindowHandle window, const ElementId& id);
  // Where element `id` is (its visible part when clipped); none when absent.
  [[nodiscard]] std::optional<Bounds> bounds_of(AnyWindowHandle window, const ElementId& id);
  // The centre of the element's visible part.
  [[nodiscard]] Point centre_of(AnyWindowHandle window, const ElementId& id);
  // Press and release at a point, drawing before each; consecutive presses at
  // the same place within 400 ms count as double and triple clicks.
  void mouse_down(AnyWindowHandle window, Point at, MouseButton button = MouseButton::left,
                  Modifiers mods = {});
  void mouse_up(AnyWindowHandle window, Point at, MouseButton button = MouseButton::left,
                Modifiers mods = {});
  // Moves the pointer, carrying the button held since the last press.
  void mouse_move(AnyWindowHandle window, Point to, Modifiers mods = {});
  void click_at(AnyWindowHandle window, Point at, MouseButton button = MouseButton::left,
                Modifiers mods = {});
  void click(AnyWindowHandle window, const ElementId& id, MouseButton button = MouseButton::left,
             Modifiers mods = {});
  // Moves the pointer over the element's centre.
  void hover(AnyWindowHandle window, const ElementId& id);
  // A wheel scroll at `at` (positive dy moves the content down).
  void scroll(AnyWindowHandle window, Point at, float dy,
              ScrollWheelEvent::Unit unit = ScrollWheelEvent::Unit::pixels);
  // Files dropped from outside, at `at` or nowhere in particular.
  bool drop_paths(AnyWindowHandle window, std::vector<std::string> paths,
                  std::optional<Point> at = std::nullopt);

  // Files from outside dragged over the window: entered at `at` (or nowhere
  // in particular, as a platform that cannot say where), then drawn.
  bool drag_paths_over(AnyWindowHandle window, std::optional<Point> at);
  // The drag leaves the window without a drop, then drawn.
  bool drag_leave(AnyWindowHandle window);

  // Moves virtual time by `d`, running each due timer at its own deadline, in order.
  void advance(std::chrono::nanoseconds d);
  // Runs posted work, due timers and redraws until none is left.
  void run_until_parked();
  // --- Pictures ------------------------------------------------------------------------
  // Draws the windows that something was notified for (and nothing else),
  // then paints the last frame of `window` at scale 1.
  [[nodiscard]] Image render(AnyWindowHandle window);
  // render() as a PNG file at `path`.
  [[nodiscard]] Result<void> save_png(AnyWindowHandle window, const std::filesystem::path& path);

  // Waits (up to `timeout`) until no background job runs, then runs their continuations.
  [[nodiscard]] bool wait_for_background(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  HeadlessPlatform platform_;
  std::unique_ptr<App> app_;
  std::optional<MouseButton> pressed_;
  std::optional<std::pair<Point, std::chrono::nanoseconds>> last_press_;
  int click_count_ = 0;
  std::map<std::uint64_t, std::unique_ptr<Renderer>> renderers_;  // by window id
};

}  // namespace vorn::ui
