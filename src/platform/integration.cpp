#include "platform/integration.h"

#include <signal.h>

#include <atomic>
#include <cassert>

#include "base/fatal.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/capture_log.h"
#include "platform/detail/state.h"
#include "platform/glue.h"

namespace vorn::platform {

namespace {

constexpr unsigned char kStatusIconPng[] = {
#include "platform/status_icon.inc"
};

const Rgba kToastWhite{1, 1, 1, 1};
const Rgba kAccent{46.0 / 255, 158.0 / 255, 87.0 / 255, 1};

constexpr std::chrono::milliseconds kRestoreBadgeDelay{1000};
constexpr std::chrono::milliseconds kDismissToastDelay{1300};

std::atomic<VornGlue*> g_glue{nullptr};
std::atomic<bool> g_glue_class_registered{false};

os::ToastWindowSpec toast_window_spec() {
  return os::ToastWindowSpec{
      .content_rect = {0, 0, 148, 40},
      .style_mask = 0,
      .level = os::kStatusWindowLevel,
      .opaque = false,
      .ignores_mouse = true,
      .has_shadow = false,
      .collection_behavior = os::kCanJoinAllSpaces | os::kFullScreenAuxiliary,
      .corner_radius = 20,
      .background = {0.09, 0.09, 0.09, 0.94},
      .icon_frame = {12, 8, 24, 24},
      .label_frame = {44, 11, 96, 18},
      .label_text = "Clipped",
      .font_size = 12.5,
      .label_color = kToastWhite,
  };
}

}  // namespace

// ---- Shared helpers ----

uint64_t epoch_ms(const Clock& clock) {
  const Timestamp t = clock.now();
  if (t.seconds < 0) return 0;
  return static_cast<uint64_t>(t.seconds) * 1000 + static_cast<uint64_t>(t.nanos) / 1'000'000;
}

std::string clean_text(std::string_view bytes) {
  return std::string(trim_white_space(utf8_lossy(bytes)));
}

std::optional<std::filesystem::path> default_browser_query_program() {
  // The browsers' scripting bridge does not exist here.
  return std::nullopt;
}

// ---- Glue instance ----

VornGlue* glue_instance() {
  return g_glue.load(std::memory_order_acquire);
}

void detail::set_glue_instance(VornGlue* glue) {
  g_glue.store(glue, std::memory_order_release);
}

bool glue_class_registered() {
  return g_glue_class_registered.load();
}

void register_glue_class() {
  if (g_glue_class_registered.exchange(true)) fatal("glue class registered twice");
}

void VornGlue::statusClicked(const void*) {
  integration_.toggle_main_window();
}
void VornGlue::restoreBadge(const void*) {
  integration_.restore_badge();
}
void VornGlue::dismissToast(const void* window) {
  integration_.dismiss_toast(window);
}
void VornGlue::dictationTick(const void*) {
  integration_.dictation_tick();
}
void VornGlue::studyClipboardRead(const void*) {
  integration_.study_clipboard_read();
}
void VornGlue::studySelectionRead(const void*) {
  integration_.study_selection_read();
}
void VornGlue::captureClipboardRead(const void*) {
  integration_.capture_clipboard_read();
}
void VornGlue::captureText(const os::Pasteboard& pasteboard, const void*, std::string*) {
  integration_.capture_text(pasteboard);
}

// ---- Integration ----

Integration::Integration(os::Desktop desktop, IntegrationOptions options)
    : desktop_(desktop), options_(std::move(options)), state_(std::make_unique<State>()) {
  if (!options_.open_store) {
    const Clock* clock = &desktop_.clock;
    options_.open_store = [clock] { return store::store_open(*clock); };
  }
}

Integration::~Integration() {
  State& s = *state_;
  if (s.glue && glue_instance() == s.glue.get()) detail::set_glue_instance(nullptr);
  {
    std::lock_guard lock(s.stdin_mutex);
    s.dictation_stdin.reset();
  }
  std::vector<std::shared_ptr<DictationRun>> runs;
  {
    std::lock_guard lock(s.runs_mutex);
    runs = s.runs;
  }
  for (auto& run : runs) {
    {
      // Until the reader has seen the helper end, its pid cannot name anything else.
      std::lock_guard lock(run->mutex);
      if (!run->exited && run->pid > 0) {
        ::kill(-run->pid, SIGKILL);
        ::kill(run->pid, SIGKILL);
      }
    }
    if (run->reader.joinable()) run->reader.join();
  }
}

void Integration::log(std::string_view message) {
  capture_log(message, desktop_.clock);
}

bool Integration::send_after(std::string_view selector, const void* object,
                             std::chrono::milliseconds delay, std::function<void()> fn) {
  if (glue_instance() == nullptr) return false;
  desktop_.run_loop.post_after(os::MessageKey{std::string(selector), object}, delay, std::move(fn));
  return true;
}

void Integration::cancel(std::string_view selector, const void* object) {
  desktop_.run_loop.cancel(os::MessageKey{std::string(selector), object});
}

Result<store::Store> Integration::open_store() {
  return options_.open_store();
}

// ---- Toast and badge ----

void Integration::show_toast(std::string_view text, bool accent, bool auto_dismiss) {
  State& s = *state_;
  if (!s.toast_window) s.toast_window = desktop_.toast_surface.create(toast_window_spec());
  if (!s.toast_window) return;  // tried again at the next toast
  os::ToastWindow& window = *s.toast_window;
  window.set_label_text(text);
  window.set_label_color(accent ? kAccent : kToastWhite);
  const double width = window.size_label_to_fit(44, 11) + 60;
  constexpr double kHeight = 40;

  std::optional<os::Rect> screen = desktop_.screens.main_visible_frame();
  if (!screen) {
    const auto all = desktop_.screens.all_visible_frames();
    if (all.empty()) return;
    screen = all.front();
  }
  // Its top edge 10 points below the top of the visible frame.
  window.set_frame(os::Rect{screen->x + (screen->width - width) / 2,
                            screen->y + screen->height - 50, width, kHeight});
  window.set_alpha(1);
  window.order_front_regardless();

  if (glue_instance() == nullptr) return;
  const void* window_id = s.toast_window.get();
  cancel("dismissToast:", window_id);
  cancel("restoreBadge:", nullptr);
  if (!auto_dismiss) return;
  bool badge_held = false;
  {
    std::lock_guard lock(s.badge_mutex);
    badge_held = s.badge.has_value();
  }
  if (badge_held) {
    send_after("restoreBadge:", nullptr, kRestoreBadgeDelay, [] {
      if (VornGlue* g = glue_instance()) g->restoreBadge(nullptr);
    });
  } else {
    send_after("dismissToast:", window_id, kDismissToastDelay, [window_id] {
      if (VornGlue* g = glue_instance()) g->dismissToast(window_id);
    });
  }
}

void Integration::set_badge(std::optional<std::string_view> text) {
  State& s = *state_;
  {
    std::lock_guard lock(s.badge_mutex);
    if (text) {
      s.badge = std::string(*text);
    } else {
      s.badge.reset();
    }
  }
  if (text) {
    show_toast(*text, false, false);
  } else if (s.toast_window) {
    s.toast_window->order_out();
  }
}

void Integration::restore_badge() {
  std::optional<std::string> badge;
  {
    std::lock_guard lock(state_->badge_mutex);
    badge = state_->badge;
  }
  if (badge) show_toast(*badge, false, false);
}

void Integration::dismiss_toast(const void* window) {
  if (window != nullptr && window == state_->toast_window.get()) state_->toast_window->order_out();
}

// ---- Status item and main window ----

void Integration::install_status_item() {
  State& s = *state_;
  log(str_cat("startup; trusted=", desktop_.accessibility.is_trusted()));
  if (!glue_class_registered()) register_glue_class();
  s.glue = std::make_unique<VornGlue>(*this);
  detail::set_glue_instance(s.glue.get());
  // There is no Services menu here; the glue's captureText stands ready for a
  // desktop that has one.
  s.status_item = desktop_.status_bar.create_item(os::kVariableStatusItemLength);
  if (!s.status_item) return;
  const std::string_view png(reinterpret_cast<const char*>(kStatusIconPng), sizeof kStatusIconPng);
  if (!s.status_item->set_image(png, 18, 18, true)) s.status_item->set_title("Vorn");
  s.status_item->set_action([] {
    if (VornGlue* g = glue_instance()) g->statusClicked(nullptr);
  });
}

void Integration::toggle_main_window() {
  os::AppWindows& app = desktop_.app_windows;
  if (app.is_active()) {
    for (os::WindowRef w : app.windows()) {
      if (app.style_mask(w) != 0 && app.is_visible(w) && !app.is_miniaturized(w)) {
        app.hide_app();
        return;
      }
    }
  }
  show_main_window();
}

void Integration::show_main_window() {
  os::AppWindows& app = desktop_.app_windows;
  app.unhide_app();
  for (os::WindowRef w : app.windows()) {
    if (app.style_mask(w) == 0) continue;
    if (app.is_miniaturized(w)) app.deminiaturize(w);
    app.make_key_and_order_front(w);
  }
  app.activate_ignoring_other_apps();
}

}  // namespace vorn::platform
