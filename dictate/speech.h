#pragma once
// What the helper needs of an on-device speech recogniser: the locales it
// serves, its language assets, the audio format it takes, and analyzers that
// turn a queue of audio into volatile and final results. The pocketsphinx
// backend is in sphinx_speech.h; tests use a scripted one.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dictate/audio.h"

namespace vorn::dictate {

// An error as the platform describes it to the user.
struct PlatformError {
  std::string description;
};

struct Locale {
  // BCP-47 form, as the locale service normalises it ("en-US").
  std::string identifier;
  // Language code; none when the identifier names no language.
  std::optional<std::string> language;
  bool operator==(const Locale&) const = default;
};

// Locale values of the environment.
class LocaleService {
 public:
  virtual ~LocaleService() = default;
  [[nodiscard]] virtual Locale from_identifier(const std::string& identifier) = 0;
  // The user's current locale.
  [[nodiscard]] virtual Locale current() = 0;
};

// Unbounded queue of audio from a channel to its analyzer. Pushing never
// waits; a push after `close` is discarded.
class AnalyzerInput {
 public:
  void push(std::unique_ptr<PcmBuffer> buffer);
  void close();
  // Waits for the next buffer; none once closed and drained.
  [[nodiscard]] std::unique_ptr<PcmBuffer> pop();
  [[nodiscard]] std::size_t queued();

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::unique_ptr<PcmBuffer>> items_;
  bool closed_ = false;
};

struct SpeechResult {
  std::string text;
  bool is_final = false;
};

// Receives one analyzer's results, on the analyzer's own thread. After
// `on_end` or `on_error` nothing more comes.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void on_result(SpeechResult result) = 0;
  virtual void on_end() = 0;
  virtual void on_error(PlatformError error) = 0;
};

// A running analyzer: it consumes its input queue and reports to its sink.
class Analyzer {
 public:
  virtual ~Analyzer() = default;
  // The input has been closed by the caller; waits until every result for
  // it has been delivered (the sink has seen `on_end` or `on_error`).
  virtual void finalize_and_finish() = 0;
};

// A pending download of language assets.
class AssetRequest {
 public:
  virtual ~AssetRequest() = default;
  [[nodiscard]] virtual std::optional<PlatformError> download_and_install() = 0;
};

class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  // The locales on-device transcription supports, in the backend's order.
  [[nodiscard]] virtual std::vector<Locale> supported_locales() = 0;
  // Null when everything `locale` needs is installed; otherwise a request to
  // install it, or an error when none can be made.
  struct InstallCheck {
    std::unique_ptr<AssetRequest> request;
    std::optional<PlatformError> error;
  };
  [[nodiscard]] virtual InstallCheck asset_installation_request(const Locale& locale) = 0;
  // Keeps the locale's assets for this program; the answer is not used.
  virtual void reserve(const Locale& locale) = 0;
  // The format analyzers of `locale` take best; none when there is none.
  [[nodiscard]] virtual std::optional<AudioFormat> best_audio_format(const Locale& locale) = 0;
  // Starts an analyzer on `input`; an error when it cannot start.
  struct Started {
    std::unique_ptr<Analyzer> analyzer;
    std::optional<PlatformError> error;
  };
  [[nodiscard]] virtual Started start_analyzer(const Locale& locale, const AudioFormat& format,
                                               std::shared_ptr<AnalyzerInput> input,
                                               ResultSink& sink) = 0;
};

}  // namespace vorn::dictate
