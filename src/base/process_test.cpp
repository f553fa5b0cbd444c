/*
 * Exercises run(), spawn(), start_detached() and ignore_sigpipe() against real processes: small
 * /bin/sh scripts written into temporary directories, with /proc used to see what a child's
 * descriptors, session and ignored signals are. Named fifos show whether descendants are still
 * alive, and MarkerClock lets a time-out fire at a point the test chooses without real waiting.
 * Every blocking wait in the helpers is bounded, so a fault fails a test instead of hanging it.
 */
#include "base/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/matchers.h"
#include "base/testing/test_env.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vorn::testing::IsOk;

// Writes an executable /bin/sh script with `body` into a fresh directory.
std::string script(const std::string& body) {
  // Each call gets its own directory, so scripts from different cases never overwrite each other;
  // owner_all adds the execute bit exec needs.
  const auto path = testing::make_temp_dir("script") / "run.sh";
  testing::write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path.string();
}

// Waits (bounded, so a fault fails instead of hanging) until `fd` is readable
// or hung up; returns the poll events seen.
short wait_ready(int fd, int limit_ms = 5000) {
  pollfd p{fd, POLLIN, 0};
  // 0 means timed out or poll failed; callers treat that as not ready.
  if (::poll(&p, 1, limit_ms) <= 0) return 0;
  return p.revents;
}

// Reads a non-blocking descriptor until its writers are gone (bounded).
std::string read_until_hangup(int fd) {
  std::string out;
  for (;;) {
    // A read failing after a wake-up just loops back to wait; "<timed out>" makes a stuck writer
    // show up in the compared text.
    if (wait_ready(fd) == 0) return out + "<timed out>";
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return out;
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
  }
}

struct ExitCase {
  const char* body;
  ExitStatus status;
  const char* out;
  const char* err;
};

TEST(Run, ReportsStatusAndBothStreams) {
  // kill -TERM $$ ends the shell by the signal itself, so the status is signaled(SIGTERM) and the
  // stderr line written before it is still collected.
  const ExitCase cases[] = {
      {"echo out; echo err >&2", ExitStatus::exited(0), "out\n", "err\n"},
      {"printf 'a'; exit 3", ExitStatus::exited(3), "a", ""},
      {"echo before >&2; kill -TERM $$", ExitStatus::signaled(SIGTERM), "", "before\n"},
      {"kill -KILL $$", ExitStatus::signaled(SIGKILL), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = run({script(c.body)});
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->status.success(), c.status == ExitStatus::exited(0));
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->err, c.err);
  }
}

TEST(Run, PassesArgumentsUnchangedAndSearchesPath) {
  // Arguments reach the program as they are: no shell splits or expands them.
  auto r = run({"sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME", "*", ""});
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->out, "a b|$HOME|*||");
}

TEST(Run, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Error output first: a reader that waited for the end of standard output
  // before reading standard error would block forever here.
  auto r =
      run({script("yes e | head -c 1000000 >&2\n"
                  "yes o | head -c 1000000\n"
                  "yes e | head -c 1000000 >&2")});
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->status.success());
  // Each stream carries far more than a pipe buffer holds, so the child would block unless both
  // are read as they fill.
  EXPECT_EQ(r->out.size(), 1000000u);
  EXPECT_EQ(r->err.size(), 2000000u);
  EXPECT_EQ(r->out.find_first_not_of("o\n"), std::string::npos);
}

TEST(Run, LargeInputIsFedWhileOutputIsRead) {
  std::string input;
  // About 3 MB of numbered lines, far more than a pipe buffer in each direction, so cat blocks on
  // its output unless that is drained while input is still being fed.
  for (int i = 0; input.size() < 3'000'000; ++i) input += std::to_string(i) + "\n";
  RunOptions options;
  options.input = input;
  auto r = run({"cat"}, options);
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->status.success());
  EXPECT_EQ(r->out, input);
}

TEST(Run, ChildThatStopsReadingEarlyEndsTheFeedQuietly) {
  // Without protection the write into the closed pipe would raise SIGPIPE
  // and end this test program.
  RunOptions options;
  options.input = std::string(4'000'000, 'x');
  // head takes 10 bytes and exits, later writes fail with EPIPE, feed() drops the rest and the
  // shell still runs echo, so the status is success.
  auto r = run({script("head -c 10 >/dev/null; echo done")}, options);
  ASSERT_THAT(r, IsOk());
  EXPECT_TRUE(r->status.success());
  EXPECT_EQ(r->out, "done\n");
}

TEST(Run, EmptyInputIsTheNullDevice) {
  // cat would wait for input forever on an open pipe nobody closes; on the null device it ends at
  // once.
  auto r = run({script("readlink /proc/$$/fd/0; cat")});
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->out, "/dev/null\n");
}

TEST(Run, ProgramsThatCannotStartGiveClearErrors) {
  // This file never gets the execute permission script() grants, so the case expects "Permission
  // denied" reported as process, not not_found.
  const auto not_executable = testing::write_file(testing::make_temp_dir() / "plain.sh", "exit 0");
  struct Case {
    std::vector<std::string> argv;
    ErrorKind kind;
    const char* text;
  };
  const Case cases[] = {
      {{"/nonexistent/vorn-tool", "x"},
       ErrorKind::not_found,
       "cannot start /nonexistent/vorn-tool"},
      {{"vorn-no-such-program-on-path"}, ErrorKind::not_found, "No such file"},
      {{not_executable.string()}, ErrorKind::process, "Permission denied"},
      {{}, ErrorKind::invalid, "no program"},
      {{"sh", std::string("a\0b", 3)}, ErrorKind::invalid, "NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "(empty)" : c.argv[0]);
    auto r = run(c.argv);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_THAT(r.error().message, HasSubstr(c.text));
    // spawn goes through the same start() checks, so the same error kinds are expected.
    auto child = spawn(c.argv);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error().kind, c.kind);
  }
}

// A clock that stands still until a marker file appears, then jumps an hour:
// the time-out then falls at a moment the test chooses, with no waiting.
class MarkerClock final : public Clock {
 public:
  explicit MarkerClock(fs::path marker) : marker_(std::move(marker)) {}
  // run() reads only monotonic(), so now() can return a default value.
  Timestamp now() const override { return {}; }
  std::chrono::nanoseconds monotonic() const override {
    // The deadline is 0 + 2000 ms; once the marker exists the reading is one hour, well past it.
    return fs::exists(marker_) ? std::chrono::hours(1) : std::chrono::nanoseconds(0);
  }

 private:
  fs::path marker_;
};

TEST(Run, TimeOutKillsTheChildAndEverythingItStarted) {
  const auto dir = testing::make_temp_dir();
  const auto fifo = dir / "held";
  const auto marker = dir / "started";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Our read end sees a hang-up once the last writer, the grandchild, is gone.
  UniqueFd held(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(held);
  // The grandchild holds the fifo, creates the marker and then speaks, which
  // wakes the runner to find its time is up.
  const auto body = "( exec 3>\"$1\"; touch \"$2\"; echo ready; exec sleep 60 ) &\nwait";
  MarkerClock clock(marker);
  RunOptions options;
  options.timeout = std::chrono::milliseconds(2000);
  // The fifo and marker paths become $1 and $2 of the script.
  auto r = run({script(body), fifo.string(), marker.string()}, options, clock);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::timeout);
  EXPECT_THAT(r.error().message, HasSubstr("2000 ms"));
  // The sleeping grandchild stayed in the child's process group, so only the group kill closes its
  // fifo writer; POLLHUP on the read end proves it died.
  EXPECT_TRUE(wait_ready(held.get()) & POLLHUP) << "the grandchild still runs";
}

TEST(Run, WithinTheTimeOutTheRunSucceeds) {
  ManualClock clock;
  RunOptions options;
  options.timeout = std::chrono::milliseconds(1);
  // The limit is measured on `clock`, not on real time, which is what lets a 1 ms time-out pass
  // here.
  auto r = run({"sh", "-c", "echo fine"}, options, clock);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->out, "fine\n");
}

TEST(Spawn, TalksToALongRunningChildThroughItsPipes) {
  // The braces fill stdin_mode, stdout_mode and stderr_mode in that order.
  auto child = spawn({script("while read -r l; do echo \"got $l\"; done; echo bye >&2; exit 4")},
                     {Stdio::pipe, Stdio::pipe, Stdio::pipe});
  ASSERT_THAT(child, IsOk());
  // The script is blocked in read, so try_wait reports none without blocking.
  auto running = child->try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());
  ASSERT_TRUE(write_all(child->stdin_pipe().get(), "a\nb c\n").has_value());
  // Closing the pipe ends the read loop, after which the script writes bye and exits with 4.
  child->stdin_pipe().reset();
  EXPECT_EQ(read_all(child->stdout_pipe().get()).value_or("?"), "got a\ngot b c\n");
  EXPECT_EQ(read_all(child->stderr_pipe().get()).value_or("?"), "bye\n");
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, ExitStatus::exited(4));
  // A second wait is answered from the stored status.
  EXPECT_EQ(child->wait().value_or(ExitStatus{}), ExitStatus::exited(4));
}

TEST(Spawn, WritingToAChildThatHasEndedFailsWithoutSigpipe) {
  auto child = spawn({"true"});
  ASSERT_THAT(child, IsOk());
  // Once wait returns, the only reader of the stdin pipe has exited, so the write finds no reader.
  ASSERT_TRUE(child->wait().has_value());
  auto w = write_all(child->stdin_pipe().get(), "stop\n");
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().native, EPIPE);
}

TEST(Spawn, DroppingAChildKillsAndReapsIt) {
  pid_t pid = -1;
  {
    auto child = spawn({"sleep", "60"});
    ASSERT_THAT(child, IsOk());
    pid = child->pid();
    ASSERT_GT(pid, 0);
  }
  // Reaped already: no zombie is left behind.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Spawn, ALaterChildDoesNotInheritAnEarlierChildsPipe) {
  auto first = spawn({"cat"});
  ASSERT_THAT(first, IsOk());
  // sleep starts while cat's stdin write end is still open here, the case where a leaked copy
  // would keep cat waiting.
  auto second = spawn({"sleep", "60"});
  ASSERT_THAT(second, IsOk());
  // Only if the second child holds no copy of the write end does cat see the end of its input.
  first->stdin_pipe().reset();
  ASSERT_NE(wait_ready(first->stdout_pipe().get()), 0) << "cat never saw end of input";
  // cat received no input, so its output is empty.
  EXPECT_EQ(read_all(first->stdout_pipe().get()).value_or("?"), "");
  EXPECT_EQ(first->wait().value_or(ExitStatus::exited(99)), ExitStatus::exited(0));
}

TEST(Spawn, StreamsCanGoToTheNullDevice) {
  auto child = spawn({script("readlink /proc/$$/fd/0 /proc/$$/fd/2")},
                     {Stdio::null, Stdio::pipe, Stdio::null});
  ASSERT_THAT(child, IsOk());
  // No pipe end exists for a stream set to Stdio::null.
  EXPECT_FALSE(child->stdin_pipe());
  EXPECT_FALSE(child->stderr_pipe());
  EXPECT_EQ(read_all(child->stdout_pipe().get()).value_or("?"), "/dev/null\n/dev/null\n");
  EXPECT_TRUE(child->wait().value_or(ExitStatus::exited(1)).success());
}

TEST(Spawn, EnvironmentEntriesReplaceAddAndRemoveVariables) {
  setenv("VORN_KEEP", "kept", 1);
  setenv("VORN_OVER", "old", 1);
  setenv("VORN_GONE", "here", 1);
  auto child = spawn({script("echo \"$VORN_KEEP,$VORN_OVER,${VORN_GONE-unset},$VORN_NEW\";"
                             " env | grep -c '^VORN_OVER='")},
                     {.stdin_mode = Stdio::null,
                      .set_env = {"VORN_OVER=new=value", "VORN_NEW="},
                      .unset_env = {"VORN_GONE", "VORN_NOT_THERE"}});
  ASSERT_THAT(child, testing::IsOk());
  // VORN_OVER keeps everything after its first '=', VORN_NEW is set but empty, VORN_GONE is absent
  // so the default shows, and the count of 1 shows the old VORN_OVER was replaced, not kept
  // alongside.
  EXPECT_EQ(read_all(child->stdout_pipe().get()).value_or("?"), "kept,new=value,unset,\n1\n");
  EXPECT_THAT(child->wait(), testing::IsOkAnd(ExitStatus::exited(0)));
  // This process keeps its own.
  EXPECT_STREQ(getenv("VORN_OVER"), "old");
  unsetenv("VORN_KEEP");
  unsetenv("VORN_OVER");
  unsetenv("VORN_GONE");

  for (const std::string& entry :
       std::vector<std::string>{"", "=x", "NO_VALUE", std::string("A=b\0c", 5)}) {
    EXPECT_THAT(spawn({"true"}, {.set_env = {entry}}), testing::HasErrorKind(ErrorKind::invalid))
        << entry;
  }
}

TEST(StartDetached, RunsInASessionOfItsOwnWithNullStreams) {
  const auto fifo = testing::make_temp_dir() / "report";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  UniqueFd report(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(report);
  // After splitting /proc/$$/stat, $6 is the session id; with sh -c, the fifo path given after the
  // body becomes $0.
  const auto body =
      "read -r stat < /proc/$$/stat; set -- $stat\n"
      "{ echo \"$6\"; readlink /proc/$$/fd/0 /proc/$$/fd/2; } > \"$0\"";
  auto pid = start_detached({"/bin/sh", "-c", body, fifo.string()});
  ASSERT_THAT(pid, IsOk());
  // sh exits after writing, dropping the last writer, so the read ends with a hang-up.
  const std::string report_text = read_until_hangup(report.get());
  // A session id equal to the child's own pid means it leads a session of its own.
  EXPECT_EQ(report_text, std::to_string(*pid) + "\n/dev/null\n/dev/null\n");
  // The test process itself is not in that session.
  EXPECT_NE(getsid(0), *pid);
}

TEST(StartDetached, MissingProgramIsAnError) {
  auto pid = start_detached({"/nonexistent/vorn-open"});
  ASSERT_FALSE(pid.has_value());
  EXPECT_EQ(pid.error().kind, ErrorKind::not_found);
}

TEST(IgnoreSigpipeDeathTest, WritesFailInsteadOfKillingAndChildrenGetTheDefault) {
  // EXPECT_EXIT runs the block in a separate process, so ignoring SIGPIPE there leaves the test
  // program unchanged; it exits 0 only if the write failed with EPIPE and the child's SIGPIPE bit
  // was clear, and 2 if no pipe could be made.
  EXPECT_EXIT(
      {
        ignore_sigpipe();
        int fds[2];
        if (pipe(fds) != 0) _exit(2);
        close(fds[0]);
        const bool epipe = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
        // SigIgn of the child's status: bit 12 is SIGPIPE.
        auto r = run({"sh", "-c", "sed -n 's/^SigIgn:\\t//p' /proc/$$/status"});
        const bool child_default =
            r.has_value() && (std::stoull(r->out, nullptr, 16) & (1ull << (SIGPIPE - 1))) == 0;
        _exit(epipe && child_default ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vorn
