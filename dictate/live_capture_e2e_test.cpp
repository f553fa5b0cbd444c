// The built helper capturing live sound from a private PulseAudio daemon:
// speech played into null sinks that stand in for the microphone and the
// desktop's sound output, read back as protocol lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "base/testing/test_env.h"
#include "dictate/testing/fixtures.h"
#include "dictate/testing/pulse_daemon.h"

namespace vorn::dictate {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testing::Child;
using ::testing::Each;
using ::testing::ElementsAre;
using testing::PulseDaemon;
using ::testing::StartsWith;

constexpr seconds kReady{20};
// Speech takes about 3.5 s to play; its segment follows within about 3 s.
constexpr seconds kPlay{15};
constexpr seconds kLine{15};

const std::string kLowText = testing::kSentenceLow;
const std::string kHighText = testing::kSentenceHigh;

class LiveCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = PulseDaemon::missing_program()) {
      GTEST_SKIP() << *missing
                   << " is not installed, so live capture is not tested here "
                      "(scripts/setup.sh installs it)";
    }
    testing::write_sentence_grammar(grammar_);
  }

  void start_daemon(PulseDaemon::Devices devices = PulseDaemon::Devices::speakers_and_microphone) {
    std::string error;
    daemon_ = PulseDaemon::start(dir_ / "pulse", devices, error);
    ASSERT_NE(daemon_, nullptr) << "the private PulseAudio daemon could not start: " << error;
  }

  // The helper on the daemon, recognising the two test sentences exactly.
  std::unique_ptr<Child> helper(std::vector<std::string> args) {
    args.insert(args.begin(), VORN_DICTATE_PATH);
    auto child =
        Child::start(args, {daemon_->server_variable(), "VORN_DICTATE_GRAMMAR=" + grammar_},
                     {"BRINDELL_DICTATE_DEBUG", "VORN_DICTATE_MODEL_DIR"});
    EXPECT_NE(child, nullptr);
    return child;
  }

  // A sentence spoken at `pitch`, with a little silence before it so the
  // recogniser hears it begin, and `tail` seconds after it.
  std::string speech(const std::string& text, int pitch, double tail = 0) {
    std::string path = (dir_ / ("speech-" + std::to_string(++files_) + ".wav")).string();
    auto err = testing::speak_padded(text, pitch, 0.3, tail, path);
    EXPECT_FALSE(err) << *err;
    return path;
  }

  void play(const std::string& sink, const std::string& file) {
    auto err = daemon_->play(sink, file, kPlay);
    ASSERT_FALSE(err) << *err << "\ndaemon log:\n" << daemon_->log();
  }

  // Reads lines until every one of `wanted` has come, in any order; every
  // other line read meanwhile must satisfy `between`.
  static void expect_lines(Child& child, std::multiset<std::string> wanted,
                           const std::function<bool(const std::string&)>& between) {
    while (!wanted.empty()) {
      auto line = child.read_line(kLine);
      ASSERT_TRUE(line) << "still waiting for " << *wanted.begin();
      if (auto it = wanted.find(*line); it != wanted.end()) {
        wanted.erase(it);
      } else {
        EXPECT_TRUE(between(*line)) << "unexpected line: " << *line;
      }
    }
  }

  static bool is_partial_of(const std::string& line, const std::vector<std::string>& labels) {
    for (const auto& label : labels) {
      const std::string prefix = "PARTIAL " + (label.empty() ? "" : label + ": ");
      if (line.rfind(prefix, 0) != 0) continue;
      // An unlabelled partial must not carry a label of the other sources.
      const std::string text = line.substr(prefix.size());
      if (label.empty() && (text.rfind("you: ", 0) == 0 || text.rfind("them: ", 0) == 0)) {
        return false;
      }
      return true;
    }
    return false;
  }

  // Writes the stop word (or, for a helper that may have ended already, just
  // closes its input); returns every line up to the end with the exit status.
  struct Ended {
    std::vector<std::string> lines;
    std::optional<int> status;
    std::string err;
  };
  static Ended stop(Child& child, bool say_stop = true) {
    if (say_stop) child.write("stop\n");
    child.close_stdin();
    Ended e;
    e.lines = child.read_rest(kLine);
    e.status = child.wait(kLine);
    e.err = child.read_stderr();
    return e;
  }

  std::filesystem::path dir_ = vorn::testing::make_temp_dir("live");
  std::string grammar_ = (dir_ / "sentences.gram").string();
  int files_ = 0;
  std::unique_ptr<PulseDaemon> daemon_;
};

TEST_F(LiveCaptureTest, MicrophoneSendsPauseSegmentsThenTheRestInTheFinalLine) {
  ASSERT_NO_FATAL_FAILURE(start_daemon());
  const std::string first = speech(kLowText, 20);
  // The stop comes during the second's trailing silence, well before its pause ends.
  const std::string second = speech(kHighText, 80, 1.0);
  auto child = helper({"", "1.5", "mic"});
  ASSERT_EQ(child->read_line(kReady), "READY");

  ASSERT_NO_FATAL_FAILURE(play(PulseDaemon::kMicrophone, first));
  expect_lines(*child, {"SEGMENT " + kLowText},
               [](const std::string& l) { return is_partial_of(l, {""}); });
  ASSERT_NO_FATAL_FAILURE(play(PulseDaemon::kMicrophone, second));
  auto e = stop(*child);
  ASSERT_FALSE(e.lines.empty());
  EXPECT_EQ(e.lines.back(), "FINAL " + kHighText);
  e.lines.pop_back();
  EXPECT_THAT(e.lines, Each(StartsWith("PARTIAL please")));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
}

TEST_F(LiveCaptureTest, BothSourcesAtOnceAreLabelledYouAndByVoicePitch) {
  ASSERT_NO_FATAL_FAILURE(start_daemon());
  const std::string mine = speech(kHighText, 80);
  const std::string low = speech(kLowText, 20);
  const std::string high = speech(kHighText, 80, 1.0);
  auto child = helper({"", "1.5", "both"});
  ASSERT_EQ(child->read_line(kReady), "READY");

  // The microphone and the desktop's output speak at the same time.
  auto err = daemon_->play_together(
      {{PulseDaemon::kMicrophone, mine}, {PulseDaemon::kSpeakers, low}}, kPlay);
  ASSERT_FALSE(err) << *err;
  expect_lines(*child, {"SEGMENT you: " + kHighText, "SEGMENT speaker 1: " + kLowText},
               [](const std::string& l) {
                 return is_partial_of(l, {"you", "them"});
               });
  // A second, higher voice on the desktop's output is another speaker.
  ASSERT_NO_FATAL_FAILURE(play(PulseDaemon::kSpeakers, high));
  auto e = stop(*child);
  ASSERT_FALSE(e.lines.empty());
  EXPECT_EQ(e.lines.back(), "FINAL speaker 2: " + kHighText);
  e.lines.pop_back();
  EXPECT_THAT(e.lines, Each(StartsWith("PARTIAL them: please")));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
}

TEST_F(LiveCaptureTest, ServerGoingAwayStopsTheCaptureOnceAndTheRunStillEnds) {
  ASSERT_NO_FATAL_FAILURE(start_daemon());
  const std::string said = speech(kHighText, 80, 1.0);
  auto child = helper({"", "0", "system"});
  ASSERT_EQ(child->read_line(kReady), "READY");

  ASSERT_NO_FATAL_FAILURE(play(PulseDaemon::kSpeakers, said));
  daemon_->kill_now();
  expect_lines(*child, {"ERROR capture stopped: Connection terminated"},
               [](const std::string& l) { return is_partial_of(l, {"them"}); });
  auto e = stop(*child);
  // What was heard before the server went is kept; nothing more is reported.
  EXPECT_THAT(e.lines, ElementsAre("FINAL speaker 1: " + kHighText));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
}

struct DeviceCase {
  const char* source;
  std::vector<std::string> lines;
  int status;
};

TEST_F(LiveCaptureTest, ServerWithoutDevicesFailsBeforeReady) {
  ASSERT_NO_FATAL_FAILURE(start_daemon(PulseDaemon::Devices::none));
  DeviceCase cases[] = {
      {"mic", {"ERROR no audio input device"}, 1},
      {"system", {"ERROR no display to attach system audio to"}, 1},
      {"both", {"ERROR no display to attach system audio to"}, 1},
      // An unknown source asks nothing of the server.
      {"speakers", {"READY", "FINAL "}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto child = helper({"", "0", c.source});
    auto e = stop(*child, false);
    EXPECT_EQ(e.lines, c.lines);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, "");
  }
}

TEST_F(LiveCaptureTest, SpeakersMonitorIsNeverTakenForAMicrophone) {
  ASSERT_NO_FATAL_FAILURE(start_daemon(PulseDaemon::Devices::speakers_only));
  DeviceCase cases[] = {
      {"mic", {"ERROR no audio input device"}, 1},
      {"both", {"ERROR system audio unavailable: no audio input device"}, 1},
      {"system", {"READY", "FINAL "}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto child = helper({"", "0", c.source});
    auto e = stop(*child, false);
    EXPECT_EQ(e.lines, c.lines);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, "");
  }
}

}  // namespace
}  // namespace vorn::dictate
