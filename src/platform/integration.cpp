/*
 * Holds the process-wide glue pointer, the messages sent to it, and Integration, which builds
 * toast, capture, study mode, dictation and hotkeys in member order from one desktop and its
 * options. install_status_item publishes the glue, and it is read atomically from any thread. Each
 * posted or delayed message looks the pointer up again when it runs, so one arriving after the
 * destructor withdrew it does nothing. Hotkey presses enter through hotkey_event_handler and are
 * routed by id, and each glue method forwards to one of Integration's parts.
 */
#include "platform/integration.h"

#include <atomic>

#include "base/fatal.h"
#include "base/process_values.h"
#include "base/strings.h"
#include "platform/capture_log.h"

namespace vorn::platform {

namespace {

// The status item's image data, whose size sizeof gives to set_image in install_status_item.
constexpr unsigned char kStatusIconPng[] = {
#include "platform/status_icon.inc"
};

// The release store and acquire load let a thread that sees the pointer also see the glue object
// built before it.
std::atomic<VornGlue*> g_glue{nullptr};
std::atomic<bool> g_glue_class_registered{false};

IntegrationOptions with_defaults(IntegrationOptions options, const Clock& clock) {
  // An opener the caller supplied is kept; only an empty one is replaced.
  if (!options.open_store) options.open_store = default_store_opener(clock);
  return options;
}

}  // namespace

StoreOpener default_store_opener(const Clock& clock) {
  // The clock is captured by reference, so it must outlive every use of the opener.
  return [&clock] { return store::store_open(clock); };
}

// ---- Glue instance and its messages ----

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
  // exchange returns the old value, so the second caller sees true and stops. install_status_item
  // checks first, so a second install never reaches this.
  if (g_glue_class_registered.exchange(true)) fatal("glue class registered twice");
}

bool GlueMessages::send_after(std::string_view selector, const void* object,
                              std::chrono::milliseconds delay,
                              std::function<void(VornGlue&)> call) {
  // The instance is checked here and again when the message runs, because it can be withdrawn in
  // between.
  if (glue_instance() == nullptr) return false;
  // cancel matches on this selector and object key. The selector is copied because the view need
  // not outlive the call.
  run_loop_.post_after(os::MessageKey{std::string(selector), object}, delay,
                       [call = std::move(call)] {
                         if (VornGlue* glue = glue_instance()) call(*glue);
                       });
  return true;
}

void GlueMessages::cancel(std::string_view selector, const void* object) {
  run_loop_.cancel(os::MessageKey{std::string(selector), object});
}

bool GlueMessages::post(std::function<void(VornGlue&)> call) {
  if (glue_instance() == nullptr) return false;
  // A plain post has no key, so it cannot be cancelled.
  run_loop_.post([call = std::move(call)] {
    if (VornGlue* glue = glue_instance()) call(*glue);
  });
  return true;
}

void VornGlue::statusClicked(const void*) {
  integration_.toggle_main_window();
}
void VornGlue::restoreBadge(const void*) {
  integration_.toast().restore_badge();
}
void VornGlue::dismissToast(const void* window) {
  integration_.toast().dismiss_toast(window);
}
void VornGlue::dictationTick(const void*) {
  integration_.dictation().dictation_tick();
}
void VornGlue::studyClipboardRead(const void*) {
  integration_.study_mode().study_clipboard_read();
}
void VornGlue::studySelectionRead(const void*) {
  integration_.study_mode().study_selection_read();
}
void VornGlue::captureClipboardRead(const void*) {
  integration_.capture().capture_clipboard_read();
}
void VornGlue::captureText(const os::Pasteboard& pasteboard, const void*, std::string*) {
  integration_.capture().capture_text(pasteboard);
}

// ---- Integration ----

Integration::Integration(os::Desktop desktop, IntegrationOptions options)
    : desktop_(desktop),
      options_(with_defaults(std::move(options), desktop_.clock)),
      messages_(desktop_.run_loop),
      toast_(desktop_, messages_),
      capture_({desktop_, options_.browser_query, options_.open_store, toast_, messages_}),
      study_({desktop_, options_.browser_query, options_.open_store, toast_, messages_}),
      dictation_badge_(toast_),
      dictation_filing_(desktop_.clock, options_.open_store, toast_, dictation_badge_),
      dictation_(desktop_, options_.executable, messages_, toast_, dictation_badge_,
                 dictation_filing_),
      hot_keys_(desktop_.hot_keys, [this](os::HotKeyId id) { hotkey_event_handler(id); }) {}

Integration::~Integration() {
  // First, so a reader still running posts no more ticks to this object.
  if (glue_ && glue_instance() == glue_.get()) detail::set_glue_instance(nullptr);
}

void Integration::hotkey_event_handler(os::HotKeyId id) {
  // on_press receives presses of every signature, so foreign ones are dropped here.
  if (id.signature != kHotKeySignature) return;
  switch (id.id) {
    case kToggleHotKeyId:
      toggle_main_window();
      break;
    case kCaptureHotKeyId:
      capture_selection();
      break;
    case kDictateHotKeyId:
      if (dictation_running()) {
        stop_dictation();
      } else {
        // Settings are read at press time, so the latest saved source is used.
        start_dictation(store::load_settings().dictate_source);
      }
      break;
    default:
      break;
  }
}

// ---- Status item and main window ----

void Integration::install_status_item() {
  capture_log(str_cat("startup; trusted=", desktop_.accessibility.is_trusted()), desktop_.clock);
  if (!glue_class_registered()) register_glue_class();
  // This replaces any earlier glue, and the next line republishes the pointer so it never names
  // the destroyed one for long.
  glue_ = std::make_unique<VornGlue>(*this);
  detail::set_glue_instance(glue_.get());
  // There is no Services menu here; the glue's captureText stands ready for a
  // desktop that has one.
  status_item_ = desktop_.status_bar.create_item(os::kVariableStatusItemLength);
  // Without a status item the glue stays published, so messages and captureText still reach this
  // object.
  if (!status_item_) return;
  const std::string_view png(reinterpret_cast<const char*>(kStatusIconPng), sizeof kStatusIconPng);
  // If the image is refused, a text title shows instead.
  if (!status_item_->set_image(png, 18, 18, true)) status_item_->set_title("Vorn");
  // The action looks up the glue at click time instead of holding it, so a click after withdrawal
  // does nothing.
  status_item_->set_action([] {
    if (VornGlue* glue = glue_instance()) glue->statusClicked(nullptr);
  });
}

void Integration::toggle_main_window() {
  os::AppWindows& app = desktop_.app_windows;
  if (app.is_active()) {
    for (os::WindowRef w : app.windows()) {
      // A window counts as showing only if its style mask is nonzero, it is visible and it is not
      // minimised. The app hides only when it is active and has such a window; otherwise the press
      // shows it.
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
    // Windows with a zero style mask are left alone. Every other window is restored if minimised
    // and brought to the front, and the app is activated last.
    if (app.style_mask(w) == 0) continue;
    if (app.is_miniaturized(w)) app.deminiaturize(w);
    app.make_key_and_order_front(w);
  }
  app.activate_ignoring_other_apps();
}

}  // namespace vorn::platform
