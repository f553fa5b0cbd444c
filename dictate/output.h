#pragma once
// The helper's side of the line protocol: every protocol line goes through
// `Output::emit`, the two diagnostic lines through `Output::diagnostic`, and
// the stop word is read by `read_until_stop`.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::dictate {

// Where lines go. `emit` writes one whole, well-formed line and flushes it, so
// a reader never sees half a line or a line broken by text inside it.
class Output {
 public:
  explicit Output(bool debug) : debug_(debug) {}
  virtual ~Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Sends `text` as one line: line feeds become spaces and ill-formed UTF-8
  // becomes U+FFFD. Safe from any thread.
  void emit(std::string_view text);

  // Sends a diagnostic line to standard error when diagnostics are on.
  void diagnostic(std::string_view text);

  [[nodiscard]] bool debug() const { return debug_; }

 protected:
  // Writes `line` (terminator included) at once.
  virtual void write_line(const std::string& line) = 0;
  virtual void write_diagnostic(const std::string& line) = 0;

 private:
  std::mutex lock_;
  bool debug_;
};

// Output on file descriptors (standard output and standard error).
class FdOutput final : public Output {
 public:
  FdOutput(int out_fd, int err_fd, bool debug) : Output(debug), out_(out_fd), err_(err_fd) {}

 protected:
  void write_line(const std::string& line) override;
  void write_diagnostic(const std::string& line) override;

 private:
  int out_;
  int err_;
};

// Output kept in memory, for tests.
class RecordingOutput final : public Output {
 public:
  explicit RecordingOutput(bool debug = false) : Output(debug) {}
  // The lines so far, without terminators.
  [[nodiscard]] std::vector<std::string> lines();
  [[nodiscard]] std::vector<std::string> diagnostics();
  // The raw bytes written to the protocol stream.
  [[nodiscard]] std::string raw();
  // Waits until at least `count` lines were written or `timeout` passed;
  // returns whether they were.
  [[nodiscard]] bool wait_for_lines(std::size_t count, std::chrono::milliseconds timeout);

 protected:
  void write_line(const std::string& line) override;
  void write_diagnostic(const std::string& line) override;

 private:
  std::mutex lock_;
  std::condition_variable written_;
  std::size_t line_count_ = 0;
  std::string raw_;
  std::vector<std::string> diagnostics_;
};

// Whether one input line (terminator removed) is the stop word: trimmed of
// spaces and tabs and lower-cased, it equals "stop".
[[nodiscard]] bool is_stop_line(std::string_view line);

// Reads `fd` line by line until the stop word, the end of input or a read
// error, and returns then. Nothing is read after the stop word.
void read_until_stop(int fd);

}  // namespace vorn::dictate
