/*
 * Drives Capture end to end through the platform fixture. Each test sets the front app, the trust
 * flag and the pasteboard, calls the hotkey or the Services entry, and then checks filed notes,
 * the toast, the reload flag and the capture log. install() sets up the glue instance. Tests that
 * skip it take the path with no delayed messages, which reads the pasteboard at once. advance(ms)
 * moves the clock and runs any delayed poll that falls due. notes() rows hold text, kind, app
 * name, URL and title.
 */
#include "platform/testing/platform_fixture.h"

#include <filesystem>

namespace vorn::platform::testing {
namespace {

using os::AxRead;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class CaptureTest : public PlatformTest {
 protected:
  // Makes a frontmost app with pid 501 whose accessibility read gives `selection` with `status`,
  // and returns it so a test can change its copy behaviour.
  os::fake::FakeApp& editor(std::string selection, AxRead::Status status = AxRead::Status::text) {
    auto a = app_with_selection("TextEdit", "com.apple.TextEdit", 501, std::move(selection));
    a.ax_status = status;
    return front_app(std::move(a));
  }
};

// An accessibility hit is trimmed to 11 characters and filed straight away. No key events are
// posted, and the reload flag is set.
TEST_F(CaptureTest, AccessibilityHitIsFiledAsClipped) {
  install();
  editor("  hello world \n");
  in().capture_selection();
  EXPECT_THAT(notes(),
              ElementsAre(ElementsAre("hello world", "clipped", "TextEdit", "NULL", "NULL")));
  EXPECT_EQ(toast_text(), "Clipped");
  EXPECT_TRUE(take_reload_flag());
  EXPECT_THAT(log_lines(), ElementsAre("startup; trusted=true", "hotkey fired; trusted=true",
                                       "ax selection hit (11 chars)",
                                       "store_capture from_selection=true (11 chars)"));
  EXPECT_THAT(desktop_.key_events.posts, IsEmpty());
}

// The first accessibility read misses. Enhanced UI is switched on for pid 501 once, and the second
// read hits.
TEST_F(CaptureTest, EnhancedInterfaceSecondTryHits) {
  install();
  auto& app = editor("caf\xC3\xA9");
  app.selection_needs_enhanced_ui = true;
  in().capture_selection();
  EXPECT_THAT(note_texts(), ElementsAre("caf\xC3\xA9"));
  EXPECT_THAT(desktop_.accessibility.enhanced_ui_sets,
              ElementsAre(std::pair<pid_t, bool>{501, true}));
  EXPECT_THAT(log_lines(), ::testing::Contains("ax selection hit (5 chars)"));
}

// A selection of only spaces counts as a miss. Key 8 with the command flag goes both to pid 501
// and to the HID tap. Polls come at 150, 350 and 550 ms. The copy lands at 500 ms, so the third
// poll sees the count move from 0 to 2, and advance(549) then advance(1) lands exactly on it.
TEST_F(CaptureTest, CopyLandingOnTheThirdPollIsFiledFromSelection) {
  install();
  auto& app = editor("   ");  // white space only: a miss
  app.copy_text = "copied words";
  app.copy_delay = milliseconds(500);
  in().capture_selection();
  EXPECT_EQ(desktop_.key_events.posts,
            (std::vector<os::fake::FakeKeyEvents::Post>{{501, false, {8, os::kEventFlagCommand}},
                                                        {0, true, {8, os::kEventFlagCommand}}}));
  advance(549);
  EXPECT_THAT(note_texts(), IsEmpty());
  advance(1);
  EXPECT_THAT(note_texts(), ElementsAre("copied words"));
  EXPECT_EQ(toast_text(), "Clipped");
  EXPECT_THAT(log_lines(),
              ElementsAre("startup; trusted=true", "hotkey fired; trusted=true",
                          "ax selection miss; synthesizing cmd-C", "posting to pid=501 + HID tap",
                          "delayed read: changeCount 0 -> 0 (retries left 4)",
                          "delayed read: changeCount 0 -> 0 (retries left 3)",
                          "delayed read: changeCount 0 -> 2 (retries left 2)",
                          "store_capture from_selection=true (12 chars)"));
}

// Five polls run, at 150 ms and then every 200 ms up to 950 ms. The budget is logged before each
// use, counting 4 down to 0. The later advance(5000) shows that nothing is filed and no flag is
// set after giving up.
TEST_F(CaptureTest, CopyThatNeverLandsGivesUpAfterFivePolls) {
  install();
  editor("", AxRead::Status::not_a_string);
  in().capture_selection();
  // Polls at 150, 350, 550, 750 and 950 ms.
  advance(949);
  EXPECT_FALSE(toast_visible());
  advance(1);
  EXPECT_EQ(toast_text(), "Nothing captured");
  EXPECT_TRUE(toast_visible());
  const auto lines = log_lines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(lines.end() - 6, lines.end()),
              ElementsAre("delayed read: changeCount 0 -> 0 (retries left 4)",
                          "delayed read: changeCount 0 -> 0 (retries left 3)",
                          "delayed read: changeCount 0 -> 0 (retries left 2)",
                          "delayed read: changeCount 0 -> 0 (retries left 1)",
                          "delayed read: changeCount 0 -> 0 (retries left 0)",
                          "giving up: copy never landed"));
  advance(5000);
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_FALSE(take_reload_flag());
}

// Without trust there are no accessibility reads and no key events. A repeated copy gives "Nothing
// new copied", not the "Already captured" of selections.
TEST_F(CaptureTest, UntrustedCaptureFilesTheLastCopy) {
  install();
  editor("selected");
  desktop_.accessibility.trusted = false;
  desktop_.pasteboard.external_copy("last copy");
  in().capture_selection();
  EXPECT_THAT(note_texts(), ElementsAre("last copy"));
  EXPECT_EQ(toast_text(), "Clipped last copy");
  EXPECT_THAT(desktop_.key_events.posts, IsEmpty());
  EXPECT_EQ(desktop_.accessibility.reads, 0);
  // The same copy again is not filed twice.
  in().capture_selection();
  EXPECT_EQ(toast_text(), "Nothing new copied");
  EXPECT_THAT(note_texts(), ElementsAre("last copy"));
}

// Rich text is decoded leniently: the invalid byte becomes the replacement character and the ends
// are trimmed.
TEST_F(CaptureTest, RichTextOnlyPasteboardYieldsItsText) {
  desktop_.accessibility.trusted = false;
  desktop_.pasteboard.set_rich_only(" rich \xFF text ");
  in().capture_selection();
  EXPECT_THAT(note_texts(), ElementsAre("rich \xEF\xBF\xBD text"));
}

// An empty pasteboard and a copy of only white space both file nothing and raise no toast at all.
TEST_F(CaptureTest, EmptyPasteboardFilesAndShowsNothing) {
  desktop_.accessibility.trusted = false;
  in().capture_selection();
  desktop_.pasteboard.external_copy(" \n\t");
  in().capture_selection();
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_EQ(toast(), nullptr);
}

// With no frontmost app only the HID tap post remains, and the log names pid 0.
TEST_F(CaptureTest, WithoutFrontmostAppTheCopyGoesToTheInputTapOnly) {
  install();
  desktop_.set_frontmost(std::nullopt);
  in().capture_selection();
  EXPECT_EQ(desktop_.key_events.posts,
            (std::vector<os::fake::FakeKeyEvents::Post>{{0, true, {8, os::kEventFlagCommand}}}));
  EXPECT_THAT(log_lines(), ::testing::Contains("posting to pid=0 + HID tap"));
}

// The log line comes before the posting fails, and the polling still runs its budget, ending past
// 950 ms.
TEST_F(CaptureTest, FailingEventSourcePostsNothingButStillPolls) {
  install();
  editor("");
  desktop_.key_events.fail_source = true;
  in().capture_selection();
  EXPECT_THAT(desktop_.key_events.posts, IsEmpty());
  EXPECT_THAT(log_lines(), ::testing::Contains("posting to pid=501 + HID tap"));
  advance(1000);
  EXPECT_EQ(toast_text(), "Nothing captured");
}

// With no install() there is no glue instance, so the copy step is skipped and the pasteboard is
// filed at once as a last copy.
TEST_F(CaptureTest, WithoutGlueThePasteboardIsReadAtOnceAsLastCopy) {
  editor("");
  desktop_.pasteboard.external_copy("earlier copy");
  in().capture_selection();
  EXPECT_THAT(note_texts(), ElementsAre("earlier copy"));
  EXPECT_EQ(toast_text(), "Clipped last copy");
}

// The duplicate check is against the newest row. It neither files the text again nor sets the
// reload flag.
TEST_F(CaptureTest, SameSelectionTwiceIsFiledOnce) {
  install();
  editor("twice");
  in().capture_selection();
  (void)take_reload_flag();
  in().capture_selection();
  EXPECT_THAT(note_texts(), ElementsAre("twice"));
  EXPECT_EQ(toast_text(), "Already captured");
  EXPECT_FALSE(take_reload_flag());
  EXPECT_THAT(log_lines(), ::testing::Contains("dedupe: same as newest row"));
}

// Setting deleted_at on every row shows that a trashed newest note still takes part in the
// duplicate check.
TEST_F(CaptureTest, TrashedNewestNoteStillCountsAsDuplicate) {
  editor("gone");
  in().capture().store_capture("gone", true);
  db_.exec("UPDATE items SET deleted_at = '2026-03-07T09:00:00+00:00'");
  in().capture().store_capture("gone", true);
  EXPECT_EQ(toast_text(), "Already captured");
}

TEST_F(CaptureTest, FailedInsertShowsNoSuccessAndSetsNoFlag) {
  fail_writes_of("doomed");
  editor("doomed");
  in().capture_selection();
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_EQ(toast_text(), "Save failed");
  EXPECT_FALSE(take_reload_flag());
}

// Only the first open fails, and that is the one store_capture makes. Its error message ends the
// log.
TEST_F(CaptureTest, StoreThatCannotOpenIsAFailedSave) {
  editor("lost");
  failing_opens_ = 1;
  in().capture_selection();
  EXPECT_EQ(toast_text(), "Save failed");
  EXPECT_FALSE(take_reload_flag());
  const auto lines = log_lines();
  EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
              ElementsAre("store_capture from_selection=true (4 chars)",
                          "store_capture: store not opened: store made to fail"));
}

// After the store is unblocked the list is still empty, so nothing was held back and filed later.
TEST_F(CaptureTest, DataDirectoryThatCannotBeMadeIsAFailedSave) {
  block_store();
  desktop_.accessibility.trusted = false;
  desktop_.pasteboard.external_copy("kept nowhere");
  in().capture_selection();
  EXPECT_EQ(toast_text(), "Save failed");
  EXPECT_FALSE(take_reload_flag());
  unblock_store();
  EXPECT_THAT(note_texts(), IsEmpty());
}

// A pasteboard with only the older string type is still read. Its trimmed text is filed, and a
// blank one is not.
TEST_F(CaptureTest, ServicesEntryFallsBackToTheOlderStringType) {
  install();
  editor("");
  os::fake::FakePasteboard services;
  services.external_items(
      {os::PasteboardItem{{{std::string(os::kStringPboardType), " sent text "}}}});
  glue_instance()->captureText(services, nullptr, nullptr);
  EXPECT_THAT(note_texts(), ElementsAre("sent text"));
  EXPECT_EQ(toast_text(), "Clipped");
  os::fake::FakePasteboard blank;
  blank.external_copy("  ");
  glue_instance()->captureText(blank, nullptr, nullptr);
  EXPECT_THAT(note_texts(), ElementsAre("sent text"));
}

// ---- Source lookup ----

class CaptureSourceTest : public CaptureTest {
 protected:
  // A stand-in for the browser query: prints `answer` and exits with `status`.
  void query_program(const std::string& answer, int status = 0,
                     milliseconds timeout = milliseconds(2000)) {
    // Writes a script that saves its arguments to "args", prints `answer` and exits with `status`,
    // then rebuilds the integration to run it.
    const auto dir = vorn::testing::make_temp_dir("query");
    vorn::testing::write_file(dir / "answer", answer);
    script_ = vorn::testing::write_file(
        dir / "query", "#!/bin/sh\necho \"$@\" > '" + (dir / "args").string() + "'\ncat '" +
                           (dir / "answer").string() + "'\nexit " + std::to_string(status) + "\n");
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    make_integration({.browser_query = {.program = script_, .timeout = timeout}});
  }
  std::filesystem::path script_;
};

// The answer is trimmed and split at its first "@@": the URL comes before it and the title after,
// and an empty side gives nullopt. No separator or a nonzero exit leaves only the app name. The
// script is passed after -e.
TEST_F(CaptureSourceTest, BrowserAnswerTable) {
  struct Case {
    const char* answer;
    int status;
    CaptureSource expected;
  };
  const Case cases[] = {
      {"https://a.example/x@@Page", 0, {"Arc", "https://a.example/x", "Page"}},
      {"u@@", 0, {"Arc", "u", std::nullopt}},
      {"@@t", 0, {"Arc", std::nullopt, "t"}},
      {"u@@t@@x", 0, {"Arc", "u", "t@@x"}},
      {"  u@@t \n", 0, {"Arc", "u", "t"}},
      {"no separator", 0, {"Arc", std::nullopt, std::nullopt}},
      {"u@@t", 1, {"Arc", std::nullopt, std::nullopt}},
  };
  front_app(app("Arc", "company.thebrowser.Browser", 77));
  for (const auto& c : cases) {
    query_program(c.answer, c.status);
    EXPECT_EQ(in().capture().capture_source(), c.expected) << c.answer;
  }
  EXPECT_EQ(vorn::testing::read_file(script_.parent_path() / "args"),
            "-e tell application \"Arc\" to return (URL of active tab of front window) & \"@@\" & "
            "(title of active tab of front window)\n");
}

// This bundle id gets the document form of the script instead of the active-tab form.
TEST_F(CaptureSourceTest, SafariGetsTheDocumentScript) {
  front_app(app("Safari", "com.apple.Safari", 78));
  query_program("u@@t");
  (void)in().capture().capture_source();
  EXPECT_EQ(vorn::testing::read_file(script_.parent_path() / "args"),
            "-e tell application \"Safari\" to return (URL of front document) & \"@@\" & (name of "
            "front document)\n");
}

// An unknown bundle id never runs the program, as the missing "args" file shows. Having no
// program, or one given without an absolute path, also leaves only the app name.
TEST_F(CaptureSourceTest, UnknownBrowserOrNoProgramGivesTheAppAlone) {
  front_app(app("Google Chrome Beta", "com.google.Chrome.beta", 79));
  query_program("u@@t");
  EXPECT_EQ(in().capture().capture_source(),
            (CaptureSource{"Google Chrome Beta", std::nullopt, std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(script_.parent_path() / "args"));
  // This system has no query program at all; elsewhere it gets two seconds.
  EXPECT_EQ(default_browser_query_program(), std::nullopt);
  EXPECT_EQ(BrowserQuery{}.timeout, milliseconds(2000));
  front_app(app("Arc", "x", 80));
  make_integration();
  EXPECT_EQ(in().capture().capture_source(), (CaptureSource{"Arc", std::nullopt, std::nullopt}));
  // A program named without an absolute path is never looked up.
  make_integration({.browser_query = {.program = std::filesystem::path("sh")}});
  EXPECT_EQ(in().capture().capture_source(), (CaptureSource{"Arc", std::nullopt, std::nullopt}));
}

// The script would sleep 30 s. The 100 ms timeout ends it, and the source falls back to the app
// alone.
TEST_F(CaptureSourceTest, AHungQueryIsKilledAtItsTimeOut) {
  front_app(app("Arc", "x", 81));
  const auto dir = vorn::testing::make_temp_dir("hung");
  auto script = vorn::testing::write_file(dir / "query", "#!/bin/sh\nexec sleep 30\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  make_integration({.browser_query = {.program = script, .timeout = milliseconds(100)}});
  EXPECT_EQ(in().capture().capture_source(), (CaptureSource{"Arc", std::nullopt, std::nullopt}));
}

// No frontmost app, or one with no name, gives an empty source. An empty name is still kept as the
// app name.
TEST_F(CaptureSourceTest, NoFrontmostOrNamelessAppGivesNoSource) {
  desktop_.set_frontmost(std::nullopt);
  EXPECT_EQ(in().capture().capture_source(), CaptureSource{});
  front_app(app(std::nullopt, "x", 82));
  EXPECT_EQ(in().capture().capture_source(), CaptureSource{});
  front_app(app("", "x", 83));
  EXPECT_EQ(in().capture().capture_source(), (CaptureSource{"", std::nullopt, std::nullopt}));
}

// A real capture stores the query's URL and title in the note, with the trailing line feed
// trimmed.
TEST_F(CaptureSourceTest, CaptureFromABrowserKeepsUrlAndTitle) {
  front_app(app_with_selection("Vivaldi", "com.vivaldi.Vivaldi", 84, "quote"));
  query_program("https://v.example@@V Page\n");
  in().capture_selection();
  EXPECT_THAT(notes(), ElementsAre(ElementsAre("quote", "clipped", "Vivaldi", "https://v.example",
                                               "V Page")));
}

}  // namespace
}  // namespace vorn::platform::testing
