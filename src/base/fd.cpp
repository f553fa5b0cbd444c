/*
 * Implements descriptor ownership, whole reads and writes, and the SIGPIPE guard that write_all
 * holds. The guard saves the old mask and notes whether a SIGPIPE was already pending. On exit it
 * discards only a signal raised while it blocked.
 */
#include "base/fd.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

namespace vorn {

namespace {

sigset_t sigpipe_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

void UniqueFd::reset(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone either way.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<std::string> read_all(int fd) {
  std::string out;
  // Reads in 64 KiB chunks until read returns 0, so an empty file gives an empty string.
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return out;
    } else if (errno != EINTR) {
      return std::unexpected(io_error(errno, "read"));
    }
  }
}

Result<void> write_all(int fd, std::string_view bytes) {
  ScopedSigpipeBlock no_sigpipe;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      return std::unexpected(io_error(errno, "write"));
    }
  }
  return {};
}

ScopedSigpipeBlock::ScopedSigpipeBlock() {
  const sigset_t set = sigpipe_set();
  pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
  // Checked after blocking: a SIGPIPE already pending belongs to someone else and is left alone.
  was_pending_ = sigpipe_pending();
}

ScopedSigpipeBlock::~ScopedSigpipeBlock() {
  // Only a signal raised while blocked here is ours to discard.
  if (!was_pending_ && sigismember(&old_mask_, SIGPIPE) != 1 && sigpipe_pending()) {
    const sigset_t set = sigpipe_set();
    const timespec zero{};
    // The zero timeout takes the pending signal without waiting. Doing this before the mask is
    // restored stops it being delivered.
    while (sigtimedwait(&set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace vorn
