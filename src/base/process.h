#pragma once
// Child processes: run to completion, run alongside with pipes, or start detached.
//
// Programs are started from an argument vector, never through a shell (unless
// the caller names /bin/sh itself). argv[0] is the program: a path when it
// holds a '/', otherwise a name looked up on PATH. Every pipe end this module
// makes is close-on-exec and every child starts with only its three standard
// streams open, so no child inherits another child's pipe. Children start with
// an empty signal mask and SIGPIPE at its default action.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/fd.h"
#include "base/time.h"

namespace vorn {

// Ignores SIGPIPE for the whole process, so writing to a pipe whose reader has
// gone fails with EPIPE instead of ending the program. Called once at start-up.
void ignore_sigpipe();

// How a child ended.
enum class ExitKind { exited, signaled };

struct ExitStatus {
  ExitKind kind = ExitKind::exited;
  int code = 0;  // the exit status when exited, the signal number when signaled

  [[nodiscard]] static ExitStatus exited(int status) { return {ExitKind::exited, status}; }
  [[nodiscard]] static ExitStatus signaled(int signal) { return {ExitKind::signaled, signal}; }
  // Exited with status 0.
  [[nodiscard]] bool success() const { return kind == ExitKind::exited && code == 0; }

  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// ---- Run to completion ----

struct RunOptions {
  // Bytes written to the child's standard input, which is then closed. Empty:
  // standard input is the null device.
  std::string input;
  // After this long the child (with its whole process group) is killed and
  // reaped and the run fails with ErrorKind::timeout. None: no limit.
  std::optional<std::chrono::milliseconds> timeout;
};

struct RunResult {
  ExitStatus status;
  std::string out;  // everything the child wrote to standard output
  std::string err;  // everything it wrote to standard error
};

// Runs argv[0] with `argv` and waits until it has ended and both output
// streams are closed, feeding `input` and reading both outputs at once (no
// deadlock on large data either way). The child leads a process group of its
// own. Fails with ErrorKind::not_found when the program does not exist,
// ErrorKind::process when it cannot be started otherwise, ErrorKind::invalid
// for an empty argv or an argument holding a NUL, ErrorKind::timeout as above.
// A child that ends with a non-zero status or by a signal is a success here:
// look at `status`.
[[nodiscard]] Result<RunResult> run(const std::vector<std::string>& argv,
                                    const RunOptions& options = {});
// As above, measuring the time-out on `clock`'s monotonic reading.
[[nodiscard]] Result<RunResult> run(const std::vector<std::string>& argv, const RunOptions& options,
                                    const Clock& clock);

// ---- Run alongside ----

// What one standard stream of a spawned child is connected to.
enum class Stdio {
  pipe,     // a pipe whose other end the Child holds
  null,     // the null device
  inherit,  // this process's own stream
};

struct SpawnOptions {
  Stdio stdin_mode = Stdio::pipe;
  Stdio stdout_mode = Stdio::pipe;
  Stdio stderr_mode = Stdio::null;
  // The child's environment is this process's, with each "NAME=value" of
  // `set_env` put in place of any variable of that name and each name of
  // `unset_env` removed (a name in both is set).
  std::vector<std::string> set_env;
  std::vector<std::string> unset_env;
};

// A running child and this side's ends of its pipes. Move-only; not for use by
// two threads at once (move the pipe ends out to share the work).
//
// Dropping a Child closes its pipe ends and, unless it has been reaped by
// wait() or try_wait(), kills its process group with SIGKILL and reaps it, so
// no zombie is left. To let a child finish on its own, close its input and
// wait() before dropping it.
class Child final {
 public:
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  [[nodiscard]] pid_t pid() const { return pid_; }
  // The write end of its standard input; not open unless Stdio::pipe.
  [[nodiscard]] UniqueFd& stdin_pipe() { return stdin_; }
  // The read ends of its standard output and error; not open unless Stdio::pipe.
  [[nodiscard]] UniqueFd& stdout_pipe() { return stdout_; }
  [[nodiscard]] UniqueFd& stderr_pipe() { return stderr_; }

  // Reaps the child if it has ended, without blocking: its status, or none
  // while it runs. Once reaped, the same status again.
  [[nodiscard]] Result<std::optional<ExitStatus>> try_wait();
  // Blocks until the child has ended and reaps it. Once reaped, the same status again.
  [[nodiscard]] Result<ExitStatus> wait();

 private:
  friend Result<Child> spawn(const std::vector<std::string>& argv, const SpawnOptions& options);
  Child(pid_t pid, UniqueFd in, UniqueFd out, UniqueFd err);
  void finish();

  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
  UniqueFd stdin_;
  UniqueFd stdout_;
  UniqueFd stderr_;
};

// Starts argv[0] with `argv`, its streams and environment as `options` says;
// the child leads a process group of its own. Errors as for run(), and
// ErrorKind::invalid for an environment entry without a name and a '=' or
// holding a NUL.
[[nodiscard]] Result<Child> spawn(const std::vector<std::string>& argv,
                                  const SpawnOptions& options = {});

// ---- Start detached ----

// Starts argv[0] with `argv` in a session of its own with all three streams on
// the null device, and does not wait for it; it keeps running after this
// process ends. A thread of this process reaps it when it ends, so it leaves
// no zombie. Returns its process id. Errors as for run().
[[nodiscard]] Result<pid_t> start_detached(const std::vector<std::string>& argv);

}  // namespace vorn
