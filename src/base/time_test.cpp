/*
 * Tests for the time helpers: the stored-time text and its ordering, RFC 3339 parsing and round
 * trips, calendar formatting at fixed offsets and in the TZ zone, and ManualClock with add. Every
 * instant comes from kMarch7 or a literal, so no test reads the real clock.
 */
#include "base/time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vorn {
namespace {

// 2026-03-07T09:05:00Z
constexpr int64_t kMarch7 = 1772874300;

// 250'000'000 ns is a whole millisecond, so three digits are written. 250'001'000 is exact only in
// microseconds, so six are written. 1 ns needs all nine.
TEST(StoredTime, UsesShortestExactFractionAndPlusZeroOffset) {
  struct Case {
    int32_t nanos;
    const char* text;
  } cases[] = {
      {0, "2026-03-07T09:05:00+00:00"},
      {250'000'000, "2026-03-07T09:05:00.250+00:00"},
      {250'001'000, "2026-03-07T09:05:00.250001+00:00"},
      {1, "2026-03-07T09:05:00.000000001+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_stored_time({kMarch7, c.nanos}), c.text);
  EXPECT_EQ(format_stored_time({0, 0}), "1970-01-01T00:00:00+00:00");
}

// The order holds character by character. '+' sorts before '.', so a text with no fraction comes
// before any with one. ".250+" sorts before ".250000001+" because '+' sorts before '0'.
TEST(StoredTime, TextOrderIsTimeOrder) {
  const Timestamp times[] = {
      {kMarch7, 0}, {kMarch7, 1}, {kMarch7, 250'000'000}, {kMarch7, 250'000'001}, {kMarch7 + 1, 0}};
  for (std::size_t i = 0; i + 1 < std::size(times); ++i) {
    EXPECT_LT(format_stored_time(times[i]), format_stored_time(times[i + 1])) << i;
  }
}

// In the -05:30 case, 03:35 plus 5 h 30 min is 09:05 UTC, and the offset is -(5*3600 + 30*60) =
// -19800 seconds.
TEST(Rfc3339, ParsesOffsetsZuluAndAnyFraction) {
  struct Case {
    const char* text;
    Timestamp instant;
    int offset;
  } cases[] = {
      {"2026-03-07T09:05:00+00:00", {kMarch7, 0}, 0},
      {"2026-03-07T09:05:00Z", {kMarch7, 0}, 0},
      {"2026-03-07t09:05:00z", {kMarch7, 0}, 0},
      {"2026-03-07T10:05:00+01:00", {kMarch7, 0}, 3600},
      {"2026-03-07T03:35:00-05:30", {kMarch7, 0}, -19800},
      {"2026-03-07T09:05:00.5Z", {kMarch7, 500'000'000}, 0},
      {"2026-03-07T09:05:00.123456789123Z", {kMarch7, 123'456'789}, 0},
      {"2024-02-29T00:00:00Z", {1709164800, 0}, 0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->instant, c.instant) << c.text;
    EXPECT_EQ(parsed->offset_seconds, c.offset) << c.text;
  }
}

// Each text breaks one rule: no time, no offset, no seconds, month 13, 29 February of a non-leap
// year, hour 24, an empty fraction, an offset without a colon, trailing text.
TEST(Rfc3339, RejectsMalformedText) {
  for (const char* bad :
       {"", "2026-03-07", "2026-03-07T09:05:00", "2026-03-07T09:05Z", "2026-13-01T00:00:00Z",
        "2025-02-29T00:00:00Z", "2026-03-07T24:00:00Z", "2026-03-07T09:05:00.Z",
        "2026-03-07T09:05:00+0100", "2026-03-07T09:05:00Z ", "yesterday"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

TEST(Rfc3339, RoundTripsStoredTime) {
  for (Timestamp t : {Timestamp{kMarch7, 0}, Timestamp{kMarch7, 7}, Timestamp{-86401, 5'000}}) {
    auto parsed = parse_rfc3339(format_stored_time(t));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->instant, t);
  }
}

TEST(CivilTime, FormatsPatternsInEnglish) {
  const CivilTime c = civil_time({kMarch7, 42'000'000});
  EXPECT_EQ(format_civil_time(c, "%-m/%-d/%y"), "3/7/26");
  EXPECT_EQ(format_civil_time(c, "%Y-%m-%d %H:%M:%S%.3f"), "2026-03-07 09:05:00.042");
  EXPECT_EQ(format_civil_time(c, "%a %b %e, 100%%"), "Sat Mar  7, 100%");
  // Ten hours west of 09:05 on the 7th is 23:05 on the 6th.
  EXPECT_EQ(format_civil_time(civil_time({kMarch7, 0}, -10 * 3600), "%-d %-H"), "6 23");
}

TEST(CivilTime, LocalTimeFollowsTz) {
  setenv("TZ", "Asia/Kolkata", 1);  // +05:30, no daylight saving
  tzset();
  EXPECT_EQ(format_civil_time(local_civil_time({kMarch7, 0}), "%H:%M"), "14:35");
  // A failed EXPECT_EQ does not end the test, so TZ is still reset to UTC for later tests.
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST(ManualClockTest, AdvancesWallAndMonotonicTogether) {
  ManualClock clock({100, 900'000'000});
  clock.advance(std::chrono::milliseconds(250));
  EXPECT_EQ(clock.now(), (Timestamp{101, 150'000'000}));
  EXPECT_EQ(clock.monotonic(), std::chrono::milliseconds(250));
  EXPECT_EQ(add({10, 100}, std::chrono::nanoseconds(-200)), (Timestamp{9, 999'999'900}));
}

}  // namespace
}  // namespace vorn
