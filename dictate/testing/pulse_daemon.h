#pragma once
// A private PulseAudio daemon for tests: started on a runtime folder of its
// own, with null sinks in place of the speakers and the microphone, and ended
// by its own process id when the object goes (also when a test fails).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::dictate::testing {

class PulseDaemon {
 public:
  enum class Devices {
    // Null sink "sysout" (the default sink: the desktop's sound output) and
    // null sink "micfeed", whose monitor remapped as "mic" is the default
    // source (the microphone). Sound played into "micfeed" is heard by the
    // microphone.
    speakers_and_microphone,
    // Only the null sink "sysout"; the server then offers its monitor as the
    // default source.
    speakers_only,
    // No sink and no source.
    none,
  };
  static constexpr const char* kSpeakers = "sysout";
  static constexpr const char* kMicrophone = "micfeed";

  // A program the daemon or the playing needs that is not installed; none
  // when all are there.
  [[nodiscard]] static std::optional<std::string> missing_program();

  // Starts the daemon in `dir` and waits until it takes clients. Null with a
  // reason (and the daemon's log) in `error` when it cannot start.
  [[nodiscard]] static std::unique_ptr<PulseDaemon> start(const std::filesystem::path& dir,
                                                          Devices devices, std::string& error);
  ~PulseDaemon();
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  // "PULSE_SERVER=…" naming this daemon, for the helper and the tools.
  [[nodiscard]] std::string server_variable() const;
  // Plays a sound file into `sink` and returns once it has been played; an
  // error text when paplay fails or takes longer than `timeout`.
  [[nodiscard]] std::optional<std::string> play(const std::string& sink, const std::string& file,
                                                std::chrono::milliseconds timeout) const;
  // Plays into several sinks at once (pairs of sink and file).
  [[nodiscard]] std::optional<std::string> play_together(
      const std::vector<std::pair<std::string, std::string>>& sink_files,
      std::chrono::milliseconds timeout) const;
  // The server goes away at once (SIGKILL), as a crashed server does.
  void kill_now();
  // The daemon's log so far.
  [[nodiscard]] std::string log() const;

 private:
  PulseDaemon() = default;
  void end(int signal, std::chrono::milliseconds grace);

  std::filesystem::path dir_;
  std::filesystem::path socket_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// `text` spoken by espeak-ng at `pitch` with `lead` and `tail` seconds of
// silence around it, written to `path` as WAV; an error text otherwise.
[[nodiscard]] std::optional<std::string> speak_padded(const std::string& text, int pitch,
                                                      double lead, double tail,
                                                      const std::string& path);

}  // namespace vorn::dictate::testing
