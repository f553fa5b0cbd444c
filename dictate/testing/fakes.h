#pragma once
// Scripted stand-ins for the recogniser and the capture sources. They keep
// what they were given, let a test say what happens next, and can be told to
// fail at each step.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictate/capture.h"
#include "dictate/speech.h"

namespace vorn::dictate::testing {

class ScriptedAnalyzer final : public Analyzer {
 public:
  ScriptedAnalyzer(std::shared_ptr<AnalyzerInput> input, ResultSink& sink)
      : input_(std::move(input)), sink_(sink) {}
  // Results as the recogniser would send them, from the calling thread.
  void send_volatile(const std::string& text) { sink_.on_result({text, false}); }
  void send_final(const std::string& text) { sink_.on_result({text, true}); }
  void fail(const std::string& description);
  // Final results sent when the input is finished, before the end.
  std::vector<std::string> finals_at_finish;
  // Takes every queued buffer (as the recogniser consumes them).
  std::vector<std::unique_ptr<PcmBuffer>> take_input();
  void finalize_and_finish() override;
  [[nodiscard]] bool finished() const { return finished_; }

 private:
  std::shared_ptr<AnalyzerInput> input_;
  ResultSink& sink_;
  bool ended_ = false;
  bool finished_ = false;
};

class ScriptedSpeech final : public SpeechBackend {
 public:
  std::vector<Locale> locales{{"en-US", "en"}};
  std::optional<std::string> install_check_error;
  bool needs_download = false;
  std::optional<std::string> download_error;
  std::optional<AudioFormat> format = AudioFormat{16000, 1, SampleKind::int16, true};
  // Start errors by analyzer number (0 first).
  std::map<int, std::string> start_errors;

  // What happened.
  int install_checks = 0;
  int downloads = 0;
  std::vector<Locale> reserved;
  std::vector<ScriptedAnalyzer*> analyzers;  // owned by their channels

  std::vector<Locale> supported_locales() override { return locales; }
  InstallCheck asset_installation_request(const Locale& locale) override;
  void reserve(const Locale& locale) override { reserved.push_back(locale); }
  std::optional<AudioFormat> best_audio_format(const Locale&) override { return format; }
  Started start_analyzer(const Locale& locale, const AudioFormat& format,
                         std::shared_ptr<AnalyzerInput> input, ResultSink& sink) override;

 private:
  int starts_ = 0;
};

class FakePermissions final : public Permissions {
 public:
  bool granted = true;
  int asked = 0;
  bool request_microphone() override {
    ++asked;
    return granted;
  }
};

class ScriptedEngine final : public InputEngine {
 public:
  AudioFormat format{48000, 1, SampleKind::float32, false};
  std::optional<std::string> start_error;

  uint32_t tap_buffer_size = 0;
  std::optional<AudioFormat> tap_format;
  bool prepared = false, started = false, stopped = false, tap_removed = false;

  // Calls the tap with `buffer`, as the engine's tap thread would.
  void deliver(const PcmBuffer& buffer) {
    if (tap_ && started && !stopped) tap_(buffer);
  }

  AudioFormat input_format(int) override { return format; }
  void install_tap(int, uint32_t size, const AudioFormat& f, Tap tap) override {
    tap_buffer_size = size;
    tap_format = f;
    tap_ = std::move(tap);
  }
  void prepare() override { prepared = true; }
  std::optional<PlatformError> start() override;
  void stop() override { stopped = true; }
  void remove_tap(int) override {
    tap_removed = true;
    tap_ = nullptr;
  }

 private:
  Tap tap_;
};

class ScriptedStream final : public CaptureStream {
 public:
  ScriptedStream(StreamConfiguration configuration, StreamDelegate& delegate)
      : config(configuration), delegate_(delegate) {}
  StreamConfiguration config;
  std::map<OutputType, std::string> add_errors;
  std::optional<std::string> start_error;
  std::vector<OutputType> output_types;
  bool capturing = false, stop_asked = false;

  // Delivers a buffer to the outputs of `type`, as the stream's queue would.
  void deliver(const SampleBuffer& buffer, OutputType type);
  // The stream stops by itself.
  void stop_by_itself(const std::string& description);

  std::optional<PlatformError> add_output(StreamOutput& output, OutputType type) override;
  std::optional<PlatformError> start_capture() override;
  std::optional<PlatformError> stop_capture() override;

 private:
  StreamDelegate& delegate_;
  std::vector<std::pair<OutputType, StreamOutput*>> outputs_;
};

class ScriptedCaptureKit final : public CaptureKit {
 public:
  std::optional<std::string> content_error;
  std::vector<Display> displays{{"sysout"}};
  // Applied to the stream when it is made.
  std::map<OutputType, std::string> add_errors;
  std::optional<std::string> start_error;

  ScriptedStream* stream = nullptr;  // owned by the run
  int content_queries = 0;

  Content shareable_content() override;
  std::unique_ptr<CaptureStream> make_stream(const Display& display,
                                             const StreamConfiguration& configuration,
                                             StreamDelegate& delegate) override;
};

// A sample buffer holding `samples` (frames of `format.channels` interleaved
// floats) converted to `format`.
[[nodiscard]] SampleBuffer make_sample_buffer(const AudioFormat& format,
                                              const std::vector<float>& samples);

// A PCM buffer holding `samples` (frames of interleaved floats) in `format`.
[[nodiscard]] std::unique_ptr<PcmBuffer> make_pcm(const AudioFormat& format,
                                                  const std::vector<float>& samples);

}  // namespace vorn::dictate::testing
