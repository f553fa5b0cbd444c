/*
 * Tests `Transcript` against a `ManualClock`, so time moves only when a test advances it. The
 * tests cover trimming and skipping blank text, turning line feeds into spaces, and a pause
 * counted from the last kept piece or `touch`.
 */
#include "dictate/transcript.h"

#include <gtest/gtest.h>

namespace vorn::dictate {
namespace {

using std::chrono::milliseconds;

class TranscriptTest : public ::testing::Test {
 protected:
  ManualClock clock;
  Transcript transcript{clock};
};

TEST_F(TranscriptTest, AppendTrimsAndSkipsEmptyText) {
  transcript.append(" hello\n");
  transcript.append(" \t ");
  transcript.append("  world  ");
  EXPECT_EQ(transcript.text(), "hello world");
}

TEST_F(TranscriptTest, TextTurnsLineFeedsIntoSpacesOnly) {
  transcript.append("one\ntwo\rthree");
  // Only line feeds become spaces; the carriage return stays.
  EXPECT_EQ(transcript.text(), "one two\rthree");
}

TEST_F(TranscriptTest, FlushWaitsForThePauseSinceSpeechWasLastSeen) {
  EXPECT_FALSE(transcript.flush_if_idle(2));  // nothing collected
  transcript.append("hello");
  clock.advance(milliseconds(1500));
  transcript.append(" world ");
  // This is 1999 ms after the second append, just short of the 2 s pause. One more millisecond
  // reaches it.
  clock.advance(milliseconds(1999));
  EXPECT_FALSE(transcript.flush_if_idle(2));
  clock.advance(milliseconds(1));
  EXPECT_EQ(transcript.flush_if_idle(2), "hello world");
  EXPECT_TRUE(transcript.empty());
  EXPECT_FALSE(transcript.flush_if_idle(2));
}

TEST_F(TranscriptTest, TouchPostponesTheFlushAndEmptyAppendDoesNot) {
  transcript.append("hello");
  clock.advance(milliseconds(1500));
  transcript.append("   ");  // no piece, no speech
  clock.advance(milliseconds(500));
  transcript.touch();  // speech seen (a volatile result)
  clock.advance(milliseconds(1999));
  EXPECT_FALSE(transcript.flush_if_idle(2));
  clock.advance(milliseconds(1));
  EXPECT_EQ(transcript.flush_if_idle(2), "hello");
}

}  // namespace
}  // namespace vorn::dictate
