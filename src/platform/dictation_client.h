#pragma once
// The dictation client: starts the helper vorn-dictate beside this
// executable, reads its lines on a thread of its own, and files what it hears
// on the main thread's ticks.
//
// A run:
//   idle ──start_dictation──▶ running (helper started, running flag set,
//       new generation and conversation, badge by source)
//   running ──each line (reader thread)──▶ channel updated, dictationTick: posted
//   running ──tick──▶ segments filed, the partial text in the badge
//   running ──stop_dictation──▶ stopping ("stop\n", input closed, running flag
//       cleared, "Transcribing…")
//   stopping ──tick after FINAL──▶ its text filed speaker by speaker, badge back
//       to study mode or hidden
//   any ──end of output──▶ the helper reaped; the reader of the current
//       generation clears the running flag and posts the last tick
// A reader of an earlier generation still hands over its lines, but never
// clears the flag of (or ends the badge of) a newer run. A text whose store
// cannot be opened stays first among the unfiled segments and is filed at a
// later tick. The running flag is the process-wide one.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "base/fd.h"
#include "base/guarded.h"
#include "os/desktop.h"
#include "platform/detail/dictation_reader.h"
#include "platform/dictation_badge.h"
#include "platform/dictation_filing.h"
#include "platform/glue.h"
#include "platform/toast.h"

namespace vorn::platform {

class DictationClient final {
 public:
  // `executable` is the running program's path (the helper lies beside it;
  // empty: dictation is unavailable). Every reference outlives this object.
  DictationClient(const os::Desktop& desktop, std::filesystem::path executable,
                  GlueMessages& messages, Toast& toast, DictationBadge& badge,
                  DictationFiling& filing);
  DictationClient(const DictationClient&) = delete;
  DictationClient& operator=(const DictationClient&) = delete;
  // Kills the helpers still running and joins their readers.
  ~DictationClient();

  // Starts the helper with the locale, the pause and `source` ("mic",
  // "system", "both"), unless a dictation runs.
  void start_dictation(std::string_view source);
  // Sends the helper the stop word; its final text is filed when it comes.
  void stop_dictation();
  // `dictationTick:`: files queued segments and the final text, shows the partial text.
  void dictation_tick();

  // Test support: waits until every reader thread started so far has ended
  // (each ends when its helper's output does) and joins it.
  void join_dictation_readers();
  // Test support: how many started helpers have not ended yet.
  [[nodiscard]] std::size_t dictation_helpers_running();

 private:
  // Joins the readers of ended runs and adds `run`, so threads never pile up.
  void add_run(const std::shared_ptr<detail::DictationRun>& run);
  // Files `texts` in order; from the first whose store does not open on,
  // they are returned, unfiled.
  std::vector<std::string> file_in_order(std::vector<std::string> texts);

  const os::Desktop desktop_;
  const std::filesystem::path executable_;
  GlueMessages& messages_;
  Toast& toast_;
  DictationBadge& badge_;
  DictationFiling& filing_;
  detail::DictationChannel channel_;
  Guarded<UniqueFd> helper_stdin_;
  Guarded<std::vector<std::shared_ptr<detail::DictationRun>>> runs_;
};

}  // namespace vorn::platform
