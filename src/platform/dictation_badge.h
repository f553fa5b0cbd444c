#pragma once
// The badge of a dictation: the status of its source while it runs, the
// words being heard, "Transcribing…" after the stop, and its end.
//
// What it shows, by the run's state:
//   started ──show_status──▶ "Listening…", "Hearing this Mac…" or "Transcribing the call…"
//   running, a partial text ──show──▶ its last 48 characters
//   stopped ──show──▶ "Transcribing…"
//   final text filed ──after_final_text──▶ the status again while a newer run runs,
//       else the study-mode badge or none
//   helper ended without a final text ──after_end_of_run──▶ as above, unless the
//       badge now held is not the dictation's
// Main thread, except status_text (any thread).

#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "platform/toast.h"

namespace vorn::platform {

class DictationBadge final {
 public:
  explicit DictationBadge(Toast& toast) : toast_(toast) {}
  DictationBadge(const DictationBadge&) = delete;
  DictationBadge& operator=(const DictationBadge&) = delete;

  // The source ("mic", "system", "both") of the run being started.
  void set_source(std::string_view source);
  // The status text of the running dictation's source.
  [[nodiscard]] std::string status_text() const;

  // Holds `text` as the badge, remembered as the dictation's own.
  void show(std::string text);
  void show_status() { show(status_text()); }
  // A final text has come (filed or empty).
  void after_final_text();
  // The current run's helper has ended; a status it left behind is taken
  // down (the study-mode badge comes back when study mode is on).
  void after_end_of_run();

 private:
  Toast& toast_;
  Guarded<std::optional<std::string>> source_;
  std::optional<std::string> shown_;  // the badge text dictation showed last
};

}  // namespace vorn::platform
