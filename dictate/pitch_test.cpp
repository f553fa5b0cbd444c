/*
 * Unit tests for estimate_pitch, median and SpeakerBook built on generated tones. They cover the
 * window length, loudness and rate limits, the exact pitch at every phase of a 200 Hz tone, and
 * accuracy across the voice range. They also check that noise is rejected and how labels match,
 * move, add and saturate centroids.
 */
#include "dictate/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using testing::tone;

TEST(EstimatePitch, ShortSilentOrQuietWindowsHaveNoPitch) {
  EXPECT_FALSE(estimate_pitch(tone(200, 16000, 512), 16000));
  // 513 samples is the shortest window that can have a pitch.
  EXPECT_TRUE(estimate_pitch(tone(200, 16000, 513), 16000));
  EXPECT_FALSE(estimate_pitch(std::vector<float>(2048, 0.0f), 16000));
  // RMS 0.0035 is silence; RMS 0.0042 is not.
  EXPECT_FALSE(estimate_pitch(tone(200, 16000, 2048, 0.005f), 16000));
  EXPECT_TRUE(estimate_pitch(tone(200, 16000, 2048, 0.006f), 16000));
  EXPECT_FALSE(estimate_pitch(tone(200, 16000, 2048), std::nan("")));
  EXPECT_FALSE(estimate_pitch(tone(200, 16000, 2048), 0));
}

TEST(EstimatePitch, PureToneGivesItsOwnPitchAtEveryPhase) {
  // The strict maximum of the autocorrelation lands on 240 (66.7 Hz) for half
  // of the phases of a 200 Hz tone; the smallest near-best peak never does.
  for (int k = 0; k < 80; ++k) {
    double phase = 2 * std::numbers::pi * k / 80.0;
    for (float amplitude : {1.0f, 0.5f}) {
      auto p = estimate_pitch(tone(200, 16000, 2048, amplitude, phase), 16000);
      ASSERT_TRUE(p) << k;
      // At 16000 Hz a 200 Hz tone has a period of exactly lag 80, so the result is exact.
      EXPECT_DOUBLE_EQ(*p, 200.0) << "phase " << k;
    }
  }
}

TEST(EstimatePitch, TonesAcrossTheRange) {
  for (double hz : {80.0, 100.0, 160.0, 250.0, 320.0}) {
    auto p = estimate_pitch(tone(hz, 16000, 2048), 16000);
    ASSERT_TRUE(p) << hz;
    // Lags are whole samples, so a pitch is found only to the nearest lag; 2 % allows for that.
    EXPECT_NEAR(*p, hz, hz * 0.02) << hz;
  }
}

TEST(EstimatePitch, NoiseIsNotVoiced) {
  std::vector<float> noise(2048);
  uint32_t s = 12345;
  for (float& v : noise) {
    // A fixed-seed linear congruential generator makes the same noise on every run; the scaling
    // keeps samples within about ±0.5.
    s = s * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(s)) / 2147483648.0f * 0.5f;
  }
  EXPECT_FALSE(estimate_pitch(noise, 16000));
}

TEST(EstimatePitch, RateBelowFourHundredHasNoPitch) {
  // minLag is 0 and lag 0 always has the best autocorrelation.
  EXPECT_FALSE(estimate_pitch(tone(50, 300, 2048), 300));
}

TEST(Median, UpperMiddle) {
  EXPECT_FALSE(median({}));
  EXPECT_EQ(median({150}), 150);
  EXPECT_EQ(median({130, 100, 120, 110}), 120);
  // Two values give index 1, the larger one.
  EXPECT_EQ(median({200, 100}), 200);
  EXPECT_EQ(median({100, 160, 200}), 160);
}

TEST(SpeakerBook, MissingOrOutOfRangePitchNamesTheLatestSpeaker) {
  SpeakerBook book;
  EXPECT_EQ(book.label(std::nullopt), "speaker");
  // 60 and 400 lie outside the strict bounds, so no centroid is added.
  EXPECT_EQ(book.label(60.0), "speaker");
  EXPECT_EQ(book.label(400.0), "speaker");
  EXPECT_TRUE(book.centroids().empty());
  EXPECT_EQ(book.label(60.1), "speaker 1");
  EXPECT_EQ(book.label(399.9), "speaker 2");
  // A missing pitch with two speakers known names speaker 2, the latest added.
  EXPECT_EQ(book.label(std::nullopt), "speaker 2");
}

TEST(SpeakerBook, MatchesMovesAndAdds) {
  SpeakerBook book;
  EXPECT_EQ(book.label(120.0), "speaker 1");
  EXPECT_EQ(book.centroids(), std::vector<double>{120});

  book.set_centroids({120, 200});
  EXPECT_EQ(book.label(125.0), "speaker 1");
  // 0.8 × 120 + 0.2 × 125 = 121.
  EXPECT_DOUBLE_EQ(book.centroids()[0], 121);
  EXPECT_EQ(book.label(230.0), "speaker 3");  // 0.15 from 200: not under 0.14
  EXPECT_EQ(book.label(std::nullopt), "speaker 3");
}

TEST(SpeakerBook, ClosestMatchWinsAndEarliestOnTies) {
  SpeakerBook book;
  book.set_centroids({100, 110});
  // 108 is 0.08 from 100 but about 0.018 from 110, so the second centroid wins.
  EXPECT_EQ(book.label(108.0), "speaker 2");
  book.set_centroids({100, 100});
  EXPECT_EQ(book.label(105.0), "speaker 1");  // same distance: the earlier
  EXPECT_EQ(book.centroids(), (std::vector<double>{101, 100}));
}

TEST(SpeakerBook, FullBookPicksNearestWithoutMoving) {
  SpeakerBook book;
  book.set_centroids({100, 150, 200, 300});
  // 250 is 50 Hz from both 200 and 300, and the earlier centroid wins the tie.
  EXPECT_EQ(book.label(250.0), "speaker 3");
  EXPECT_EQ(book.centroids(), (std::vector<double>{100, 150, 200, 300}));
  // 399 is nearest to 300, and the centroids still do not move.
  EXPECT_EQ(book.label(399.0), "speaker 4");
}

}  // namespace
}  // namespace vorn::dictate
