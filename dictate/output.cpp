/*
 * Writes protocol lines and debug diagnostics and watches input for the stop word. Output turns
 * text into one line: it repairs UTF-8, turns line feeds into spaces and adds a newline. It then
 * hands the line to a subclass under its lock, so lines from different threads never interleave.
 * FdOutput sends lines to file descriptors; RecordingOutput keeps them in memory for tests, which
 * can wait for a line count. read_until_stop blocks until a stop line or end of input.
 */
#include "dictate/output.h"

#include <errno.h>
#include <unistd.h>

#include "dictate/text.h"

namespace vorn::dictate {

namespace {

// Loops because write(2) may write only part of the buffer. An interrupted call is retried; any
// other error ends the write, leaving the line unfinished.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the reader is gone; nothing more can be told
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

void Output::emit(std::string_view text) {
  // Line feeds become spaces so that one message is exactly one protocol line and cannot inject a
  // second line.
  std::string line = line_feeds_to_spaces(utf8_repair(text));
  line.push_back('\n');
  std::lock_guard guard(lock_);
  write_line(line);
}

void Output::diagnostic(std::string_view text) {
  // With debug off the text is dropped before any formatting and nothing is written.
  if (!debug_) return;
  std::string line = line_feeds_to_spaces(utf8_repair(text));
  line.push_back('\n');
  std::lock_guard guard(lock_);
  write_diagnostic(line);
}

// One write(2) per line: the line reaches the pipe whole and unbuffered.
void FdOutput::write_line(const std::string& line) {
  write_all(out_, line);
}
void FdOutput::write_diagnostic(const std::string& line) {
  write_all(err_, line);
}

void RecordingOutput::write_line(const std::string& line) {
  {
    std::lock_guard guard(lock_);
    raw_ += line;
    ++line_count_;
  }
  written_.notify_all();
}

bool RecordingOutput::wait_for_lines(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock guard(lock_);
  // Returns true as soon as at least `count` lines have arrived, or false if the timeout passes
  // first.
  return written_.wait_for(guard, timeout, [&] { return line_count_ >= count; });
}

void RecordingOutput::write_diagnostic(const std::string& line) {
  std::lock_guard guard(lock_);
  // Drops the newline that diagnostic() appended, so stored entries are bare text.
  diagnostics_.push_back(line.substr(0, line.size() - 1));
}

std::vector<std::string> RecordingOutput::lines() {
  std::lock_guard guard(lock_);
  std::vector<std::string> out;
  std::size_t start = 0;
  // Splits the raw stream at each newline. Every emitted line ends in one, so no text is left
  // after the last.
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    if (raw_[i] == '\n') {
      out.push_back(raw_.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::vector<std::string> RecordingOutput::diagnostics() {
  std::lock_guard guard(lock_);
  return diagnostics_;
}

std::string RecordingOutput::raw() {
  std::lock_guard guard(lock_);
  return raw_;
}

bool is_stop_line(std::string_view line) {
  // For example "  STOP\t" trims to "STOP" and lowercases to "stop", while "stopped" or "stop now"
  // do not match.
  return ascii_lower(trim_spaces_and_tabs(line)) == "stop";
}

void read_until_stop(int fd) {
  std::string pending;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // end of input or a read error ends the wait as well
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    // Scans each complete line in the buffer. A line split across reads, such as "st" then "op\n",
    // is only checked once its newline arrives.
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line(pending.data() + start, nl - start);
      // Removes a carriage return from CRLF input, so "STOP\r" still counts.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (is_stop_line(line)) return;
    }
    // Keeps only the unfinished tail after the last newline for the next read.
    pending.erase(0, start);
  }
}

}  // namespace vorn::dictate
