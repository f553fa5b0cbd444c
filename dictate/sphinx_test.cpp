// The pocketsphinx backend on speech made with espeak-ng, narrowed by a
// grammar of the test sentences so the text comes out exactly.

#include "dictate/sphinx_speech.h"

#include <cstring>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/test_env.h"
#include "dictate/dictation.h"
#include "dictate/icu_locale.h"
#include "dictate/testing/fakes.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using testing::kSentenceHigh;
using testing::kSentenceLow;
using ::testing::StartsWith;

class SphinxTest : public ::testing::Test {
 protected:
  // Writes the grammar into this test's temporary folder on every call, then points the
  // environment's settings at it.
  SphinxSettings settings_with_grammar() {
    SphinxSettings s = SphinxSettings::from_environment();
    std::string grammar = (dir / "sentences.gram").string();
    testing::write_sentence_grammar(grammar);
    s.grammar = grammar;
    return s;
  }
  std::string speech_file(const char* text, int pitch) {
    // Named by pitch, so the two voices in one test write different files.
    std::string path = (dir / ("speech-" + std::to_string(pitch) + ".wav")).string();
    auto err = testing::speak(text, pitch, path);
    EXPECT_FALSE(err) << *err;
    return path;
  }

  std::filesystem::path dir = vorn::testing::make_temp_dir("sphinx");
  IcuLocaleService locales{"en_US"};
};

TEST_F(SphinxTest, LocalesAreTheInstalledModels) {
  SphinxSpeech speech(SphinxSettings::from_environment(), locales);
  // Expects the model root to hold exactly one usable model, the en-US one.
  EXPECT_THAT(speech.supported_locales(), ElementsAre(Locale{"en-US", "en"}));
  EXPECT_FALSE(speech.asset_installation_request(Locale{"en-US", "en"}).error);
  EXPECT_FALSE(speech.asset_installation_request(Locale{"en-US", "en"}).request);
  auto other = speech.asset_installation_request(Locale{"de-DE", "de"});
  ASSERT_TRUE(other.error);
  EXPECT_EQ(other.error->description, "no speech model is installed for de-DE");
  EXPECT_EQ(speech.best_audio_format(Locale{"en-US", "en"}), SphinxSpeech::decoder_format());
  EXPECT_FALSE(speech.best_audio_format(Locale{"de-DE", "de"}));

  // A fresh temporary folder holds no model folders, so no locales are found.
  SphinxSettings empty;
  empty.model_root = dir;
  EXPECT_TRUE(SphinxSpeech(empty, locales).supported_locales().empty());
}

TEST_F(SphinxTest, MissingGrammarFailsTheStart) {
  SphinxSettings s = SphinxSettings::from_environment();
  // The file does not exist, so the ifstream check in start_analyzer refuses it before any decoder
  // is made.
  s.grammar = dir / "missing.gram";
  SphinxSpeech speech(s, locales);
  struct NullSink final : ResultSink {
    void on_result(SpeechResult) override {}
    void on_end() override {}
    void on_error(PlatformError) override {}
  } sink;
  auto started = speech.start_analyzer(Locale{"en-US", "en"}, SphinxSpeech::decoder_format(),
                                       std::make_shared<AnalyzerInput>(), sink);
  EXPECT_EQ(started.analyzer, nullptr);
  ASSERT_TRUE(started.error);
  EXPECT_THAT(started.error->description, ::testing::HasSubstr("missing.gram"));

  // A grammar that does not parse fails the start the same way.
  std::string bad = (dir / "bad.gram").string();
  // This file opens, so it passes the ifstream check and fails later, when make_decoder cannot
  // build a decoder.
  std::ofstream(bad) << "this is not a grammar";
  s.grammar = bad;
  SphinxSpeech speech2(s, locales);
  started = speech2.start_analyzer(Locale{"en-US", "en"}, SphinxSpeech::decoder_format(),
                                   std::make_shared<AnalyzerInput>(), sink);
  EXPECT_EQ(started.analyzer, nullptr);
  ASSERT_TRUE(started.error);
}

class SphinxRun : public SphinxTest {
 protected:
  // The format is stored before Dictation is built, so the engine factory below gives the new
  // engine that format.
  int start(const std::vector<std::string>& args, const AudioFormat& engine_format) {
    format = engine_format;
    run = std::make_unique<Dictation>(parse_command_line(args), services, out);
    return run->prepare();
  }

  SphinxSpeech speech{settings_with_grammar(), locales};
  testing::FakePermissions permissions;
  testing::ScriptedCaptureKit capture;
  AudioFormat format;
  testing::ScriptedEngine* engine = nullptr;
  SteadyClock clock;
  EventQueue queue;
  Services services{speech,
                    locales,
                    permissions,
                    [this] {
                      // The factory keeps a raw pointer to the engine it makes, so tests can
                      // deliver audio through it.
                      auto e = std::make_unique<testing::ScriptedEngine>();
                      e->format = format;
                      engine = e.get();
                      return e;
                    },
                    capture,
                    clock,
                    queue};
  RecordingOutput out;
  std::unique_ptr<Dictation> run;
};

TEST_F(SphinxRun, MicrophoneSpeechComesOutExactly) {
  auto chunks = testing::read_chunks(speech_file(kSentenceLow, 20), 4096);
  ASSERT_FALSE(chunks.empty());
  ASSERT_EQ(start({"", "0", "mic"}, chunks[0]->format()), 0);
  // deliver calls the tap only while the engine is started and not stopped.
  for (const auto& c : chunks) engine->deliver(*c);
  ASSERT_EQ(run->shutdown(), 0);
  auto lines = out.lines();
  EXPECT_EQ(lines.front(), "READY");
  EXPECT_EQ(lines.back(), std::string("FINAL ") + kSentenceLow);
  // At least one volatile line must appear before the final one.
  EXPECT_THAT(lines, Contains(StartsWith("PARTIAL hello")));
}

TEST_F(SphinxRun, TwoSourcesAtOnceAreTranscribedAndTheCallerIsLabelled) {
  auto you = testing::read_chunks(speech_file(kSentenceLow, 20), 4096);
  auto them = testing::read_chunks(speech_file(kSentenceHigh, 80), 4096);
  ASSERT_FALSE(you.empty());
  ASSERT_FALSE(them.empty());
  ASSERT_EQ(start({"", "0", "both"}, you[0]->format()), 0);
  // Turns each decoded PCM chunk back into a capture sample buffer, reading channel 0 sample by
  // sample as floats.
  auto as_sample = [](const PcmBuffer& b) {
    std::vector<float> samples;
    for (uint32_t f = 0; f < b.frame_length(); ++f) samples.push_back(b.sample(0, f));
    return testing::make_sample_buffer(b.format(), samples);
  };
  // Chunks of the two voices alternate, so both channels receive audio during the same stretch;
  // the longer file's tail comes alone.
  for (std::size_t i = 0; i < std::max(you.size(), them.size()); ++i) {
    if (i < you.size()) capture.stream->deliver(as_sample(*you[i]), OutputType::microphone);
    if (i < them.size()) capture.stream->deliver(as_sample(*them[i]), OutputType::audio);
  }
  ASSERT_EQ(run->shutdown(), 0);
  // The last line holds both transcripts, the microphone labelled "you" and the system audio
  // "speaker 1".
  EXPECT_EQ(out.lines().back(),
            std::string("FINAL you: ") + kSentenceLow + " speaker 1: " + kSentenceHigh);
}

TEST_F(SphinxRun, BareDecoderAgreesWithTheHelper) {
  auto chunks = testing::read_chunks(speech_file(kSentenceHigh, 80), 4096);
  auto conv = AudioConverter::make(chunks[0]->format(), SphinxSpeech::decoder_format());
  std::vector<int16_t> samples;
  for (const auto& c : chunks) {
    // 8192 frames of room for each 4096-frame source chunk after conversion to the decoder format.
    auto out16 = PcmBuffer::make(SphinxSpeech::decoder_format(), 8192);
    // convert yields a falsy value on success.
    ASSERT_FALSE(conv->convert(*c, *out16));
    const int16_t* d = out16->channel_data<int16_t>(0);
    samples.insert(samples.end(), d, d + out16->frame_length());
  }
  SphinxDecoder decoder(settings_with_grammar(), "en-us");
  ASSERT_TRUE(decoder.ok());
  // The same 4096-sample chunk size as the analyzer gets, so both see the audio split alike.
  EXPECT_EQ(decoder.decode(samples, 4096), kSentenceHigh);
}

// Decoders made and freed from several threads at once (the library hangs
// without the process-wide lock) each still give the exact text.
TEST_F(SphinxTest, ConcurrentAnalyzersEachTranscribeExactly) {
  auto chunks = testing::read_chunks(speech_file(kSentenceHigh, 80), 4096);
  ASSERT_FALSE(chunks.empty());
  auto conv = AudioConverter::make(chunks[0]->format(), SphinxSpeech::decoder_format());
  // Converted once and shared read-only by all threads.
  std::vector<std::shared_ptr<PcmBuffer>> audio;
  for (const auto& c : chunks) {
    std::shared_ptr<PcmBuffer> out = PcmBuffer::make(SphinxSpeech::decoder_format(), 8192);
    ASSERT_FALSE(conv->convert(*c, *out));
    audio.push_back(out);
  }
  SphinxSpeech speech(settings_with_grammar(), locales);
  struct Collect final : ResultSink {
    std::vector<std::string> finals;
    bool ended = false;
    void on_result(SpeechResult r) override {
      if (r.is_final) finals.push_back(r.text);
    }
    void on_end() override { ended = true; }
    void on_error(PlatformError) override {}
  };
  constexpr int kThreads = 4;
  // One sink per thread, so no sink is written from two threads.
  std::vector<Collect> sinks(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto input = std::make_shared<AnalyzerInput>();
      auto started = speech.start_analyzer(Locale{"en-US", "en"}, SphinxSpeech::decoder_format(),
                                           input, sinks[t]);
      // A failed start leaves this thread's sink without an end, which fails the check below.
      if (!started.analyzer) return;
      for (const auto& b : audio) {
        // Each thread pushes its own copy, because push takes ownership of a buffer.
        auto copy = PcmBuffer::make(b->format(), b->capacity());
        std::memcpy(copy->channel_bytes(0), b->channel_bytes(0),
                    std::size_t{b->frame_length()} * 2);
        copy->set_frame_length(b->frame_length());
        input->push(std::move(copy));
      }
      // Closed before finalize_and_finish, which waits for the analyzer's thread to reach the end
      // of the input.
      input->close();
      started.analyzer->finalize_and_finish();
      started.analyzer.reset();  // frees the decoder while others may be making theirs
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& sink : sinks) {
    EXPECT_TRUE(sink.ended);
    EXPECT_THAT(sink.finals, ElementsAre(kSentenceHigh));
  }
}

}  // namespace
}  // namespace vorn::dictate
