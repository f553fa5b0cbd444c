/*
 * Runs a private PulseAudio daemon for tests. start writes a startup script that creates null
 * sinks and opens the native Unix socket last. It forks and execs pulseaudio with an environment
 * whose home, runtime and state folders point into `dir`, then polls until the socket accepts a
 * connection or the process ends. The object holds the process id and a pidfd: end sends a signal,
 * waits on the pidfd for a grace period, then sends SIGKILL and reaps. play and play_together run
 * paplay through Child against this server, and speak_padded makes padded test speech.
 */
#include "dictate/testing/pulse_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dictate/testing/fixtures.h"

// The process environment, copied and filtered for the daemon in start.
extern char** environ;

namespace vorn::dictate::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long a daemon gets to take clients: it does so in tens of milliseconds.
constexpr milliseconds kStartTimeout{10000};

// PATH entries are tried in order and the first executable match wins; an empty entry (as in
// "a::b") means the current folder, and an unset PATH falls back to /usr/bin:/bin.
std::optional<fs::path> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path p = fs::path(dir.empty() ? "." : dir) / name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return std::nullopt;
}

// Probes by connecting and closing at once. start rejects socket paths that do not fit sun_path,
// so strncpy does not cut the path here.
bool accepts_connections(const fs::path& socket_path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// With Devices::none only the protocol line is written.
std::string script(PulseDaemon::Devices devices, const fs::path& socket_path) {
  std::string s;
  if (devices == PulseDaemon::Devices::speakers_and_microphone) {
    s += "load-module module-null-sink sink_name=sysout "
         "sink_properties=device.description=Speakers\n"
         "load-module module-null-sink sink_name=micfeed "
         "sink_properties=device.description=MicrophoneFeed\n"
         "load-module module-remap-source source_name=mic master=micfeed.monitor "
         "source_properties=device.description=Microphone\n"
         "set-default-sink sysout\n"
         "set-default-source mic\n";
  } else if (devices == PulseDaemon::Devices::speakers_only) {
    s += "load-module module-null-sink sink_name=sysout "
         "sink_properties=device.description=Speakers\n";
  }
  // Last: once the socket answers, every device above exists.
  s += "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket_path.string() +
       "\n";
  return s;
}

}  // namespace

// Returns the first missing name in the order listed.
std::optional<std::string> PulseDaemon::missing_program() {
  for (const char* name : {"pulseaudio", "paplay", "espeak-ng"}) {
    if (!find_program(name)) return std::string(name);
  }
  return std::nullopt;
}

std::unique_ptr<PulseDaemon> PulseDaemon::start(const fs::path& dir, Devices devices,
                                                std::string& error) {
  auto program = find_program("pulseaudio");
  if (!program) {
    error = "pulseaudio is not installed";
    return nullptr;
  }
  std::unique_ptr<PulseDaemon> d(new PulseDaemon());
  d->dir_ = dir;
  const fs::path run = dir / "run";
  fs::create_directories(run / "pulse");
  // Both runtime folders are set to owner-only access, replacing whatever permissions they had.
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(run / "pulse", fs::perms::owner_all, fs::perm_options::replace);
  d->socket_ = run / "pulse" / "native";
  // sun_path needs room for the terminating NUL, so the length must be strictly below its size.
  if (d->socket_.string().size() >= sizeof(sockaddr_un::sun_path)) {
    error = "the socket path " + d->socket_.string() + " is too long for a Unix socket";
    return nullptr;
  }
  const fs::path config = dir / "daemon.pa";
  // The temporary stream closes at the end of the statement, so the script is complete before the
  // daemon reads it.
  std::ofstream(config) << script(devices, d->socket_);

  // A private daemon as root: it only warns. No session bus, no real-time
  // scheduling requests, nothing kept between runs, and no client may ask it
  // to leave or have it leave when idle.
  std::vector<std::string> args = {program->string(),
                                   "-n",
                                   "-F",
                                   config.string(),
                                   "--daemonize=no",
                                   "--system=false",
                                   "--fail=true",
                                   "--exit-idle-time=-1",
                                   "--disallow-exit=true",
                                   "--use-pid-file=false",
                                   "--realtime=false",
                                   "--high-priority=false",
                                   "--disable-shm=true",
                                   "--log-level=info",
                                   "--log-target=file:" + (dir / "daemon.log").string()};
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    // An entry without '=' takes the whole string as its name, because find gives npos.
    std::string name = v.substr(0, v.find('='));
    // Variables naming another server, a session bus or a display are dropped; the ones pointing
    // into `dir` are added below.
    if (name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "PULSE_SERVER" ||
        name == "PULSE_RUNTIME_PATH" || name == "PULSE_STATE_PATH" ||
        name == "DBUS_SESSION_BUS_ADDRESS" || name == "DISPLAY") {
      continue;
    }
    vars.push_back(v);
  }
  vars.push_back("HOME=" + dir.string());
  vars.push_back("XDG_RUNTIME_DIR=" + run.string());
  vars.push_back("PULSE_RUNTIME_PATH=" + (run / "pulse").string());
  vars.push_back("PULSE_STATE_PATH=" + (dir / "state").string());
  // The char pointers point into args and vars, built before fork so the child allocates nothing
  // before execve.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  const std::string cwd = dir.string();
  // Recorded before fork so the child can tell that its parent died before PR_SET_PDEATHSIG took
  // effect.
  const pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork failed: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec. A test process that dies takes
    // its daemon along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // The daemon's output goes to its log file, so its standard streams are pointed at /dev/null.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails.
    _exit(127);
  }
  d->pid_ = pid;
  // pidfd_ is -1 when pidfd_open fails; the polls below and end then fall back to plain timing.
  d->pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));

  const auto deadline = steady_clock::now() + kStartTimeout;
  for (;;) {
    int status = 0;
    // waitpid has already reaped the daemon here, so pid_ is cleared to keep the destructor from
    // signalling that id again.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      d->pid_ = -1;
      error = "the PulseAudio daemon ended (" +
              (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status))) +
              ") before it took clients; its log:\n" + d->log();
      return nullptr;
    }
    if (accepts_connections(d->socket_)) return d;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) {
      error = "the PulseAudio daemon took no clients within " +
              std::to_string(kStartTimeout.count()) + " ms; its log:\n" + d->log();
      return nullptr;  // the destructor ends it
    }
    // Wakes at once when the daemon ends; otherwise looks again shortly.
    pollfd p{d->pidfd_, POLLIN, 0};
    (void)poll(&p, d->pidfd_ >= 0 ? 1 : 0, static_cast<int>(std::min<long>(left.count(), 20)));
  }
}

// Asks the daemon to end with SIGTERM and allows up to 5 seconds before SIGKILL.
PulseDaemon::~PulseDaemon() {
  end(SIGTERM, milliseconds(5000));
  if (pidfd_ >= 0) ::close(pidfd_);
}

// pid_ of -1 means never started or already reaped, and resetting it at the end makes repeated
// calls do nothing. Without a pidfd, SIGKILL follows the signal at once. The blocking waitpid
// reaps the process either way.
void PulseDaemon::end(int signal, milliseconds grace) {
  if (pid_ <= 0) return;
  kill(pid_, signal);
  pollfd p{pidfd_, POLLIN, 0};
  if (pidfd_ < 0 || poll(&p, 1, static_cast<int>(grace.count())) <= 0) kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void PulseDaemon::kill_now() {
  end(SIGKILL, milliseconds(5000));
}

std::string PulseDaemon::server_variable() const {
  return "PULSE_SERVER=unix:" + socket_.string();
}

// Empty when the log file does not exist yet.
std::string PulseDaemon::log() const {
  std::ifstream in(dir_ / "daemon.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::string> PulseDaemon::play(const std::string& sink, const std::string& file,
                                             milliseconds timeout) const {
  return play_together({{sink, file}}, timeout);
}

// All players start before any is waited on, so they play at the same time. Each gets this server
// and a HOME in `dir`. They are then waited on in order under one shared deadline. On an early
// return, the players already started are dropped, which kills them.
std::optional<std::string> PulseDaemon::play_together(
    const std::vector<std::pair<std::string, std::string>>& sink_files,
    milliseconds timeout) const {
  std::vector<std::unique_ptr<Child>> players;
  for (const auto& [sink, file] : sink_files) {
    auto child = Child::start({"paplay", "--device=" + sink, file},
                              {server_variable(), "HOME=" + dir_.string()});
    if (child == nullptr) return "paplay could not be started";
    child->close_stdin();
    players.push_back(std::move(child));
  }
  const auto deadline = steady_clock::now() + timeout;
  for (auto& child : players) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    (void)child->read_rest(left);
    auto status =
        child->wait(std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()));
    // A missing status (time-out or signal) also differs from 0 and counts as failure.
    if (status != 0) {
      return "paplay failed (" + (status ? "status " + std::to_string(*status) : "timed out") +
             "): " + child->read_stderr();
    }
  }
  return std::nullopt;
}

// Speaks into path + ".speech.wav", reads it back in 8192-frame chunks and writes the frames
// interleaved between zero samples. For example, lead 0.5 with a 16000 Hz mono format gives 8000
// leading zeros.
std::optional<std::string> speak_padded(const std::string& text, int pitch, double lead,
                                        double tail, const std::string& path) {
  const std::string raw = path + ".speech.wav";
  if (auto err = speak(text, pitch, raw)) return err;
  auto file = AudioFile::open(raw);
  if (file == nullptr) return "cannot read " + raw;
  const AudioFormat format = file->processing_format();
  // lead·rate is truncated to whole frames before multiplying by channels, so the silence is
  // always whole frames.
  std::vector<float> samples(static_cast<std::size_t>(lead * format.sample_rate) * format.channels,
                             0.0f);
  for (const auto& chunk : read_chunks(raw, 8192)) {
    for (uint32_t f = 0; f < chunk->frame_length(); ++f) {
      for (uint32_t c = 0; c < format.channels; ++c) samples.push_back(chunk->sample(c, f));
    }
  }
  samples.resize(
      samples.size() + static_cast<std::size_t>(tail * format.sample_rate) * format.channels, 0.0f);
  if (!write_wav(path, samples, format.sample_rate, format.channels)) return "cannot write " + path;
  return std::nullopt;
}

}  // namespace vorn::dictate::testing
