#pragma once
// The process-lifetime state of an Integration, shared by its source files.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/fd.h"
#include "os/desktop.h"
#include "platform/glue.h"
#include "platform/integration.h"

namespace vorn::platform {

// One started helper and its reader thread.
struct DictationRun {
  std::mutex mutex;
  pid_t pid = -1;
  bool exited = false;  // the helper has ended (not yet reaped, or reaped); guarded by mutex
  std::thread reader;
};

struct Integration::State {
  // Hotkeys.
  std::mutex hotkey_mutex;
  bool hotkey_handler_installed = false;
  std::vector<os::HotKeyRef> hotkey_refs;  // guarded by hotkey_mutex

  // The capture hotkey's synthesized copy.
  std::atomic<int64_t> capture_baseline{-1};
  std::atomic<int64_t> capture_budget{0};

  // Study mode.
  std::unique_ptr<os::EventTap> study_tap;
  std::atomic<bool> study_drag{false};
  std::atomic<int64_t> study_baseline{-1};
  std::atomic<int64_t> study_budget{0};
  std::mutex borrowed_mutex;
  std::optional<os::PasteboardSnapshot> borrowed;  // guarded by borrowed_mutex
  std::atomic<int64_t> last_study_id{-1};
  std::atomic<uint64_t> last_study_ms{0};
  struct Citation {
    std::string bundle_id;
    std::string title;
    uint64_t ms = 0;
  };
  std::mutex citation_mutex;
  std::optional<Citation> citation;  // guarded by citation_mutex

  // Toast and badge.
  std::unique_ptr<os::ToastWindow> toast_window;
  std::mutex badge_mutex;
  std::optional<std::string> badge;  // guarded by badge_mutex

  // Glue and status item.
  std::unique_ptr<VornGlue> glue;
  std::unique_ptr<os::StatusItem> status_item;

  // Dictation. No code path holds two of these locks at once.
  std::mutex stdin_mutex;
  UniqueFd dictation_stdin;
  std::mutex source_mutex;
  std::optional<std::string> dictation_source;
  std::mutex partial_mutex;
  std::optional<std::string> partial;
  std::mutex segments_mutex;
  std::vector<std::string> segments;
  std::mutex final_mutex;
  std::optional<std::string> final_text;
  std::mutex conversation_mutex;
  std::optional<int64_t> conversation_id;
  // Each start takes the next generation; only the reader of the current one
  // may clear the running flag and end the badge.
  std::mutex generation_mutex;
  uint64_t generation = 0;
  std::mutex runs_mutex;
  std::vector<std::shared_ptr<DictationRun>> runs;  // guarded by runs_mutex
  // The current run's helper has ended; the next tick takes a status it
  // left behind out of the badge.
  std::atomic<bool> run_ended{false};
  // The badge text dictation showed last (main thread).
  std::optional<std::string> dictation_badge;
};

// Milliseconds since the Unix epoch of `clock`'s now; 0 before the epoch.
[[nodiscard]] uint64_t epoch_ms(const Clock& clock);
// Outside bytes decoded leniently and trimmed of white space.
[[nodiscard]] std::string clean_text(std::string_view bytes);

}  // namespace vorn::platform
