#pragma once
// Capture sources over a PulseAudio server (or PipeWire's PulseAudio
// service): the microphone is the server's default source, the desktop's
// sound output is the monitor of a sink. The helper never starts a server of
// its own; one is found as the client library finds it (`PULSE_SERVER`, the
// runtime folder of `XDG_RUNTIME_DIR`, the client configuration).
//
// Each object keeps one connection with its own main-loop thread. Audio is
// handed on from a serial thread of the object's own, so a slow consumer never
// holds up the server connection.
//
// Both take the format their audio is to arrive in (the recogniser's own, in
// the helper): the server converts into it, so nothing is converted on the
// helper's audio threads. Without one, audio comes at the source's own rate
// and channels (the microphone) or the stream configuration's (the desktop's
// sound), as 32-bit floats.

#include <memory>
#include <optional>

#include "dictate/capture.h"

namespace vorn::dictate {

namespace pulse {
class Session;
}

// The microphone alone: the default source, in buffers of exactly the tap's
// size. No server, or a server without a default source, has no input device.
class PulseInputEngine final : public InputEngine {
 public:
  // `delivered` is taken as interleaved.
  explicit PulseInputEngine(std::optional<AudioFormat> delivered = std::nullopt);
  ~PulseInputEngine() override;

  // The delivered format, or the default source's rate and channels as
  // interleaved 32-bit floats; a rate of 0 when there is no server or no source.
  AudioFormat input_format(int bus) override;
  void install_tap(int bus, uint32_t buffer_size, const AudioFormat& format, Tap tap) override;
  void prepare() override {}
  // Starts recording the default source; the server's error otherwise.
  std::optional<PlatformError> start() override;
  // Returns once the tap is no longer called; audio short of a whole buffer
  // is dropped.
  void stop() override;
  void remove_tap(int bus) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The screen-capture stream's stand-in: "displays" are the server's sinks
// (the default first), and a stream captures the monitor of one of them as
// its audio output and, when asked, the default source as its microphone
// output, both in the kit's delivered format when it has one. Both outputs are
// delivered on the stream's one serial thread. A
// stream that loses its server tells its delegate once; one that is stopped
// on purpose tells nothing.
class PulseCaptureKit final : public CaptureKit {
 public:
  // `delivered` is taken as interleaved.
  explicit PulseCaptureKit(std::optional<AudioFormat> delivered = std::nullopt);
  ~PulseCaptureKit() override;

  // The server's sinks; the server's error (e.g. "Connection refused") when
  // it cannot be reached.
  Content shareable_content() override;
  // Null when no server can be reached.
  std::unique_ptr<CaptureStream> make_stream(const Display& display,
                                             const StreamConfiguration& configuration,
                                             StreamDelegate& delegate) override;

 private:
  std::optional<AudioFormat> delivered_;
  std::shared_ptr<pulse::Session> session_;
};

}  // namespace vorn::dictate
