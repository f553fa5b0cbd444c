// The built helper run as a child process: command line, stop word, line
// protocol, exit statuses and the pitch report.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/test_env.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using std::chrono::seconds;
using testing::Child;
using ::testing::ElementsAre;

// Unset in every child by default, so a debug flag, grammar or model directory in the caller's
// environment cannot change what the helper prints.
const std::vector<std::string> kClean = {"BRINDELL_DICTATE_DEBUG", "VORN_DICTATE_GRAMMAR",
                                         "VORN_DICTATE_MODEL_DIR"};

std::unique_ptr<Child> helper(std::vector<std::string> args, std::vector<std::string> env = {},
                              std::vector<std::string> unset = kClean) {
  // The built program's path becomes argv[0], and the given arguments follow it as the helper's
  // command line.
  args.insert(args.begin(), VORN_DICTATE_PATH);
  auto child = Child::start(args, env, unset);
  // A failed start is recorded as a non-fatal failure, and null is returned.
  EXPECT_NE(child, nullptr);
  return child;
}

struct Ended {
  std::vector<std::string> lines;
  std::optional<int> status;
  std::string err;
};

// Closes standard input and collects everything until the child ends.
Ended finish(Child& child) {
  // Closing input first ends a run still waiting for the stop word, because end of input stops it
  // as the word does. The remaining lines are read before waiting for the exit, and standard error
  // is read after it.
  child.close_stdin();
  Ended e;
  e.lines = child.read_rest(seconds(20));
  e.status = child.wait(seconds(20));
  e.err = child.read_stderr();
  return e;
}

class HelperTest : public ::testing::Test {
 protected:
  std::filesystem::path dir = vorn::testing::make_temp_dir("e2e");
};

TEST_F(HelperTest, NothingCapturedStillSendsReadyAndAnEmptyFinal) {
  auto child = helper({"", "0", "none"});
  EXPECT_EQ(child->read_line(seconds(20)), "READY");
  // Only "  STOP\t\r" is the stop word: the reader drops the carriage return, trims spaces and
  // tabs and lowercases. "stopped" is a different line and is ignored.
  child->write("stopped\n  STOP\t\r\n");
  auto e = finish(*child);
  // "FINAL " with its trailing space is the final line with empty text.
  EXPECT_THAT(e.lines, ElementsAre("FINAL "));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
}

TEST_F(HelperTest, EndOfInputEndsTheRunLikeTheStopWord) {
  auto child = helper({"en-US", "2", "nothing"});
  EXPECT_EQ(child->read_line(seconds(20)), "READY");
  // "stopped" is not the stop word, so only the end of input that finish causes ends this run.
  child->write("stopped\n");
  auto e = finish(*child);
  EXPECT_THAT(e.lines, ElementsAre("FINAL "));
  EXPECT_EQ(e.status, 0);
}

TEST_F(HelperTest, StopWrittenBeforeReadyIsActedOnRightAfterIt) {
  auto child = helper({"", "0", "none"});
  child->write("stop\n");  // the pipe stays open: only the word ends the run
  EXPECT_EQ(child->read_line(seconds(20)), "READY");
  // The word already waiting in the pipe is read once the helper is ready, giving the final line
  // without closing input.
  EXPECT_EQ(child->read_line(seconds(20)), "FINAL ");
  EXPECT_EQ(child->wait(seconds(20)), 0);
}

TEST_F(HelperTest, CaptureSourcesWithoutASoundServerFailBeforeReady) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{}, "ERROR no audio input device"},
      {{"--pitch"}, "ERROR no audio input device"},  // a locale text, not the pitch report
      {{"", "0", "MIC"}, "ERROR no audio input device"},
      {{"", "0", "system"}, "ERROR system audio unavailable: Connection refused"},
      {{"", "1", "both"}, "ERROR system audio unavailable: Connection refused"},
  };
  // A server address where nothing answers.
  const std::string server = "PULSE_SERVER=unix:" + (dir / "no-server").string();
  // The grammar keeps decoder start-up short; the first case loads the full
  // language model once.
  std::string grammar = (dir / "sentences.gram").string();
  testing::write_sentence_grammar(grammar);
  bool first = true;
  for (const auto& c : cases) {
    auto child = first ? helper(c.args, {server})
                       : helper(c.args, {server, "VORN_DICTATE_GRAMMAR=" + grammar});
    first = false;
    auto e = finish(*child);
    EXPECT_THAT(e.lines, ElementsAre(c.line));
    // Every case fails before READY with status 1, and its ERROR line is the only output.
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.err, "");  // nothing of the recogniser reaches standard error
  }
}

TEST_F(HelperTest, DebugVariableSendsTwoDiagnosticLines) {
  // The variable has an empty value; the helper only checks that it exists, so diagnostics are
  // still turned on.
  auto child = helper({"en_US", "0", "none"}, {"BRINDELL_DICTATE_DEBUG="});
  EXPECT_EQ(child->read_line(seconds(20)), "READY");
  auto e = finish(*child);
  EXPECT_EQ(e.status, 0);
  // The locale diagnostic shows the command line's "en_US" normalised to "en-US".
  EXPECT_EQ(e.err, "locale en-US\nformat 16000 Hz, 1 ch, int16, interleaved\n");
}

TEST_F(HelperTest, NoInstalledModelFailsTheAssetStep) {
  std::vector<std::string> unset = kClean;
  // With LC_ALL and LC_MESSAGES also unset, LANG alone sets the current locale to de-DE, and the
  // model directory is the empty temp directory.
  unset.insert(unset.end(), {"LC_ALL", "LC_MESSAGES"});
  auto child = helper({"", "0", "none"},
                      {"VORN_DICTATE_MODEL_DIR=" + dir.string(), "LANG=de_DE.UTF-8"}, unset);
  auto e = finish(*child);
  EXPECT_THAT(e.lines,
              ElementsAre("ERROR model install failed: no speech model is installed for de-DE"));
  EXPECT_EQ(e.status, 1);
}

TEST_F(HelperTest, PitchReportOfTonesAndFailures) {
  std::string tone = (dir / "tone.wav").string();
  // ASSERT ends the test if a file cannot be written, since the cases below read these files.
  ASSERT_TRUE(testing::write_wav(tone, testing::tone(200, 16000, 16000), 16000, 1));
  std::string silent = (dir / "silent.wav").string();
  ASSERT_TRUE(testing::write_wav(silent, std::vector<float>(8000, 0.0f), 16000, 1));
  std::string missing = (dir / "missing.wav").string();
  struct Case {
    std::vector<std::string> args;
    const char* line;
    int status;
  } cases[] = {
      {{"--pitch", tone}, "PITCH windows=7 median=200", 0},
      {{"--pitch", tone, "de", "3", "both"}, "PITCH windows=7 median=200", 0},
      {{"--pitch", silent}, "PITCH none", 0},
      {{"--pitch", missing}, nullptr, 1},
  };
  // The second case shows that arguments after the path do not change the pitch report.
  for (const auto& c : cases) {
    auto child = helper(c.args);
    auto e = finish(*child);
    // The missing-file case has no fixed line because its error names the path, so the expected
    // line is built here from `missing`.
    std::string want = c.line ? c.line : "ERROR cannot read " + missing;
    EXPECT_THAT(e.lines, ElementsAre(want));
    EXPECT_EQ(e.status, c.status);
  }
}

TEST_F(HelperTest, PitchReportTellsTwoSynthesisedVoicesApart) {
  std::vector<double> medians;
  // Each value is the synthesiser's pitch setting; the measured median of the resulting voice is
  // checked below.
  for (int pitch : {20, 80}) {
    std::string path = (dir / ("voice-" + std::to_string(pitch) + ".wav")).string();
    auto err = testing::speak(testing::kSentenceLow, pitch, path);
    ASSERT_FALSE(err) << *err;
    auto child = helper({"--pitch", path});
    auto e = finish(*child);
    ASSERT_EQ(e.status, 0);
    ASSERT_EQ(e.lines.size(), 1u);
    int windows = 0, median = 0;
    // sscanf must fill both fields, so "PITCH none" or any other text fails here and is printed.
    ASSERT_EQ(std::sscanf(e.lines[0].c_str(), "PITCH windows=%d median=%d", &windows, &median), 2)
        << e.lines[0];
    EXPECT_GT(windows, 3);
    medians.push_back(median);
  }
  EXPECT_NEAR(medians[0], 80, 10);
  // With medians of 80 and 140 the relative gap is (140 - 80) / 80 = 0.75, well over the 0.14
  // required below.
  EXPECT_NEAR(medians[1], 140, 15);
  // Far enough apart to be two speakers of the book.
  EXPECT_GT((medians[1] - medians[0]) / medians[0], 0.14);
}

}  // namespace
}  // namespace vorn::dictate
