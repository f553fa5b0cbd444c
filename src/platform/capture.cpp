#include "platform/capture.h"

#include <string>

#include "base/process_values.h"
#include "base/strings.h"
#include "platform/capture_log.h"

namespace vorn::platform {

namespace {

constexpr std::chrono::milliseconds kFirstCapturePoll{150};
constexpr std::chrono::milliseconds kNextCapturePoll{200};
constexpr int64_t kCaptureBudget = 4;

void passing_toast(Toast& toast, std::string_view text) {
  toast.show_toast(text, ToastStyle::plain, ToastDismissal::automatic);
}

}  // namespace

Capture::Capture(const os::Desktop& desktop, BrowserQuery query, const StoreOpener& open_store,
                 Toast& toast, GlueMessages& messages)
    : desktop_(desktop),
      query_(std::move(query)),
      open_store_(open_store),
      toast_(toast),
      messages_(messages) {}

void Capture::log(std::string_view message) const {
  capture_log(message, desktop_.clock);
}

void Capture::capture_selection() {
  const bool trusted = desktop_.accessibility.is_trusted();
  log(str_cat("hotkey fired; trusted=", trusted));
  if (!trusted) {
    read_pasteboard_and_store(false);
    return;
  }
  if (auto text = read_ax_selection(desktop_)) {
    log(str_cat("ax selection hit (", text->size(), " chars)"));
    store_capture(*text, true);
    return;
  }
  log("ax selection miss; synthesizing cmd-C");
  baseline_.store(desktop_.pasteboard.change_count());
  budget_.store(kCaptureBudget);
  synthesize_copy(desktop_, CopyTrace::logged);
  const bool scheduled =
      messages_.send_after("captureClipboardRead:", nullptr, kFirstCapturePoll,
                           [](VornGlue& glue) { glue.captureClipboardRead(nullptr); });
  if (!scheduled) read_pasteboard_and_store(false);
}

void Capture::capture_clipboard_read() {
  const int64_t count = desktop_.pasteboard.change_count();
  const int64_t baseline = baseline_.load();
  log(str_cat("delayed read: changeCount ", baseline, " -> ", count, " (retries left ",
              budget_.load(), ")"));
  if (count != baseline) {
    read_pasteboard_and_store(true);
    return;
  }
  const int64_t before = budget_.fetch_sub(1);
  if (before > 0 &&
      messages_.send_after("captureClipboardRead:", nullptr, kNextCapturePoll,
                           [](VornGlue& glue) { glue.captureClipboardRead(nullptr); })) {
    return;
  }
  log("giving up: copy never landed");
  passing_toast(toast_, "Nothing captured");
}

void Capture::read_pasteboard_and_store(bool from_selection) {
  std::optional<std::string> bytes = desktop_.pasteboard.string_for_type(os::kPlainTextType);
  if (!bytes) {
    auto strings = desktop_.pasteboard.read_attributed_strings();
    if (!strings || strings->empty() || !strings->front()) return;
    bytes = *strings->front();
  }
  const std::string text = clean_text(*bytes);
  if (text.empty()) return;
  store_capture(text, from_selection);
}

void Capture::store_capture(std::string_view text, bool from_selection) {
  log(str_cat("store_capture from_selection=", from_selection, " (", text.size(), " chars)"));
  const CaptureSource source = capture_source();
  auto store = open_store_();
  if (!store) {
    // The words are not kept anywhere else: the user must see that they were not saved.
    log(str_cat("store_capture: store not opened: ", store.error().message));
    passing_toast(toast_, "Save failed");
    return;
  }
  if (auto newest = store::last_item_text(*store); newest && *newest == text) {
    log("dedupe: same as newest row");
    passing_toast(toast_, from_selection ? "Already captured" : "Nothing new copied");
    return;
  }
  auto added =
      store::add_captured_item(*store, text, "clipped", source.app, source.url, source.title);
  if (!added) {
    log(str_cat("store_capture: insert failed: ", added.error().message));
    passing_toast(toast_, "Save failed");
    return;
  }
  set_reload_flag();
  passing_toast(toast_, from_selection ? "Clipped" : "Clipped last copy");
}

CaptureSource Capture::capture_source() const {
  return platform::capture_source(desktop_, query_);
}

void Capture::capture_text(const os::Pasteboard& pasteboard) {
  auto bytes = pasteboard.string_for_type(os::kPlainTextType);
  if (!bytes) bytes = pasteboard.string_for_type(os::kStringPboardType);
  if (!bytes) return;
  const std::string text = clean_text(*bytes);
  if (text.empty()) return;
  store_capture(text, true);
}

}  // namespace vorn::platform
