/*
 * Implements the headless backend: a clipboard that can be scripted to fail, and windows that log
 * every request into a shared WindowRecord and apply it as plain state. The platform keeps every
 * record, so the App's window object and the test read the same record. open_window seeds a
 * record, make_active keeps at most one record active, and run drains the App's work until a round
 * does nothing.
 */
#include "ui/headless/headless.h"

#include <algorithm>
#include <cassert>

#include "base/strings.h"
#include "ui/app.h"

namespace vorn::ui {

Result<void> HeadlessClipboard::write(ClipboardItem item) {
  // A scripted failure is used up by this one write and leaves both the item and the change count
  // untouched.
  if (next_error_) {
    Error e = std::move(*next_error_);
    next_error_.reset();
    return std::unexpected(std::move(e));
  }
  item_ = std::move(item);
  ++changes_;
  return {};
}

// Emptying the clipboard counts as a change too, so readers comparing change_count notice it.
void HeadlessClipboard::set_from_outside(std::optional<ClipboardItem> item) {
  item_ = std::move(item);
  ++changes_;
}

namespace {

std::string number_text(float v) {
  // Whole values print without a fraction, so 380.0f becomes "380"; others go through double.
  if (v == static_cast<float>(static_cast<long>(v))) return str_cat(static_cast<long>(v));
  return str_cat(static_cast<double>(v));
}

std::string size_text(Size s) {
  return str_cat(number_text(s.width), "x", number_text(s.height));
}

// Max is applied before min, so min wins a conflict: size 350 with min 400 and max 300 becomes
// 300, then 400.
Size clamp_size(Size s, const std::optional<Size>& min, const std::optional<Size>& max) {
  if (max) {
    s.width = std::min(s.width, max->width);
    s.height = std::min(s.height, max->height);
  }
  if (min) {
    s.width = std::max(s.width, min->width);
    s.height = std::max(s.height, min->height);
  }
  return s;
}

class HeadlessWindow final : public PlatformWindow {
 public:
  HeadlessWindow(HeadlessPlatform& platform, std::shared_ptr<WindowRecord> record)
      : platform_(platform), record_(std::move(record)) {}

  Bounds bounds() const override { return record_->bounds; }
  void set_content_size(Size size) override {
    // Each logged method logs before changing state, so an on_call hook sees the record as it was
    // before the request.
    log(str_cat("set_content_size ", size_text(size)));
    Size s = clamp_size(size, record_->min_size, record_->max_size);
    // While zoomed the window fills the display, so the new size is kept for the windowed bounds
    // that unzooming restores.
    if (record_->zoomed) {
      record_->restore_bounds.size = s;
    } else {
      record_->bounds.size = s;
    }
  }
  void set_content_size_limits(std::optional<Size> min, std::optional<Size> max) override {
    log(str_cat("set_content_size_limits ", min ? size_text(*min) : "none", " ",
                max ? size_text(*max) : "none"));
    record_->min_size = min;
    record_->max_size = max;
    // Zoomed bounds are the display and are left alone; the saved windowed size is always brought
    // within the new limits.
    if (!record_->zoomed) record_->bounds.size = clamp_size(record_->bounds.size, min, max);
    record_->restore_bounds.size = clamp_size(record_->restore_bounds.size, min, max);
  }
  bool is_zoomed() const override { return record_->zoomed; }
  void toggle_zoom() override {
    log("toggle_zoom");
    if (record_->zoomed) {
      record_->zoomed = false;
      record_->bounds = record_->restore_bounds;
    } else {
      record_->zoomed = true;
      // Zooming saves the windowed bounds first so that toggling back returns to them exactly.
      record_->restore_bounds = record_->bounds;
      record_->bounds = platform_.primary_display();
    }
  }
  void titlebar_double_click() override {
    log("titlebar_double_click");
    toggle_zoom();
  }
  // make_active can mark any record, closed ones included, so a closed window is kept from
  // reporting itself active here.
  bool is_active() const override { return record_->active && !record_->closed; }
  void activate() override {
    log("activate");
    record_->visible = true;
    // The platform clears the active flag on every other record.
    platform_.make_active(record_.get());
  }
  void start_move() override {
    log("start_move");
    ++record_->move_requests;
  }
  void set_title(std::string_view title) override {
    log(str_cat("set_title ", title));
    record_->title = std::string(title);
  }
  void set_always_on_top(bool on) override {
    log(str_cat("set_always_on_top ", on));
    record_->always_on_top = on;
  }
  void set_sticky(bool on) override {
    log(str_cat("set_sticky ", on));
    record_->sticky = on;
  }
  void set_buttons_hidden(bool hidden) override {
    log(str_cat("set_buttons_hidden ", hidden));
    record_->buttons_hidden = hidden;
  }
  bool show_character_palette() override {
    log("show_character_palette");
    ++record_->palette_requests;
    return true;
  }
  void hide() override {
    log("hide");
    record_->visible = false;
    record_->active = false;
  }
  void show() override {
    log("show");
    record_->visible = true;
  }
  void minimize() override {
    log("minimize");
    record_->minimized = true;
    record_->active = false;
  }
  void restore() override {
    log("restore");
    // Restoring does not make the window active again; only activate or make_active do.
    record_->minimized = false;
  }
  bool is_visible() const override { return record_->visible; }
  bool is_minimized() const override { return record_->minimized; }
  void set_cursor(CursorStyle cursor) override { record_->cursor = cursor; }
  // Not logged: it follows every caret move.
  void set_text_input(std::optional<TextInputTarget> target) override {
    record_->text_input = target;
  }
  void close() override {
    log("close");
    record_->closed = true;
    record_->visible = false;
    record_->active = false;
  }

 private:
  void log(std::string call) {
    // Every logged request checks for a closed window, so close must be the last logged call; the
    // unlogged getters, set_cursor and set_text_input stay usable afterwards.
    assert(!record_->closed && "a closed window was asked for something");
    record_->calls.push_back(std::move(call));
    if (record_->on_call) record_->on_call(record_->calls.back());
  }
  HeadlessPlatform& platform_;
  std::shared_ptr<WindowRecord> record_;
};

}  // namespace

HeadlessPlatform::HeadlessPlatform(Timestamp start) : clock_(start) {}

Result<std::unique_ptr<PlatformWindow>> HeadlessPlatform::open_window(
    const WindowOptions& options) {
  if (next_open_error_) {
    Error e = std::move(*next_open_error_);
    next_open_error_.reset();
    return std::unexpected(std::move(e));
  }
  auto record = std::make_shared<WindowRecord>();
  record->options = options;
  record->title = options.title;
  record->min_size = options.min_size;
  // Only the minimum limits the opening size; the record starts with no maximum.
  Size size = clamp_size(options.size, options.min_size, std::nullopt);
  record->bounds = Bounds{options.origin.value_or(Point{}), size};
  record->restore_bounds = record->bounds;
  // The windowed bounds are saved before a zoomed window takes the whole display, so unzooming
  // returns to the requested size.
  if (options.state == WindowState::zoomed) {
    record->zoomed = true;
    record->bounds = display_;
  }
  record->visible = options.show;
  record->always_on_top = options.kind == WindowKind::floating_panel;
  records_.push_back(record);
  if (options.focus) make_active(record.get());
  return std::make_unique<HeadlessWindow>(*this, std::move(record));
}

void HeadlessPlatform::make_active(WindowRecord* record) {
  // With a pointer not in the list, every record ends up inactive.
  for (auto& r : records_) r->active = r.get() == record;
}

void HeadlessPlatform::wake() {
  std::lock_guard lock(wake_mutex_);
  // The flag is set under the mutex, so a wake that arrives before wait_for_wake starts is still
  // seen.
  wake_pending_ = true;
  woken_.notify_all();
}

bool HeadlessPlatform::wait_for_wake(std::chrono::milliseconds timeout) {
  std::unique_lock lock(wake_mutex_);
  bool woke = woken_.wait_for(lock, timeout, [&] { return wake_pending_; });
  // The flag is cleared whether or not a wake came, so each wake answers one wait.
  wake_pending_ = false;
  return woke;
}

void HeadlessPlatform::run(App& app, UniqueFunction<void()> ready) {
  ready();
  // Stops after 1000 rounds even if work remains.
  for (int turn = 0; turn < 1000; ++turn) {
    std::size_t work = app.drain_main_queue() + app.run_due_timers() + app.draw_dirty_windows();
    if (work == 0) return;
  }
}

}  // namespace vorn::ui
