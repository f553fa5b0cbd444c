#pragma once
// The helper's own audio values: formats, PCM buffers, a converter between
// formats (libsamplerate) and audio files (libsndfile). Every capture source
// and every recogniser speaks in these.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorn::dictate {

enum class SampleKind { float32, int16, int32 };

struct AudioFormat {
  double sample_rate = 0;
  uint32_t channels = 0;
  SampleKind kind = SampleKind::float32;
  // Interleaved: one block of frames; otherwise one block per channel.
  bool interleaved = false;

  bool operator==(const AudioFormat&) const = default;
  // Whether the format can carry audio: a finite rate above 0 and a channel.
  [[nodiscard]] bool is_valid() const;
  // For diagnostics, e.g. "16000 Hz, 1 ch, int16, interleaved".
  [[nodiscard]] std::string description() const;
};

[[nodiscard]] std::size_t bytes_per_sample(SampleKind kind);

// Audio samples in one format, with room for `capacity` frames of which the
// first `frame_length` hold audio.
class PcmBuffer {
 public:
  // None when the format is invalid or the capacity is 0 or too large.
  [[nodiscard]] static std::unique_ptr<PcmBuffer> make(const AudioFormat& format,
                                                       uint32_t capacity);

  [[nodiscard]] const AudioFormat& format() const { return format_; }
  [[nodiscard]] uint32_t capacity() const { return capacity_; }
  [[nodiscard]] uint32_t frame_length() const { return frame_length_; }
  // Clamped to the capacity.
  void set_frame_length(uint32_t frames);

  // The first sample of `channel` when the buffer holds samples of type T
  // (float, int16_t or int32_t), else null; successive frames are `stride()`
  // samples apart.
  template <class T>
  [[nodiscard]] T* channel_data(uint32_t channel);
  template <class T>
  [[nodiscard]] const T* channel_data(uint32_t channel) const {
    return const_cast<PcmBuffer*>(this)->channel_data<T>(channel);
  }
  [[nodiscard]] std::size_t stride() const { return format_.interleaved ? format_.channels : 1; }
  // The bytes where `channel` starts (for interleaved buffers, channel 0 is
  // where every frame starts).
  [[nodiscard]] unsigned char* channel_bytes(uint32_t channel);
  [[nodiscard]] const unsigned char* channel_bytes(uint32_t channel) const {
    return const_cast<PcmBuffer*>(this)->channel_bytes(channel);
  }

  // Sample `frame` of `channel` scaled to [-1, 1] (integers divided by 2^15 or 2^31).
  [[nodiscard]] float sample(uint32_t channel, uint32_t frame) const;
  // Stores `value` (nominally [-1, 1]) with integer kinds clamped to their range.
  void set_sample(uint32_t channel, uint32_t frame, float value);

 private:
  PcmBuffer(const AudioFormat& format, uint32_t capacity);

  AudioFormat format_;
  uint32_t capacity_;
  uint32_t frame_length_ = 0;
  std::vector<unsigned char> bytes_;
};

// Converts buffers of one format into another, keeping resampler state from
// one buffer to the next (the stream never ends as far as it is concerned).
// Same-rate input is copied through without resampling, so frame counts stay;
// input already in the output format is copied sample for sample.
class AudioConverter {
 public:
  // None when either format is invalid or the rates are too far apart.
  [[nodiscard]] static std::unique_ptr<AudioConverter> make(const AudioFormat& from,
                                                            const AudioFormat& to);
  ~AudioConverter();
  AudioConverter(const AudioConverter&) = delete;
  AudioConverter& operator=(const AudioConverter&) = delete;

  [[nodiscard]] const AudioFormat& from() const { return from_; }
  [[nodiscard]] const AudioFormat& to() const { return to_; }

  // Converts all of `in` into `out` (from its frame 0), setting out's frame
  // length; returns an error text when the conversion fails. Output that does
  // not fit in out's capacity is lost.
  [[nodiscard]] std::optional<std::string> convert(const PcmBuffer& in, PcmBuffer& out);

 private:
  AudioConverter(const AudioFormat& from, const AudioFormat& to);

  AudioFormat from_;
  AudioFormat to_;
  struct Resampler;
  std::unique_ptr<Resampler> resampler_;  // none when the rates are equal
  std::vector<float> mixed_;              // scratch: input mapped to the output channels
  std::vector<float> resampled_;
};

// An audio file opened for reading, delivered as 32-bit float, one block per
// channel, at the file's own rate and channel count.
class AudioFile {
 public:
  // None when the file cannot be opened as audio.
  [[nodiscard]] static std::unique_ptr<AudioFile> open(const std::string& path);
  ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  [[nodiscard]] const AudioFormat& processing_format() const { return format_; }
  [[nodiscard]] int64_t length_frames() const { return frames_; }

  // Reads up to `max_frames` (at most the buffer's capacity) into `buffer`,
  // which must be in the processing format. Returns the frames read (0 at the
  // end of the file) or an error text.
  struct ReadResult {
    uint32_t frames = 0;
    std::optional<std::string> error;
  };
  [[nodiscard]] ReadResult read(PcmBuffer& buffer, uint32_t max_frames);

 private:
  AudioFile() = default;
  void* handle_ = nullptr;  // SNDFILE*
  AudioFormat format_;
  int64_t frames_ = 0;
  std::vector<float> scratch_;
};

}  // namespace vorn::dictate
