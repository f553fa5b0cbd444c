#pragma once
// On-device recognition with pocketsphinx. Its locales are the models found
// under the model root (one folder per locale, named like "en-us", holding
// the acoustic model folder of the same name, "<name>.lm.bin" and a ".dict"
// pronunciation dictionary). A grammar file (JSGF), when given, replaces the
// language model and narrows recognition to its sentences.
//
// pocketsphinx of this Debian release deadlocks when decoders are created
// concurrently, so every decoder is created and freed under one process-wide
// lock; decoding itself runs concurrently, one thread per analyzer. Nothing of
// the library writes to standard error.

#include <filesystem>
#include <optional>

#include "dictate/speech.h"

namespace vorn::dictate {

struct SphinxSettings {
  std::filesystem::path model_root;
  std::optional<std::filesystem::path> grammar;

  // The installed package's model root, or VORN_DICTATE_MODEL_DIR; the
  // grammar from VORN_DICTATE_GRAMMAR when it is set and not empty.
  [[nodiscard]] static SphinxSettings from_environment();
};

class SphinxSpeech final : public SpeechBackend {
 public:
  SphinxSpeech(SphinxSettings settings, LocaleService& locales);

  std::vector<Locale> supported_locales() override;
  InstallCheck asset_installation_request(const Locale& locale) override;
  void reserve(const Locale&) override {}
  std::optional<AudioFormat> best_audio_format(const Locale& locale) override;
  Started start_analyzer(const Locale& locale, const AudioFormat& format,
                         std::shared_ptr<AnalyzerInput> input, ResultSink& sink) override;

  // The format every analyzer takes: 16 kHz mono 16-bit.
  [[nodiscard]] static AudioFormat decoder_format();

 private:
  struct Model {
    Locale locale;
    std::filesystem::path hmm, lm, dict;
  };
  [[nodiscard]] const Model* model_for(const Locale& locale) const;

  SphinxSettings settings_;
  std::vector<Model> models_;
};

// A bare decoder on 16 kHz mono 16-bit audio, for comparing the helper's
// overhead with the library alone. Null decoder on failure.
class SphinxDecoder {
 public:
  SphinxDecoder(const SphinxSettings& settings, const std::string& model_folder);
  ~SphinxDecoder();
  SphinxDecoder(const SphinxDecoder&) = delete;
  SphinxDecoder& operator=(const SphinxDecoder&) = delete;
  [[nodiscard]] bool ok() const { return decoder_ != nullptr; }
  // Decodes the samples as one stream and returns the final texts joined by spaces.
  [[nodiscard]] std::string decode(const std::vector<int16_t>& samples, std::size_t chunk);

 private:
  void* config_ = nullptr;
  void* decoder_ = nullptr;
};

}  // namespace vorn::dictate
