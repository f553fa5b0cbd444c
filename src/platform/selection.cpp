#include "platform/selection.h"

#include <array>

#include "base/process.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/capture_log.h"

namespace vorn::platform {

namespace {

constexpr uint16_t kKeyC = 8;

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

// One accessibility read, trimmed; none when empty or not text.
std::optional<std::string> ax_selected_text(os::Accessibility& accessibility) {
  const os::AxRead read = accessibility.focused_selected_text();
  // Anything but text (a failed call, no element, a value of another type) is a miss.
  if (read.status != os::AxRead::Status::text) return std::nullopt;
  std::string text = clean_text(read.bytes);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::filesystem::path> default_browser_query_program() {
  // The browsers' scripting bridge does not exist here.
  return std::nullopt;
}

std::string clean_text(std::string_view bytes) {
  return std::string(trim_white_space(utf8_lossy(bytes)));
}

CaptureSource capture_source(const os::Desktop& desktop, const BrowserQuery& query) {
  CaptureSource source;
  const auto front = desktop.workspace.frontmost();
  if (!front || !front->name) return source;
  source.app = utf8_lossy(*front->name);

  const Browser* browser = nullptr;
  for (const Browser& b : kBrowsers) {
    if (b.name == *source.app) browser = &b;
  }
  if (browser == nullptr || !query.program || !query.program->is_absolute()) return source;
  // Bounded in real time: a hung browser must not hold the main thread.
  auto ran = run({query.program->string(), "-e", browser_script(*browser)},
                 RunOptions{.timeout = query.timeout}, system_clock());
  if (!ran || !ran->status.success()) return source;
  const std::string answer = clean_text(ran->out);
  const std::size_t sep = answer.find("@@");
  if (sep == std::string::npos) return source;
  if (sep > 0) source.url = answer.substr(0, sep);
  if (sep + 2 < answer.size()) source.title = answer.substr(sep + 2);
  return source;
}

std::optional<std::string> read_ax_selection(const os::Desktop& desktop) {
  if (auto hit = ax_selected_text(desktop.accessibility)) return hit;
  const auto front = desktop.workspace.frontmost();
  if (!front) return std::nullopt;
  // Left on: the application keeps its enhanced interface.
  if (!desktop.accessibility.set_enhanced_user_interface(front->pid, true)) return std::nullopt;
  return ax_selected_text(desktop.accessibility);
}

void synthesize_copy(const os::Desktop& desktop, CopyTrace trace) {
  const auto stroke = desktop.key_events.make_keystroke(kKeyC, os::kEventFlagCommand);
  const auto front = desktop.workspace.frontmost();
  const pid_t pid = front ? front->pid : 0;
  if (trace == CopyTrace::logged) {
    capture_log(str_cat("posting to pid=", static_cast<int64_t>(pid), " + HID tap"), desktop.clock);
  }
  if (!stroke) return;
  if (pid != 0) desktop.key_events.post_to_pid(pid, *stroke);
  desktop.key_events.post_hid(*stroke);
}

std::optional<std::string> frontmost_bundle_id(const os::Desktop& desktop) {
  const auto front = desktop.workspace.frontmost();
  if (!front || !front->bundle_id) return std::nullopt;
  return utf8_lossy(*front->bundle_id);
}

}  // namespace vorn::platform
