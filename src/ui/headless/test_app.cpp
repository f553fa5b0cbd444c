/*
 * Drives an App over a HeadlessPlatform the harness owns, with every input following the same
 * pattern: settle the App, deliver the event, settle again. Settling before means input hits an
 * up-to-date frame; settling after means the test sees its effects. run_until_parked is that
 * settling loop, advance moves the manual clock from one timer deadline to the next, and the
 * pointer methods keep the press state that turns presses into multi-clicks and drags.
 */
#include "ui/headless/test_app.h"

#include <cmath>
#include <fstream>

#include "base/fatal.h"
#include "base/strings.h"

namespace vorn::ui {

// platform_ is declared before app_, so it exists when the App is built on it.
TestApp::TestApp(AppOptions options, Timestamp start)
    : platform_(start), app_(std::make_unique<App>(platform_, options)) {
  platform_.use_image_reader(ui::image_file_size);
}

TestApp::~TestApp() {
  // Jobs still running would post into a closed queue; let them end first.
  (void)app_->background().wait_idle(std::chrono::seconds(10));
  // The App is destroyed here, while the platform it was built on is still alive.
  app_.reset();
}

Result<AnyWindowHandle> TestApp::open_window(WindowOptions options, App::RootBuilder build) {
  auto handle = app_->open_window(std::move(options), std::move(build));
  // Settles even when opening failed; on success this draws the first frame before the handle
  // returns.
  run_until_parked();
  return handle;
}

Window& TestApp::window(AnyWindowHandle handle) {
  Window* w = app_->window(handle);
  if (!w) fatal("TestApp: the window is not open");
  return *w;
}

WindowRecord& TestApp::record(std::size_t index) {
  const auto& records = platform_.window_records();
  if (index >= records.size()) fatal("TestApp: no such window record");
  return *records[index];
}

Result<std::size_t> TestApp::press(AnyWindowHandle window, std::string_view keystrokes) {
  std::size_t matched = 0;
  while (!keystrokes.empty()) {
    // Pieces are split on single spaces, so in "a  b" the empty piece between the two spaces is
    // skipped. A parse error returns at once, after the earlier keystrokes were already
    // dispatched.
    size_t space = keystrokes.find(' ');
    std::string_view one = keystrokes.substr(0, space);
    keystrokes =
        space == std::string_view::npos ? std::string_view() : keystrokes.substr(space + 1);
    if (one.empty()) continue;
    auto ks = Keystroke::parse(one);
    if (!ks) return std::unexpected(ks.error());
    run_until_parked();
    if (app_->dispatch_keystroke(window, *ks)) ++matched;
    run_until_parked();
  }
  return matched;
}

bool TestApp::press_physical(AnyWindowHandle window, PhysicalModifiers mods, std::string_view key) {
  run_until_parked();
  bool matched =
      app_->dispatch_keystroke(window, Keystroke{map_linux_modifiers(mods), std::string(key)});
  run_until_parked();
  return matched;
}

bool TestApp::type(AnyWindowHandle window, std::string_view text) {
  run_until_parked();
  bool taken = app_->send_text(window, text);
  run_until_parked();
  return taken;
}

bool TestApp::compose(AnyWindowHandle window, std::string_view text,
                      std::optional<Utf16Range> selected) {
  run_until_parked();
  bool taken = app_->send_composition(window, text, selected);
  run_until_parked();
  return taken;
}

bool TestApp::unmark(AnyWindowHandle window) {
  run_until_parked();
  bool taken = app_->send_unmark(window);
  run_until_parked();
  return taken;
}

bool TestApp::dispatch(AnyWindowHandle window, const Action& action) {
  run_until_parked();
  bool handled = app_->dispatch_action(window, action);
  run_until_parked();
  return handled;
}

void TestApp::draw(AnyWindowHandle window) {
  run_until_parked();
  this->window(window).refresh();
  run_until_parked();
}

const ElementRecord& TestApp::element(AnyWindowHandle window, const ElementId& id) {
  run_until_parked();
  const ElementRecord* r = this->window(window).find_element(id);
  if (!r) fatal(str_cat("TestApp: no element \"", id.name, "\" in the last frame"));
  return *r;
}

std::optional<Bounds> TestApp::bounds_of(AnyWindowHandle window, const ElementId& id) {
  run_until_parked();
  const ElementRecord* r = this->window(window).find_element(id);
  if (!r) return std::nullopt;
  // A clipped element is reported by its visible part only.
  return r->clip.value_or(r->bounds);
}

Point TestApp::centre_of(AnyWindowHandle window, const ElementId& id) {
  auto b = bounds_of(window, id);
  if (!b) fatal(str_cat("TestApp: no element \"", id.name, "\" to point at"));
  // Bounds at (10, 20) sized 100 by 40 give (60, 40); odd sizes give half pixels.
  return Point{b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
}

void TestApp::mouse_down(AnyWindowHandle window, Point at, MouseButton button, Modifiers mods) {
  run_until_parked();
  // Time comes from the manual clock, so presses with no advance between them are always within
  // 400 ms of each other.
  const auto now = clock().monotonic();
  // Each press is compared with the previous one, not the first of the run: presses at x = 0, 3
  // and 6 count 1, 2 and 3. The button is not compared.
  if (last_press_ && std::abs(last_press_->first.x - at.x) <= 4 &&
      std::abs(last_press_->first.y - at.y) <= 4 &&
      now - last_press_->second <= std::chrono::milliseconds(400)) {
    ++click_count_;
  } else {
    click_count_ = 1;
  }
  last_press_ = std::make_pair(at, now);
  // Remembered so mouse_move reports a drag until mouse_up clears it.
  pressed_ = button;
  app_->dispatch_pointer(window, MouseDownEvent{at, button, mods, click_count_});
  run_until_parked();
}

void TestApp::mouse_up(AnyWindowHandle window, Point at, MouseButton button, Modifiers mods) {
  run_until_parked();
  pressed_.reset();
  // The release carries the count of the press before it, so handlers see the same click count on
  // both events.
  app_->dispatch_pointer(window, MouseUpEvent{at, button, mods, click_count_});
  run_until_parked();
}

void TestApp::mouse_move(AnyWindowHandle window, Point to, Modifiers mods) {
  run_until_parked();
  app_->dispatch_pointer(window, MouseMoveEvent{to, pressed_, mods});
  run_until_parked();
}

void TestApp::click_at(AnyWindowHandle window, Point at, MouseButton button, Modifiers mods) {
  mouse_down(window, at, button, mods);
  mouse_up(window, at, button, mods);
}

void TestApp::click(AnyWindowHandle window, const ElementId& id, MouseButton button,
                    Modifiers mods) {
  click_at(window, centre_of(window, id), button, mods);
}

void TestApp::hover(AnyWindowHandle window, const ElementId& id) {
  mouse_move(window, centre_of(window, id));
}

void TestApp::scroll(AnyWindowHandle window, Point at, float dy, ScrollWheelEvent::Unit unit) {
  run_until_parked();
  // Vertical only: the horizontal delta is zero and no modifiers are sent.
  app_->dispatch_pointer(window, ScrollWheelEvent{at, Point{0, dy}, unit, {}});
  run_until_parked();
}

bool TestApp::drop_paths(AnyWindowHandle window, std::vector<std::string> paths,
                         std::optional<Point> at) {
  run_until_parked();
  bool taken = app_->drop_paths(window, FileDropEvent{std::move(paths), at});
  run_until_parked();
  return taken;
}

bool TestApp::drag_paths_over(AnyWindowHandle window, std::optional<Point> at) {
  run_until_parked();
  const bool open = app_->drag_files(window, FileDragEvent{FileDragEvent::Phase::entered, at});
  run_until_parked();
  return open;
}

bool TestApp::drag_leave(AnyWindowHandle window) {
  run_until_parked();
  const bool open = app_->drag_files(window, FileDragEvent{FileDragEvent::Phase::left, {}});
  run_until_parked();
  return open;
}

void TestApp::advance(std::chrono::nanoseconds d) {
  ManualClock& c = clock();
  // The target is fixed before settling, so timers run during the first settle do not shift it.
  const auto target = c.monotonic() + d;
  run_until_parked();
  while (true) {
    // The next deadline is read again each round, because a timer may schedule another. Timers at
    // 10 ms and 30 ms with advance(25 ms): the clock goes to 10, the first timer runs, 30 is past
    // the target, and the clock ends at 25.
    auto next = app_->next_timer_deadline();
    if (!next || *next > target) break;
    // The clock never moves backwards; a deadline already passed runs at the current time.
    if (*next > c.monotonic()) c.advance(*next - c.monotonic());
    app_->run_due_timers();
    run_until_parked();
  }
  if (target > c.monotonic()) c.advance(target - c.monotonic());
  run_until_parked();
}

void TestApp::run_until_parked() {
  for (int turn = 0; turn < 10'000; ++turn) {
    std::size_t work =
        app_->drain_main_queue() + app_->run_due_timers() + app_->draw_dirty_windows();
    if (work == 0) return;
  }
  // Reached only after 10,000 rounds that each did some work.
  fatal("TestApp: work never settles (a task or a redraw keeps scheduling itself)");
}

bool TestApp::wait_for_background(std::chrono::milliseconds timeout) {
  // In manual mode queued jobs run here on the test's thread before waiting.
  if (app_->background().mode() == BackgroundExecutor::Mode::manual)
    app_->background().run_manual_jobs();
  bool idle = app_->background().wait_idle(timeout);
  // Settling afterwards runs the continuations the jobs posted to the main queue.
  run_until_parked();
  return idle;
}

Image TestApp::render(AnyWindowHandle window) {
  run_until_parked();
  // One renderer per window, made on first use and reused by later renders; it loads assets
  // through the App.
  std::unique_ptr<Renderer>& renderer = renderers_[window.id().value];
  if (!renderer) {
    renderer = std::make_unique<Renderer>(
        [app = app_.get()](std::string_view path) { return app->asset(path); });
  }
  return render_window(this->window(window), *app_, *renderer);
}

Result<void> TestApp::save_png(AnyWindowHandle window, const std::filesystem::path& path) {
  auto png = render(window).encode_png();
  if (!png) return std::unexpected(png.error());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // A file that cannot be opened also shows up here, since the failed stream skips the write.
  if (!out) return fail(ErrorKind::io, 0, str_cat("cannot write ", path.string()));
  return {};
}

}  // namespace vorn::ui
