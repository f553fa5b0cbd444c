/*
 * Tests Channel against a scripted speech backend, a manual clock and an event queue. The tests
 * cover creation errors, conversion of fed audio into the analyzer's format, when the converter is
 * rebuilt, the pitch windows kept by a channel labelled "them", speaker labels, and the order in
 * which analyzer results reach the main queue. Every channel is built through the fixture's make,
 * whose callback records each result event once the queue is served.
 */
#include "dictate/channel.h"

#include <gtest/gtest.h>

#include "dictate/testing/fakes.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using testing::make_pcm;
using testing::tone;

// Holds the fakes every channel is created against; the result callback captures this, so events
// land in the fixture's vector.
class ChannelTest : public ::testing::Test {
 protected:
  // Creates a channel with the en-US locale and the fixture's format; a creation error fails the
  // test without aborting it, and whatever pointer create gave back is returned.
  std::shared_ptr<Channel> make(const std::string& label) {
    auto created = Channel::create(label, Locale{"en-US", "en"}, format, speech, clock, queue,
                                   [this](const ResultEvent& e) { events.push_back(e); });
    EXPECT_FALSE(created.error);
    return created.channel;
  }

  testing::ScriptedSpeech speech;
  ManualClock clock;
  EventQueue queue;
  // The analyzer format channels convert to: 16 kHz mono int16, interleaved.
  AudioFormat format{16000, 1, SampleKind::int16, true};
  std::vector<ResultEvent> events;
};

TEST_F(ChannelTest, StartErrorGoesToTheCaller) {
  // Makes the first analyzer's start fail, so create reports the error instead of giving a
  // channel.
  speech.start_errors[0] = "no model";
  auto created = Channel::create("", Locale{"en-US", "en"}, format, speech, clock, queue,
                                 [](const ResultEvent&) {});
  EXPECT_EQ(created.channel, nullptr);
  ASSERT_TRUE(created.error);
  EXPECT_EQ(created.error->description, "no model");
}

TEST_F(ChannelTest, FeedConvertsToTheAnalyzerFormat) {
  auto ch = make("");
  // Going from 48 kHz to 16 kHz divides frames by 3, so 4096 stereo frames become about 1365 mono
  // frames, inside the bounds checked below.
  const AudioFormat in{48000, 2, SampleKind::float32, false};
  std::vector<float> stereo(4096 * 2, 0.25f);
  ch->feed(*make_pcm(in, stereo));
  auto got = speech.analyzers[0]->take_input();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->format(), format);
  EXPECT_GT(got[0]->frame_length(), 1000u);
  EXPECT_LE(got[0]->frame_length(), 4096u / 3 + 1);
}

TEST_F(ChannelTest, ConverterIsRebuiltOnlyWhenTheInputFormatChanges) {
  auto ch = make("");
  const AudioFormat a{16000, 1, SampleKind::float32, false};
  const AudioFormat b{44100, 1, SampleKind::float32, false};
  auto buf_a = make_pcm(a, tone(200, 16000, 1024));
  auto buf_b = make_pcm(b, tone(200, 44100, 1024));
  ch->feed(*buf_a);
  ch->feed(*buf_a);
  EXPECT_EQ(ch->converter_builds(), 1);
  ch->feed(*buf_b);
  ch->feed(*buf_a);
  ch->feed(*buf_b);
  // Four builds: the first a, the switch to b, back to a and b again; the repeated a in between
  // reused its converter.
  EXPECT_EQ(ch->converter_builds(), 4);
}

TEST_F(ChannelTest, UnconvertibleFormatIsDroppedUntilAnotherArrives) {
  auto ch = make("them");
  const AudioFormat bad{1, 1, SampleKind::float32, false};  // no converter for this ratio
  ch->feed(*make_pcm(bad, std::vector<float>(100, 0.5f)));
  ch->feed(*make_pcm(bad, std::vector<float>(100, 0.5f)));
  EXPECT_TRUE(speech.analyzers[0]->take_input().empty());
  // The first bad buffer costs one build attempt; the second, in the same format, is dropped
  // without another.
  EXPECT_EQ(ch->converter_builds(), 1);
  ch->feed(*make_pcm(format, std::vector<float>(100, 0.5f)));
  EXPECT_EQ(speech.analyzers[0]->take_input().size(), 1u);
  // Only the good buffer reached the pitch window, so its 100 samples are the whole fill.
  EXPECT_EQ(ch->pitch_window_fill(), 100u);
}

TEST_F(ChannelTest, PitchWindowsSpanBuffersAndTakePitchEmptiesThem) {
  auto ch = make("them");
  auto samples = tone(160, 16000, 3000);
  // 1500 + 1500 samples: the first window takes the tail of the first buffer.
  ch->feed(*make_pcm(format, {samples.begin(), samples.begin() + 1500}));
  EXPECT_EQ(ch->pitch_window_fill(), 1500u);
  EXPECT_FALSE(ch->take_pitch());  // no window yet, and the partial one is dropped
  EXPECT_EQ(ch->pitch_window_fill(), 0u);
  ch->feed(*make_pcm(format, {samples.begin(), samples.begin() + 1500}));
  ch->feed(*make_pcm(format, {samples.begin() + 1500, samples.end()}));
  // take_pitch dropped the first 1500 samples, so 3000 were fed afresh; one 2048-sample window is
  // complete and 952 wait toward the next.
  EXPECT_EQ(ch->pitch_window_fill(), 3000u - 2048u);
  auto p = ch->take_pitch();
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p, 160, 1);
  // The complete window was consumed by the previous call, and the partial leftover gives no
  // pitch.
  EXPECT_FALSE(ch->take_pitch());
}

TEST_F(ChannelTest, SpeakerLabelsByChannelLabel) {
  SpeakerBook book;
  EXPECT_EQ(make("you")->speaker_label(book), "you");
  EXPECT_EQ(make("")->speaker_label(book), "");
  auto them = make("them");
  // Without a voiced estimate the system channel answers "speaker"; after 2048 samples at 120 Hz
  // the book numbers it 1.
  EXPECT_EQ(them->speaker_label(book), "speaker");
  them->feed(*make_pcm(format, tone(120, 16000, 2048)));
  EXPECT_EQ(them->speaker_label(book), "speaker 1");
  // The microphone keeps no estimates at all.
  auto mic = make("you");
  mic->feed(*make_pcm(format, tone(120, 16000, 2048)));
  EXPECT_EQ(mic->pitch_window_fill(), 0u);
  EXPECT_FALSE(mic->take_pitch());
}

TEST_F(ChannelTest, ResultsReachTheMainQueueInOrder) {
  auto ch = make("");
  speech.analyzers[0]->send_volatile("hel");
  speech.analyzers[0]->send_final("hello");
  EXPECT_TRUE(events.empty());  // nothing runs until the main queue is served
  speech.analyzers[0]->finals_at_finish = {"world"};
  ch->finish();
  queue.run_pending();
  // The queued partial and final are relayed in posting order, then the final given at finish,
  // then the end event that closes the channel.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].result.text, "hel");
  EXPECT_FALSE(events[0].result.is_final);
  EXPECT_TRUE(events[1].result.is_final);
  EXPECT_EQ(events[2].result.text, "world");
  EXPECT_EQ(events[3].kind, ResultEvent::Kind::end);
}

}  // namespace
}  // namespace vorn::dictate
