#pragma once
// Time: the injectable clock, the stored-time text, RFC 3339, calendar fields.
//
// Behaviour that depends on time takes a `const Clock&`; tests pass a
// ManualClock and move it by hand instead of sleeping.

#include <chrono>
#include <compare>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// A point in UTC time: whole seconds since the Unix epoch and nanoseconds (0..999,999,999).
struct Timestamp {
  int64_t seconds = 0;
  int32_t nanos = 0;

  friend bool operator==(const Timestamp&, const Timestamp&) = default;
  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// Where time comes from: the wall clock (for what is stored or shown) and a
// monotonic clock (for intervals and timers).
class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  virtual Timestamp now() const = 0;
  virtual std::chrono::nanoseconds monotonic() const = 0;
};

// The process's real clocks (CLOCK_REALTIME, CLOCK_MONOTONIC).
const Clock& system_clock();

// A clock that moves only when told to; both readings advance together. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Timestamp start = {1'700'000'000, 0});

  Timestamp now() const override;
  std::chrono::nanoseconds monotonic() const override;

  void set_now(Timestamp t);  // moves the wall clock only
  void advance(std::chrono::nanoseconds d);

 private:
  mutable std::mutex mutex_;
  Timestamp now_;
  std::chrono::nanoseconds mono_{0};
};

// `t` moved by `d` (either sign), nanoseconds kept normalised.
[[nodiscard]] Timestamp add(Timestamp t, std::chrono::nanoseconds d);

// The stored-time text of `t`: "YYYY-MM-DDTHH:MM:SS", then ".mmm", ".uuuuuu" or
// ".nnnnnnnnn" only when the sub-second part is not zero (the shortest of the
// three that is exact), then "+00:00". Two such texts compare in time order.
[[nodiscard]] std::string format_stored_time(Timestamp t);
// format_stored_time of the clock's now.
[[nodiscard]] std::string stored_time_now(const Clock& clock);

// A parsed RFC 3339 date-time: the instant and the offset it was written in.
struct DateTime {
  Timestamp instant;
  int offset_seconds = 0;  // east of UTC

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Parses "YYYY-MM-DD" "T" "HH:MM:SS" [fraction of any length] ("Z" | "+HH:MM" | "-HH:MM");
// "t", "z" and a space for "T" are accepted too. Fraction digits past nine are
// truncated. Absent when the text is not such a date-time or names no real day.
[[nodiscard]] std::optional<DateTime> parse_rfc3339(std::string_view text);

// Calendar fields of an instant at some offset.
struct CivilTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int32_t nanos = 0;
  int weekday = 4;  // 0 = Sunday
};

// The fields of `t` seen at `offset_seconds` east of UTC.
[[nodiscard]] CivilTime civil_time(Timestamp t, int offset_seconds = 0);
// The fields of `t` in the process's local time zone (TZ).
[[nodiscard]] CivilTime local_civil_time(Timestamp t);

// Formats `c` with a strftime-like pattern: %Y %y %m %d %e %H %M %S %b %a %%,
// "%-" before m, d or H drops the leading zero, and "%.3f" writes a point and
// milliseconds. Month and day names are always English. Other text is copied.
[[nodiscard]] std::string format_civil_time(const CivilTime& c, std::string_view pattern);

// Days since 1970-01-01 of a proleptic Gregorian date, and its inverse.
[[nodiscard]] int64_t days_from_civil(int64_t year, unsigned month, unsigned day);

}  // namespace vorn
