#pragma once
// One audio source of a run (the microphone or the desktop's sound output):
// it converts whatever its source delivers to the analyzer's format, queues
// it for its own analyzer, keeps pitch estimates for telling speakers apart,
// and hands the analyzer's results to the main executor.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dictate/audio.h"
#include "dictate/clock.h"
#include "dictate/event_queue.h"
#include "dictate/pitch.h"
#include "dictate/speech.h"
#include "dictate/transcript.h"

namespace vorn::dictate {

// One thing an analyzer told, as the main executor receives it.
struct ResultEvent {
  enum class Kind { result, end, error };
  Kind kind = Kind::result;
  SpeechResult result;
  PlatformError error;
};

class Channel final : private ResultSink {
 public:
  // Runs on the main executor for every result, then once for the end or the error.
  using ResultHandler = std::function<void(const ResultEvent&)>;

  struct Created {
    std::shared_ptr<Channel> channel;
    std::optional<PlatformError> error;
  };
  // Makes the channel and starts its analyzer; the analyzer's start error
  // otherwise.
  [[nodiscard]] static Created create(std::string label, const Locale& locale,
                                      const AudioFormat& format, SpeechBackend& speech,
                                      Clock& clock, EventQueue& main_queue,
                                      ResultHandler on_result);
  ~Channel() override;

  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] const AudioFormat& format() const { return format_; }
  [[nodiscard]] Transcript& transcript() { return transcript_; }

  // One buffer from the source; calls must not overlap. Unusable buffers are
  // dropped without a word.
  void feed(const PcmBuffer& buffer);
  // The median pitch since the previous call, or none; drops the partial
  // window as well.
  [[nodiscard]] std::optional<double> take_pitch();
  // Ends the analyzer's input and waits until it has delivered its last
  // results to the main queue.
  void finish();
  // "you" for "you", the book's label of this channel's pitch for "them",
  // empty otherwise.
  [[nodiscard]] std::string speaker_label(SpeakerBook& book);

  // For tests: converters built so far, and samples waiting for a window.
  [[nodiscard]] int converter_builds() const { return converter_builds_; }
  [[nodiscard]] std::size_t pitch_window_fill();

 private:
  Channel(std::string label, const AudioFormat& format, Clock& clock, EventQueue& main_queue,
          ResultHandler on_result);
  void on_result(SpeechResult result) override;
  void on_end() override;
  void on_error(PlatformError error) override;
  void post(ResultEvent event);

  std::string label_;
  AudioFormat format_;
  Transcript transcript_;
  EventQueue& main_queue_;
  ResultHandler on_result_;
  // Only the desktop's sound output is ever labelled by pitch, so only its
  // channel keeps estimates (the microphone's would grow for the whole run).
  bool estimates_pitch_;

  std::mutex pitch_lock_;
  std::vector<double> pitches_;
  std::vector<float> pitch_window_;

  // Touched only by `feed`.
  std::unique_ptr<AudioConverter> converter_;
  std::optional<AudioFormat> converter_input_;
  int converter_builds_ = 0;

  std::shared_ptr<AnalyzerInput> input_ = std::make_shared<AnalyzerInput>();
  bool finished_ = false;
  // Last, so it goes first: its thread reports to this object.
  std::unique_ptr<Analyzer> analyzer_;
};

}  // namespace vorn::dictate
