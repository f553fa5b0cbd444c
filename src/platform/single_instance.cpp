/*
 * Keeps one program running per user. claim_instance makes the private folder, then tries an
 * exclusive, non-blocking flock on vorn.lock. The start that gets the lock binds vorn.sock and
 * hands the lock, the socket and an eventfd to a Listener. The Listener's thread accepts peers one
 * at a time, checks each peer's uid, reads one line and posts reopen to the run loop. A start that
 * finds the lock held calls ask_running instead, which retries connect until kAnswerWait runs out,
 * because the holder may not be listening yet.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/fd.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// Both are compared whole against what read_line returns, line feed included, so a line with extra
// bytes or no line feed never matches.
constexpr std::string_view kRequest = "reopen\n";
constexpr std::string_view kAnswer = "ok\n";
// How long a later start waits for the first one to listen and answer, and
// how long the listener waits for a peer's request.
constexpr milliseconds kAnswerWait{3000};
// serve handles one connection at a time, so this bounds how long a silent peer can hold the
// listener. kRetry is the pause between connect attempts.
constexpr milliseconds kRequestWait{1000};
constexpr milliseconds kRetry{20};

// The copy includes the terminating NUL, so the path must be shorter than sun_path. On Linux,
// where sun_path is 108 bytes, a 107-byte path fits and a 108-byte one is refused.
Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return fail(ErrorKind::invalid, 0, "the socket path is too long: " + text);
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// The folder, made 0700 when missing; an existing one must be a directory of
// this user's, which is then closed to others.
Result<void> private_folder(const fs::path& folder) {
  // An error making the parents is ignored here, because the mkdir below then fails and reports
  // it.
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  // EEXIST is accepted so that an existing entry goes on to the checks below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(io_error(errno, "make " + folder.string()));
  }
  struct stat st {};
  // lstat does not follow a link, so a symbolic link at this path is refused as not a directory.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(io_error(errno, folder.string()));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return fail(ErrorKind::io, 0, folder.string() + " is not a folder of this user's");
  }
  // chmod runs only when the bits differ: a folder left at 0755 is closed back to 0700.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(io_error(errno, "chmod " + folder.string()));
  }
  return {};
}

// The uid is the one the connecting process had at connect time. Returns false when getsockopt
// itself fails.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
}

// An interrupted poll is retried with the full timeout again. Any reported event counts, hang-up
// included; the recv that follows then reads 0 and stops.
bool wait_readable(int fd, milliseconds timeout) {
  pollfd p{.fd = fd, .events = POLLIN};
  int n = 0;
  do {
    n = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// MSG_NOSIGNAL turns a peer that has closed into an error return rather than SIGPIPE. Short sends
// continue with the rest; a 0 or error result gives false.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads up to a line feed (at most a few bytes) within `timeout`.
std::string read_line(int fd, milliseconds timeout) {
  // The remaining time is recomputed before each byte, so the whole line shares one deadline. It
  // stops at 64 bytes, a line feed, the deadline, end of file or an error, and returns what it
  // has, which callers then compare whole.
  std::string line;
  const auto deadline = SteadyClock::now() + timeout;
  while (line.size() < 64 && !line.ends_with('\n')) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0 || !wait_readable(fd, left)) break;
    char c = 0;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.push_back(c);
  }
  return line;
}

class Listener final : public InstanceListener {
 public:
  Listener(UniqueFd lock, UniqueFd socket, UniqueFd wake, fs::path path, os::RunLoop& run_loop,
           std::function<void()> reopen)
      : lock_(std::move(lock)),
        socket_(std::move(socket)),
        wake_(std::move(wake)),
        path_(std::move(path)),
        run_loop_(run_loop),
        reopen_(std::move(reopen)) {
    // The thread starts only after every member is set, because serve reads them.
    thread_ = std::thread([this] { serve(); });
  }
  // The eventfd write wakes serve's poll. The join comes before the unlink so that the thread is
  // done with the socket before its file goes.
  ~Listener() override {
    const uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
    // Removed while the lock is still held, so it is never another instance's file.
    ::unlink(path_.c_str());
  }

 private:
  void serve();

  UniqueFd lock_;
  UniqueFd socket_;
  UniqueFd wake_;
  fs::path path_;
  os::RunLoop& run_loop_;
  std::function<void()> reopen_;
  std::thread thread_;
};

// The poll has no timeout. The wake descriptor is checked before accept, so shutdown wins even
// when a peer is waiting.
void Listener::serve() {
  for (;;) {
    pollfd fds[2] = {{.fd = socket_.get(), .events = POLLIN},
                     {.fd = wake_.get(), .events = POLLIN}};
    // Any poll error other than EINTR ends the thread.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    // A failed accept, a peer of another uid and a wrong line are all dropped without an answer.
    UniqueFd peer(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) continue;
    if (!peer_is_this_user(peer.get())) continue;
    if (read_line(peer.get(), kRequestWait) != kRequest) continue;
    // reopen runs on the run loop's thread, not here. It is posted before the answer, so by the
    // time the asker reads "ok\n" the work is already queued.
    run_loop_.post([this] { reopen_(); });
    (void)write_all(peer.get(), kAnswer);
  }
}

// Asks the running instance to reopen; whether it answered.
Result<void> ask_running(const sockaddr_un& address) {
  // One deadline covers both the connect retries and the wait for the answer. The read gets at
  // least 1 ms, so it still tries when the retries used up the time.
  const auto deadline = SteadyClock::now() + kAnswerWait;
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return std::unexpected(io_error(errno, "socket"));
    // A failed connect (no file yet, or nobody listening) is retried. Once connected, any failure
    // is final.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      if (!peer_is_this_user(fd.get())) {
        return fail(ErrorKind::io, 0, "the running instance is another user's");
      }
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
      if (write_all(fd.get(), kRequest) &&
          read_line(fd.get(), std::max(left, milliseconds{1})) == kAnswer) {
        return {};
      }
      return fail(ErrorKind::timeout, 0, "the running instance did not answer");
    }
    // The first instance holds the lock but may not listen yet.
    if (SteadyClock::now() >= deadline) {
      return fail(ErrorKind::timeout, 0, "the running instance does not listen");
    }
    std::this_thread::sleep_for(kRetry);
  }
}

}  // namespace

// The order matters: folder, address check, lock, and only then the socket. The lock decides which
// start listens.
Result<InstanceClaim> claim_instance(const fs::path& data_directory, os::RunLoop& run_loop,
                                     std::function<void()> reopen) {
  const fs::path folder = data_directory / "instance";
  if (auto made = private_folder(folder); !made) return std::unexpected(made.error());
  const fs::path path = folder / "vorn.sock";
  auto address = socket_address(path);
  if (!address) return std::unexpected(address.error());

  const fs::path lock_path = folder / "vorn.lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(io_error(errno, "open " + lock_path.string()));
  // With LOCK_NB a held lock fails at once with EWOULDBLOCK, which means another instance is
  // running. Any other errno is an error.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return std::unexpected(io_error(errno, "lock " + lock_path.string()));
    if (auto asked = ask_running(*address); !asked) return std::unexpected(asked.error());
    // An empty claim has a null listener, so another_is_running() is true.
    return InstanceClaim{};
  }

  // The first instance: a socket file still there was left by one that died.
  ::unlink(path.c_str());
  // The unlink just above runs only after the lock is taken, so a file still there cannot belong
  // to a running instance. Without the unlink, bind would fail on the leftover file.
  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(io_error(errno, "socket"));
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(io_error(errno, "bind " + path.string()));
  }
  // If chmod or listen fails, the bound file is removed so that it does not outlive this failed
  // claim.
  if (::chmod(path.c_str(), 0600) != 0 || ::listen(socket.get(), 8) != 0) {
    const Error error = io_error(errno, "listen on " + path.string());
    ::unlink(path.c_str());
    return std::unexpected(error);
  }
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
  if (!wake) return std::unexpected(io_error(errno, "eventfd"));
  // The Listener owns the lock from here on, so the claim lasts as long as the Listener does.
  return InstanceClaim{.listener = std::make_unique<Listener>(std::move(lock), std::move(socket),
                                                              std::move(wake), path, run_loop,
                                                              std::move(reopen))};
}

}  // namespace vorn::platform
