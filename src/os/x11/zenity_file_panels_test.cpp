/*
 * Tests the zenity panels against a shell script named zenity placed first on PATH, which records
 * its arguments and pid and then answers, cancels or hangs as environment variables say. Each test
 * drives a panel through the fake run loop until its answer is posted, then checks the parsed
 * answer and the arguments passed. A last test runs the real zenity against a private X server.
 */
#include "os/x11/zenity_file_panels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/env.h"
#include "base/testing/test_env.h"
#include "os/fake/fake_desktop.h"
#include "os/testing/xvfb_session.h"
// Xlib last: its macros clash with the names above.
#include <X11/keysym.h>

namespace vorn::os {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::Optional;

// A zenity of the test's own on PATH: it keeps its arguments (NUL-separated)
// and its pid, then acts as ZENITY_MODE says: "answer" prints ZENITY_ANSWER,
// "cancel" exits 1, "hang" waits until it is ended.
constexpr const char* kFakeZenity = R"(#!/bin/sh
printf '%s\0' "$@" > "$ZENITY_DIR/args"
echo $$ > "$ZENITY_DIR/pid"
case "$ZENITY_MODE" in
  answer) printf '%s' "$ZENITY_ANSWER" ;;
  cancel) exit 1 ;;
  hang) exec sleep 60 ;;
esac
)";

class ZenityPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_dir("zenity");
    vorn::testing::write_file(dir_ / "zenity", kFakeZenity);
    // The script must be executable for the spawn to run it.
    fs::permissions(dir_ / "zenity", fs::perms::owner_all);
    saved_path_ = env_get("PATH").value_or("/usr/bin:/bin");
    // Prepending the temp dir puts the fake ahead of any installed zenity; TearDown puts the saved
    // PATH back.
    setenv("PATH", (dir_.string() + ":" + saved_path_).c_str(), 1);
    setenv("ZENITY_DIR", dir_.c_str(), 1);
    panels_ = make_zenity_file_panels(run_loop_);
  }
  void TearDown() override {
    // Dropping the panels kills any child still running and joins its thread before the next test.
    panels_.reset();
    setenv("PATH", saved_path_.c_str(), 1);
  }

  void answer_with(const std::string& mode, const std::string& text = "") {
    setenv("ZENITY_MODE", mode.c_str(), 1);
    setenv("ZENITY_ANSWER", text.c_str(), 1);
  }

  std::vector<std::string> arguments() {
    const std::string raw = vorn::testing::read_file(dir_ / "args");
    std::vector<std::string> out;
    std::size_t at = 0;
    // Each argument ends in a NUL, so one holding a line feed, like the separator argument,
    // survives intact.
    for (std::size_t end; (end = raw.find('\0', at)) != std::string::npos; at = end + 1) {
      out.push_back(raw.substr(at, end - at));
    }
    return out;
  }

  // The save panel's answer, once it has come.
  std::optional<std::optional<fs::path>> save(const fs::path& folder, std::string_view name) {
    // The outer optional stays empty unless the answer is delivered; the inner one is the answer
    // itself.
    std::optional<std::optional<fs::path>> got;
    panels_->prompt_for_new_path(folder, name, [&](auto answer) { got = answer; });
    run_loop_.run_posted_until([&] { return got.has_value(); });
    return got;
  }
  std::optional<std::optional<std::vector<fs::path>>> open() {
    std::optional<std::optional<std::vector<fs::path>>> got;
    panels_->prompt_for_paths([&](auto answer) { got = answer; });
    run_loop_.run_posted_until([&] { return got.has_value(); });
    return got;
  }

  ManualClock clock_;
  fake::FakeRunLoop run_loop_{clock_};
  fs::path dir_;
  std::string saved_path_;
  std::unique_ptr<FilePanels> panels_;
};

TEST_F(ZenityPanelsTest, TheSavePanelOpensInTheFolderWithTheNameAndAnswersTheChosenPath) {
  // The trailing line feed is removed by run_panel before the path is made.
  answer_with("answer", "/home/u/Documents/other name.md\n");
  EXPECT_THAT(save("/home/u/Documents", "Notes 2024.md"),
              Optional(Optional(fs::path("/home/u/Documents/other name.md"))));
  EXPECT_THAT(arguments(), ElementsAre("--file-selection", "--save", "--confirm-overwrite",
                                       "--filename=/home/u/Documents/Notes 2024.md"));
}

TEST_F(ZenityPanelsTest, TheOpenPanelTakesSeveralFilesOneALine) {
  answer_with("answer", "/tmp/a b.txt\n/tmp/c.png\n");
  EXPECT_THAT(open(), Optional(Optional(ElementsAre(fs::path("/tmp/a b.txt"),
                                                    fs::path("/tmp/c.png")))));
  EXPECT_THAT(arguments(), ElementsAre("--file-selection", "--multiple", "--separator=\n"));
}

TEST_F(ZenityPanelsTest, ACancelAnEmptyAnswerOrNoZenityAnswerNothing) {
  struct Case {
    const char* what;
    std::string mode;
    bool on_path = true;
  };
  // The no-zenity case comes last because its PATH change is undone only by TearDown.
  for (const Case& c : {Case{"cancel", "cancel"}, Case{"empty answer", "answer"},
                        Case{"no zenity", "answer", false}}) {
    SCOPED_TRACE(c.what);
    // In answer mode the answer text defaults to empty, so the script prints nothing and the panel
    // answers none.
    answer_with(c.mode);
    // PATH then holds only the temp dir's parent, where the fake is not found, so the spawn fails.
    if (!c.on_path) setenv("PATH", dir_.parent_path().c_str(), 1);
    EXPECT_THAT(save("/tmp", "a.md"), Optional(std::optional<fs::path>()));
    EXPECT_THAT(open(), Optional(std::optional<std::vector<fs::path>>()));
  }
}

TEST_F(ZenityPanelsTest, APanelStillOpenWhenThePanelsGoIsEndedAndNeverAnswers) {
  // exec keeps the script's pid, so the pid it records belongs to the sleeping process the
  // destructor must end.
  answer_with("hang");
  bool answered = false;
  panels_->prompt_for_paths([&](auto) { answered = true; });
  // The pid file is complete once it ends with the line feed that echo writes.
  ASSERT_TRUE(testing::XvfbSession::wait_until(
      [&] { return vorn::testing::read_file(dir_ / "pid").ends_with("\n"); }));
  const pid_t pid = std::stoi(vorn::testing::read_file(dir_ / "pid"));
  panels_.reset();
  // Reaped: no such process is left.
  EXPECT_NE(::kill(pid, 0), 0);
  // Running what was posted shows that no answer was queued, since closing_ was set before the
  // child was killed.
  run_loop_.run_posted();
  EXPECT_FALSE(answered);
}

// The real zenity on a private X server: Return takes the suggested name.
TEST(ZenityPanelsOnX, TheRealSavePanelAnswersTheSuggestedPath) {
  auto session = testing::XvfbSession::start();
  ASSERT_TRUE(session) << session.error().message;
  const std::string saved_display = env_get("DISPLAY").value_or("");
  setenv("DISPLAY", (*session)->display_name().c_str(), 1);
  ManualClock clock;
  fake::FakeRunLoop run_loop(clock);
  auto panels = make_zenity_file_panels(run_loop);
  const fs::path folder = vorn::testing::make_temp_dir("export");
  std::optional<std::optional<fs::path>> got;
  panels->prompt_for_new_path(folder, "note.md", [&](auto answer) { got = answer; });
  // zenity drops a Return that comes before its window is ready: pressed
  // again until the answer comes.
  const bool answered = run_loop.run_posted_until(
      [&] {
        if (got) return true;
        (*session)->key_combo({XK_Return});
        // Each Return is followed by up to 300 ms of waiting; the outer loop repeats this for up
        // to 20 seconds.
        run_loop.run_posted_until([&] { return got.has_value(); }, milliseconds{300});
        return got.has_value();
      },
      std::chrono::seconds{20});
  // The panels are dropped and DISPLAY restored before the assertions, so a failure leaves neither
  // behind.
  panels.reset();
  setenv("DISPLAY", saved_display.c_str(), 1);
  ASSERT_TRUE(answered);
  EXPECT_THAT(got, Optional(Optional(folder / "note.md")));
}

}  // namespace
}  // namespace vorn::os
