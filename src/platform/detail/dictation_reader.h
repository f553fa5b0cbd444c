#pragma once
// The dictation client's reader threads and what they hand to the main
// thread. Internal to the dictation client.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/guarded.h"
#include "base/process.h"
#include "base/time.h"
#include "platform/glue.h"

namespace vorn::platform::detail {

// What the reader threads hand to the main thread's ticks. No code path
// holds two of these locks at once.
struct DictationChannel {
  // "SEGMENT " texts not filed yet, in arrival order (texts whose store
  // did not open wait here for the next filing too).
  Guarded<std::vector<std::string>> segments;
  // The text being heard now; none once a segment or the final text has come.
  Guarded<std::optional<std::string>> partial;
  // The "FINAL " text not filed yet; empty for an error without one.
  Guarded<std::optional<std::string>> final_text;
  // Each start takes the next generation; only the reader of the current one
  // may clear the running flag (changed under this lock) and end the badge.
  Guarded<uint64_t> generation;
  // The current run's helper has ended; the next tick takes a status it
  // left behind out of the badge.
  std::atomic<bool> run_ended{false};
};

// One started helper and its reader thread.
struct DictationRun {
  explicit DictationRun(pid_t helper_pid) : pid(helper_pid) {}
  const pid_t pid;
  // The helper has ended (not yet reaped, or reaped). Until it is set, the
  // pid names this helper and no other process.
  Guarded<bool> exited;
  std::thread reader;
};

// Reads one helper's output, line by line, into the channel: the body of a
// reader thread.
//   reading ──a line──▶ channel updated, a tick posted ──▶ reading
//   reading ──end of output, or a line that is not UTF-8──▶ waiting for the helper's end
//   waiting ──the helper has ended──▶ exited set, helper reaped; when its
//       generation is still the current one: running flag cleared, last tick posted
class DictationReader final {
 public:
  // Every reference outlives the thread.
  DictationReader(Child helper, std::shared_ptr<DictationRun> run, uint64_t generation,
                  DictationChannel& channel, GlueMessages& messages, const Clock& clock);
  DictationReader(DictationReader&&) = default;

  void operator()();

 private:
  enum class Tick { line, end_of_run };

  // Takes in one complete line; false when reading must stop.
  bool handle_line(std::string_view line);
  void read_lines();
  // Waits for the helper's end and reaps it; true when this reader's run is
  // still the current one.
  bool wait_for_the_end();
  void post_tick(Tick tick);

  Child helper_;
  std::shared_ptr<DictationRun> run_;
  uint64_t generation_;
  DictationChannel* channel_;
  GlueMessages* messages_;
  const Clock* clock_;
};

}  // namespace vorn::platform::detail
