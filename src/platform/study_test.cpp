#include "platform/study_text.h"

#include "platform/testing/platform_fixture.h"

namespace vorn::platform::testing {
namespace {

using os::TapEvent;
using os::TapEventType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(StudyText, StripWrappingQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"\u00ABa\u00BB", "a"},
      {"\u201C a \u201D", "a"},
      {"\u201Ca\u201C", "a"},
      {"\"a\"", "a"},
      {"\"", "\""},
      {"\u201C\u201D", ""},
      {"\u201Ea\u201C", "a"},
      {"  plain  ", "plain"},
      {"\u00BBa\u00AB", "\u00BBa\u00AB"},
      {"\u201Ca", "\u201Ca"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_wrapping_quotes(in), out) << in;
}

TEST(StudyText, NormalizeForCompare) {
  EXPECT_EQ(normalize_for_compare("  The  Quick,\tBROWN fox!  "), "the quick brown fox");
  EXPECT_EQ(normalize_for_compare("...!?"), "");
  EXPECT_EQ(normalize_for_compare("Ça  va—bien 2"), "ça vabien 2");
  EXPECT_EQ(keep_alnum_and_space("a-b c!"), "ab c");
}

TEST(StudyText, CitationLinesAndSplitting) {
  EXPECT_FALSE(is_citation_text_line(""));
  EXPECT_FALSE(is_citation_text_line("Copyright 2020"));
  EXPECT_FALSE(is_citation_text_line("This material may be protected by Apple Books"));
  EXPECT_TRUE(is_citation_text_line("A Title"));
  EXPECT_THAT(split_study_lines("a\r\nb\n\nc\n"), ElementsAre("a", "b", "", "c"));
  EXPECT_THAT(collect_clean_lines({" T ", "", "copyright x", "A"}), ElementsAre("T", "A"));

  const std::string excerpt =
      "\u201CIt was a bright cold day.\u201D\n\nExcerpt From\nNineteen Eighty-Four\nGeorge "
      "Orwell\nThis material may be protected by copyright.";
  EXPECT_EQ(split_citation(excerpt), (StudySelection{"It was a bright cold day.",
                                                     "Nineteen Eighty-Four \u2014 George Orwell"}));
  EXPECT_EQ(split_citation("Body\nExcerpt from: Some Title\nAuthor"),
            (StudySelection{"Body", "Author"}));
  EXPECT_EQ(split_citation("Body\nAuszug aus"), (StudySelection{"Body", std::nullopt}));
  EXPECT_EQ(split_citation("An excerpt from a talk"),
            (StudySelection{"An excerpt from a talk", std::nullopt}));
}

class StudyTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    install();
    reader_ = &front_app(app("Books", "com.apple.iBooksX", 601));
    desktop_.app_windows.active = false;  // another application is in front
  }
  void select(const std::string& text) {
    reader_->ax_status = os::AxRead::Status::text;
    reader_->selection = text;
  }
  // A drag-select that ends, then the debounce.
  void drag_select(const std::string& text) {
    select(text);
    desktop_.event_taps.inject({TapEventType::left_mouse_down});
    desktop_.event_taps.inject({TapEventType::left_mouse_dragged});
    desktop_.event_taps.inject({TapEventType::left_mouse_up});
    advance(350);
  }
  std::size_t reads() { return static_cast<std::size_t>(desktop_.accessibility.reads); }

  os::fake::FakeApp* reader_ = nullptr;
};

TEST_F(StudyTest, StartingNeedsTrustAndTheTap) {
  desktop_.accessibility.trusted = false;
  EXPECT_FALSE(in().set_study_mode(true));
  EXPECT_FALSE(study_mode_flag());
  EXPECT_EQ(toast(), nullptr);

  desktop_.accessibility.trusted = true;
  desktop_.event_taps.fail_create = true;
  EXPECT_FALSE(in().set_study_mode(true));
  EXPECT_FALSE(study_mode_flag());
  EXPECT_FALSE(toast_visible());

  desktop_.event_taps.fail_create = false;
  EXPECT_TRUE(in().set_study_mode(true));
  EXPECT_TRUE(study_mode_flag());
  EXPECT_EQ(toast_text(), "Always clipping");
  EXPECT_TRUE(desktop_.event_taps.any_enabled());
  EXPECT_EQ(desktop_.event_taps.last_mask, 0x846u);

  EXPECT_TRUE(in().set_study_mode(false));
  EXPECT_FALSE(study_mode_flag());
  EXPECT_FALSE(toast_visible());
  EXPECT_FALSE(desktop_.event_taps.any_enabled());
  EXPECT_TRUE(in().set_study_mode(true));
  EXPECT_EQ(desktop_.event_taps.created, 1);  // made once, then only enabled
}

TEST_F(StudyTest, OnlyAFinishedDragOrShiftSelectionReads) {
  ASSERT_TRUE(in().set_study_mode(true));
  select("chosen words");
  desktop_.event_taps.inject({TapEventType::left_mouse_down});
  desktop_.event_taps.inject({TapEventType::left_mouse_up});
  desktop_.event_taps.inject({TapEventType::key_up, 0, 124});  // right arrow, no shift
  desktop_.event_taps.inject({TapEventType::key_up, os::kTapFlagShift, 0});  // shift-a
  advance(1000);
  EXPECT_EQ(reads(), 0u);

  desktop_.event_taps.inject({TapEventType::key_up, os::kTapFlagShift, 124});
  advance(349);
  EXPECT_EQ(reads(), 0u);
  advance(1);
  EXPECT_EQ(reads(), 1u);
  EXPECT_THAT(note_texts(), ElementsAre("chosen words"));
}

TEST_F(StudyTest, ABurstOfEventsLeadsToOneRead) {
  ASSERT_TRUE(in().set_study_mode(true));
  select("burst");
  desktop_.event_taps.inject({TapEventType::left_mouse_dragged});
  desktop_.event_taps.inject({TapEventType::left_mouse_up});
  advance(200);
  desktop_.event_taps.inject({TapEventType::key_up, os::kTapFlagShift, 119});
  advance(349);
  EXPECT_EQ(reads(), 0u);
  advance(1);
  EXPECT_EQ(reads(), 1u);
  advance(2000);
  EXPECT_EQ(reads(), 1u);
}

TEST_F(StudyTest, SelectionsInThisApplicationAreSkipped) {
  ASSERT_TRUE(in().set_study_mode(true));
  desktop_.app_windows.active = true;
  drag_select("ours");
  EXPECT_THAT(note_texts(), IsEmpty());
  const auto lines = log_lines();
  EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
              ElementsAre("study: reading selection (front=Books, self_active=true)",
                          "study: skipped (our own window)"));
}

TEST_F(StudyTest, NoBorrowFromTheFinderOrWithoutABundleId) {
  ASSERT_TRUE(in().set_study_mode(true));
  auto& finder = front_app(app("Finder", "com.apple.finder", 602));
  finder.copy_delay = milliseconds(10);
  finder.copy_text = "file.txt";
  drag_select("");
  EXPECT_THAT(log_lines().back(),
              "study: no AX selection (borrow=false, id=Some(\"com.apple.finder\"))");
  front_app(app(std::nullopt, std::nullopt, 603));
  drag_select("");
  EXPECT_THAT(log_lines().back(), "study: no AX selection (borrow=false, id=None)");
  EXPECT_THAT(log_lines(),
              ::testing::Contains("study: reading selection (front=?, self_active=false)"));
  advance(1000);
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_THAT(desktop_.key_events.posts, IsEmpty());
}

TEST_F(StudyTest, BorrowFilesTheCopyAndPutsEveryItemBack) {
  ASSERT_TRUE(in().set_study_mode(true));
  const os::PasteboardSnapshot users = {
      os::PasteboardItem{{{"public.png", std::string("\x89PNG\r\n", 6)}}},
      os::PasteboardItem{{{"public.rtf", "{\\rtf1 hi}"}, {std::string(os::kPlainTextType), "hi"}}}};
  desktop_.pasteboard.external_items(users);
  reader_->ax_status = os::AxRead::Status::no_value;
  reader_->copy_text = "borrowed selection";
  reader_->copy_delay = milliseconds(150);  // lands between the first and second poll
  desktop_.event_taps.inject({TapEventType::left_mouse_dragged});
  desktop_.event_taps.inject({TapEventType::left_mouse_up});
  advance(350);
  EXPECT_THAT(log_lines().back(),
              "study: no AX selection (borrow=true, id=Some(\"com.apple.iBooksX\"))");
  advance(219);
  EXPECT_THAT(note_texts(), IsEmpty());
  advance(1);
  EXPECT_THAT(note_texts(), ElementsAre("borrowed selection"));
  EXPECT_EQ(desktop_.pasteboard.items(), users);
  EXPECT_EQ(toast_text(), "Clipped");
  EXPECT_EQ(toast()->color, kGreen);
  EXPECT_THAT(log_lines(), ::testing::Contains("borrowed clipboard: 18 chars"));
}

TEST_F(StudyTest, BorrowOfAnEmptyPasteboardLeavesItEmpty) {
  ASSERT_TRUE(in().set_study_mode(true));
  reader_->copy_text = "from an empty board";
  reader_->copy_delay = milliseconds(50);
  drag_select("");
  advance(120);
  EXPECT_THAT(note_texts(), ElementsAre("from an empty board"));
  EXPECT_THAT(desktop_.pasteboard.items(), IsEmpty());
}

TEST_F(StudyTest, CopyThatNeverLandsGivesUpSilently) {
  ASSERT_TRUE(in().set_study_mode(true));
  drag_select("");
  EXPECT_EQ(desktop_.run_loop.due_in({"studyClipboardRead:", nullptr}), milliseconds(120));
  advance(520);  // polls at 120, 220, 320, 420, 520
  EXPECT_EQ(desktop_.run_loop.pending({"studyClipboardRead:", nullptr}), 0u);
  advance(5000);
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_EQ(toast_text(), "Always clipping");
}

TEST_F(StudyTest, GrowingSelectionFoldsIntoOneNote) {
  ASSERT_TRUE(in().set_study_mode(true));
  drag_select("The quick");
  drag_select("The quick brown fox");
  EXPECT_THAT(note_texts(), ElementsAre("The quick brown fox"));
  (void)take_reload_flag();
  drag_select("the QUICK");
  EXPECT_THAT(note_texts(), ElementsAre("The quick brown fox"));
  EXPECT_FALSE(take_reload_flag());
  EXPECT_EQ(log_lines().back(), "study: folded into the growing selection");
  // The window was renewed by that fold; it closes 45 s later.
  advance(44'299);  // with the debounce, the next read comes 44,649 ms after the fold
  drag_select("quick brown");
  EXPECT_THAT(note_texts(), ElementsAre("The quick brown fox"));
  advance(45'000);
  drag_select("quick brown");
  EXPECT_THAT(note_texts(), ElementsAre("The quick brown fox", "quick brown"));
  drag_select("something else entirely");
  EXPECT_THAT(note_texts(),
              ElementsAre("The quick brown fox", "quick brown", "something else entirely"));
}

TEST_F(StudyTest, LengthAndPunctuationRules) {
  ASSERT_TRUE(in().set_study_mode(true));
  drag_select("x");
  drag_select("?!");
  EXPECT_THAT(note_texts(), IsEmpty());
  drag_select("\u00E9");
  EXPECT_THAT(note_texts(), ElementsAre("\u00E9"));
}

TEST_F(StudyTest, CitationTitleIsKeptForLaterExcerptsOfTheSameApp) {
  ASSERT_TRUE(in().set_study_mode(true));
  drag_select(
      "\u201CIt was a bright cold day.\u201D\n\nExcerpt From\nNineteen Eighty-Four\nGeorge "
      "Orwell\nThis material may be protected by copyright.");
  advance(60'000);
  drag_select("And the clocks were striking thirteen.");
  advance(4 * 3600 * 1000);
  drag_select("A third passage, much later.");
  const auto rows = notes();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "It was a bright cold day.");
  EXPECT_EQ(rows[0][4], "Nineteen Eighty-Four \u2014 George Orwell");
  EXPECT_EQ(rows[1][4], "Nineteen Eighty-Four \u2014 George Orwell");
  // Four hours after its last use the cache no longer applies.
  EXPECT_EQ(rows[2][4], "NULL");
  EXPECT_EQ(rows[2][2], "Books");
}

TEST_F(StudyTest, FailedWritesShowNothingAndSetNoFlag) {
  ASSERT_TRUE(in().set_study_mode(true));
  fail_writes_of("grown selection");
  drag_select("grown");
  (void)take_reload_flag();
  advance(2000);  // the "Clipped" toast has given the place back to the badge
  const int toasts = toast()->fronted;
  drag_select("grown selection");
  EXPECT_THAT(note_texts(), ElementsAre("grown"));
  EXPECT_FALSE(take_reload_flag());
  EXPECT_EQ(toast()->fronted, toasts);
  EXPECT_THAT(log_lines(), ::testing::Contains(::testing::StartsWith("study: update failed: ")));

  db_.exec("CREATE TRIGGER fail_all BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'x'); END;");
  advance(60'000);
  drag_select("unrelated words");
  EXPECT_THAT(note_texts(), ElementsAre("grown"));
  EXPECT_FALSE(take_reload_flag());
  EXPECT_EQ(toast()->fronted, toasts);
}

TEST_F(StudyTest, StoreThatCannotOpenDropsTheSelection) {
  ASSERT_TRUE(in().set_study_mode(true));
  failing_opens_ = 1;
  drag_select("dropped");
  EXPECT_THAT(note_texts(), IsEmpty());
}

}  // namespace
}  // namespace vorn::platform::testing
