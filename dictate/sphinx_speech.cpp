/*
 * Finds pocketsphinx models on disk, maps each to a locale, and runs recognition with them.
 * SphinxSpeech scans the model root once, in its constructor. start_analyzer then checks the
 * locale, the audio format and the grammar file before make_decoder builds a decoder. A
 * SphinxAnalyzer owns that decoder and drives it on its own thread, turning each change from
 * speech to silence into a final result for the ResultSink. SphinxDecoder runs the same utterance
 * splitting synchronously over one sample vector, and every decoder is made and freed under the
 * one static mutex.
 */
#include "dictate/sphinx_speech.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "dictate/text.h"

#ifndef VORN_POCKETSPHINX_MODELDIR
// Fallback model root when the build does not define one; from_environment uses it when
// VORN_DICTATE_MODEL_DIR is unset or empty.
#define VORN_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model"
#endif

namespace vorn::dictate {

namespace {

namespace fs = std::filesystem;

// Function-local static, so the one mutex exists before its first use from any thread. It is held
// only while decoders are made or freed, never while they decode.
std::mutex& decoder_lock() {
  static std::mutex lock;
  return lock;
}

// Accepts every library log message and drops it.
void silence_library_log(void*, err_lvl_t, const char*, ...) {}

void quiet_library() {
  static std::once_flag once;
  // Disabling the log file also stops the configuration dump that decoder
  // creation would otherwise print to standard error.
  std::call_once(once, [] {
    err_set_logfp(nullptr);
    err_set_callback(silence_library_log, nullptr);
  });
}

// Both members null means there is no decoder. free_decoder releases ps before config.
struct Decoder {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
};

// Requires: the model files exist. Returns a decoder, or one with null
// members and `error` set.
Decoder make_decoder(const fs::path& hmm, const fs::path& lm, const fs::path& dict,
                     const std::optional<fs::path>& grammar, std::string& error) {
  quiet_library();
  // quiet_library runs before the lock, so its once-only setup never waits on decoder creation.
  std::lock_guard guard(decoder_lock());
  Decoder d;
  const std::string hmm_s = hmm.string(), dict_s = dict.string(), lm_s = lm.string();
  // With a grammar, -jsgf is passed instead of -lm, so the lm path goes unused.
  if (grammar) {
    const std::string g = grammar->string();
    d.config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm_s.c_str(), "-dict", dict_s.c_str(),
                           "-jsgf", g.c_str(), nullptr);
  } else {
    d.config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm_s.c_str(), "-dict", dict_s.c_str(),
                           "-lm", lm_s.c_str(), nullptr);
  }
  // cmd_ln_init gives null when it refuses an argument, and nothing has been allocated yet.
  if (d.config == nullptr) {
    error = "the speech model settings were refused";
    return d;
  }
  d.ps = ps_init(d.config);
  if (d.ps == nullptr) {
    // The config is freed here, so a failed call returns both members null and leaves the caller
    // nothing to free.
    cmd_ln_free_r(d.config);
    d.config = nullptr;
    error = grammar
                ? "the speech model or the grammar " + grammar->string() + " could not be loaded"
                : "the speech model could not be loaded";
  }
  return d;
}

// Null members are skipped and d is reset afterwards, so freeing an empty or already freed Decoder
// does nothing.
void free_decoder(Decoder& d) {
  std::lock_guard guard(decoder_lock());
  if (d.ps != nullptr) ps_free(d.ps);
  if (d.config != nullptr) cmd_ln_free_r(d.config);
  d = Decoder{};
}

// The score is read but unused. A null hypothesis becomes the empty string, which every caller
// treats as no result.
std::string hypothesis(ps_decoder_t* ps) {
  int32 score = 0;
  const char* hyp = ps_get_hyp(ps, &score);
  return hyp == nullptr ? std::string() : utf8_repair(hyp);
}

// Owns its decoder from construction and feeds it on its own thread, so every sink callback comes
// from that thread.
class SphinxAnalyzer final : public Analyzer {
 public:
  SphinxAnalyzer(Decoder decoder, std::shared_ptr<AnalyzerInput> input, ResultSink& sink)
      : decoder_(decoder), input_(std::move(input)), sink_(sink) {
    // thread_ is assigned in the body, after every other member is initialised, so run never sees
    // a half-built object.
    thread_ = std::thread([this] { run(); });
  }
  ~SphinxAnalyzer() override {
    // Closing the input ends run's pop loop even if the caller never closed it. The decoder is
    // freed only after the thread has stopped using it.
    input_->close();
    if (thread_.joinable()) thread_.join();
    free_decoder(decoder_);
  }
  void finalize_and_finish() override {
    // Returns only once run has seen pop give null, so the input must be closed first; the tests
    // close it before calling this.
    if (thread_.joinable()) thread_.join();
  }

 private:
  // Volatile results while the recogniser hears speech (only when the text
  // changes); a final one each time speech turns to silence, and at the end.
  void run() {
    ps_decoder_t* ps = decoder_.ps;
    // After a failure the input is still drained, so the channel can finish;
    // the error was the last thing the sink heard.
    bool failed = false;
    auto fail = [&] {
      failed = true;
      sink_.on_error(PlatformError{"speech decoding failed"});
    };
    // A failed start only sets failed, so the loop below still drains every buffer.
    if (ps_start_utt(ps) < 0) fail();
    bool was_in_speech = false;
    std::string last;
    while (auto buffer = input_->pop()) {
      if (failed) continue;
      const int16_t* data = buffer->channel_data<int16_t>(0);
      if (data == nullptr) continue;
      // frame_length is the number of samples per channel, which for the mono decoder format is
      // the number of samples.
      if (ps_process_raw(ps, data, buffer->frame_length(), FALSE, FALSE) < 0) {
        fail();
        continue;
      }
      const bool in_speech = ps_get_in_speech(ps) != 0;
      if (in_speech) {
        std::string hyp = hypothesis(ps);
        // Hypotheses "hello", "hello", "hello world" on three speech buffers send two volatile
        // results, not three.
        if (!hyp.empty() && hyp != last) {
          last = hyp;
          sink_.on_result(SpeechResult{hyp, false});
        }
      }
      // For in-speech states F, T, T, F over four buffers, the utterance ends and its final text
      // is sent after the fourth buffer.
      if (was_in_speech && !in_speech) {
        ps_end_utt(ps);
        std::string hyp = hypothesis(ps);
        if (!hyp.empty()) sink_.on_result(SpeechResult{hyp, true});
        // Cleared so that the next utterance's first hypothesis is sent, even if its text equals
        // the previous one.
        last.clear();
        if (ps_start_utt(ps) < 0) {
          fail();
          continue;
        }
      }
      was_in_speech = in_speech;
    }
    // After a failure there is no final result and no on_end; on_error was the last call.
    if (failed) return;
    // At the end of the input the open utterance is ended even mid-speech, so trailing words still
    // arrive as a final result.
    ps_end_utt(ps);
    std::string hyp = hypothesis(ps);
    if (!hyp.empty()) sink_.on_result(SpeechResult{hyp, true});
    sink_.on_end();
  }

  Decoder decoder_;
  std::shared_ptr<AnalyzerInput> input_;
  ResultSink& sink_;
  std::thread thread_;
};

}  // namespace

SphinxSettings SphinxSettings::from_environment() {
  SphinxSettings s;
  const char* root = std::getenv("VORN_DICTATE_MODEL_DIR");
  s.model_root = (root != nullptr && *root != '\0') ? root : VORN_POCKETSPHINX_MODELDIR;
  const char* grammar = std::getenv("VORN_DICTATE_GRAMMAR");
  if (grammar != nullptr && *grammar != '\0') s.grammar = fs::path(grammar);
  return s;
}

// Any filesystem error just ends the scan, keeping the models already found.
SphinxSpeech::SphinxSpeech(SphinxSettings settings, LocaleService& locales)
    : settings_(std::move(settings)) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (auto it = fs::directory_iterator(settings_.model_root, ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) folders.push_back(it->path());
  }
  // Sorted so supported_locales has a fixed order, and model_for picks the first folder when two
  // share a locale.
  std::sort(folders.begin(), folders.end());
  for (const fs::path& dir : folders) {
    const std::string name = dir.filename().string();
    Model m;
    // For folder "en-us": en-us/en-us, en-us/en-us.lm.bin and en-us/cmudict-en-us.dict.
    m.hmm = dir / name;
    m.lm = dir / (name + ".lm.bin");
    m.dict = dir / ("cmudict-" + name + ".dict");
    // When the cmudict name is absent, any ".dict" file in the folder is taken; with several, the
    // last in directory order wins.
    if (!fs::exists(m.dict, ec)) {
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
           it.increment(ec)) {
        if (it->path().extension() == ".dict") m.dict = it->path();
      }
    }
    if (!fs::is_directory(m.hmm, ec) || !fs::exists(m.lm, ec) || !fs::exists(m.dict, ec)) {
      continue;
    }
    // Folders whose name the locale service cannot give a language are skipped.
    m.locale = locales.from_identifier(name);
    if (!m.locale.language) continue;
    models_.push_back(std::move(m));
  }
}

AudioFormat SphinxSpeech::decoder_format() {
  return AudioFormat{16000, 1, SampleKind::int16, true};
}

const SphinxSpeech::Model* SphinxSpeech::model_for(const Locale& locale) const {
  for (const Model& m : models_) {
    if (m.locale == locale) return &m;
  }
  return nullptr;
}

std::vector<Locale> SphinxSpeech::supported_locales() {
  std::vector<Locale> out;
  for (const Model& m : models_) out.push_back(m.locale);
  return out;
}

SpeechBackend::InstallCheck SphinxSpeech::asset_installation_request(const Locale& locale) {
  // An empty InstallCheck means the model is present and no request is needed.
  if (model_for(locale) != nullptr) return {};
  return InstallCheck{nullptr,
                      PlatformError{"no speech model is installed for " + locale.identifier}};
}

std::optional<AudioFormat> SphinxSpeech::best_audio_format(const Locale& locale) {
  if (model_for(locale) == nullptr) return std::nullopt;
  return decoder_format();
}

SpeechBackend::Started SphinxSpeech::start_analyzer(const Locale& locale, const AudioFormat& format,
                                                    std::shared_ptr<AnalyzerInput> input,
                                                    ResultSink& sink) {
  const Model* m = model_for(locale);
  if (m == nullptr) return {nullptr, PlatformError{"no speech model for " + locale.identifier}};
  // There is no conversion here, so the format must equal decoder_format exactly.
  if (!(format == decoder_format())) {
    return {nullptr, PlatformError{"the recogniser takes " + decoder_format().description()}};
  }
  if (settings_.grammar && !std::ifstream(*settings_.grammar)) {
    // Checked here: the library's grammar loader leaks its scanner when the
    // file cannot be opened.
    return {nullptr,
            PlatformError{"the grammar " + settings_.grammar->string() + " cannot be read"}};
  }
  std::string error;
  Decoder d = make_decoder(m->hmm, m->lm, m->dict, settings_.grammar, error);
  if (d.ps == nullptr) return {nullptr, PlatformError{error}};
  // The analyzer takes over the decoder and frees it in its destructor.
  return {std::make_unique<SphinxAnalyzer>(d, std::move(input), sink), std::nullopt};
}

// Builds the paths directly from the folder name, with no ".dict" fallback and no locale check. On
// failure both pointers stay null and ok() is false.
SphinxDecoder::SphinxDecoder(const SphinxSettings& settings, const std::string& model_folder) {
  fs::path dir = settings.model_root / model_folder;
  std::string error;
  Decoder d = make_decoder(dir / model_folder, dir / (model_folder + ".lm.bin"),
                           dir / ("cmudict-" + model_folder + ".dict"), settings.grammar, error);
  config_ = d.config;
  decoder_ = d.ps;
}

SphinxDecoder::~SphinxDecoder() {
  // Casts the stored pointers back; free_decoder skips null ones, so a failed construction is
  // freed without harm.
  Decoder d{static_cast<cmd_ln_t*>(config_), static_cast<ps_decoder_t*>(decoder_)};
  free_decoder(d);
}

// Splits utterances the same way run does. Chunk must be positive, since with 0 the index never
// advances. 10000 samples with chunk 4096 are fed as 4096, 4096 and 1808.
std::string SphinxDecoder::decode(const std::vector<int16_t>& samples, std::size_t chunk) {
  auto* ps = static_cast<ps_decoder_t*>(decoder_);
  std::vector<std::string> finals;
  ps_start_utt(ps);
  bool was_in_speech = false;
  for (std::size_t i = 0; i < samples.size(); i += chunk) {
    std::size_t n = std::min(chunk, samples.size() - i);
    ps_process_raw(ps, samples.data() + i, n, FALSE, FALSE);
    bool in_speech = ps_get_in_speech(ps) != 0;
    // Computed and dropped, so the decoder does the same work per chunk as in the analyzer.
    if (in_speech) (void)hypothesis(ps);
    if (was_in_speech && !in_speech) {
      ps_end_utt(ps);
      if (auto h = hypothesis(ps); !h.empty()) finals.push_back(h);
      ps_start_utt(ps);
    }
    was_in_speech = in_speech;
  }
  ps_end_utt(ps);
  if (auto h = hypothesis(ps); !h.empty()) finals.push_back(h);
  return join(finals, " ");
}

}  // namespace vorn::dictate
