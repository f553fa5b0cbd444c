/*
 * Runs the dictation helper as a child process and files what it reports. start_dictation spawns
 * the helper with piped input and output, bumps the channel's generation under the same guard that
 * sets the process-wide running flag, records a DictationRun and hands the child to a
 * DictationReader thread. stop_dictation writes the stop word to the helper's input and closes it.
 * Lines reach the main thread only through channel_, which dictation_tick drains on each posted
 * tick, passing texts to DictationFiling and putting back at the front those whose store would not
 * open. Ended runs are joined when the next run is added, and the destructor kills and joins
 * whatever is left.
 */
#include "platform/dictation_client.h"

#include <signal.h>

#include <iterator>
#include <system_error>

#include "base/env.h"
#include "base/fatal.h"
#include "base/process.h"
#include "base/process_values.h"
#include "base/unicode.h"
#include "platform/dictation_text.h"
#include "store/settings.h"

namespace vorn::platform {

using detail::DictationReader;
using detail::DictationRun;

DictationClient::DictationClient(const os::Desktop& desktop, std::filesystem::path executable,
                                 GlueMessages& messages, Toast& toast, DictationBadge& badge,
                                 DictationFiling& filing)
    : desktop_(desktop),
      executable_(std::move(executable)),
      messages_(messages),
      toast_(toast),
      badge_(badge),
      filing_(filing) {}

DictationClient::~DictationClient() {
  helper_stdin_.take().reset();
  for (auto& run : runs_.get()) {
    // The test and the kill run inside the run's exited guard, and the reader sets exited through
    // that guard before it reaps, so the pid cannot be reaped and reused in between.
    run->exited.with([&](bool exited) {
      // The pid > 0 test keeps kill away from 0 and negative values, which would signal this
      // program's own process group or other processes.
      if (!exited && run->pid > 0) {
        ::kill(-run->pid, SIGKILL);
        ::kill(run->pid, SIGKILL);
      }
    });
    if (run->reader.joinable()) run->reader.join();
  }
}

void DictationClient::start_dictation(std::string_view source) {
  if (dictation_running()) return;
  std::error_code ec;
  const std::filesystem::path helper = executable_.parent_path() / "vorn-dictate";
  // Without a parent path the helper would be a bare relative name, so an empty executable counts
  // as unavailable; exists() reports errors through ec rather than throwing, and an error counts
  // as missing.
  if (!executable_.has_parent_path() || !std::filesystem::exists(helper, ec)) {
    toast_.show_toast("Dictation unavailable", ToastStyle::plain, ToastDismissal::automatic);
    return;
  }
  const store::Settings settings = store::load_settings();
  const std::vector<std::string> argv = {
      helper.string(),
      env_get("BRINDELL_DICTATE_LOCALE").value_or(""),
      format_pause_argument(settings.dictate_auto, settings.dictate_pause),
      std::string(source),
  };
  auto child = spawn(
      argv, SpawnOptions{
                .stdin_mode = Stdio::pipe, .stdout_mode = Stdio::pipe, .stderr_mode = Stdio::null});
  if (!child) {
    toast_.show_toast("Dictation failed to start", ToastStyle::plain, ToastDismissal::automatic);
    return;
  }
  helper_stdin_.set(std::move(child->stdin_pipe()));
  // Setting the flag and bumping the generation under one guard matters: a reader of the previous
  // run compares the generation under the same guard, so it either clears the flag before this run
  // sets it or sees a newer generation and leaves the flag alone.
  const uint64_t generation = channel_.generation.with([](uint64_t& current) {
    set_dictation_running(true);
    return ++current;
  });
  filing_.start_conversation();
  // An earlier run's words must not show in this run's badge.
  channel_.partial.set(std::nullopt);
  badge_.set_source(source);
  badge_.show_status();

  auto run = std::make_shared<DictationRun>(child->pid());
  add_run(run);
  DictationReader reader(std::move(*child), run, generation, channel_, messages_, desktop_.clock);
  try {
    run->reader = std::thread(std::move(reader));
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

void DictationClient::add_run(const std::shared_ptr<DictationRun>& run) {
  runs_.with([&](std::vector<std::shared_ptr<DictationRun>>& runs) {
    std::erase_if(runs, [](const std::shared_ptr<DictationRun>& r) {
      if (!r->exited.get()) return false;
      if (r->reader.joinable()) r->reader.join();
      return true;
    });
    runs.push_back(run);
  });
}

void DictationClient::stop_dictation() {
  if (!dictation_running()) return;
  set_dictation_running(false);
  // take() hands the pipe over, and `in` closes it on leaving this block, so besides the stop word
  // the helper also sees end of input.
  if (UniqueFd in = helper_stdin_.take()) {
    // A helper that has died makes this an EPIPE error, never a signal.
    (void)write_all(in.get(), "stop\n");
  }
  badge_.show("Transcribing\u2026");
}

// Example: for [a, b, c] where b's store does not open, a is filed and [b, c] is returned; texts
// that were empty or failed to save are passed over.
std::vector<std::string> DictationClient::file_in_order(std::vector<std::string> texts) {
  for (auto it = texts.begin(); it != texts.end(); ++it) {
    if (filing_.store_dictation(*it) == Filing::store_unavailable) {
      return std::vector<std::string>(std::make_move_iterator(it),
                                      std::make_move_iterator(texts.end()));
    }
  }
  return {};
}

void DictationClient::dictation_tick() {
  std::vector<std::string> kept = file_in_order(channel_.segments.take());

  if (auto final_text = channel_.final_text.take()) {
    const std::string trimmed(trim_white_space(*final_text));
    channel_.partial.set(std::nullopt);
    badge_.after_final_text();
    if (trimmed.empty()) {
      toast_.show_toast("Nothing heard", ToastStyle::plain, ToastDismissal::automatic);
    } else {
      // A final text of several speakers is filed speaker by speaker, after
      // every segment still waiting.
      std::vector<std::string> pieces = split_speaker_pieces(trimmed);
      // While older texts still wait for the store, the pieces queue behind them unfiled, so none
      // is filed ahead of older words.
      if (kept.empty()) {
        kept = file_in_order(std::move(pieces));
      } else {
        kept.insert(kept.end(), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
      }
    }
  } else if (dictation_running()) {
    if (const auto partial = channel_.partial.get()) badge_.show(partial_badge_tail(*partial));
  }
  if (!kept.empty()) {
    // Ahead of any segment that came in meanwhile, so the words keep their order.
    channel_.segments.with([&](std::vector<std::string>& segments) {
      segments.insert(segments.begin(), std::make_move_iterator(kept.begin()),
                      std::make_move_iterator(kept.end()));
    });
  }
  // Only the reader of the current generation sets run_ended, so an older run's end never closes
  // this run's badge.
  if (channel_.run_ended.exchange(false)) badge_.after_end_of_run();
}

void DictationClient::join_dictation_readers() {
  for (auto& run : runs_.get()) {
    if (run->reader.joinable()) run->reader.join();
  }
}

std::size_t DictationClient::dictation_helpers_running() {
  return runs_.with([](const std::vector<std::shared_ptr<DictationRun>>& runs) {
    std::size_t running = 0;
    for (const auto& run : runs) {
      if (!run->exited.get()) ++running;
    }
    return running;
  });
}

}  // namespace vorn::platform
