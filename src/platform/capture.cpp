/*
 * Captures text into the store as a "clipped" item on a hotkey. With accessibility trust it takes
 * the selection directly; without it, it reads the current pasteboard. When the selection cannot
 * be read, it synthesizes a copy and polls the pasteboard's change count, first after 150 ms and
 * then every 200 ms, until the count moves or the budget runs out. Every path ends in
 * store_capture. That drops a text equal to the newest row, inserts the rest with its source app,
 * URL and title, sets the reload flag, and reports each outcome by a passing toast.
 */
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

Capture::Capture(CaptureServices services) : services_(std::move(services)) {}

void Capture::capture_selection() {
  const bool trusted = services_.desktop.accessibility.is_trusted();
  services_.log(str_cat("hotkey fired; trusted=", trusted));
  if (!trusted) {
    // Without trust the selection cannot be read, so the last copy on the pasteboard is taken,
    // reported as "Clipped last copy".
    read_pasteboard_and_store(false);
    return;
  }
  if (auto text = read_ax_selection(services_.desktop)) {
    services_.log(str_cat("ax selection hit (", text->size(), " chars)"));
    store_capture(*text, true);
    return;
  }
  services_.log("ax selection miss; synthesizing cmd-C");
  // The change count before the copy is the baseline. The delayed read takes the pasteboard only
  // once the count differs, so an older copy is not mistaken for the selection.
  baseline_.store(services_.desktop.pasteboard.change_count());
  budget_.store(kCaptureBudget);
  synthesize_copy(services_.desktop, CopyTrace::logged);
  const bool scheduled =
      services_.messages.send_after("captureClipboardRead:", nullptr, kFirstCapturePoll,
                                    [](VornGlue& glue) { glue.captureClipboardRead(nullptr); });
  // If the delayed read cannot be scheduled, the pasteboard is read at once as a plain last copy.
  if (!scheduled) read_pasteboard_and_store(false);
}

void Capture::capture_clipboard_read() {
  const int64_t count = services_.desktop.pasteboard.change_count();
  const int64_t baseline = baseline_.load();
  services_.log(str_cat("delayed read: changeCount ", baseline, " -> ", count, " (retries left ",
                        budget_.load(), ")"));
  if (count != baseline) {
    read_pasteboard_and_store(true);
    return;
  }
  // fetch_sub returns the value before the decrement. With a budget of 4 the reads reschedule at
  // 4, 3, 2 and 1, so at most five delayed reads run before giving up.
  const int64_t before = budget_.fetch_sub(1);
  if (before > 0 &&
      services_.messages.send_after("captureClipboardRead:", nullptr, kNextCapturePoll,
                                    [](VornGlue& glue) { glue.captureClipboardRead(nullptr); })) {
    return;
  }
  services_.log("giving up: copy never landed");
  passing_toast(services_.toast, "Nothing captured");
}

void Capture::read_pasteboard_and_store(bool from_selection) {
  std::optional<std::string> bytes =
      services_.desktop.pasteboard.string_for_type(os::kPlainTextType);
  // Without plain text, the first attributed string stands in. No strings, or a null first one,
  // stores nothing and shows nothing.
  if (!bytes) {
    auto strings = services_.desktop.pasteboard.read_attributed_strings();
    if (!strings || strings->empty() || !strings->front()) return;
    bytes = *strings->front();
  }
  const std::string text = clean_text(*bytes);
  // Text that cleans down to nothing is dropped without a toast.
  if (text.empty()) return;
  store_capture(text, from_selection);
}

void Capture::store_capture(std::string_view text, bool from_selection) {
  services_.log(
      str_cat("store_capture from_selection=", from_selection, " (", text.size(), " chars)"));
  const CaptureSource source = capture_source();
  auto store = services_.open_store();
  if (!store) {
    // The words are not kept anywhere else: the user must see that they were not saved.
    services_.log(str_cat("store_capture: store not opened: ", store.error().message));
    passing_toast(services_.toast, "Save failed");
    return;
  }
  // Only the newest row is compared, so a text equal to an older capture is added again.
  if (auto newest = store::last_item_text(*store); newest && *newest == text) {
    services_.log("dedupe: same as newest row");
    passing_toast(services_.toast, from_selection ? "Already captured" : "Nothing new copied");
    return;
  }
  auto added =
      store::add_captured_item(*store, text, "clipped", source.app, source.url, source.title);
  if (!added) {
    services_.log(str_cat("store_capture: insert failed: ", added.error().message));
    passing_toast(services_.toast, "Save failed");
    return;
  }
  set_reload_flag();
  passing_toast(services_.toast, from_selection ? "Clipped" : "Clipped last copy");
}

CaptureSource Capture::capture_source() const {
  return platform::capture_source(services_.desktop, services_.query);
}

// Reads the given pasteboard, plain text first and then the string type, and stores it as a
// selection capture.
void Capture::capture_text(const os::Pasteboard& pasteboard) {
  auto bytes = pasteboard.string_for_type(os::kPlainTextType);
  if (!bytes) bytes = pasteboard.string_for_type(os::kStringPboardType);
  if (!bytes) return;
  const std::string text = clean_text(*bytes);
  if (text.empty()) return;
  store_capture(text, true);
}

}  // namespace vorn::platform
