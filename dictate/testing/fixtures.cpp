/*
 * Test fixtures that make sine tones and espeak-ng speech, write them as 16-bit WAV through
 * libsndfile, write a JSGF grammar of the two test sentences and cut an audio file into PCM
 * buffers. Child wraps a spawned process whose three standard streams are pipes. read_line keeps
 * unread standard output in out_buf_ and hands out whole lines, and read_rest repeats it under one
 * shared deadline. wait polls a pidfd until the process ends or the deadline passes. read_stderr
 * takes only what is already readable, which is why it belongs after wait.
 */
#include "dictate/testing/fixtures.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>

#include "base/fd.h"

namespace vorn::dictate::testing {

// Sample i is amplitude·sin(2π·hz·i/rate + phase), so hz 1000 at rate 8000 repeats every 8
// samples.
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
  // Integer division drops samples that do not fill a whole frame, so 7 samples with 2 channels
  // write 3 frames.
  const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
  bool ok = sf_writef_float(f, samples.data(), frames) == frames;
  // sf_close is evaluated first, so the handle is released even after a short write; either
  // failure gives false.
  return sf_close(f) == 0 && ok;
}

namespace {

// Runs argv with a 30-second time-out and gives its exit code only when it ended by exiting; a run
// that could not start or ended otherwise gives none.
std::optional<int> run_quietly(const std::vector<std::string>& argv) {
  auto ran = ::vorn::run(argv, {.timeout = std::chrono::seconds(30)});
  if (!ran || ran->status.kind != ExitKind::exited) return std::nullopt;
  return ran->status.code;
}

}  // namespace

// A missing exit code means espeak-ng could not be run, a non-zero one means it failed, and zero
// gives no error text.
std::optional<std::string> speak(const std::string& text, int pitch, const std::string& path) {
  auto status =
      run_quietly({"espeak-ng", "-v", "en-us", "-p", std::to_string(pitch), "-w", path, text});
  if (!status) return "espeak-ng could not be run";
  if (*status != 0) return "espeak-ng failed with status " + std::to_string(*status);
  return std::nullopt;
}

void write_sentence_grammar(const std::string& path) {
  // The temporary stream is flushed and closed at the end of the statement, so the grammar is
  // complete on return; a file that cannot be opened goes unreported.
  std::ofstream(path) << "#JSGF V1.0;\ngrammar sentences;\npublic <sentence> = " << kSentenceLow
                      << " | " << kSentenceHigh << ";\n";
}

// Each pass reads into a fresh buffer of `chunk` frames; the buffer of the read that hit an error
// or gave zero frames is dropped, and chunks read before an error are kept.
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
  auto process = ::vorn::spawn(argv, {.stdin_mode = Stdio::pipe,
                                      .stdout_mode = Stdio::pipe,
                                      .stderr_mode = Stdio::pipe,
                                      .set_env = env,
                                      .unset_env = unset});
  if (!process) return nullptr;
  // Plain new because the constructor is private and std::make_unique cannot reach it.
  return std::unique_ptr<Child>(new Child(std::move(*process)));
}

// Members are initialised in declaration order (in_, out_, err_, process_), so the pipes are taken
// out of `process` before it is moved into process_.
Child::Child(::vorn::Child process)
    : in_(std::move(process.stdin_pipe())),
      out_(std::move(process.stdout_pipe())),
      err_(std::move(process.stderr_pipe())),
      process_(std::move(process)) {}

Child::~Child() = default;

// A whole line already in out_buf_ is served before the pipe is touched, so lines from an earlier
// read come first. Otherwise it polls standard output until the deadline and appends up to 4096
// bytes per read. After end of output, a last fragment without a line feed is not returned.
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
    pollfd p{out_.get(), POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    // An interrupted poll retries with the time left recomputed.
    if (r < 0 && errno == EINTR) continue;
    // Zero means the time-out passed; other poll errors also give none.
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::read(out_.get(), buf, sizeof buf);
    // A read error is treated like end of output.
    if (n <= 0) {
      out_eof_ = true;
      continue;
    }
    out_buf_.append(buf, static_cast<std::size_t>(n));
  }
}

// Every read_line gets what is left of one deadline. Once that is negative, only lines already
// buffered still come back. Collection stops at the first none.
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
  // A helper that has gone shows in what it printed and in its status.
  if (in_) (void)write_all(in_.get(), bytes);
}

// Dropping the write end gives the child end of input; a later write does nothing because in_ is
// then empty.
void Child::close_stdin() {
  in_.reset();
}

// Returns none at once when the process was already killed at an earlier time-out.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // A pidfd turns "has it ended?" into something poll can wait on.
  UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, process_->pid(), 0)));
  for (;;) {
    auto ended = process_->try_wait();
    // The outer optional fails when waiting fails; the inner one holds a status once the process
    // has ended. A signal gives none.
    if (ended && ended->has_value()) {
      const ExitStatus status = **ended;
      return status.kind == ExitKind::exited ? std::optional<int>(status.code) : std::nullopt;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A failed try_wait, a passed deadline or a missing pidfd all end the child here, so a
    // pidfd_open failure kills a child that has not ended yet.
    if (!ended || left.count() <= 0 || !pidfd) {
      process_.reset();  // kills and reaps it
      return std::nullopt;
    }
    pollfd p{pidfd.get(), POLLIN, 0};
    (void)poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Polling with a zero time-out stops as soon as nothing is pending, so it never waits for the
// child to write more.
std::string Child::read_stderr() {
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd p{err_.get(), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    ssize_t n = ::read(err_.get(), buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vorn::dictate::testing
