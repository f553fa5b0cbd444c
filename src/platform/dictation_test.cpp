/*
 * Checks the pure text rules of dictation, then drives the client against shell scripts written as
 * vorn-dictate beside a temporary executable. Each script records its arguments and prints
 * protocol lines; tests step the main thread by running posted ticks, either until a condition
 * holds or, through finish(), after every reader has been joined. Files created in the temporary
 * folder, such as go, release a script waiting in a loop.
 */
#include "platform/dictation_text.h"
#include "platform/hotkey.h"

#include <stdlib.h>

#include <filesystem>

#include "base/env.h"
#include "platform/testing/platform_fixture.h"
#include "store/settings.h"

namespace vorn::platform::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Text rules ----

TEST(DictationText, PauseArgument) {
  // Auto pause off gives 0; otherwise the value is kept within 0.6 to 10, zero and NaN give 0.6,
  // and whole numbers print without decimals.
  EXPECT_EQ(format_pause_argument(false, 2.0f), "0");
  EXPECT_EQ(format_pause_argument(true, 0.3f), "0.6");
  EXPECT_EQ(format_pause_argument(true, 12.5f), "10");
  EXPECT_EQ(format_pause_argument(true, 2.0f), "2");
  EXPECT_EQ(format_pause_argument(true, 2.5f), "2.5");
  EXPECT_EQ(format_pause_argument(true, 0.0f), "0.6");
  EXPECT_EQ(format_pause_argument(true, std::nanf("")), "0.6");
}

TEST(DictationText, PartialTail) {
  const std::string s48(48, 'a');
  EXPECT_EQ(partial_badge_tail(s48), s48);
  EXPECT_EQ(partial_badge_tail("b" + s48), "\u2026" + s48);
  std::string astral;
  for (int i = 0; i < 49; ++i) astral += "\U0001F600";
  // The tail is counted in code points, not bytes: 49 four-byte emoji lose exactly one.
  EXPECT_EQ(partial_badge_tail(astral), "\u2026" + astral.substr(4));
}

TEST(DictationText, LabelsAndPieces) {
  const std::pair<const char*, DictatedPiece> cases[] = {
      {"you: hello", {"You", "hello"}},
      {"them: hi", {"Speaker", "hi"}},
      {"speaker: hi", {"Speaker", "hi"}},
      {"speaker 12: hi", {"Speaker 12", "hi"}},
      {"speaker : hi", {"Speaker", "hi"}},
      {"  you  :  hi  ", {"You", "hi"}},
      {"you: ", {"You", ""}},
      {"you:", {"You", ""}},
      {"note:", {std::nullopt, "note:"}},
      {"Speaker 1: hi", {std::nullopt, "Speaker 1: hi"}},
      {"speaker 1a: hi", {std::nullopt, "speaker 1a: hi"}},
      {"you:hello", {std::nullopt, "you:hello"}},
      {"note: buy milk", {std::nullopt, "note: buy milk"}},
  };
  // Labels are "you", "them" (shown as Speaker), "speaker" or "speaker N" in lower case, then a
  // colon followed by a space or nothing; anything else stays whole as the body.
  for (const auto& [text, piece] : cases) EXPECT_EQ(parse_dictated_text(text), piece) << text;
  EXPECT_THAT(split_speaker_pieces("you: hello there speaker 1: hi back them: bye"),
              ElementsAre("you: hello there", "speaker 1: hi back", "them: bye"));
  // Only text that begins with a label is split at later labels.
  EXPECT_THAT(split_speaker_pieces("plain text speaker 1: not split"),
              ElementsAre("plain text speaker 1: not split"));
}

TEST(DictationText, HelperLines) {
  EXPECT_EQ(classify_helper_line("SEGMENT ").kind, HelperLine::Kind::segment);
  EXPECT_EQ(classify_helper_line("PARTIAL a b").rest, "a b");
  EXPECT_EQ(classify_helper_line("FINAL x").kind, HelperLine::Kind::final_text);
  EXPECT_EQ(classify_helper_line("ERROR boom").kind, HelperLine::Kind::error);
  // A keyword needs its trailing space, upper case and a known name.
  for (const char* other : {"FINAL", "ERROR", "READY", "", "final x", "PARTIA"}) {
    EXPECT_EQ(classify_helper_line(other).kind, HelperLine::Kind::other) << other;
  }
}

// ---- The client against a scripted helper ----

class DictationTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    install();
    dir_ = vorn::testing::make_temp_dir("app");
    // The helper is looked for beside this path, so the scripts below are written into dir_.
    run_as(dir_ / "vorn");
  }

  // Rebuilds the Integration as if `executable` were the running program.
  void run_as(std::filesystem::path executable) {
    make_integration({.executable = std::move(executable)});
    install();
  }

  // Writes the helper: a shell script run with the three arguments. `$D` in
  // the body is the helper's folder; the script records its arguments there.
  void helper(const std::string& body) {
    // The script first appends each argument as a line to args, so an empty locale shows up as an
    // empty line.
    const auto path = vorn::testing::write_file(
        dir_ / "vorn-dictate", "#!/bin/sh\nD='" + dir_.string() +
                                   "'\nprintf '%s\\n' \"$@\" >> \"$D/args\"\n" + body + "\n");
    // Owner permissions include execute, so spawn can run the script.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string recorded(const std::string& name) { return vorn::testing::read_file(dir_ / name); }
  void create(const std::string& name) { vorn::testing::write_file(dir_ / name, ""); }
  bool run_until(const std::function<bool()>& done) {
    return desktop_.run_loop.run_posted_until(done);
  }
  // Lets the helpers end, then runs every tick they posted.
  void finish() {
    // Joining first means every line has been handled before any tick runs.
    in().dictation().join_dictation_readers();
    desktop_.run_loop.run_posted();
  }
  std::size_t posts() { return desktop_.run_loop.posted_count(); }

  std::filesystem::path dir_;
};

TEST_F(DictationTest, ARunFromStartToFinalText) {
  helper(R"(echo READY
echo "PARTIAL hello wor"
echo "SEGMENT hello world"
echo "PARTIAL next"
cat > "$D/stdin"
echo "PARTIAL after stop"
while [ ! -e "$D/go" ]; do sleep 0.01; done
echo "FINAL the end")");
  in().start_dictation("mic");
  EXPECT_TRUE(dictation_running());
  EXPECT_EQ(toast_text(), "Listening\u2026");
  // Four lines come before the script blocks on its input: READY, two PARTIAL and one SEGMENT.
  ASSERT_TRUE(run_until([&] { return posts() >= 4; }));
  EXPECT_THAT(notes(),
              ElementsAre(ElementsAre("hello world", "clipped", "Dictation", "NULL", "NULL")));
  EXPECT_EQ(toast_text(), "next");
  // Empty locale, the default pause 2, then the source.
  EXPECT_EQ(recorded("args"), "\n2\nmic\n");

  in().stop_dictation();
  EXPECT_FALSE(dictation_running());
  EXPECT_EQ(toast_text(), "Transcribing\u2026");
  // The fifth post is the PARTIAL written after the stop closed the script's input.
  ASSERT_TRUE(run_until([&] { return posts() >= 5; }));
  EXPECT_EQ(toast_text(), "Transcribing\u2026");  // partial text after the stop is not shown
  EXPECT_EQ(recorded("stdin"), "stop\n");

  create("go");
  finish();
  EXPECT_THAT(note_texts(), ElementsAre("hello world", "the end"));
  EXPECT_EQ(toast_text(), "Dictated");
  EXPECT_EQ(toast()->color, kWhite);
  advance(1300);
  EXPECT_FALSE(toast_visible());
  EXPECT_EQ(posts(), 7u);  // six lines and the end of the output
}

TEST_F(DictationTest, SegmentWhileRunningIsNotedWithTheStatusBadge) {
  helper(R"(echo "SEGMENT one note"
cat > /dev/null)");
  in().start_dictation("both");
  // The badge wording depends on the source.
  EXPECT_EQ(toast_text(), "Transcribing the call\u2026");
  ASSERT_TRUE(run_until([&] { return posts() >= 1; }));
  EXPECT_EQ(toast_text(), "Noted");
  EXPECT_EQ(toast()->color, kGreen);
  advance(1000);
  EXPECT_EQ(toast_text(), "Transcribing the call\u2026");
  in().stop_dictation();
  finish();
}

TEST_F(DictationTest, ArgumentsComeFromTheSettingsAndTheEnvironment) {
  helper("exit 0");
  store::update_settings([](store::Settings& s) { s.dictate_pause = 0.3f; });
  setenv("BRINDELL_DICTATE_LOCALE", "de-DE", 1);
  in().start_dictation("system");
  unsetenv("BRINDELL_DICTATE_LOCALE");
  EXPECT_EQ(toast_text(), "Hearing this Mac\u2026");
  finish();
  store::update_settings([](store::Settings& s) { s.dictate_auto = false; });
  // An unknown source is passed through unchanged and gets the mic wording.
  in().start_dictation("xyz");
  EXPECT_EQ(toast_text(), "Listening\u2026");
  finish();
  // First run: locale de-DE, 0.3 raised to 0.6, system; second: no locale, auto pause off gives 0,
  // xyz.
  EXPECT_EQ(recorded("args"), "de-DE\n0.6\nsystem\n\n0\nxyz\n");
}

TEST_F(DictationTest, HotkeyStartsWithTheSourceSavedAtThePress) {
  helper("cat > /dev/null");
  in().register_hotkeys(store::Settings{});
  store::update_settings([](store::Settings& s) { s.dictate_source = "system"; });
  desktop_.hot_keys.press({kHotKeySignature, kDictateHotKeyId});
  EXPECT_TRUE(dictation_running());
  store::update_settings([](store::Settings& s) { s.dictate_source = "both"; });
  // The second press stops the run, so the later source change never reaches a helper.
  desktop_.hot_keys.press({kHotKeySignature, kDictateHotKeyId});
  EXPECT_FALSE(dictation_running());
  finish();
  EXPECT_EQ(recorded("args"), "\n2\nsystem\n");
}

TEST_F(DictationTest, StartWhileRunningDoesNothing) {
  helper("cat > /dev/null");
  in().start_dictation("mic");
  in().start_dictation("both");
  EXPECT_EQ(toast_text(), "Listening\u2026");
  EXPECT_EQ(in().dictation().dictation_helpers_running(), 1u);
  in().stop_dictation();
  finish();
  EXPECT_EQ(recorded("args"), "\n2\nmic\n");
}

TEST_F(DictationTest, MissingOrUnstartableHelper) {
  in().start_dictation("mic");
  EXPECT_EQ(toast_text(), "Dictation unavailable");
  run_as({});
  in().start_dictation("mic");
  EXPECT_EQ(toast_text(), "Dictation unavailable");
  run_as(dir_ / "vorn");
  // A file that cannot be run as a program makes spawn fail.
  vorn::testing::write_file(dir_ / "vorn-dictate", "not a program");
  in().start_dictation("mic");
  EXPECT_EQ(toast_text(), "Dictation failed to start");
  EXPECT_FALSE(dictation_running());
}

TEST_F(DictationTest, OddLinesChangeNothingButEachPostsATick) {
  // Bare FINAL and ERROR lack their space and count as other; "FINAL    \r" loses its CR and gives
  // an all-blank final text, hence Nothing heard. Five lines plus the end make six posts.
  helper(R"(printf 'FINAL\nERROR\nREADY\nabc\nFINAL    \r\n')");
  in().start_dictation("mic");
  finish();
  EXPECT_EQ(posts(), 6u);
  EXPECT_EQ(toast_text(), "Nothing heard");
  EXPECT_THAT(note_texts(), IsEmpty());
  EXPECT_FALSE(dictation_running());
}

TEST_F(DictationTest, LongCrlfAndUnterminatedLines) {
  helper(R"(i=0; s=''
while [ $i -lt 2000 ]; do s="${s}word word "; i=$((i+1)); done
printf 'SEGMENT %s\r\n' "$s"
printf 'FINAL last words')");
  in().start_dictation("mic");
  finish();
  const auto texts = note_texts();
  ASSERT_EQ(texts.size(), 2u);
  // 2000 copies of "word word " make 20000 bytes, more than one 8192-byte read; the text loses its
  // trailing space, leaving 19999.
  EXPECT_EQ(texts[0].size(), 19999u);
  // The unterminated FINAL is handled at end of output.
  EXPECT_EQ(texts[1], "last words");
}

TEST_F(DictationTest, InvalidUtf8EndsTheReadAndReapsTheHelper) {
  helper(R"(echo "SEGMENT kept"
printf 'SEGMENT \377\n'
echo "SEGMENT never read"
cat > /dev/null)");
  in().start_dictation("mic");
  ASSERT_TRUE(run_until([&] { return posts() >= 1; }));
  // The reader has stopped reading; the helper ends once it is stopped.
  in().stop_dictation();
  finish();
  EXPECT_THAT(note_texts(), ElementsAre("kept"));
  EXPECT_EQ(in().dictation().dictation_helpers_running(), 0u);
  EXPECT_EQ(posts(), 2u);  // the line before the bad one, and the end of the run
}

TEST_F(DictationTest, ErrorLineIsLoggedAndNeverReplacesAPendingFinal) {
  helper(R"(echo "ERROR first problem"
echo "FINAL keep me"
echo "ERROR late problem")");
  in().start_dictation("mic");
  finish();
  // The first ERROR leaves an empty final that FINAL then replaces; the late ERROR finds a final
  // pending and leaves it.
  EXPECT_THAT(note_texts(), ElementsAre("keep me"));
  EXPECT_THAT(log_lines(), ::testing::IsSupersetOf({"dictation error: first problem",
                                                    "dictation error: late problem"}));
}

TEST_F(DictationTest, ErrorAloneShowsNothingHeardAndTheBadgeEnds) {
  helper(R"(echo READY
echo "ERROR recogniser failed"
cat > /dev/null
echo "FINAL ")");
  in().start_dictation("mic");
  ASSERT_TRUE(run_until([&] { return posts() >= 2; }));
  // The ERROR's empty final text is taken on a tick while the run is still going.
  EXPECT_EQ(toast_text(), "Nothing heard");
  in().stop_dictation();
  finish();
  EXPECT_EQ(toast_text(), "Nothing heard");
  advance(1300);
  EXPECT_FALSE(toast_visible());
}

TEST_F(DictationTest, HelperThatDiesTakesDownItsBadge) {
  helper(R"(echo READY
echo "PARTIAL half a sen"
kill -9 $$)");
  in().start_dictation("mic");
  // The helper's own kill ends its output; as the current run it clears the flag, and the badge
  // lingers until its timeout.
  finish();
  EXPECT_FALSE(dictation_running());
  EXPECT_TRUE(toast_visible());
  advance(1300);
  EXPECT_FALSE(toast_visible());
  // A new run does not show the dead run's words.
  helper("echo READY\ncat > /dev/null");
  in().start_dictation("mic");
  // Two lines and the end from the dead run, then the new READY; the partial text was cleared at
  // start, so the badge shows the status.
  ASSERT_TRUE(run_until([&] { return posts() >= 4; }));
  EXPECT_EQ(toast_text(), "Listening\u2026");
  in().stop_dictation();
  finish();
}

TEST_F(DictationTest, StopToAHelperThatClosedItsInputIsAWriteErrorOnly) {
  helper(R"(exec 0<&-
echo READY
while [ ! -e "$D/go" ]; do sleep 0.01; done
echo "FINAL still filed")");
  in().start_dictation("mic");
  ASSERT_TRUE(run_until([&] { return posts() >= 1; }));
  in().stop_dictation();
  // The helper closed its input, so the stop word gets a write error and the badge still changes.
  EXPECT_EQ(toast_text(), "Transcribing\u2026");
  create("go");
  finish();
  EXPECT_THAT(note_texts(), ElementsAre("still filed"));
}

TEST_F(DictationTest, AnEarlierRunNeverEndsANewerOne) {
  helper(R"(if [ "$3" = mic ]; then
  cat > /dev/null
  while [ ! -e "$D/go" ]; do sleep 0.01; done
  echo "FINAL first run"
else
  echo READY
  cat > /dev/null
  echo "FINAL second run"
fi)");
  in().start_dictation("mic");
  in().stop_dictation();
  in().start_dictation("system");
  // The first helper is still going after its stop when the second starts.
  EXPECT_EQ(in().dictation().dictation_helpers_running(), 2u);
  create("go");
  // When the first helper ends, its end leaves the second run's flag set.
  ASSERT_TRUE(run_until([&] { return in().dictation().dictation_helpers_running() == 1; }));
  desktop_.run_loop.run_posted();
  EXPECT_TRUE(dictation_running());
  EXPECT_THAT(note_texts(), ElementsAre("first run"));
  // Filed with the state of the run that is current now.
  EXPECT_EQ(toast_text(), "Noted");
  in().stop_dictation();
  finish();
  EXPECT_FALSE(dictation_running());
  EXPECT_THAT(note_texts(), ElementsAre("first run", "second run"));
}

TEST_F(DictationTest, FinalOfSeveralSpeakersIsFiledSpeakerBySpeaker) {
  helper(R"(echo "FINAL you: hello there speaker 1: hi back")");
  in().start_dictation("both");
  finish();
  // Each speaker piece goes into the same conversation note under its own heading; the toast shows
  // the last label.
  EXPECT_THAT(
      note_texts(),
      ElementsAre("# Conversation 7 Mar 09:05\n\n## You\nhello there\n\n## Speaker 1\nhi back"));
  EXPECT_EQ(toast_text(), "Speaker 1");
  EXPECT_EQ(toast()->color, kGreen);
}

TEST_F(DictationTest, StudyModeBadgeComesBackAfterTheFinalText) {
  ASSERT_TRUE(in().set_study_mode(true));
  helper(R"(cat > /dev/null
echo "FINAL studied")");
  in().start_dictation("mic");
  in().stop_dictation();
  finish();
  EXPECT_EQ(toast_text(), "Dictated");
  advance(1000);
  // Once the Dictated toast times out, the study-mode status comes back.
  EXPECT_EQ(toast_text(), "Always clipping");
}

TEST_F(DictationTest, NewDictationStartsANewConversationNote) {
  helper(R"(echo "SEGMENT you: first"
cat > /dev/null)");
  in().start_dictation("mic");
  ASSERT_TRUE(run_until([&] { return posts() >= 1; }));
  in().stop_dictation();
  finish();
  in().start_dictation("mic");
  // Two posts from the first run, then the second run's segment.
  ASSERT_TRUE(run_until([&] { return posts() >= 3; }));
  in().stop_dictation();
  finish();
  // start_conversation made the second "you: first" open a note of its own.
  EXPECT_EQ(note_texts().size(), 2u);
}

TEST_F(DictationTest, TextWhoseStoreCannotOpenIsFiledAtTheNextFiling) {
  helper(R"(echo "SEGMENT first words"
while [ ! -e "$D/go" ]; do sleep 0.01; done
echo "SEGMENT second words"
cat > /dev/null
echo "FINAL them: last words")");
  block_store();
  in().start_dictation("mic");
  // The first segment's store will not open, so it is kept at the front of the queue.
  ASSERT_TRUE(run_until([&] { return toast_text() == "Save failed"; }));
  unblock_store();
  create("go");
  // The next tick files the kept segment before the new one.
  ASSERT_TRUE(run_until([&] { return note_texts().size() == 2; }));
  EXPECT_THAT(note_texts(), ElementsAre("first words", "second words"));

  // The final text waits too, through the end of its run, for the next one.
  block_store();
  in().stop_dictation();
  finish();
  EXPECT_EQ(toast_text(), "Save failed");
  unblock_store();
  helper(R"(echo "SEGMENT next run"
cat > /dev/null)");
  in().start_dictation("mic");
  // The final text kept from the last run is filed at the new run's first tick, into a
  // conversation opened for that run, ahead of its segment.
  ASSERT_TRUE(run_until([&] { return note_texts().size() == 4; }));
  EXPECT_THAT(note_texts(),
              ElementsAre("first words", "second words",
                          "# Conversation 7 Mar 09:05\n\n## Speaker\nlast words", "next run"));
  in().stop_dictation();
  finish();
}

TEST_F(DictationTest, RealHelperWithoutAudioReportsItsError) {
  // A server address where nothing answers, whatever sound server this machine runs.
  const std::string no_server = "unix:" + (dir_ / "no-server").string();
  // The current value is saved so it can be put back after the start.
  const std::optional<std::string> earlier = env_get("PULSE_SERVER");
  ASSERT_EQ(setenv("PULSE_SERVER", no_server.c_str(), 1), 0);
  run_as(std::filesystem::path(VORN_DICTATE_BIN).parent_path() / "vorn");
  in().start_dictation("mic");
  if (earlier) {
    setenv("PULSE_SERVER", earlier->c_str(), 1);
  } else {
    unsetenv("PULSE_SERVER");
  }
  ASSERT_TRUE(dictation_running());
  ASSERT_TRUE(run_until([&] { return in().dictation().dictation_helpers_running() == 0; }));
  finish();
  EXPECT_FALSE(dictation_running());
  // The real helper reports the missing audio input as an ERROR line, which the reader logs.
  EXPECT_THAT(log_lines(), ::testing::Contains("dictation error: no audio input device"));
  EXPECT_EQ(toast_text(), "Nothing heard");
  EXPECT_THAT(note_texts(), IsEmpty());
  advance(1300);
  EXPECT_FALSE(toast_visible());
}

}  // namespace
}  // namespace vorn::platform::testing
