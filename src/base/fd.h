#pragma once
// File descriptors: an owner that closes, and whole reads and writes.

#include <signal.h>

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vorn {

// Owns one file descriptor and closes it when dropped. -1 means none.
class UniqueFd final {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  explicit operator bool() const { return is_open(); }

  // Gives up ownership without closing; returns the descriptor (or -1).
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the owned descriptor (errors ignored) and takes `fd` instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Reads from `fd` until end of file. EINTR is retried.
[[nodiscard]] Result<std::string> read_all(int fd);

// Writes all of `bytes` to the blocking descriptor `fd`, retrying short writes
// and EINTR. Writing to a pipe whose reader is gone gives an EPIPE error and
// never a SIGPIPE that ends the process.
[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes);

// Blocks SIGPIPE for the calling thread while it lives, and discards a SIGPIPE
// that became pending meanwhile, so a write to a closed pipe only fails with
// EPIPE even when the process has not ignored the signal.
class ScopedSigpipeBlock final {
 public:
  ScopedSigpipeBlock();
  ScopedSigpipeBlock(const ScopedSigpipeBlock&) = delete;
  ScopedSigpipeBlock& operator=(const ScopedSigpipeBlock&) = delete;
  ~ScopedSigpipeBlock();

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;
};

}  // namespace vorn
