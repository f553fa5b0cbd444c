#pragma once
// One dictation run, from the command line to the final line.
//
// States and the function behind each transition:
//   preparing  --prepare()-->  running (after "READY")   or  failed (after one
//                              "ERROR " line; exit status 1)
//   running    --request_stop() + shutdown()-->  stopped (after "FINAL "; exit 0)
// While running, results of every channel arrive on the main queue and are
// relayed at once; `idle_pass` sends pause segments. Everything here runs on
// the thread that serves the main queue, so the run state needs no lock.

#include <functional>
#include <memory>
#include <vector>

#include "dictate/capture.h"
#include "dictate/channel.h"
#include "dictate/cli.h"
#include "dictate/clock.h"
#include "dictate/event_queue.h"
#include "dictate/output.h"
#include "dictate/pitch.h"
#include "dictate/speech.h"
#include "dictate/stream_audio.h"

namespace vorn::dictate {

// The services a run uses, made once by the program entry or a test.
struct Services {
  SpeechBackend& speech;
  LocaleService& locales;
  Permissions& permissions;
  std::function<std::unique_ptr<InputEngine>()> make_engine;
  CaptureKit& capture;
  Clock& clock;
  EventQueue& main_queue;
};

class Dictation {
 public:
  // Requires: `command_line` is not a pitch report.
  Dictation(CommandLine command_line, Services& services, Output& output);
  ~Dictation();
  Dictation(const Dictation&) = delete;
  Dictation& operator=(const Dictation&) = delete;

  // Resolves the locale, installs the language assets, makes the channels and
  // starts capturing; sends "READY" and returns 0, or sends one "ERROR " line
  // and returns 1.
  [[nodiscard]] int prepare();
  // One pass of the idle flush: every channel idle for the pause sends its
  // text as a "SEGMENT " line. Does nothing when the pause is not above 0 or
  // after the stop. A pass always runs to its end.
  void idle_pass();
  // The stop word or the end of input arrived.
  void request_stop() { stop_requested_ = true; }
  [[nodiscard]] bool stop_requested() const { return stop_requested_; }
  // Stops capture, finishes every channel, relays their last results and
  // sends "FINAL "; returns the exit status 0.
  [[nodiscard]] int shutdown();

  // The whole run on the calling thread: prepare, then serve the main queue
  // with an idle pass every 250 ms until the stop, then shut down.
  // `start_stop_reader` is called after "READY" and must call `post_stop`
  // once from any thread. Returns the exit status.
  [[nodiscard]] int run(
      const std::function<void(std::function<void()> post_stop)>& start_stop_reader);

  [[nodiscard]] const std::vector<std::shared_ptr<Channel>>& channels() const { return channels_; }
  [[nodiscard]] SpeakerBook& book() { return book_; }

 private:
  int fail(const std::string& message);
  void relay_results(std::size_t index, const ResultEvent& event);
  [[nodiscard]] bool all_results_ended() const;
  void make_channel(std::string label, std::string& error);
  int start_stream();
  int start_engine();

  CommandLine cl_;
  Services& services_;
  Output& output_;
  Locale locale_;
  AudioFormat format_;
  std::vector<std::shared_ptr<Channel>> channels_;
  std::vector<bool> results_ended_;
  SpeakerBook book_;
  bool idle_cancelled_ = false;
  bool stop_requested_ = false;
  bool capturing_ = false;

  // Capture, at most one of the two. The stream refers to its output object,
  // so it is declared after it and goes first.
  std::unique_ptr<StreamAudio> stream_audio_;
  std::unique_ptr<CaptureStream> stream_;
  std::unique_ptr<InputEngine> engine_;
};

}  // namespace vorn::dictate
