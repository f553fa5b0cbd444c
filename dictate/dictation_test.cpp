/*
 * Tests whole dictation runs against scripted speech, capture, engine and permission fakes, a
 * manual clock and a recording output. The tests check the exact lines printed for the microphone,
 * system output and both, pause segments and their timing, speaker labels from pitch, each fatal
 * failure before READY, per-channel result failures, a stream stopping by itself, and the real
 * loop on a thread. start builds and prepares a Dictation, pump serves the main queue, and idle
 * advances the clock and runs one pass, so each test fixes the order of results and passes.
 */
#include "dictate/dictation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "dictate/icu_locale.h"
#include "dictate/testing/fakes.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::make_pcm;
using testing::make_sample_buffer;
using testing::ScriptedAnalyzer;
using testing::tone;

class DictationTest : public ::testing::Test {
 public:
  int start(const std::vector<std::string>& args) {
    run = std::make_unique<Dictation>(parse_command_line(args), services, out);
    return run->prepare();
  }
  ScriptedAnalyzer& analyzer(std::size_t i) { return *speech.analyzers.at(i); }
  // Serves the main queue, as the main thread does between events.
  void pump() { queue.run_pending(); }
  // Lets `ms` pass and runs one idle pass.
  void idle(int ms) {
    clock.advance(milliseconds(ms));
    run->idle_pass();
  }
  // A stereo 48 kHz buffer of a tone, as the stream delivers sound output.
  static SampleBuffer stream_tone(double hz, std::size_t frames) {
    auto mono = tone(hz, 48000, frames);
    std::vector<float> stereo;
    // Each mono sample is doubled into left and right, interleaved.
    for (float v : mono) stereo.insert(stereo.end(), {v, v});
    return make_sample_buffer(AudioFormat{48000, 2, SampleKind::float32, true}, stereo);
  }

  testing::ScriptedSpeech speech;
  IcuLocaleService locales{"en_US"};
  testing::FakePermissions permissions;
  testing::ScriptedCaptureKit capture;
  // The format the engine reports; failure cases set its rate to 0 or NaN.
  AudioFormat engine_format{48000, 1, SampleKind::float32, false};
  std::optional<std::string> engine_start_error;
  // Set by make_engine so tests can drive the engine the run made; it stays null when no engine
  // was made.
  testing::ScriptedEngine* engine = nullptr;
  ManualClock clock;
  EventQueue queue;
  Services services{speech,
                    locales,
                    permissions,
                    [this] {
                      auto e = std::make_unique<testing::ScriptedEngine>();
                      e->format = engine_format;
                      e->start_error = engine_start_error;
                      engine = e.get();
                      return e;
                    },
                    capture,
                    clock,
                    queue};
  RecordingOutput out;
  std::unique_ptr<Dictation> run;  // last: goes before what it uses
};

TEST_F(DictationTest, MicrophoneAlonePartialsSegmentsAndFinal) {
  ASSERT_EQ(start({"", "2", "mic"}), 0);
  EXPECT_THAT(out.lines(), ElementsAre("READY"));
  ASSERT_NE(engine, nullptr);
  // The tap is installed with 4096-frame buffers at the engine's own format.
  EXPECT_EQ(engine->tap_buffer_size, 4096u);
  EXPECT_EQ(engine->tap_format, engine_format);
  EXPECT_TRUE(engine->started);
  // The microphone alone never queries shareable content.
  EXPECT_EQ(capture.content_queries, 0);
  EXPECT_EQ(permissions.asked, 1);

  // Audio from the tap reaches the analyzer converted.
  engine->deliver(*make_pcm(engine_format, tone(200, 48000, 4096)));
  auto fed = analyzer(0).take_input();
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_EQ(fed[0]->format(), *speech.format);

  analyzer(0).send_volatile("hel");
  // An empty partial prints nothing.
  analyzer(0).send_volatile("");
  analyzer(0).send_final("hello");
  // The second final arrives 1.5 s after the first and restarts the idle timer; both finals end up
  // in one segment, "hello world".
  clock.advance(milliseconds(1500));
  analyzer(0).send_final(" world\n");
  pump();
  // 1999 ms is just short of the 2 s pause, and one more millisecond makes the segment due.
  idle(1999);
  idle(1);
  analyzer(0).send_final("one\ntwo");
  pump();
  idle(2000);
  analyzer(0).send_final("left over");
  pump();
  // Only the text after the last segment reaches the FINAL line.
  EXPECT_EQ(run->shutdown(), 0);
  EXPECT_TRUE(engine->stopped);
  EXPECT_TRUE(engine->tap_removed);
  EXPECT_TRUE(analyzer(0).finished());
  EXPECT_THAT(out.lines(), ElementsAre("READY", "PARTIAL hel", "SEGMENT hello world",
                                       "SEGMENT one two", "FINAL left over"));
}

TEST_F(DictationTest, VolatileResultsPostponeTheSegment) {
  ASSERT_EQ(start({"", "1"}), 0);
  analyzer(0).send_final("hello");
  pump();
  idle(900);
  analyzer(0).send_volatile("and");
  pump();
  idle(900);  // 1.8 s since the final text, 0.9 s since the partial
  EXPECT_THAT(out.lines(), ElementsAre("READY", "PARTIAL and"));
  idle(100);
  // The segment falls due 1 s after the partial's activity, not after the final.
  EXPECT_THAT(out.lines(), ElementsAre("READY", "PARTIAL and", "SEGMENT hello"));
}

TEST_F(DictationTest, PausesNotAboveZeroSendNoSegments) {
  // Each of these pauses parses to 0, a negative value or NaN, so even 30 s of silence prints only
  // READY and FINAL.
  for (const char* pause : {"0", "-1", "nan", " 2", "2s", ""}) {
    RecordingOutput lines;
    Dictation d(parse_command_line({"", pause}), services, lines);
    ASSERT_EQ(d.prepare(), 0);
    // back() is the analyzer of this iteration's run, because each pass of the loop makes a new
    // one.
    speech.analyzers.back()->send_final("hello");
    pump();
    clock.advance(std::chrono::seconds(30));
    d.idle_pass();
    EXPECT_EQ(d.shutdown(), 0);
    EXPECT_THAT(lines.lines(), ElementsAre("READY", "FINAL hello")) << '"' << pause << '"';
  }
}

TEST_F(DictationTest, BothSourcesLabelTheirLines) {
  ASSERT_EQ(start({"en-US", "1", "BOTH"}), 0);
  EXPECT_EQ(engine, nullptr);  // one stream carries both
  ASSERT_NE(capture.stream, nullptr);
  EXPECT_THAT(capture.stream->output_types, ElementsAre(OutputType::audio, OutputType::microphone));
  EXPECT_EQ(capture.stream->config.capture_microphone, true);
  // The stream configuration is 48 kHz stereo, matching stream_tone.
  EXPECT_EQ(capture.stream->config.sample_rate, 48000);
  EXPECT_EQ(capture.stream->config.channel_count, 2u);
  EXPECT_EQ(permissions.asked, 1);
  ASSERT_EQ(run->channels().size(), 2u);
  EXPECT_EQ(run->channels()[0]->label(), "you");
  EXPECT_EQ(run->channels()[1]->label(), "them");

  analyzer(0).send_volatile("hi");
  analyzer(1).send_volatile("hey");
  analyzer(0).send_final("hi there");
  analyzer(1).send_final("hey you");  // no voiced audio yet
  pump();
  // After 1 s both channels are due: "you" is named by its label, and "them" falls back to
  // "speaker" without an estimate.
  idle(1000);

  // A voice at 200 Hz on the sound output, then at 120 Hz.
  capture.stream->deliver(stream_tone(200, 9600), OutputType::audio);
  capture.stream->deliver(stream_tone(200, 9600), OutputType::microphone);
  EXPECT_EQ(analyzer(0).take_input().size(), 1u);
  EXPECT_EQ(analyzer(1).take_input().size(), 1u);
  analyzer(1).send_final("first voice");
  pump();
  // The 200 Hz voice is the first estimate, so this segment is "speaker 1".
  idle(1000);
  // The lower voice is numbered "speaker 2" in the final line.
  capture.stream->deliver(stream_tone(120, 9600), OutputType::audio);
  analyzer(1).finals_at_finish = {"second voice"};
  analyzer(0).finals_at_finish = {"bye"};
  EXPECT_EQ(run->shutdown(), 0);
  EXPECT_TRUE(capture.stream->stop_asked);
  EXPECT_THAT(out.lines(),
              ElementsAre("READY", "PARTIAL you: hi", "PARTIAL them: hey", "SEGMENT you: hi there",
                          "SEGMENT speaker: hey you", "SEGMENT speaker 1: first voice",
                          "FINAL you: bye speaker 2: second voice"));
}

TEST_F(DictationTest, SystemAloneAsksNoPermissionAndIgnoresMicrophoneBuffers) {
  ASSERT_EQ(start({"", "0", "system"}), 0);
  EXPECT_EQ(permissions.asked, 0);
  EXPECT_EQ(engine, nullptr);
  EXPECT_THAT(capture.stream->output_types, ElementsAre(OutputType::audio));
  EXPECT_FALSE(capture.stream->config.capture_microphone);
  ASSERT_EQ(run->channels().size(), 1u);
  EXPECT_EQ(run->channels()[0]->label(), "them");

  // A second StreamAudio with no microphone channel shows which buffers are dropped: microphone
  // and screen types, an empty buffer and one without a format; only a proper audio buffer reaches
  // the analyzer.
  StreamAudio direct(run->channels()[0], nullptr, out);
  direct.did_output(*capture.stream, stream_tone(200, 480), OutputType::microphone);
  direct.did_output(*capture.stream, stream_tone(200, 480), OutputType::screen);
  SampleBuffer empty = stream_tone(200, 480);
  empty.num_samples = 0;
  direct.did_output(*capture.stream, empty, OutputType::audio);
  SampleBuffer no_format = stream_tone(200, 480);
  no_format.format.reset();
  direct.did_output(*capture.stream, no_format, OutputType::audio);
  EXPECT_THAT(analyzer(0).take_input(), IsEmpty());
  direct.did_output(*capture.stream, stream_tone(200, 480), OutputType::audio);
  EXPECT_EQ(analyzer(0).take_input().size(), 1u);

  analyzer(0).send_volatile("sound");
  analyzer(0).finals_at_finish = {"sound output"};
  pump();
  EXPECT_EQ(run->shutdown(), 0);
  // The partial is prefixed with the channel label "them", while FINAL uses the speaker book,
  // which has no estimate here.
  EXPECT_THAT(out.lines(),
              ElementsAre("READY", "PARTIAL them: sound", "FINAL speaker: sound output"));
}

TEST_F(DictationTest, UnknownSourceCapturesNothingButStillPrepares) {
  // "radio" names neither source, so no channel or capture is made, but the assets are still
  // checked.
  ASSERT_EQ(start({"", "2", "radio"}), 0);
  EXPECT_EQ(permissions.asked, 0);
  EXPECT_EQ(speech.install_checks, 1);
  EXPECT_TRUE(run->channels().empty());
  EXPECT_EQ(engine, nullptr);
  EXPECT_EQ(capture.content_queries, 0);
  EXPECT_EQ(run->shutdown(), 0);
  // With no text in any channel the final line is "FINAL " with nothing after the space.
  EXPECT_THAT(out.lines(), ElementsAre("READY", "FINAL "));
}

TEST_F(DictationTest, DownloadNoticeComesOnceBeforeReady) {
  speech.needs_download = true;
  ASSERT_EQ(start({}), 0);
  // The download runs once, and the locale is reserved after it.
  EXPECT_EQ(speech.downloads, 1);
  ASSERT_EQ(speech.reserved.size(), 1u);
  EXPECT_EQ(speech.reserved[0].identifier, "en-US");
  EXPECT_THAT(out.lines(), ElementsAre("PARTIAL downloading language model\u2026", "READY"));
}

TEST_F(DictationTest, DiagnosticsNameLocaleAndFormat) {
  RecordingOutput debug_out(true);
  Dictation d(parse_command_line({"en_US", "0", "none"}), services, debug_out);
  ASSERT_EQ(d.prepare(), 0);
  // The underscore form en_US is resolved to en-US.
  EXPECT_THAT(debug_out.diagnostics(),
              ElementsAre("locale en-US", "format 16000 Hz, 1 ch, int16, interleaved"));
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(DictationTest&)> arrange;
  std::vector<std::string> lines;
};

// A fresh fixture per case of a table.
class Harness : public DictationTest {
 public:
  // An empty body lets the fixture be constructed directly for each table case, outside TEST_F.
  void TestBody() override {}
};

// Each fatal failure before "READY" sends exactly its line and gives status 1.
TEST(FatalFailures, OneErrorLineAndStatusOne) {
  // Each case changes the fixture's fakes before start and lists the complete expected output; a
  // NaN input rate is rejected like 0, and a newline inside an error text comes out as a space.
  std::vector<FailureCase> cases = {
      {"permission",
       {"", "0", "both"},
       [](DictationTest& t) { t.permissions.granted = false; },
       {"ERROR microphone permission denied"}},
      {"asset check",
       {},
       [](DictationTest& t) { t.speech.install_check_error = "disk\nfull"; },
       {"ERROR model install failed: disk full"}},
      {"download",
       {},
       [](DictationTest& t) {
         t.speech.needs_download = true;
         t.speech.download_error = "offline";
       },
       {"PARTIAL downloading language model\u2026", "ERROR model install failed: offline"}},
      {"format",
       {},
       [](DictationTest& t) { t.speech.format.reset(); },
       {"ERROR no compatible audio format"}},
      {"mic analyzer",
       {},
       [](DictationTest& t) { t.speech.start_errors[0] = "no model"; },
       {"ERROR could not start transcription: no model"}},
      {"system analyzer",
       {"", "0", "both"},
       [](DictationTest& t) { t.speech.start_errors[1] = "busy"; },
       {"ERROR could not start transcription: busy"}},
      {"no input",
       {},
       [](DictationTest& t) { t.engine_format.sample_rate = 0; },
       {"ERROR no audio input device"}},
      {"nan input",
       {},
       [](DictationTest& t) { t.engine_format.sample_rate = std::nan(""); },
       {"ERROR no audio input device"}},
      {"engine start",
       {},
       [](DictationTest& t) { t.engine_start_error = "device busy"; },
       {"ERROR could not start the microphone: device busy"}},
      {"content",
       {"", "0", "system"},
       [](DictationTest& t) { t.capture.content_error = "no server"; },
       {"ERROR system audio unavailable: no server"}},
      {"no display",
       {"", "0", "system"},
       [](DictationTest& t) { t.capture.displays.clear(); },
       {"ERROR no display to attach system audio to"}},
      {"add output",
       {"", "0", "both"},
       [](DictationTest& t) { t.capture.add_errors[OutputType::microphone] = "refused"; },
       {"ERROR system audio unavailable: refused"}},
      {"stream start",
       {"", "0", "system"},
       [](DictationTest& t) { t.capture.start_error = "not allowed"; },
       {"ERROR system audio unavailable: not allowed"}},
  };
  for (const auto& c : cases) {
    Harness t;
    c.arrange(t);
    EXPECT_EQ(t.start(c.args), 1) << c.name;
    EXPECT_EQ(t.out.lines(), c.lines) << c.name;
    // A permission denial stops prepare before any asset check or content query.
    if (std::string(c.name) == "permission") {
      EXPECT_EQ(t.speech.install_checks, 0);
      EXPECT_EQ(t.capture.content_queries, 0);
    }
  }
}

TEST_F(DictationTest, ResultsFailureEndsOnlyThatChannel) {
  ASSERT_EQ(start({"", "0", "both"}), 0);
  // The failure ends only channel 1: its later partial is dropped, while channel 0 keeps relaying
  // through to the final line.
  analyzer(1).fail("recogniser\ncrashed");
  analyzer(1).send_volatile("ignored after the failure");
  analyzer(0).send_volatile("still here");
  analyzer(0).finals_at_finish = {"done"};
  pump();
  EXPECT_EQ(run->shutdown(), 0);
  EXPECT_THAT(out.lines(), ElementsAre("READY", "ERROR recogniser crashed",
                                       "PARTIAL you: still here", "FINAL you: done"));
}

TEST_F(DictationTest, StreamStoppingByItselfIsReportedAndTheRunGoesOn) {
  ASSERT_EQ(start({"", "0", "system"}), 0);
  analyzer(0).send_final("before");
  // A stream that stops by itself prints one ERROR line and delivers no more audio, yet the run
  // still ends with a normal FINAL.
  capture.stream->stop_by_itself("Connection terminated\nby peer");
  capture.stream->deliver(stream_tone(200, 4800), OutputType::audio);
  EXPECT_THAT(analyzer(0).take_input(), IsEmpty());
  pump();
  EXPECT_EQ(run->shutdown(), 0);
  EXPECT_THAT(out.lines(),
              ElementsAre("READY", "ERROR capture stopped: Connection terminated by peer",
                          "FINAL speaker: before"));
}

TEST_F(DictationTest, TextPastThePauseAtStopGoesIntoTheFinalLineOnce) {
  ASSERT_EQ(start({"", "1"}), 0);
  analyzer(0).send_final("hello");
  pump();
  clock.advance(std::chrono::seconds(5));  // due, but no pass ran before the stop
  analyzer(0).finals_at_finish = {"world"};
  EXPECT_EQ(run->shutdown(), 0);
  run->idle_pass();  // a pass after the stop sends nothing
  // hello was never segmented, so it appears once, in the FINAL line.
  EXPECT_THAT(out.lines(), ElementsAre("READY", "FINAL hello world"));
}

TEST(DictationLoop, ServesResultsIdlePassesAndTheStopUntilTheFinalLine) {
  testing::ScriptedSpeech speech;
  IcuLocaleService locales{"en_US"};
  testing::FakePermissions permissions;
  testing::ScriptedCaptureKit capture;
  SteadyClock clock;
  EventQueue queue;
  Services services{
      speech,  locales, permissions, [] { return std::make_unique<testing::ScriptedEngine>(); },
      capture, clock,   queue};
  RecordingOutput out;
  // A pause far below the 250 ms cadence: the first idle pass sends it.
  Dictation run(parse_command_line({"", "0.000001"}), services, out);
  std::thread speaker;
  // The stop reader's thread plays the speaker: it sends results, waits for the segment line, then
  // posts the stop from off the main thread.
  int status = run.run([&](std::function<void()> post_stop) {
    speaker = std::thread([&, post_stop] {
      speech.analyzers.at(0)->send_volatile("hel");
      speech.analyzers.at(0)->send_final("hello");
      // The wait is bounded, so a missing segment shows as a wrong FINAL line instead of a hang.
      bool segment_sent = out.wait_for_lines(3, std::chrono::seconds(20));
      speech.analyzers.at(0)->finals_at_finish = {segment_sent ? "bye" : "no segment came"};
      post_stop();
    });
  });
  // run returns only after the stop was posted, but the thread must still be joined before its
  // std::thread is destroyed.
  speaker.join();
  EXPECT_EQ(status, 0);
  EXPECT_THAT(out.lines(), ElementsAre("READY", "PARTIAL hel", "SEGMENT hello", "FINAL bye"));
}

}  // namespace
}  // namespace vorn::dictate
