/*
 * Converts between Timestamp (seconds and nanoseconds from the epoch) and calendar fields, writes
 * the stored-time text and parses RFC 3339 text. Calendar math goes through day counts: floor_div
 * splits seconds into days and seconds of the day, civil_from_days and days_from_civil map day
 * counts to and from year, month and day, and civil_time adds an offset and a weekday on top.
 * ManualClock lets tests set and advance both clocks under a mutex.
 */
#include "base/time.h"

#include <time.h>

#include <cassert>

#include "base/strings.h"

namespace vorn {

namespace {

// now follows CLOCK_REALTIME, which can jump when the system time is changed; monotonic follows
// CLOCK_MONOTONIC, which only moves forward, so intervals should be measured with it.
class SystemClock final : public Clock {
 public:
  Timestamp now() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return {static_cast<int64_t>(ts.tv_sec), static_cast<int32_t>(ts.tv_nsec)};
  }
  std::chrono::nanoseconds monotonic() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
  }
};

constexpr int64_t kNanosPerSecond = 1'000'000'000;

// Pads with zeros to at least width digits, with the minus sign before the zeros and outside the
// width: -5 at width 2 gives "-05", and 12345 at width 4 stays "12345".
void append_padded(std::string& out, int64_t value, int width) {
  std::string digits = str_cat(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out.append(digits);
}

// Gregorian rule: 2100 is not a leap year, 2400 is.
bool is_leap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; February gets 29 only in leap years.
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

// Howard Hinnant's civil_from_days.
Civil civil_from_days(int64_t z) {
  // Counts days in March-based years so the leap day falls at a year's end, with mp 0 for March
  // through 11 for February. Traced for z=0: z becomes 719468, era 4, doe 135080, yoe 369, year
  // 1969, doy 306, mp 10, day 1, month 1, and January moves the year to 1970.
  z += 719468;
  // 146097 is the number of days in 400 Gregorian years (400*365 + 97 leap days); subtracting
  // 146096 first makes the division floor for negative z.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February end the March-based year, so they belong to the next calendar year.
  return {y + (m <= 2), m, d};
}

int64_t floor_div(int64_t a, int64_t b) {
  // Rounds toward minus infinity, unlike built-in division: floor_div(-1, 86400) is 0 - 1 = -1.
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Reads exactly `n` digits at `pos`.
// Inlined: the note list parses one stored time per row.
[[gnu::always_inline]] inline std::optional<int> digits(std::string_view s, std::size_t& pos,
                                                        int n) {
  // The bounds check comes before any read, and pos moves only on success.
  if (pos + static_cast<std::size_t>(n) > s.size()) return std::nullopt;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  pos += static_cast<std::size_t>(n);
  return v;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// Indexed by month - 1 and by weekday, with Sunday as 0 to match civil_time.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

const Clock& system_clock() {
  // Built once, on first call, and safe to reach from any thread.
  static const SystemClock clock;
  return clock;
}

ManualClock::ManualClock(Timestamp start) : now_(start) {}

Timestamp ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::nanoseconds ManualClock::monotonic() const {
  std::lock_guard lock(mutex_);
  return mono_;
}

// Moves only wall time; monotonic() keeps its value, as it does when a real system clock is reset.
void ManualClock::set_now(Timestamp t) {
  std::lock_guard lock(mutex_);
  now_ = t;
}

void ManualClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mutex_);
  // Both clocks advance by the same d.
  now_ = add(now_, d);
  mono_ += d;
}

Timestamp add(Timestamp t, std::chrono::nanoseconds d) {
  // d is split into whole seconds and a remainder to keep nanos in 0 to 999999999: nanos 900000000
  // plus 200 ms gives total 1100000000, one extra second and nanos 100000000, and nanos 100000000
  // minus 300 ms gives total -200000000, one second less and nanos 800000000.
  int64_t total = static_cast<int64_t>(t.nanos) + d.count() % kNanosPerSecond;
  int64_t secs = t.seconds + d.count() / kNanosPerSecond + floor_div(total, kNanosPerSecond);
  total -= floor_div(total, kNanosPerSecond) * kNanosPerSecond;
  return {secs, static_cast<int32_t>(total)};
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Inverse of civil_from_days. January and February count in the previous March-based year, and y
  // - 399 makes the era division floor for negative years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilTime civil_time(Timestamp t, int offset_seconds) {
  const int64_t local = t.seconds + offset_seconds;
  // floor_div keeps rem between 0 and 86399 before the epoch: local -1 gives days -1 and rem
  // 86399, so the fields read 23:59:59 on the previous day.
  const int64_t days = floor_div(local, 86400);
  const int64_t rem = local - days * 86400;
  const Civil date = civil_from_days(days);
  CivilTime c;
  c.year = static_cast<int>(date.year);
  c.month = static_cast<int>(date.month);
  c.day = static_cast<int>(date.day);
  c.hour = static_cast<int>(rem / 3600);
  c.minute = static_cast<int>(rem / 60 % 60);
  c.second = static_cast<int>(rem % 60);
  c.nanos = t.nanos;
  // days % 7 can be negative; adding 11 keeps the sum positive and maps day 0 to index 4
  // (Thursday), and day -1 to 3.
  c.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return c;
}

CivilTime local_civil_time(Timestamp t) {
  time_t secs = static_cast<time_t>(t.seconds);
  tm fields{};
  // tm_gmtoff is the zone offset at that instant; if localtime_r fails, civil_time's default
  // offset is used.
  if (localtime_r(&secs, &fields) == nullptr) return civil_time(t);
  return civil_time(t, static_cast<int>(fields.tm_gmtoff));
}

std::string format_stored_time(Timestamp t) {
  assert(t.nanos >= 0 && t.nanos < kNanosPerSecond);
  const CivilTime c = civil_time(t);
  std::string out;
  // 35 is the longest output with a four-digit year: 19 date and time characters, 10 for a
  // nine-digit fraction and 6 for the offset.
  out.reserve(35);
  append_padded(out, c.year, 4);
  out.push_back('-');
  append_padded(out, c.month, 2);
  out.push_back('-');
  append_padded(out, c.day, 2);
  out.push_back('T');
  append_padded(out, c.hour, 2);
  out.push_back(':');
  append_padded(out, c.minute, 2);
  out.push_back(':');
  append_padded(out, c.second, 2);
  if (t.nanos != 0) {
    out.push_back('.');
    // Uses the shortest of 3, 6 or 9 digits that keeps every digit: 500000000 gives ".500",
    // 1500000 gives ".001500" and 123 gives ".000000123".
    if (t.nanos % 1'000'000 == 0) {
      append_padded(out, t.nanos / 1'000'000, 3);
    } else if (t.nanos % 1'000 == 0) {
      append_padded(out, t.nanos / 1'000, 6);
    } else {
      append_padded(out, t.nanos, 9);
    }
  }
  // The offset text is fixed, not derived from the fields above.
  out.append("+00:00");
  return out;
}

std::string stored_time_now(const Clock& clock) {
  return format_stored_time(clock.now());
}

// Accepts a four-digit year, T, t or a space between date and time, a fraction of any length and a
// required Z, z or ±hh:mm offset. The returned Timestamp is UTC and the offset is kept beside it.
std::optional<DateTime> parse_rfc3339(std::string_view s) {
  std::size_t pos = 0;
  auto year = digits(s, pos, 4);
  if (!year || !expect(s, pos, '-')) return std::nullopt;
  auto month = digits(s, pos, 2);
  if (!month || !expect(s, pos, '-')) return std::nullopt;
  auto day = digits(s, pos, 2);
  if (!day || pos >= s.size()) return std::nullopt;
  if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
  ++pos;
  auto hour = digits(s, pos, 2);
  if (!hour || !expect(s, pos, ':')) return std::nullopt;
  auto minute = digits(s, pos, 2);
  if (!minute || !expect(s, pos, ':')) return std::nullopt;
  auto second = digits(s, pos, 2);
  if (!second) return std::nullopt;
  // Ranges are checked only once every field is read; the day is checked against its month, so day
  // 29 of month 2 passes only in leap years, and second 60 is allowed.
  if (*month < 1 || *month > 12 || *day < 1 ||
      static_cast<unsigned>(*day) > days_in_month(*year, static_cast<unsigned>(*month)) ||
      *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  int32_t nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t start = pos;
    int kept = 0;
    // Digits after the ninth are consumed but dropped, so the fraction is truncated, not rounded.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (kept < 9) {
        nanos = nanos * 10 + (s[pos] - '0');
        ++kept;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // A short fraction is scaled up: ".5" gives 500000000.
    for (; kept < 9; ++kept) nanos *= 10;
  }
  // The offset is required, so text that ends right after the seconds fails.
  if (pos >= s.size()) return std::nullopt;
  int offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    const int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    auto oh = digits(s, pos, 2);
    if (!oh || !expect(s, pos, ':')) return std::nullopt;
    auto om = digits(s, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // "+05:30" gives 19800 and "-00:30" gives -1800.
    offset = sign * (*oh * 3600 + *om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const int64_t days =
      days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  // A leap second (:60) reads as the first instant of the next minute.
  const int64_t local = days * 86400 + *hour * 3600 + *minute * 60 + *second;
  // Subtracting the offset gives UTC: 12:00 at +01:00 is stored as 11:00 UTC.
  return DateTime{{local - offset, nanos}, offset};
}

std::string format_civil_time(const CivilTime& c, std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Plain characters, and a '%' at the very end, are copied as they are.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out.push_back(pattern[i]);
      continue;
    }
    char f = pattern[++i];
    bool unpadded = false;
    // A dash drops zero padding: %-m for month 3 gives "3" where %m gives "03".
    if (f == '-' && i + 1 < pattern.size()) {
      unpadded = true;
      f = pattern[++i];
    }
    // Writes milliseconds, truncated: nanos 987654321 gives ".987".
    if (f == '.' && pattern.substr(i, 3) == ".3f") {
      out.push_back('.');
      append_padded(out, c.nanos / 1'000'000, 3);
      i += 2;
      continue;
    }
    const int width = unpadded ? 1 : 2;
    switch (f) {
      case 'Y':
        append_padded(out, c.year, 4);
        break;
      case 'y':
        // Stays within 0 to 99 for negative years: year -5 gives 95.
        append_padded(out, ((c.year % 100) + 100) % 100, width);
        break;
      case 'm':
        append_padded(out, c.month, width);
        break;
      case 'd':
        append_padded(out, c.day, width);
        break;
      // Pads to two places with a space: day 7 gives " 7".
      case 'e':
        if (c.day < 10) out.push_back(' ');
        append_padded(out, c.day, 1);
        break;
      case 'H':
        append_padded(out, c.hour, width);
        break;
      case 'M':
        append_padded(out, c.minute, width);
        break;
      case 'S':
        append_padded(out, c.second, width);
        break;
      case 'b':
        // Requires month 1 to 12 and weekday 0 to 6, as civil_time produces them.
        out.append(kMonths[c.month - 1]);
        break;
      case 'a':
        out.append(kWeekdays[c.weekday]);
        break;
      case '%':
        out.push_back('%');
        break;
      // An unknown directive is written back verbatim, with its dash if any: "%-Q" gives "%-Q".
      default:
        out.push_back('%');
        if (unpadded) out.push_back('-');
        out.push_back(f);
    }
  }
  return out;
}

}  // namespace vorn
