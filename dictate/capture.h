#pragma once
// What the helper needs of the capture sources: a microphone engine with an
// input tap (the microphone alone), and a capture stream that delivers the
// desktop's sound output and, when asked, the microphone as sample buffers
// (system audio, alone or with the microphone). Backends implement these;
// `unavailable_capture.h` answers as a machine without devices does, and
// tests use the scripted ones in testing/.
//
// Threading contract for backends:
// - An engine calls the tap from one thread at a time, between a successful
//   `start` and the return of `stop`.
// - A stream calls every output of its own on one serial thread, between a
//   successful `start_capture` and the return of `stop_capture`; the
//   delegate's `did_stop` may come from any thread, at most once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dictate/audio.h"
#include "dictate/speech.h"

namespace vorn::dictate {

// Whether the user lets the helper record; answered at once.
class Permissions {
 public:
  virtual ~Permissions() = default;
  [[nodiscard]] virtual bool request_microphone() = 0;
};

// The microphone engine.
class InputEngine {
 public:
  using Tap = std::function<void(const PcmBuffer&)>;
  virtual ~InputEngine() = default;
  // The hardware input format of `bus`; a sample rate not above 0 means
  // there is no input device.
  [[nodiscard]] virtual AudioFormat input_format(int bus) = 0;
  // Buffers of `buffer_size` frames in `format` go to `tap` once started.
  virtual void install_tap(int bus, uint32_t buffer_size, const AudioFormat& format, Tap tap) = 0;
  virtual void prepare() = 0;
  [[nodiscard]] virtual std::optional<PlatformError> start() = 0;
  // Returns once the tap is no longer called.
  virtual void stop() = 0;
  virtual void remove_tap(int bus) = 0;
};

// What a capture stream delivers, in the values CoreMedia gives.
enum class OutputType { screen = 0, audio = 1, microphone = 2 };

struct SampleBuffer {
  // The audio format of the samples; none when the buffer describes none.
  std::optional<AudioFormat> format;
  int64_t num_samples = 0;
  // The samples in `format`'s layout (blocks per channel when not interleaved).
  std::vector<unsigned char> data;

  // Copies `frames` frames from frame 0 into `out`, which must be in
  // `format` with room for them; 0 on success, a non-zero status otherwise.
  [[nodiscard]] int copy_pcm_into(PcmBuffer& out, uint32_t frames) const;
};

class CaptureStream;

class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void did_output(CaptureStream& stream, const SampleBuffer& buffer, OutputType type) = 0;
};

class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  // The stream stopped by itself.
  virtual void did_stop(CaptureStream& stream, const PlatformError& error) = 0;
};

// Something whose sound output can be captured (a display on the desktop
// the stream is attached to; a sound server's output on Linux).
struct Display {
  std::string id;
};

struct ShareableContent {
  std::vector<Display> displays;
};

struct StreamConfiguration {
  bool captures_audio = true;
  bool excludes_current_process_audio = true;
  double sample_rate = 48000;
  uint32_t channel_count = 2;
  uint32_t width = 2;
  uint32_t height = 2;
  double minimum_frame_interval = 1.0;     // seconds
  std::optional<bool> capture_microphone;  // none: the backend's default
};

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // `output` receives buffers of `type` on the stream's serial queue.
  [[nodiscard]] virtual std::optional<PlatformError> add_output(StreamOutput& output,
                                                                OutputType type) = 0;
  // Both wait until the backend has answered.
  [[nodiscard]] virtual std::optional<PlatformError> start_capture() = 0;
  [[nodiscard]] virtual std::optional<PlatformError> stop_capture() = 0;
};

class CaptureKit {
 public:
  virtual ~CaptureKit() = default;
  struct Content {
    std::optional<ShareableContent> content;
    std::optional<PlatformError> error;
  };
  [[nodiscard]] virtual Content shareable_content() = 0;
  [[nodiscard]] virtual std::unique_ptr<CaptureStream> make_stream(
      const Display& display, const StreamConfiguration& configuration,
      StreamDelegate& delegate) = 0;
};

}  // namespace vorn::dictate
