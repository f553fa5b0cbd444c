#include "dictate/testing/fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

extern char** environ;

namespace vorn::dictate::testing {

std::vector<float> tone(double hz, double rate, std::size_t frames, float amplitude, double phase) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    out[i] = amplitude * static_cast<float>(std::sin(
                             2 * std::numbers::pi * hz * static_cast<double>(i) / rate + phase));
  }
  return out;
}

bool write_wav(const std::string& path, const std::vector<float>& samples, double rate,
               uint32_t channels) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = static_cast<int>(channels);
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  bool ok = sf_writef_float(f, samples.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

namespace {

std::optional<int> run_quietly(const std::vector<std::string>& argv) {
  auto child = Child::start(argv);
  if (child == nullptr) return std::nullopt;
  child->close_stdin();
  (void)child->read_rest(std::chrono::seconds(30));
  return child->wait(std::chrono::seconds(30));
}

}  // namespace

std::optional<std::string> speak(const std::string& text, int pitch, const std::string& path) {
  auto status =
      run_quietly({"espeak-ng", "-v", "en-us", "-p", std::to_string(pitch), "-w", path, text});
  if (!status) return "espeak-ng could not be run";
  if (*status != 0) return "espeak-ng failed with status " + std::to_string(*status);
  return std::nullopt;
}

void write_sentence_grammar(const std::string& path) {
  std::ofstream(path) << "#JSGF V1.0;\ngrammar sentences;\npublic <sentence> = " << kSentenceLow
                      << " | " << kSentenceHigh << ";\n";
}

std::vector<std::unique_ptr<PcmBuffer>> read_chunks(const std::string& path, uint32_t chunk) {
  std::vector<std::unique_ptr<PcmBuffer>> out;
  auto file = AudioFile::open(path);
  if (file == nullptr) return out;
  for (;;) {
    auto buf = PcmBuffer::make(file->processing_format(), chunk);
    auto r = file->read(*buf, chunk);
    if (r.error || r.frames == 0) break;
    out.push_back(std::move(buf));
  }
  return out;
}

std::unique_ptr<Child> Child::start(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& env,
                                    const std::vector<std::string>& unset) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(out, O_CLOEXEC) != 0) return nullptr;
  if (pipe2(err, O_CLOEXEC) != 0) return nullptr;

  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    std::string name = v.substr(0, v.find('='));
    bool drop = false;
    for (const auto& u : unset) drop = drop || name == u;
    for (const auto& n : env) drop = drop || n.substr(0, n.find('=')) == name;
    if (!drop) vars.push_back(v);
  }
  for (const auto& n : env) vars.push_back(n);
  std::vector<char*> envp, args;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (auto& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return nullptr;
  }
  std::unique_ptr<Child> c(new Child());
  c->pid_ = pid;
  c->in_ = in[1];
  c->out_ = out[0];
  c->err_ = err[0];
  return c;
}

Child::~Child() {
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_}) {
    if (fd >= 0) ::close(fd);
  }
}

std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = out_buf_.find('\n'); nl != std::string::npos) {
      std::string line = out_buf_.substr(0, nl);
      out_buf_.erase(0, nl + 1);
      return line;
    }
    if (out_eof_) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) {
      out_eof_ = true;
      continue;
    }
    out_buf_.append(buf, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> Child::read_rest(std::chrono::milliseconds timeout) {
  std::vector<std::string> lines;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (auto line = read_line(std::chrono::duration_cast<std::chrono::milliseconds>(
             deadline - std::chrono::steady_clock::now()))) {
    lines.push_back(*line);
  }
  return lines;
}

void Child::write(const std::string& bytes) {
  std::size_t done = 0;
  while (in_ >= 0 && done < bytes.size()) {
    ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Child::close_stdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  // A pidfd turns "has it ended?" into something poll can wait on.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || pidfd < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
      if (pidfd >= 0) ::close(pidfd);
      return std::nullopt;
    }
    pollfd p{pidfd, POLLIN, 0};
    (void)poll(&p, 1, static_cast<int>(left.count()));
  }
  if (pidfd >= 0) ::close(pidfd);
  reaped_ = true;
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::string Child::read_stderr() {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{err_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vorn::dictate::testing
