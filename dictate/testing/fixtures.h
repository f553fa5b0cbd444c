#pragma once
// Audio made at test time (tones, espeak-ng speech), a grammar for exact
// recognition of the test sentences, and line-wise talk with a child process
// (on the base process runner) with time-outs for running the built helper.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "base/process.h"
#include "dictate/audio.h"

namespace vorn::dictate::testing {

inline constexpr const char* kSentenceLow = "hello world this is a test of the dictation helper";
inline constexpr const char* kSentenceHigh = "please buy some milk and bread tomorrow morning";

// `frames` samples of a sine of `hz` at `rate`, amplitude `amplitude`.
[[nodiscard]] std::vector<float> tone(double hz, double rate, std::size_t frames,
                                      float amplitude = 0.5f, double phase = 0);

// Writes frames of `channels` interleaved floats as 16-bit WAV; false on failure.
bool write_wav(const std::string& path, const std::vector<float>& samples, double rate,
               uint32_t channels);

// Speaks `text` with espeak-ng (American English, pitch 0–99) into a WAV file.
// Returns an error text when espeak-ng is missing or fails.
[[nodiscard]] std::optional<std::string> speak(const std::string& text, int pitch,
                                               const std::string& path);

// A JSGF grammar accepting exactly the two test sentences, written to `path`.
void write_sentence_grammar(const std::string& path);

// The whole file as buffers of at most `chunk` frames in its processing
// format; empty when it cannot be read.
[[nodiscard]] std::vector<std::unique_ptr<PcmBuffer>> read_chunks(const std::string& path,
                                                                  uint32_t chunk);

// A started program with pipes on its three standard streams; dropping it
// kills and reaps the program.
class Child {
 public:
  // `env` entries replace or add variables ("NAME=value"); `unset` removes them.
  [[nodiscard]] static std::unique_ptr<Child> start(const std::vector<std::string>& argv,
                                                    const std::vector<std::string>& env = {},
                                                    const std::vector<std::string>& unset = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of standard output without its line feed; none on time-out
  // or at the end of output.
  [[nodiscard]] std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // Every remaining line of standard output until it ends (or the time-out).
  [[nodiscard]] std::vector<std::string> read_rest(std::chrono::milliseconds timeout);
  void write(const std::string& bytes);
  void close_stdin();
  // The exit status; none on time-out (the child is then killed) or a signal.
  [[nodiscard]] std::optional<int> wait(std::chrono::milliseconds timeout);
  // Standard error so far (call after `wait`).
  [[nodiscard]] std::string read_stderr();

 private:
  explicit Child(::vorn::Child process);

  UniqueFd in_;
  UniqueFd out_;
  UniqueFd err_;
  std::optional<::vorn::Child> process_;  // none once killed at a time-out
  std::string out_buf_;
  bool out_eof_ = false;
};

}  // namespace vorn::dictate::testing
