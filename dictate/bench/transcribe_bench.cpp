// Transcribing speech through the helper's whole path (capture tap,
// conversion, channel, analyzer thread, results on the main queue, final
// line) beside the bare pocketsphinx decoder on the same audio. The
// difference between the two is the helper's overhead.
//
// Live capture reaches the tap in the recogniser's format (the sound server
// converts it), in 4096-frame buffers: that is BM_HelperTranscribe, the one
// to hold against BM_BareDecoder. BM_HelperTranscribeResampled feeds the
// speech at the synthesiser's own rate instead, as a file or a stream in
// another format arrives, so the channel resamples it.
//
// Both create their decoder inside the timed loop and use the sentence
// grammar, so the figures are stable from run to run. Time is wall time; CPU
// is the whole process's, so the helper's analyzer thread counts too.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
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
  std::vector<std::unique_ptr<PcmBuffer>> chunks;       // espeak-ng's own rate
  std::vector<int16_t> decoder_samples;                 // 16 kHz mono 16-bit
  std::vector<std::unique_ptr<PcmBuffer>> live_chunks;  // the same, in tap-sized buffers
  Audio() = default;
  Audio(Audio&&) = default;
  ~Audio() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

constexpr uint32_t kTapFrames = 4096;

const Audio& audio() {
  static const Audio shared = [] {
    Audio a;
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    a.dir = pattern;
    a.grammar = (a.dir / "sentences.gram").string();
    testing::write_sentence_grammar(a.grammar);
    std::string wav = (a.dir / "speech.wav").string();
    if (testing::speak(testing::kSentenceLow, 20, wav)) std::abort();
    a.chunks = testing::read_chunks(wav, kTapFrames);
    auto conv = AudioConverter::make(a.chunks.at(0)->format(), SphinxSpeech::decoder_format());
    for (const auto& c : a.chunks) {
      auto out = PcmBuffer::make(SphinxSpeech::decoder_format(), 8192);
      if (conv->convert(*c, *out)) std::abort();
      const int16_t* d = out->channel_data<int16_t>(0);
      a.decoder_samples.insert(a.decoder_samples.end(), d, d + out->frame_length());
    }
    for (std::size_t at = 0; at < a.decoder_samples.size(); at += kTapFrames) {
      auto n =
          static_cast<uint32_t>(std::min<std::size_t>(kTapFrames, a.decoder_samples.size() - at));
      auto chunk = PcmBuffer::make(SphinxSpeech::decoder_format(), n);
      std::copy_n(a.decoder_samples.begin() + static_cast<std::ptrdiff_t>(at), n,
                  chunk->channel_data<int16_t>(0));
      chunk->set_frame_length(n);
      a.live_chunks.push_back(std::move(chunk));
    }
    return a;
  }();
  return shared;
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
    std::string text = decoder.decode(a.decoder_samples, kTapFrames);
    if (text != testing::kSentenceLow) state.SkipWithError("wrong text");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_BareDecoder)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The whole run of the helper on the microphone, its tap fed `chunks`.
void transcribe(benchmark::State& state, const std::vector<std::unique_ptr<PcmBuffer>>& chunks) {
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
                      e->format = chunks.at(0)->format();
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
    for (const auto& c : chunks) engine->deliver(*c);
    (void)run.shutdown();
    if (out.lines().back() != std::string("FINAL ") + testing::kSentenceLow) {
      state.SkipWithError("wrong text");
    }
  }
}

void BM_HelperTranscribe(benchmark::State& state) {
  transcribe(state, audio().live_chunks);
}
BENCHMARK(BM_HelperTranscribe)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_HelperTranscribeResampled(benchmark::State& state) {
  transcribe(state, audio().chunks);
}
BENCHMARK(BM_HelperTranscribeResampled)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace vorn::dictate

BENCHMARK_MAIN();
