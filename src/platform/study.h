#pragma once
// Study mode: every selection the user makes elsewhere becomes a note.
//
// States:
//   off ──set_study_mode(true), trusted, tap made──▶ on (badge "Always clipping", tap enabled)
//   on  ──set_study_mode(false)──▶ off (badge cleared, tap disabled; the tap itself is kept)
// While on, a finished drag or shift selection (re)schedules
// `studySelectionRead:` 0.35 s ahead; the read files the accessibility
// selection or borrows the pasteboard:
//   borrowing ──snapshot of every item, command-C──0.12 s──▶ poll
//       poll ──count moved──▶ the copied text filed, the snapshot put back
//       poll ──unchanged, budget left──0.1 s──▶ poll … (four retries, then silence)
// Filing folds a selection that grows within 45 s into the same note and
// keeps a book's citation title for later excerpts of the same application.
// The on/off state is the process-wide study-mode flag. Main thread, except
// the tap's callback.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "platform/capture_services.h"

namespace vorn::platform {

// The badge held while study mode is on.
inline constexpr std::string_view kStudyBadge = "Always clipping";

class StudyMode final {
 public:
  // Every reference outlives this object.
  explicit StudyMode(CaptureServices services);
  StudyMode(const StudyMode&) = delete;
  StudyMode& operator=(const StudyMode&) = delete;

  // Starts (needs accessibility trust and the event tap) or stops study
  // mode; true when it is now in the requested state.
  bool set_study_mode(bool on);

  // `studySelectionRead:`: reads the selection, or borrows the pasteboard.
  void study_selection_read();
  // `studyClipboardRead:`: one poll of the borrowing copy; puts the user's
  // pasteboard back once the copy has landed.
  void study_clipboard_read();

 private:
  struct Citation {
    std::string bundle_id;
    std::string title;
    uint64_t ms = 0;
  };

  // The tap's callback: a finished drag or shift-arrow selection reads the
  // selection 0.35 s after the last such event.
  void study_event_tap_callback(const os::TapEvent& event);
  // Files one study selection: citation titles, folding a growing selection.
  void store_study_selection(std::string_view text);
  // The title a new note of `bundle` gets: the selection's own citation
  // (remembered), else a remembered one under 4 h old, else the page's.
  std::optional<std::string> citation_title(const std::optional<std::string>& own,
                                            const std::optional<std::string>& bundle,
                                            const std::optional<std::string>& page, uint64_t now);

  const CaptureServices services_;

  std::unique_ptr<os::EventTap> tap_;
  std::atomic<bool> drag_{false};
  std::atomic<int64_t> baseline_{-1};
  std::atomic<int64_t> budget_{0};
  Guarded<std::optional<os::PasteboardSnapshot>> borrowed_;
  std::atomic<int64_t> last_study_id_{-1};
  std::atomic<uint64_t> last_study_ms_{0};
  Guarded<std::optional<Citation>> citation_;
};

}  // namespace vorn::platform
