/*
 * Exercises DictationFiling through the platform fixture, whose clock, store, toast and log it
 * inspects: how labelled texts build one conversation note, how unlabelled and empty texts are
 * treated, how the note survives edits, trashing and a reused id, and what each store or write
 * failure leaves behind.
 */
#include "base/testing/matchers.h"
#include "platform/testing/platform_fixture.h"

namespace vorn::platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::testing::IsOk;

constexpr const char* kHeading = "# Conversation 7 Mar 09:05";

class DictationFilingTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    install();
  }
};

// "you: hello" opens the note under a You heading and "  you: again " joins it with a space;
// "speaker 1: hi" and "speaker: one" each get a new heading, while "them: two" also parses to the
// Speaker label and joins "one". The last toast is that label, in the accent colour.
TEST_F(DictationFilingTest, SameSpeakerJoinsAndANewSpeakerGetsAHeading) {
  in().dictation_filing().store_dictation("you: hello");
  in().dictation_filing().store_dictation("  you: again ");
  EXPECT_THAT(note_texts(), ElementsAre(std::string(kHeading) + "\n\n## You\nhello again"));
  in().dictation_filing().store_dictation("speaker 1: hi");
  in().dictation_filing().store_dictation("speaker: one");
  in().dictation_filing().store_dictation("them: two");
  EXPECT_THAT(notes(), ElementsAre(ElementsAre(
                           std::string(kHeading) +
                               "\n\n## You\nhello again\n\n## Speaker 1\nhi\n\n## Speaker\none two",
                           "clipped", "Dictation", "NULL", "NULL")));
  EXPECT_EQ(toast_text(), "Speaker");
  EXPECT_EQ(toast()->color, kGreen);
  EXPECT_TRUE(take_reload_flag());
}

TEST_F(DictationFilingTest, UnlabelledTextsArePlainNotes) {
  // Each breaks a label rule: a capital letter, a non-digit after the number, no space after the
  // colon, or an unknown word.
  for (const char* text : {"Speaker 1: hi", "speaker 1a: hi", "you:hello", "note: buy milk"}) {
    in().dictation_filing().store_dictation(text);
  }
  EXPECT_THAT(note_texts(),
              ElementsAre("Speaker 1: hi", "speaker 1a: hi", "you:hello", "note: buy milk"));
  EXPECT_EQ(toast_text(), "Dictated");
  EXPECT_EQ(toast()->color, kWhite);
}

TEST_F(DictationFilingTest, EmptyBodiesFileNothing) {
  in().dictation_filing().store_dictation("you: ");
  in().dictation_filing().store_dictation("   ");
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(DictationFilingTest, TextTypedBelowTheHeadingStillJoinsAtTheEnd) {
  in().dictation_filing().store_dictation("you: first");
  // Appends a typed line plus trailing white space; the white space is trimmed and the last
  // heading is still You, so "more" joins the typed line.
  db_.exec("UPDATE items SET text = text || '\n\nmy own line\n  \n'");
  in().dictation_filing().store_dictation("you: more");
  EXPECT_THAT(note_texts(),
              ElementsAre(std::string(kHeading) + "\n\n## You\nfirst\n\nmy own line more"));
}

TEST_F(DictationFilingTest, TrashedConversationKeepsReceiving) {
  in().dictation_filing().store_dictation("you: one");
  // Moves the note to the trash; it still starts with the heading, so it keeps being extended.
  db_.exec("UPDATE items SET deleted_at = '2026-03-07T09:06:00+00:00'");
  in().dictation_filing().store_dictation("you: two");
  EXPECT_THAT(note_texts(), ElementsAre(std::string(kHeading) + "\n\n## You\none two"));
}

TEST_F(DictationFilingTest, AReusedIdIsNeverTakenForTheConversation) {
  in().dictation_filing().store_dictation("you: one");
  db_.exec("DELETE FROM items");
  {
    auto other = store::store_open(desktop_.clock);
    ASSERT_THAT(other, IsOk());
    ASSERT_THAT(store::add_item(*other, "unrelated", "notes"), IsOk());
  }
  // The unrelated note took id 1, which the filing still remembers; lacking the heading, it is
  // left alone and a new conversation note is made.
  ASSERT_EQ(db_.value("SELECT id FROM items"), "1");  // the conversation's old id
  in().dictation_filing().store_dictation("you: two");
  EXPECT_THAT(note_texts(), ElementsAre("unrelated", std::string(kHeading) + "\n\n## You\ntwo"));
}

TEST_F(DictationFilingTest, WhileRunningTheBadgeShowsTheStatus) {
  set_dictation_running(true);
  in().dictation_filing().store_dictation("plain words");
  EXPECT_EQ(toast_text(), "Noted");
  EXPECT_EQ(toast()->color, kGreen);
  advance(1000);
  EXPECT_EQ(toast_text(), "Listening\u2026");
}

TEST_F(DictationFilingTest, LabelledTextFallsBackToAPlainNoteWhenTheStoreFirstFails) {
  failing_opens_ = 1;
  in().dictation_filing().store_dictation("you: still kept");
  EXPECT_THAT(note_texts(), ElementsAre("still kept"));
  // One failed open for the conversation, then one successful open for the plain note.
  EXPECT_EQ(store_opens_, 2);
  failing_opens_ = 3;  // both tries of the labelled text, and the plain one
  in().dictation_filing().store_dictation("you: lost");
  in().dictation_filing().store_dictation("lost too");
  // Two opens for the labelled text and one for the plain text, all failing; nothing is written.
  EXPECT_EQ(store_opens_, 5);
  EXPECT_THAT(note_texts(), ElementsAre("still kept"));
}

TEST_F(DictationFilingTest, FailedConversationWriteIsFiledAsAPlainNote) {
  in().dictation_filing().store_dictation("you: one");
  (void)take_reload_flag();
  // Only the update that would join "two" fails; the text then goes into a plain note through the
  // same store, toasted Dictated as no run is going.
  fail_writes_of(std::string(kHeading) + "\n\n## You\none two");
  in().dictation_filing().store_dictation("you: two");
  EXPECT_THAT(note_texts(), ElementsAre(std::string(kHeading) + "\n\n## You\none", "two"));
  EXPECT_EQ(toast_text(), "Dictated");
  EXPECT_TRUE(take_reload_flag());
  EXPECT_THAT(log_lines(),
              ::testing::Contains(::testing::StartsWith("dictation: conversation note not saved")));
}

TEST_F(DictationFilingTest, WhenThePlainNoteFailsTooTheWordsAreReportedLost) {
  // Every insert fails, so the conversation attempt and its plain fallback both fail and no reload
  // is requested.
  db_.exec("CREATE TRIGGER fail_all BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'x'); END;");
  in().dictation_filing().store_dictation("you: gone");
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_EQ(toast_text(), "Save failed");
  EXPECT_FALSE(take_reload_flag());
  in().dictation_filing().store_dictation("plain gone");
  EXPECT_EQ(toast_text(), "Save failed");
  EXPECT_FALSE(take_reload_flag());
}

TEST_F(DictationFilingTest, HeadingMonthIsEnglishWhateverTheLocale) {
  // 2026-03-07 09:05 UTC; TZ is UTC in tests.
  in().dictation_filing().store_dictation("them: hola");
  EXPECT_THAT(note_texts(), ElementsAre(std::string(kHeading) + "\n\n## Speaker\nhola"));
}

}  // namespace
}  // namespace vorn::platform::testing
