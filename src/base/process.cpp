/*
 * Starts child processes with posix_spawn and collects their results. start() is the shared core:
 * it checks argv, wires each standard stream to a pipe, the null device or this process's own
 * stream, closes every other descriptor in the child, resets its signal state and gives it a new
 * process group or session. run() multiplexes the pipes with poll against an optional deadline and
 * then reaps the child. Child wraps a running process and kills and reaps it on destruction unless
 * already reaped, and start_detached hands reaping to a detached thread.
 */
#include "base/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <thread>

#include "base/strings.h"

extern char** environ;

namespace vorn {

namespace {

// Both ends of one pipe, close-on-exec and clear of descriptors 0..2 (a pipe
// end that is already 0..2 would survive the child's dup2 with close-on-exec
// still set and vanish at exec).
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// F_DUPFD_CLOEXEC takes the lowest free descriptor at or above 3, so a pipe end that came out as,
// say, 1 (because this process had closed its stdout) is copied to 3 or higher, and the low
// original is closed as `fd` goes out of scope.
Result<UniqueFd> above_stdio(UniqueFd fd) {
  if (fd.get() > 2) return fd;
  const int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(io_error(errno, "fcntl F_DUPFD_CLOEXEC"));
  return UniqueFd(moved);
}

// Both ends are owned before the first check, so a failure while moving the write end still closes
// the read end on return.
Result<Pipe> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(io_error(errno, "pipe2"));
  UniqueFd r(fds[0]);
  UniqueFd w(fds[1]);
  auto read_end = above_stdio(std::move(r));
  if (!read_end) return std::unexpected(read_end.error());
  auto write_end = above_stdio(std::move(w));
  if (!write_end) return std::unexpected(write_end.error());
  return Pipe{std::move(*read_end), std::move(*write_end)};
}

// Owners for the posix_spawn attribute and file-action objects.
class SpawnActions final {
 public:
  // ok_ records whether init succeeded, so the destructor destroys only an initialised object and
  // start() can refuse a failed one.
  SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

class SpawnAttr final {
 public:
  // Same pattern as SpawnActions: destroy only what init actually set up.
  SpawnAttr() { ok_ = posix_spawnattr_init(&attr_) == 0; }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() {
    if (ok_) posix_spawnattr_destroy(&attr_);
  }
  [[nodiscard]] bool ok() const { return ok_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  bool ok_ = false;
};

// Either choice makes the child's process group id equal to its pid, which kill_group_and_reap
// relies on.
enum class Grouping { own_group, own_session };

// For a stream not set to Stdio::pipe the matching descriptor stays unset.
struct Started {
  pid_t pid = -1;
  UniqueFd in;   // write end of the child's stdin
  UniqueFd out;  // read end of its stdout
  UniqueFd err;  // read end of its stderr
};

// ENOENT, from a missing path or a name not found on PATH, becomes not_found; any other errno,
// such as EACCES, becomes process.
Error start_error(const std::string& program, int err) {
  return Error{err == ENOENT ? ErrorKind::not_found : ErrorKind::process, err,
               str_cat("cannot start ", program, ": ", strerror(err))};
}

// The name of an environment entry "NAME=value", or of a bare "NAME".
std::string_view variable_name(std::string_view entry) {
  // Without '=', find returns npos and substr keeps the whole entry.
  return entry.substr(0, entry.find('='));
}

// This process's environment changed as `options` says; none when it asks no change.
Result<std::optional<std::vector<std::string>>> child_environment(const SpawnOptions& options) {
  // Returning none lets start() pass environ itself instead of a copy.
  if (options.set_env.empty() && options.unset_env.empty()) return std::nullopt;
  for (const auto& entry : options.set_env) {
    const auto eq = entry.find('=');
    // Rejects "" and "NO_VALUE" (no '='), "=x" (empty name) and entries holding a NUL, which would
    // cut the C string short in the child.
    if (eq == 0 || eq == std::string::npos || entry.find('\0') != std::string::npos) {
      return fail(ErrorKind::invalid, 0, str_cat("not an environment entry: ", entry));
    }
  }
  // A variable of this process is dropped when its name is unset or set anew: with environ {A=0,
  // B=2, C=3}, set_env {A=1} and unset_env {B}, the result is {C=3, A=1}.
  const auto replaced = [&](std::string_view name) {
    return std::ranges::any_of(options.unset_env, [&](const auto& u) { return u == name; }) ||
           std::ranges::any_of(options.set_env,
                               [&](const auto& e) { return variable_name(e) == name; });
  };
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(variable_name(*e))) vars.emplace_back(*e);
  }
  // Set entries come last in their given order, so a name listed in both unset_env and set_env
  // ends up set.
  vars.insert(vars.end(), options.set_env.begin(), options.set_env.end());
  return vars;
}

// Builds NULL-terminated char* arrays pointing into `argv` and `env`; both must stay alive until
// the spawn call below returns, which holds since they outlive this call.
Result<Started> start(const std::vector<std::string>& argv, Stdio in, Stdio out, Stdio err,
                      Grouping grouping, const std::vector<std::string>* env = nullptr) {
  if (argv.empty() || argv[0].empty()) return fail(ErrorKind::invalid, 0, "no program to start");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) {
    // A NUL inside an argument would silently shorten it once the child reads it as a C string.
    if (a.find('\0') != std::string::npos) {
      return fail(ErrorKind::invalid, 0, str_cat("argument of ", argv[0], " holds a NUL"));
    }
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (env != nullptr) {
    envp.reserve(env->size() + 1);
    for (const auto& v : *env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
  }
  // With no `env`, the child gets this process's environment unchanged.
  char** const child_env = env != nullptr ? envp.data() : environ;

  SpawnActions actions;
  SpawnAttr attr;
  // ENOMEM is reported for a failed init because the init's own return code is not kept.
  if (!actions.ok() || !attr.ok()) return std::unexpected(start_error(argv[0], ENOMEM));

  Started started;
  // Pipe ends the child keeps; this side's copies close when the function returns.
  std::array<UniqueFd, 3> child_ends;
  const std::array<Stdio, 3> modes = {in, out, err};
  // Stdio::inherit adds no action, so the child keeps this process's descriptor of that number.
  for (int target = 0; target < 3; ++target) {
    const Stdio mode = modes[static_cast<std::size_t>(target)];
    int rc = 0;
    if (mode == Stdio::pipe) {
      auto p = make_pipe();
      if (!p) return std::unexpected(p.error());
      UniqueFd& child_end = child_ends[static_cast<std::size_t>(target)];
      // For stdin the child keeps the read end; for stdout and stderr it keeps the write end, and
      // `started` holds the opposite end.
      if (target == 0) {
        child_end = std::move(p->read);
        started.in = std::move(p->write);
      } else {
        child_end = std::move(p->write);
        (target == 1 ? started.out : started.err) = std::move(p->read);
      }
      // dup2 onto 0..2 makes a descriptor without close-on-exec, so that copy survives exec while
      // the original above 2 is closed by close-on-exec and by the closefrom below.
      rc = posix_spawn_file_actions_adddup2(actions.get(), child_end.get(), target);
    } else if (mode == Stdio::null) {
      rc = posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null",
                                            target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // An early return here closes every pipe end opened so far, in child_ends and in started
    // alike.
    if (rc != 0) return std::unexpected(start_error(argv[0], rc));
  }
  // Descriptors some library opened without close-on-exec must not leak either.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3); rc != 0) {
    return std::unexpected(start_error(argv[0], rc));
  }

  // The empty mask unblocks every signal in the child, whatever the calling thread blocks.
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t defaults;
  sigemptyset(&defaults);
  // This process ignores SIGPIPE; an ignored signal would stay ignored across exec.
  sigaddset(&defaults, SIGPIPE);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // SETPGROUP with group 0 (set below) makes the child's group id its own pid; SETSID makes it
  // leader of a new session and group. The pgroup value is stored in both cases but applied only
  // under SETPGROUP.
  flags |= grouping == Grouping::own_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  if (posix_spawnattr_setflags(attr.get(), flags) != 0 ||
      posix_spawnattr_setsigmask(attr.get(), &empty) != 0 ||
      posix_spawnattr_setsigdefault(attr.get(), &defaults) != 0 ||
      posix_spawnattr_setpgroup(attr.get(), 0) != 0) {
    return std::unexpected(start_error(argv[0], EINVAL));
  }

  // "./tool" or "/bin/sh" is run as given; "sh" is searched on PATH.
  const bool has_slash = argv[0].find('/') != std::string::npos;
  pid_t pid = -1;
  const int rc =
      has_slash ? posix_spawn(&pid, args[0], actions.get(), attr.get(), args.data(), child_env)
                : posix_spawnp(&pid, args[0], actions.get(), attr.get(), args.data(), child_env);
  if (rc != 0) return std::unexpected(start_error(argv[0], rc));
  started.pid = pid;
  return started;
}

// Without WUNTRACED, waitpid reports only children that ended, so a status is either signaled or
// exited.
ExitStatus decode_status(int status) {
  if (WIFSIGNALED(status)) return ExitStatus::signaled(WTERMSIG(status));
  return ExitStatus::exited(WEXITSTATUS(status));
}

// waitpid retried on EINTR: the status, none (only with WNOHANG) while it runs.
Result<std::optional<ExitStatus>> reap(pid_t pid, int options) {
  // Loops only when waitpid failed with EINTR; r == 0 can only come back under WNOHANG.
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, options);
    if (r == pid) return decode_status(status);
    if (r == 0) return std::nullopt;
    if (errno != EINTR) return std::unexpected(io_error(errno, str_cat("waitpid ", pid)));
  }
}

// Without WNOHANG, waitpid never returns 0, so reap yields either an error or a status.
Result<ExitStatus> reap_blocking(pid_t pid) {
  auto r = reap(pid, 0);
  if (!r) return std::unexpected(r.error());
  assert(r->has_value());
  return **r;
}

// Signalling -pid reaches the whole group whose id is pid, which start() made the child's own, so
// grandchildren still in it die too; errors of kill and reap are ignored.
void kill_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  // The child may have left its group; it must die all the same, or the reap would hang.
  ::kill(pid, SIGKILL);
  (void)reap(pid, 0);
}

// Milliseconds for poll until `deadline`, rounded up; -1 without one.
int poll_timeout(std::optional<std::chrono::nanoseconds> deadline, const Clock& clock,
                 int cap_ms = INT_MAX) {
  // Without a deadline the cap itself is the wait, and the default cap means -1 (no limit).
  if (!deadline) return cap_ms == INT_MAX ? -1 : cap_ms;
  const auto left = *deadline - clock.monotonic();
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  // Rounding up keeps poll from waking before the deadline: 1.2 ms left waits 2 ms, whereas
  // rounding down would wait 1 ms and then spin on 0 ms polls for the last 0.2 ms. With cap 10, 3
  // s left gives 10.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::min<int64_t>(ms, cap_ms));
}

// With no deadline this is never past.
bool past(std::optional<std::chrono::nanoseconds> deadline, const Clock& clock) {
  return deadline && clock.monotonic() >= *deadline;
}

Error timeout_error(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  return Error{ErrorKind::timeout, 0,
               str_cat(argv[0], " was stopped after ", static_cast<int64_t>(limit.count()), " ms")};
}

// Reads what is available on `fd` into `out`; closes `fd` at end of file or on error.
void drain(UniqueFd& fd, std::string& out) {
  // At most one successful read per call, so each readiness that poll reports yields at most one
  // read before poll is consulted again; end of file (n == 0) and any other error fall through to
  // the close.
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    fd.reset();
    return;
  }
}

// Writes the next piece of `input` to the non-blocking `fd`; closes `fd` when
// everything is written or the child stopped reading (EPIPE).
void feed(UniqueFd& fd, std::string_view input, std::size_t& written) {
  for (;;) {
    // Writes at most 64 KiB per call and the non-blocking pipe may take fewer; `written` advances
    // by what was taken, so 100000 bytes go out as 65536 and then the remaining 34464, possibly in
    // smaller parts.
    const std::size_t piece = std::min<std::size_t>(input.size() - written, 65536);
    const ssize_t n = ::write(fd.get(), input.data() + written, piece);
    if (n >= 0) {
      written += static_cast<std::size_t>(n);
      if (written == input.size()) fd.reset();
      return;
    }
    if (errno == EINTR) continue;
    // EAGAIN means the pipe is full, so the descriptor stays open for the next POLLOUT; any other
    // error, such as EPIPE, drops the rest of the input.
    if (errno != EAGAIN) fd.reset();
    return;
  }
}

}  // namespace

// Process-wide; the previous action is not kept.
void ignore_sigpipe() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

Result<RunResult> run(const std::vector<std::string>& argv, const RunOptions& options) {
  return run(argv, options, system_clock());
}

Result<RunResult> run(const std::vector<std::string>& argv, const RunOptions& options,
                      const Clock& clock) {
  // With empty input no pipe is made at all, so the child reads end of file at once.
  const Stdio in_mode = options.input.empty() ? Stdio::null : Stdio::pipe;
  auto started = start(argv, in_mode, Stdio::pipe, Stdio::pipe, Grouping::own_group);
  if (!started) return std::unexpected(started.error());
  const pid_t pid = started->pid;
  UniqueFd in = std::move(started->in);
  UniqueFd out = std::move(started->out);
  UniqueFd err = std::move(started->err);

  std::optional<std::chrono::nanoseconds> deadline;
  // The deadline is fixed after the child started, so time spent starting it does not count.
  if (options.timeout) deadline = clock.monotonic() + *options.timeout;

  // A child that stops reading early must not end this process through SIGPIPE.
  ScopedSigpipeBlock no_sigpipe;
  // Non-blocking writes let feed() return on a full pipe instead of stalling while output piles up
  // unread; if the flag cannot be set, the input is abandoned and the child sees end of file.
  if (in && fcntl(in.get(), F_SETFL, fcntl(in.get(), F_GETFL) | O_NONBLOCK) != 0) in.reset();

  RunResult result;
  std::size_t written = 0;
  while (in || out || err) {
    if (past(deadline, clock)) {
      in.reset();
      out.reset();
      err.reset();
      kill_group_and_reap(pid);
      return std::unexpected(timeout_error(argv, *options.timeout));
    }
    // Rebuilt every round because closed descriptors must drop out of the set; while the loop runs
    // at least one is open.
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    auto watch = [&](const UniqueFd& fd, short events) {
      if (fd) fds[count++] = pollfd{fd.get(), events, 0};
    };
    watch(in, POLLOUT);
    watch(out, POLLIN);
    watch(err, POLLIN);
    // The timeout shrinks with the time left, so the loop wakes at the deadline even when the
    // child stays silent.
    const int ready = ::poll(fds.data(), count, poll_timeout(deadline, clock));
    if (ready < 0) {
      if (errno == EINTR) continue;
      const Error e = io_error(errno, "poll");
      kill_group_and_reap(pid);
      return std::unexpected(e);
    }
    // Entries are matched by descriptor rather than position, since positions shift as streams
    // close; each branch also checks the descriptor is still open.
    for (nfds_t i = 0; i < count; ++i) {
      const pollfd& p = fds[i];
      if (p.revents == 0) continue;
      if (in && p.fd == in.get()) {
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
          in.reset();  // the child closed its input; the rest is not wanted
        } else {
          feed(in, options.input, written);
        }
      } else if (out && p.fd == out.get()) {
        // POLLHUP with data still buffered is read normally; the stream closes only when read
        // returns 0.
        drain(out, result.out);
      } else if (err && p.fd == err.get()) {
        drain(err, result.err);
      }
    }
  }

  // Both outputs are closed; the child itself may still be running.
  if (!deadline) {
    auto status = reap_blocking(pid);
    if (!status) return std::unexpected(status.error());
    result.status = *status;
    return result;
  }
  // With a deadline the child is checked without blocking so the deadline can still fire, e.g. for
  // a child that closed its outputs but keeps running.
  for (;;) {
    auto status = reap(pid, WNOHANG);
    if (!status) return std::unexpected(status.error());
    if (*status) {
      result.status = **status;
      return result;
    }
    if (past(deadline, clock)) {
      kill_group_and_reap(pid);
      return std::unexpected(timeout_error(argv, *options.timeout));
    }
    // No descriptor tells when a child ends; look again shortly.
    ::poll(nullptr, 0, poll_timeout(deadline, clock, 10));
  }
}

Child::Child(pid_t pid, UniqueFd in, UniqueFd out, UniqueFd err)
    : pid_(pid), stdin_(std::move(in)), stdout_(std::move(out)), stderr_(std::move(err)) {}

// other.pid_ becomes -1, so the moved-from Child neither kills nor reaps the process on
// destruction.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      stdin_(std::move(other.stdin_)),
      stdout_(std::move(other.stdout_)),
      stderr_(std::move(other.stderr_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process this Child held is killed and reaped first, unless already reaped, so assigning
    // over a live Child leaves no orphan or zombie.
    finish();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    stdin_ = std::move(other.stdin_);
    stdout_ = std::move(other.stdout_);
    stderr_ = std::move(other.stderr_);
  }
  return *this;
}

Child::~Child() {
  finish();
}

// Pipes close before the kill; a child already reaped (status_ set) is not signalled, since its
// pid may by then name another process.
void Child::finish() {
  stdin_.reset();
  stdout_.reset();
  stderr_.reset();
  if (pid_ > 0 && !status_) kill_group_and_reap(pid_);
  pid_ = -1;
}

Result<std::optional<ExitStatus>> Child::try_wait() {
  // Repeat calls are answered from the stored status, as waitpid on a reaped pid would fail.
  if (status_) return status_;
  if (pid_ <= 0) return fail(ErrorKind::invalid, 0, "no child");
  // A none result is stored too, which leaves status_ empty for the next call.
  auto r = reap(pid_, WNOHANG);
  if (!r) return std::unexpected(r.error());
  status_ = *r;
  return *r;
}

Result<ExitStatus> Child::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return fail(ErrorKind::invalid, 0, "no child");
  auto r = reap_blocking(pid_);
  if (!r) return std::unexpected(r.error());
  status_ = *r;
  return *r;
}

// The vector stays inside `env` until start returns, so the pointer passed to it stays valid.
Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
  auto env = child_environment(options);
  if (!env) return std::unexpected(env.error());
  auto started = start(argv, options.stdin_mode, options.stdout_mode, options.stderr_mode,
                       Grouping::own_group, env->has_value() ? &**env : nullptr);
  if (!started) return std::unexpected(started.error());
  return Child(started->pid, std::move(started->in), std::move(started->out),
               std::move(started->err));
}

Result<pid_t> start_detached(const std::vector<std::string>& argv) {
  // A new session takes the child out of this process's session and group, so signals sent to this
  // process's group do not reach it.
  auto started = start(argv, Stdio::null, Stdio::null, Stdio::null, Grouping::own_session);
  if (!started) return std::unexpected(started.error());
  const pid_t pid = started->pid;
  try {
    // One thread per detached child, blocked in waitpid; it captures only the pid.
    std::thread([pid] { (void)reap(pid, 0); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by init once this process ends.
  }
  return pid;
}

}  // namespace vorn
