/*
 * Checks the settings format and file handling: tables of texts that parse_settings must accept or
 * reject, the exact bytes format_settings writes (float text, escaping, non-finite values), round
 * trips through both, and the load, save and update functions on the real settings path. The
 * SettingsFile tests expect the data directory and the file to be absent when each test starts.
 * Several tests compare against kDefaultsText, so a change of key order or float format shows up
 * there first.
 */
#include "store/settings.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/matchers.h"
#include "base/testing/test_env.h"
#include "store/data_dir.h"

namespace vorn::store {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vorn::testing::IsOk;
using namespace std::string_literals;

// The exact bytes format_settings writes for the defaults, without a final line feed, since the
// raw string ends at the brace.
constexpr std::string_view kDefaultsText = R"({
  "toggle_hotkey": "alt-space",
  "capture_hotkey": "ctrl-cmd-c",
  "dictate_hotkey": "ctrl-cmd-d",
  "dictate_auto": true,
  "dictate_pause": 2.0,
  "dictate_source": "mic",
  "toast_on_copy": true,
  "appearance": "dark",
  "glass_opacity": 0.55,
  "expanded": true,
  "sidebar_width": 264.0,
  "list_width": 300.0,
  "show_markdown_syntax": false,
  "compact_clipped_only": true,
  "study_mode": false,
  "update_checked": null,
  "update_available": null,
  "update_url": null,
  "welcomed": false
})";

// A whole object, then a NUL byte and the start of another.
std::string text_after_a_nul() {
  // The text before the NUL is a complete valid object, so the NUL check itself is what must
  // reject this text.
  return std::string(R"({"appearance": "light"})") + '\0' + R"({"x": )";
}

// `levels` nested arrays around 1, as the value of an unknown key.
std::string nested(int levels) {
  // The top object adds one level: nested(127) is 128 levels and passes, nested(128) is 129 levels
  // and fails.
  return R"({"deep": )" + std::string(static_cast<std::size_t>(levels), '[') + "1" +
         std::string(static_cast<std::size_t>(levels), ']') + "}";
}

// Takes a plain function pointer, so only lambdas without captures fit; each builds the expected
// record from the defaults.
Settings with(void (*change)(Settings&)) {
  Settings s = default_settings();
  change(s);
  return s;
}

TEST(ParseSettings, AcceptsWhatTheFormatAllows) {
  struct Case {
    std::string text;
    Settings expected;
  };
  const Case cases[] = {
      {"{}", default_settings()},
      {" \t\r\n{}\n", default_settings()},
      {R"({"appearance": "light"})", with([](Settings& s) { s.appearance = "light"; })},
      {R"({"zzz": {"a": [1, {"b": null}], "c": "x"}, "expanded": false, "zzz": 1e39})",
       with([](Settings& s) { s.expanded = false; })},
      {R"({"Expanded": 7, "expanded ": "x"})", default_settings()},
      {R"({"dictate_pause": 3})", with([](Settings& s) { s.dictate_pause = 3.0f; })},
      {R"({"dictate_pause": -1.5E+1, "list_width": 0.1, "sidebar_width": 16777217})",
       with([](Settings& s) {
         // -1.5E+1 arrives as a float token and goes through from_chars.
         s.dictate_pause = -15.0f;
         s.list_width = 0.1f;
         // 16777217 is 2^24 + 1, exactly between two floats, and rounds to the even one, 16777216.
         s.sidebar_width = 16777216.0f;
       })},
      // Just above the midpoint of 1 and the next float: rounding through a
      // double would land on the midpoint and then on 1.
      {R"({"glass_opacity": 1.00000005960464477539062500001})",
       with([](Settings& s) { s.glass_opacity = std::nextafter(1.0f, 2.0f); })},
      {R"({"update_checked": "2026-01-02T03:04:05+00:00", "update_url": null})",
       with([](Settings& s) { s.update_checked = "2026-01-02T03:04:05+00:00"; })},
      {R"({"toggle_hotkey": "a\"b\\c\/\n\u00e9\ud83d\ude00"})",
       with([](Settings& s) { s.toggle_hotkey = "a\"b\\c/\n\xC3\xA9\xF0\x9F\x98\x80"; })},
      {nested(127), default_settings()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_settings(c.text);
    // ASSERT stops before *parsed is read on a failed result.
    ASSERT_THAT(parsed, IsOk());
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseSettings, RejectsTheWholeFileForAnyFault) {
  // The lone surrogate and the truncated byte 0xC3 fail inside the JSON library; the empty text
  // fails because there is no value at all.
  const std::string cases[] = {
      R"({"dictate_pause": "2.0"})",              // string for a number
      R"({"expanded": null})",                    // null for a boolean
      R"({"appearance": 1})",                     // number for a text
      R"({"appearance": null})",                  // null for a text that is not optional
      R"({"study_mode": 0})",                     // number for a boolean
      R"({"update_url": ["x"]})",                 // array for an optional text
      R"({"toggle_hotkey": {"k": "v"}})",         // object for a text
      R"({"expanded": true, "expanded": true})",  // duplicate known key
      R"({"sidebar_width": 1e39})",               // beyond a finite float
      R"({"sidebar_width": -1e39})",              //
      R"({} {})",                                 // a second object
      R"({}x)",                                   // trailing text
      text_after_a_nul(),                         //
      R"({"a": 1,})",                             // not JSON
      R"({"toggle_hotkey": "\ud800"})",           // lone surrogate
      "{\"toggle_hotkey\": \"\xC3\"}",            // invalid UTF-8
      "\xEF\xBB\xBF{}",                           // byte-order mark
      "[]",                                       // not an object
      R"(["alt-space"])",                         //
      "5",                                        //
      "",                                         //
      nested(128),                                // 129 levels with the top object
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    auto parsed = parse_settings(text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().kind, ErrorKind::parse);
  }
  // Two different values show that the duplicate is rejected by name, not because the values
  // conflict.
  EXPECT_THAT(parse_settings(R"({"expanded": true, "expanded": false})").error().message,
              HasSubstr("duplicate field `expanded`"));
}

TEST(FormatSettings, DefaultsAreExactlyTheDocumentedBlock) {
  EXPECT_EQ(format_settings(default_settings()), kDefaultsText);
}

TEST(FormatSettings, FloatsUseTheShortestTextThatReadsBack) {
  struct Case {
    float value;
    const char* text;
  };
  // 123456789.0f is stored as 123456792, whose shortest digits are 12345679, hence "123456790.0".
  // 1e13f has 14 integer digits and so takes the exponent form.
  const Case cases[] = {
      {2.0f, "2.0"},
      {0.55f, "0.55"},
      {264.0f, "264.0"},
      {220.5f, "220.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-3.25f, "-3.25"},
      {0.1f, "0.1"},
      {123456789.0f, "123456790.0"},
      {1e10f, "10000000000.0"},
      {1e13f, "1e13"},
      {1.5e-5f, "0.000015"},
      {1e-7f, "1e-7"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s = default_settings();
    s.dictate_pause = c.value;
    const std::string text = format_settings(s);
    // The trailing ",\n" pins the whole value, so a longer text with the same prefix cannot match.
    EXPECT_THAT(text, HasSubstr(std::string("\"dictate_pause\": ") + c.text + ",\n"));
    auto back = parse_settings(text);
    ASSERT_THAT(back, IsOk());
    // -0.0 equals 0.0 under ==, so only signbit proves the sign survived.
    EXPECT_EQ(std::signbit(back->dictate_pause), std::signbit(c.value));
    EXPECT_EQ(back->dictate_pause, c.value);
  }
}

TEST(FormatSettings, NonFiniteFloatsAreWrittenAsTheirDefaults) {
  Settings s = default_settings();
  s.dictate_pause = std::numeric_limits<float>::infinity();
  s.glass_opacity = std::numeric_limits<float>::quiet_NaN();
  s.list_width = -std::numeric_limits<float>::infinity();
  // Infinity, NaN and negative infinity all fall back, so the whole text equals the defaults.
  EXPECT_EQ(format_settings(s), kDefaultsText);
}

TEST(FormatSettings, EveryRecordReadsBackUnchanged) {
  Settings s;
  s.toggle_hotkey = "ctrl-alt-é";
  s.capture_hotkey = "quote\" back\\slash /";
  // The s suffix keeps the NUL and "end" inside the string instead of ending the literal there.
  s.dictate_hotkey = "ctl\x01\x1f\x7f\b\f\n\r\t\0end"s;
  s.dictate_auto = false;
  s.dictate_pause = 0.3f;
  s.dictate_source = "both";
  s.toast_on_copy = false;
  s.appearance = "light";
  s.glass_opacity = 1.0f;
  s.expanded = false;
  s.sidebar_width = 219.9f;
  s.list_width = 412.75f;
  s.show_markdown_syntax = true;
  s.compact_clipped_only = false;
  s.study_mode = true;
  s.update_checked = "2026-12-16T08:00:00.250+00:00";
  // An empty text is present, not absent, and must be written as "" rather than null.
  s.update_available = "";
  s.update_url = "https://example.invalid/vorn?a=1&b=\u2028";
  s.welcomed = true;
  const std::string text = format_settings(s);
  EXPECT_THAT(text, HasSubstr(R"("dictate_hotkey": "ctl\u0001\u001f)"
                              "\x7f"
                              R"(\b\f\n\r\t\u0000end",)"));
  EXPECT_THAT(text, HasSubstr(R"("capture_hotkey": "quote\" back\\slash /",)"));
  EXPECT_THAT(text, HasSubstr("\"toggle_hotkey\": \"ctrl-alt-é\",\n"));
  auto back = parse_settings(text);
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, s);
}

TEST(FormatSettings, InvalidUtf8InATextCannotSpoilTheFile) {
  Settings s = default_settings();
  s.update_available = "v2\xFF";
  auto back = parse_settings(format_settings(s));
  ASSERT_THAT(back, IsOk());
  // The invalid byte 0xFF comes back as U+FFFD (EF BF BD), so the saved file still parses.
  EXPECT_EQ(back->update_available, "v2\xEF\xBF\xBD");
}

class SettingsFile : public ::testing::Test {
 protected:
  fs::path path() const { return settings_path(); }
  void write(const std::string& bytes) { testing::write_file(path(), bytes); }
};

TEST_F(SettingsFile, LivesInTheDataDirectory) {
  EXPECT_EQ(path(), data_dir() / "settings.json");
}

TEST_F(SettingsFile, MissingOrBadFilesLoadAsTheDefaults) {
  EXPECT_EQ(load_settings(), default_settings());
  // Loading must not create the file.
  EXPECT_FALSE(fs::exists(path()));
  const std::string bad[] = {
      R"({"dictate_pause": "x"})",
      "{\"appearance\": \"light\", \"toggle_hotkey\": \"\xFF\"}",
      R"({"appearance": "light"} {})",
      text_after_a_nul(),
      std::string(kDefaultsText.substr(0, 100)),  // a truncated file
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    write(text);
    EXPECT_EQ(load_settings(), default_settings());
    // Loading never rewrites a file it could not accept.
    EXPECT_EQ(testing::read_file(path()), text) << "a bad file is left in place";
  }
  fs::remove(path());
  // A directory at the file's path makes reading fail, which must also give the defaults.
  fs::create_directories(path());  // unreadable as a file
  EXPECT_EQ(load_settings(), default_settings());
}

TEST_F(SettingsFile, OnlyTheOldDefaultSidebarWidthIsMoved) {
  const std::pair<const char*, float> cases[] = {
      {"220", 264.0f}, {"220.0", 264.0f}, {"220.5", 220.5f}, {"219.9", 219.9f}, {"300", 300.0f}};
  for (const auto& [text, width] : cases) {
    SCOPED_TRACE(text);
    write(std::string(R"({"sidebar_width": )") + text + "}");
    EXPECT_EQ(load_settings().sidebar_width, width);
  }
}

TEST_F(SettingsFile, SaveCreatesTheDirectoryAndWritesTheExactBytes) {
  ASSERT_FALSE(fs::exists(data_dir()));
  save_settings(default_settings());
  EXPECT_EQ(testing::read_file(path()), kDefaultsText);
  Settings s = default_settings();
  s.appearance = "light";
  s.update_url = "https://example.invalid/";
  save_settings(s);
  EXPECT_EQ(load_settings(), s);
  EXPECT_EQ(testing::read_file(path()), format_settings(s));
}

TEST_F(SettingsFile, SaveKeepsTheFilesPermissionsAndLeavesNoTemporaryFile) {
  save_settings(default_settings());
  // Restricts the file to owner read and write (0600) so the test can check that the replaced file
  // keeps these permissions.
  fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write);
  Settings s = default_settings();
  s.welcomed = true;
  save_settings(s);
  EXPECT_EQ(fs::status(path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  int entries = 0;
  // Only settings.json may remain, proving the temporary file was renamed into place.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(data_dir())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(SettingsFile, SaveThroughASymbolicLinkReplacesItsTarget) {
  const auto elsewhere = testing::make_temp_dir("dotfiles");
  const auto target = testing::write_file(elsewhere / "vorn.json", "{}");
  fs::create_directories(data_dir());
  // The ASSERT below confirms the relative link resolves before the save is checked.
  fs::create_symlink("../../../" + elsewhere.filename().string() + "/vorn.json", path());
  ASSERT_TRUE(fs::exists(path())) << "the relative link must resolve";
  Settings s = default_settings();
  s.study_mode = true;
  save_settings(s);
  // The link itself must survive; only the file it points to gets the new contents.
  EXPECT_TRUE(fs::is_symlink(path()));
  EXPECT_EQ(testing::read_file(target), format_settings(s));
  EXPECT_EQ(load_settings(), s);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFileWhole) {
  Settings old_settings = default_settings();
  old_settings.toggle_hotkey = "ctrl-space";
  save_settings(old_settings);
  const std::string before = testing::read_file(path());

  // Files may grow only to 64 bytes, as on a disk that is nearly full.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, whose default action ends the process; ignoring it
  // makes the write fail instead.
  auto* old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // The formatted record is far longer than 64 bytes, so the temporary file cannot be written in
  // full.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Settings s = default_settings();
  s.welcomed = true;
  save_settings(s);
  // Limits are restored right after the save so the reads and checks below run normally.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(testing::read_file(path()), before);
  EXPECT_EQ(load_settings(), old_settings);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(data_dir())) ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file was not removed";
}

TEST_F(SettingsFile, UpdateChangesOnlyTheKeysItTouches) {
  // A copy loaded before another writer saved its change...
  const Settings stale = load_settings();
  update_settings([](Settings& s) { s.capture_hotkey = "alt-c"; });
  // ...and a second writer that owns another key.
  const Settings saved = update_settings([](Settings& s) { s.update_checked = "t"; });
  EXPECT_EQ(stale.capture_hotkey, "ctrl-cmd-c");
  EXPECT_EQ(saved.capture_hotkey, "alt-c");
  EXPECT_EQ(saved.update_checked, "t");
  EXPECT_EQ(load_settings(), saved);
}

}  // namespace
}  // namespace vorn::store
