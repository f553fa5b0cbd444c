#pragma once
// Reading what the user selected in another application and where it came
// from: the accessibility selection, a synthesized copy, and the capture
// source (the frontmost application and, for a known browser, its page).
// Shared by the capture hotkey and study mode. Main thread.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "os/desktop.h"

namespace vorn::platform {

// Where a capture came from; each field may be missing on its own.
struct CaptureSource {
  std::optional<std::string> app;    // the frontmost application's name
  std::optional<std::string> url;    // the browser's page URL
  std::optional<std::string> title;  // the page title
  friend bool operator==(const CaptureSource&, const CaptureSource&) = default;
};

// The program that answers the browser front-tab query on this system, by
// absolute path; none where there is no such program (this system), so a
// capture's source is its application alone.
[[nodiscard]] std::optional<std::filesystem::path> default_browser_query_program();

// How a browser's front page is asked for.
struct BrowserQuery {
  // Run with "-e" and a script; only an absolute path is ever run.
  std::optional<std::filesystem::path> program = default_browser_query_program();
  // After this long the query is killed and the source is the application alone.
  std::chrono::milliseconds timeout{2000};
};

// The frontmost application's name and, for a known browser, its front page
// as `query` answers it; empty without a named frontmost application.
[[nodiscard]] CaptureSource capture_source(const os::Desktop& desktop, const BrowserQuery& query);

// The trimmed selected text of the focused element, a second try with the
// frontmost application's enhanced interface switched on; none on a miss.
[[nodiscard]] std::optional<std::string> read_ax_selection(const os::Desktop& desktop);

// Whether synthesize_copy writes its target to the capture log.
enum class CopyTrace { logged, silent };
// Posts command-C to the frontmost application and at the input tap.
void synthesize_copy(const os::Desktop& desktop, CopyTrace trace);

// The frontmost application's bundle identifier, decoded leniently.
[[nodiscard]] std::optional<std::string> frontmost_bundle_id(const os::Desktop& desktop);

// Outside bytes decoded leniently and trimmed of white space.
[[nodiscard]] std::string clean_text(std::string_view bytes);

}  // namespace vorn::platform
