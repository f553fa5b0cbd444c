/*
 * Checks capture_log's line format, its use of the local time zone, its silence when HOME or the
 * data directory is missing, and that concurrent appends stay whole. Tests that expect a line in
 * the file create the data directory first, because capture_log never creates it. The ScopedEnv
 * helper changes HOME or TZ for one test and puts the old value back afterwards. ManualClock fixes
 * each stamp so that the expected text can be written out exactly.
 */
#include "platform/capture_log.h"

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/testing/test_env.h"
#include "store/data_dir.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;

// 2026-12-16 09:05:03.042 UTC.
const Timestamp kMorning{days_from_civil(2026, 12, 16) * 86400 + 9 * 3600 + 5 * 60 + 3, 42'000'000};

// Built the same way capture_log builds its own path, so the tests read the file the code writes.
fs::path log_path() {
  return store::data_dir() / "capture.log";
}

// Sets an environment variable (or unsets it: nullopt) for one scope.
class ScopedEnv final {
 public:
  // Saves the old value before changing it so the destructor can restore it. tzset makes a TZ
  // change reach local_civil_time at once.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
    tzset();
  }
  // Restores the saved value, or unsets the variable when it had none. The second tzset returns
  // the zone to what later tests expect.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CaptureLog, AppendsOneStampedLinePerCall) {
  testing::write_file(log_path(), "earlier line\n");
  ManualClock clock(kMorning);
  capture_log("hotkey fired; trusted=true", clock);
  clock.advance(std::chrono::milliseconds(958));
  // Written unchanged: line feeds and any UTF-8 included.
  capture_log("dictation error: first\nsecond \xC3\xA9", clock);
  clock.set_now({kMorning.seconds + 3600 * 14, 999'999'999});
  capture_log("", clock);
  EXPECT_EQ(testing::read_file(log_path()),
            "earlier line\n"
            "09:05:03.042 hotkey fired; trusted=true\n"
            "09:05:04.000 dictation error: first\nsecond \xC3\xA9\n"
            "23:05:03.999 \n");
}

TEST(CaptureLog, UsesTheLocalTimeZone) {
  fs::create_directories(store::data_dir());
  // EST5 is five hours behind UTC with no summer rule, so 09:05:03.042 becomes 04:05:03.042.
  ScopedEnv zone("TZ", "EST5");
  capture_log("study: new note (2 chars)", ManualClock(kMorning));
  EXPECT_EQ(testing::read_file(log_path()), "04:05:03.042 study: new note (2 chars)\n");
}

TEST(CaptureLog, PlainCallUsesTheSystemClock) {
  fs::create_directories(store::data_dir());
  capture_log("startup; trusted=false");
  const std::string text = testing::read_file(log_path());
  // 13 is the 12-character stamp plus its space, 22 is the message length, and 1 is the line feed.
  // The separators sit at offsets 2, 5 and 8.
  ASSERT_EQ(text.size(), 13 + 22 + 1);
  EXPECT_EQ(text.substr(2, 1) + text.substr(5, 1) + text.substr(8, 1), "::.");
  EXPECT_EQ(text.substr(12), " startup; trusted=false\n");
}

TEST(CaptureLog, WritesNothingWithoutHome) {
  // The three cases are unset, empty, and a path that is not UTF-8. None may create anything under
  // the real test home.
  const std::optional<std::string> homes[] = {std::nullopt, "", "/tmp/\xFF"};
  const fs::path real_home = testing::test_home();
  for (const auto& home : homes) {
    SCOPED_TRACE(home.value_or("(unset)"));
    ScopedEnv env("HOME", home);
    capture_log("hotkey fired; trusted=true", ManualClock(kMorning));
  }
  EXPECT_TRUE(fs::is_empty(real_home));
}

// With no data directory the open fails, since O_CREAT makes files, not directories, so nothing
// appears.
TEST(CaptureLog, NeverCreatesTheDataDirectory) {
  capture_log("hotkey fired; trusted=true", ManualClock(kMorning));
  EXPECT_FALSE(fs::exists(store::data_dir()));
  EXPECT_TRUE(fs::is_empty(testing::test_home()));
}

// Each line is about 320 bytes. If two writes interleaved, some line would lack the stamp prefix
// or the padding suffix. The set comparison shows that no line was lost or repeated.
TEST(CaptureLog, LinesOfTwoThreadsNeverMix) {
  fs::create_directories(store::data_dir());
  constexpr int kLines = 1000;
  const std::string padding(300, '.');
  auto writer = [&](char name) {
    ManualClock clock(kMorning);
    for (int i = 0; i < kLines; ++i) {
      capture_log(std::string(1, name) + std::to_string(i) + padding, clock);
    }
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();

  std::set<std::string> expected;
  for (char name : {'a', 'b'}) {
    for (int i = 0; i < kLines; ++i) expected.insert(std::string(1, name) + std::to_string(i));
  }
  std::istringstream in(testing::read_file(log_path()));
  std::set<std::string> seen;
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_TRUE(line.starts_with("09:05:03.042 ")) << line;
    ASSERT_TRUE(line.ends_with(padding)) << line;
    // Cuts the 13-byte stamp and the padding, leaving the writer letter and the index.
    seen.insert(line.substr(13, line.size() - 13 - padding.size()));
  }
  EXPECT_EQ(count, 2 * kLines);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace vorn::platform
