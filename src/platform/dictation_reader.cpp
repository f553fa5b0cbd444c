/*
 * Runs on the reader thread: reads the helper's output, splits it into lines, records each in the
 * shared channel and posts a tick per line. When reading stops (end of output, a read error or an
 * invalid line) it waits for the helper to exit, marks the run exited, reaps it and, only if its
 * run is still the current generation, clears the running flag and posts the end-of-run tick.
 */
#include "platform/detail/dictation_reader.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/process_values.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "platform/capture_log.h"
#include "platform/dictation_text.h"

namespace vorn::platform::detail {

DictationReader::DictationReader(Child helper, std::shared_ptr<DictationRun> run,
                                 uint64_t generation, DictationChannel& channel,
                                 GlueMessages& messages, const Clock& clock)
    : helper_(std::move(helper)),
      run_(std::move(run)),
      generation_(generation),
      channel_(&channel),
      messages_(&messages),
      clock_(&clock) {}

void DictationReader::operator()() {
  read_lines();
  if (wait_for_the_end()) post_tick(Tick::end_of_run);
}

bool DictationReader::handle_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Returning false ends read_lines: later output is never read and no tick is posted for this
  // line.
  if (!is_valid_utf8(line)) return false;
  const HelperLine parsed = classify_helper_line(line);
  DictationChannel& channel = *channel_;
  switch (parsed.kind) {
    case HelperLine::Kind::segment:
      channel.segments.with([&](std::vector<std::string>& s) { s.emplace_back(parsed.rest); });
      channel.partial.set(std::nullopt);
      break;
    case HelperLine::Kind::partial:
      channel.partial.set(std::string(parsed.rest));
      break;
    case HelperLine::Kind::final_text:
      channel.final_text.set(std::string(parsed.rest));
      break;
    case HelperLine::Kind::error:
      capture_log(str_cat("dictation error: ", parsed.rest), *clock_);
      // A final text not yet filed is kept; the error only stands for "nothing".
      channel.final_text.with([](std::optional<std::string>& text) {
        if (!text) text = std::string();
      });
      break;
    case HelperLine::Kind::other:
      break;
  }
  // Every valid line posts a tick, even one of kind other.
  post_tick(Tick::line);
  return true;
}

void DictationReader::read_lines() {
  UniqueFd out = std::move(helper_.stdout_pipe());
  std::string pending;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(out.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Output that ends without a newline is still handled as a last line; a read error drops it.
      if (n == 0 && !pending.empty()) handle_line(pending);
      return;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      if (!handle_line(std::string_view(pending).substr(start, nl - start))) return;
    }
    // The unfinished tail waits for the next read. Example: reading "A\nB" handles "A" and keeps
    // "B".
    pending.erase(0, start);
  }
}

bool DictationReader::wait_for_the_end() {
  // Waits without reaping, so the pid stays this helper's while the client's
  // destructor may still kill it.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(run_->pid), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  // Set through the guard the destructor holds while killing, and before the reap, so a kill never
  // reaches a reused pid.
  run_->exited.set(true);
  (void)helper_.wait();
  return channel_->generation.with([&](const uint64_t& current) {
    if (current != generation_) return false;
    set_dictation_running(false);
    return true;
  });
}

void DictationReader::post_tick(Tick tick) {
  if (glue_instance() == nullptr) return;
  // Set before posting, so the tick it triggers sees the end; without a glue instance neither
  // happens.
  if (tick == Tick::end_of_run) channel_->run_ended.store(true);
  messages_->post([](VornGlue& glue) { glue.dictationTick(nullptr); });
}

}  // namespace vorn::platform::detail
