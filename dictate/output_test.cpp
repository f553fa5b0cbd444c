/*
 * Tests the helper's output side through RecordingOutput, which keeps the protocol bytes, the
 * lines and the diagnostics in memory. They check how emit rewrites line feeds and ill-formed
 * UTF-8 and that lines from many threads stay whole. They also check that diagnostics appear only
 * in debug mode and never in the protocol stream. The read_until_stop tests feed a pipe from the
 * writing end and watch whether the reader returns by itself.
 */
#include "dictate/output.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace vorn::dictate {
namespace {

using ::testing::ElementsAre;

TEST(Emit, EveryLineIsWholeAndWellFormed) {
  RecordingOutput out;
  out.emit("ERROR capture stopped: first\nsecond");
  // The lone byte \xFF is never valid UTF-8, so it becomes the replacement sequence EF BF BD,
  // while the well-formed two-byte letter before it passes through unchanged.
  out.emit("PARTIAL caf\xC3\xA9 \xFF");
  // A trailing space is kept: emit neither trims nor drops short lines.
  out.emit("FINAL ");
  EXPECT_EQ(out.raw(),
            "ERROR capture stopped: first second\n"
            "PARTIAL caf\xC3\xA9 \xEF\xBF\xBD\n"
            "FINAL \n");
}

TEST(Emit, LinesFromManyThreadsNeverInterleave) {
  RecordingOutput out;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&out, t] {
      for (int i = 0; i < 200; ++i)
        out.emit("PARTIAL " + std::string(100, static_cast<char>('a' + t)));
    });
  }
  for (auto& th : threads) th.join();
  auto lines = out.lines();
  ASSERT_EQ(lines.size(), 800u);
  for (const auto& line : lines) {
    // 108 is the 8-byte "PARTIAL " prefix plus the 100 letters; a line spliced from two emits
    // would differ in length or in letters.
    ASSERT_EQ(line.size(), 108u);
    // From index 8 on, every byte must equal the last one, so each line's letters came from a
    // single thread.
    EXPECT_EQ(line.find_first_not_of(line.back(), 8), std::string::npos);
  }
}

TEST(Diagnostic, OnlyWhenDebugging) {
  RecordingOutput quiet(false);
  quiet.diagnostic("locale en-US");
  EXPECT_TRUE(quiet.diagnostics().empty());
  RecordingOutput loud(true);
  loud.diagnostic("locale en-US");
  EXPECT_THAT(loud.diagnostics(), ElementsAre("locale en-US"));
  EXPECT_EQ(loud.raw(), "");
}

TEST(IsStopLine, TrimsSpacesAndTabsAndIgnoresCase) {
  EXPECT_TRUE(is_stop_line("stop"));
  EXPECT_TRUE(is_stop_line("  STOP\t"));
  EXPECT_TRUE(is_stop_line("\xC2\xA0Stop\xE3\x80\x80"));
  EXPECT_FALSE(is_stop_line("stopped"));
  EXPECT_FALSE(is_stop_line("st op"));
  // A vertical tab is not trimmed, so this line is not the stop word.
  EXPECT_FALSE(is_stop_line("\vstop"));
  EXPECT_FALSE(is_stop_line(""));
}

// Whether the reader returns on its own (the writer still open) for `input`.
bool returns_before_end_of_input(const std::string& input) {
  // All input is written before the reader starts and the writer stays open, so within the wait
  // the reader can only return by finding the stop word.
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  EXPECT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  std::promise<void> done;
  auto returned = done.get_future();
  std::thread reader([&] {
    read_until_stop(fds[0]);
    done.set_value();
  });
  // False means the reader was still blocked after ten seconds, so it never saw the stop word.
  bool on_its_own = returned.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  close(fds[1]);  // lets a reader that missed the stop word end
  reader.join();
  close(fds[0]);
  return on_its_own;
}

TEST(ReadUntilStop, EndsAtTheStopWordInAnyLineEnding) {
  // The CR of the CRLF line must go with the terminator, since trimming covers only spaces and
  // tabs; "stopped" does not match, and "more" is never reached.
  EXPECT_TRUE(returns_before_end_of_input("hello\nstopped\r\n  Stop \r\nmore\n"));
  EXPECT_TRUE(returns_before_end_of_input("stop\n"));
}

TEST(ReadUntilStop, EndsAtTheEndOfInput) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(write(fds[1], "stopped\nstop", 12), 12);  // no terminator: not a line yet
  close(fds[1]);
  read_until_stop(fds[0]);  // returns at the end of input
  close(fds[0]);
}

}  // namespace
}  // namespace vorn::dictate
