// Transcribing a file through the helper's whole path (capture tap,
// conversion, channel, analyzer thread, results on the main queue, final
// line) beside the bare pocketsphinx decoder on the same audio. The
// difference between the two is the helper's overhead.
//
// Both create their decoder inside the timed loop and use the sentence
// grammar, so the figures are stable from run to run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "dictate/dictation.h"
#include "dictate/icu_locale.h"
#include "dictate/sphinx_speech.h"
#include "dictate/testing/fakes.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

struct Audio {
  std::filesystem::path dir;
  std::string grammar;
  std::vector<std::unique_ptr<PcmBuffer>> chunks;  // espeak-ng's own rate
  std::vector<int16_t> decoder_samples;            // 16 kHz mono 16-bit
  Audio() = default;
  Audio(Audio&&) = default;
  ~Audio() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Audio& audio() {
  static const Audio a = [] {
    Audio a;
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    a.dir = pattern;
    a.grammar = (a.dir / "sentences.gram").string();
    testing::write_sentence_grammar(a.grammar);
    std::string wav = (a.dir / "speech.wav").string();
    if (testing::speak(testing::kSentenceLow, 20, wav)) std::abort();
    a.chunks = testing::read_chunks(wav, 4096);
    auto conv = AudioConverter::make(a.chunks.at(0)->format(), SphinxSpeech::decoder_format());
    for (const auto& c : a.chunks) {
      auto out = PcmBuffer::make(SphinxSpeech::decoder_format(), 8192);
      if (conv->convert(*c, *out)) std::abort();
      const int16_t* d = out->channel_data<int16_t>(0);
      a.decoder_samples.insert(a.decoder_samples.end(), d, d + out->frame_length());
    }
    return a;
  }();
  return a;
}

SphinxSettings settings() {
  SphinxSettings s = SphinxSettings::from_environment();
  s.grammar = audio().grammar;
  return s;
}

void BM_BareDecoder(benchmark::State& state) {
  const Audio& a = audio();
  for (auto _ : state) {
    SphinxDecoder decoder(settings(), "en-us");
    std::string text = decoder.decode(a.decoder_samples, 4096);
    if (text != testing::kSentenceLow) state.SkipWithError("wrong text");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BareDecoder)->Unit(benchmark::kMillisecond);

void BM_HelperTranscribe(benchmark::State& state) {
  const Audio& a = audio();
  IcuLocaleService locales("en_US");
  SphinxSpeech speech(settings(), locales);
  testing::FakePermissions permissions;
  testing::ScriptedCaptureKit capture;
  SteadyClock clock;
  EventQueue queue;
  testing::ScriptedEngine* engine = nullptr;
  Services services{speech,
                    locales,
                    permissions,
                    [&] {
                      auto e = std::make_unique<testing::ScriptedEngine>();
                      e->format = a.chunks.at(0)->format();
                      engine = e.get();
                      return e;
                    },
                    capture,
                    clock,
                    queue};
  for (auto _ : state) {
    RecordingOutput out;
    Dictation run(parse_command_line({"", "0", "mic"}), services, out);
    if (run.prepare() != 0) state.SkipWithError("prepare failed");
    for (const auto& c : a.chunks) engine->deliver(*c);
    (void)run.shutdown();
    if (out.lines().back() != std::string("FINAL ") + testing::kSentenceLow) {
      state.SkipWithError("wrong text");
    }
  }
}
BENCHMARK(BM_HelperTranscribe)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::dictate

BENCHMARK_MAIN();
