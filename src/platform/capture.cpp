// The capture hotkey's flow, the capture store step and the Services entry.
//
// Capture chain, one per press of the capture hotkey:
//   pressed ──trusted, selection read──────────────▶ store_capture(text, true)
//   pressed ──trusted, no selection──▶ copy synthesized, baseline and budget 4 set
//       ──0.15 s──▶ poll ──count moved──▶ read_pasteboard_and_store(true)
//                   poll ──unchanged, budget left──0.2 s──▶ poll …
//                   poll ──unchanged, budget spent──▶ "Nothing captured"
//   pressed ──not trusted──▶ read_pasteboard_and_store(false)
// The baseline and budget belong to the process, not to one chain.

#include <array>
#include <string>

#include "base/process.h"
#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/detail/state.h"
#include "platform/integration.h"

namespace vorn::platform {

namespace {

constexpr uint16_t kKeyC = 8;
constexpr std::chrono::milliseconds kFirstCapturePoll{150};
constexpr std::chrono::milliseconds kNextCapturePoll{200};
constexpr int64_t kCaptureBudget = 4;

enum class BrowserScript { tab, document };

struct Browser {
  std::string_view name;
  BrowserScript script;
};

constexpr std::array<Browser, 11> kBrowsers = {{
    {"Arc", BrowserScript::tab},
    {"Dia", BrowserScript::tab},
    {"Comet", BrowserScript::tab},
    {"Vivaldi", BrowserScript::tab},
    {"Chromium", BrowserScript::tab},
    {"Google Chrome", BrowserScript::tab},
    {"Brave Browser", BrowserScript::tab},
    {"Microsoft Edge", BrowserScript::tab},
    {"Google Chrome Canary", BrowserScript::tab},
    {"Safari", BrowserScript::document},
    {"Safari Technology Preview", BrowserScript::document},
}};

// The query script for a browser of the table; the name put into it is the
// table's own constant, never text from outside.
std::string browser_script(const Browser& b) {
  if (b.script == BrowserScript::tab) {
    return str_cat("tell application \"", b.name,
                   "\" to return (URL of active tab of front window) & \"@@\" & (title of active "
                   "tab of front window)");
  }
  return str_cat("tell application \"", b.name,
                 "\" to return (URL of front document) & \"@@\" & (name of front document)");
}

}  // namespace

// ---- Selection and last-copy capture ----

void Integration::capture_selection() {
  const bool trusted = desktop_.accessibility.is_trusted();
  log(str_cat("hotkey fired; trusted=", trusted));
  if (!trusted) {
    read_pasteboard_and_store(false);
    return;
  }
  if (auto text = read_ax_selection()) {
    log(str_cat("ax selection hit (", text->size(), " chars)"));
    store_capture(*text, true);
    return;
  }
  log("ax selection miss; synthesizing cmd-C");
  state_->capture_baseline.store(desktop_.pasteboard.change_count());
  state_->capture_budget.store(kCaptureBudget);
  synthesize_copy(true);
  const bool scheduled = send_after("captureClipboardRead:", nullptr, kFirstCapturePoll, [] {
    if (VornGlue* g = glue_instance()) g->captureClipboardRead(nullptr);
  });
  if (!scheduled) read_pasteboard_and_store(false);
}

std::optional<std::string> Integration::ax_selected_text() {
  const os::AxRead read = desktop_.accessibility.focused_selected_text();
  // Anything but text (a failed call, no element, a value of another type) is a miss.
  if (read.status != os::AxRead::Status::text) return std::nullopt;
  std::string text = clean_text(read.bytes);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> Integration::read_ax_selection() {
  if (auto hit = ax_selected_text()) return hit;
  const auto front = desktop_.workspace.frontmost();
  if (!front) return std::nullopt;
  // Left on: the application keeps its enhanced interface.
  if (!desktop_.accessibility.set_enhanced_user_interface(front->pid, true)) return std::nullopt;
  return ax_selected_text();
}

void Integration::synthesize_copy(bool log_target) {
  const auto stroke = desktop_.key_events.make_keystroke(kKeyC, os::kEventFlagCommand);
  const auto front = desktop_.workspace.frontmost();
  const pid_t pid = front ? front->pid : 0;
  if (log_target) log(str_cat("posting to pid=", static_cast<int64_t>(pid), " + HID tap"));
  if (!stroke) return;
  if (pid != 0) desktop_.key_events.post_to_pid(pid, *stroke);
  desktop_.key_events.post_hid(*stroke);
}

void Integration::capture_clipboard_read() {
  State& s = *state_;
  const int64_t count = desktop_.pasteboard.change_count();
  const int64_t baseline = s.capture_baseline.load();
  log(str_cat("delayed read: changeCount ", baseline, " -> ", count, " (retries left ",
              s.capture_budget.load(), ")"));
  if (count != baseline) {
    read_pasteboard_and_store(true);
    return;
  }
  const int64_t before = s.capture_budget.fetch_sub(1);
  if (before > 0 && send_after("captureClipboardRead:", nullptr, kNextCapturePoll, [] {
        if (VornGlue* g = glue_instance()) g->captureClipboardRead(nullptr);
      })) {
    return;
  }
  log("giving up: copy never landed");
  show_toast("Nothing captured", false, true);
}

void Integration::read_pasteboard_and_store(bool from_selection) {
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

// ---- Capture filing ----

void Integration::store_capture(std::string_view text, bool from_selection) {
  log(str_cat("store_capture from_selection=", from_selection, " (", text.size(), " chars)"));
  const CaptureSource source = capture_source();
  auto store = open_store();
  if (!store) return;
  if (auto newest = store::last_item_text(*store); newest && *newest == text) {
    log("dedupe: same as newest row");
    show_toast(from_selection ? "Already captured" : "Nothing new copied", false, true);
    return;
  }
  auto added =
      store::add_captured_item(*store, text, "clipped", source.app, source.url, source.title);
  if (!added) {
    log(str_cat("store_capture: insert failed: ", added.error().message));
    show_toast("Save failed", false, true);
    return;
  }
  set_reload_flag();
  show_toast(from_selection ? "Clipped" : "Clipped last copy", false, true);
}

CaptureSource Integration::capture_source() {
  CaptureSource source;
  const auto front = desktop_.workspace.frontmost();
  if (!front || !front->name) return source;
  source.app = utf8_lossy(*front->name);

  const Browser* browser = nullptr;
  for (const Browser& b : kBrowsers) {
    if (b.name == *source.app) browser = &b;
  }
  const auto& program = options_.browser_query_program;
  if (browser == nullptr || !program || !program->is_absolute()) return source;
  // Bounded in real time: a hung browser must not hold the main thread.
  auto ran = run({program->string(), "-e", browser_script(*browser)},
                 RunOptions{.timeout = options_.browser_query_timeout}, system_clock());
  if (!ran || !ran->status.success()) return source;
  const std::string answer = clean_text(ran->out);
  const std::size_t sep = answer.find("@@");
  if (sep == std::string::npos) return source;
  if (sep > 0) source.url = answer.substr(0, sep);
  if (sep + 2 < answer.size()) source.title = answer.substr(sep + 2);
  return source;
}

void Integration::capture_text(const os::Pasteboard& pasteboard) {
  auto bytes = pasteboard.string_for_type(os::kPlainTextType);
  if (!bytes) bytes = pasteboard.string_for_type(os::kStringPboardType);
  if (!bytes) return;
  const std::string text = clean_text(*bytes);
  if (text.empty()) return;
  store_capture(text, true);
}

}  // namespace vorn::platform
