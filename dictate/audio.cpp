/*
 * Holds PCM audio and converts it between formats for dictation. AudioFormat gives the rate, the
 * channel count, the sample kind and the layout. PcmBuffer owns a byte block of fixed capacity in
 * one such format, and reads or writes single samples as floats scaled to about -1..1. AudioFile
 * reads a sound file through libsndfile into a non-interleaved float32 buffer at the file's own
 * rate and channel count. AudioConverter then maps that buffer onto the target's channels and,
 * when the rates differ, resamples it with libsamplerate into a buffer of the target format. A
 * converter keeps its scratch vectors, and any resampler state it has, from one convert call to
 * the next.
 */
#include "dictate/audio.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn::dictate {

namespace {

// Largest buffer we agree to make: about 12 minutes of 48 kHz stereo float.
constexpr std::size_t kMaxBufferBytes = std::size_t{256} << 20;

// Live capture arrives in the recogniser's own format (the sound server
// converts it), so only files and streams in another format are resampled.
// Linear interpolation is the fastest of the library's converters that leaves
// the recogniser's texts and the resampled lengths as they were (zero-order
// hold gives a frame too many); on speech it costs a twentieth of the medium
// sinc.
constexpr int kResampler = SRC_LINEAR;

// The switch names every SampleKind, so "?" is returned only for a value outside the enum.
const char* kind_name(SampleKind kind) {
  switch (kind) {
    case SampleKind::float32:
      return "float32";
    case SampleKind::int16:
      return "int16";
    case SampleKind::int32:
      return "int32";
  }
  return "?";
}

// Float to integer without undefined behaviour: NaN becomes 0, everything
// else is clamped to the integer's range before the conversion.
template <class Int>
Int to_int_sample(float value, double scale) {
  // scale is 32768 for int16: 1.0f gives 32768, which is clamped to 32767, and -1.0f gives exactly
  // -32768. Rounding goes through nearbyint, so the current rounding mode applies.
  double v = static_cast<double>(value) * scale;
  if (std::isnan(v)) return 0;
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
  return static_cast<Int>(std::clamp(std::nearbyint(v), lo, hi));
}

}  // namespace

bool AudioFormat::is_valid() const {
  // A NaN or infinite rate fails isfinite, and a zero or negative rate fails the next test. Both
  // checks run before any size or ratio is worked out from the format.
  return std::isfinite(sample_rate) && sample_rate > 0 && channels > 0 && channels <= 64;
}

std::string AudioFormat::description() const {
  char rate[32];
  // %g drops a trailing ".0", so 16000.0 prints as "16000", while 22050.5 keeps its fraction.
  std::snprintf(rate, sizeof rate, "%g", sample_rate);
  return std::string(rate) + " Hz, " + std::to_string(channels) + " ch, " + kind_name(kind) +
         (interleaved ? ", interleaved" : ", non-interleaved");
}

std::size_t bytes_per_sample(SampleKind kind) {
  // float32 and int32 both take 4 bytes; only int16 takes 2.
  return kind == SampleKind::int16 ? 2 : 4;
}

// The constructor does no checks of its own, so buffers are meant to come from make, which
// validates the format and the size first.
PcmBuffer::PcmBuffer(const AudioFormat& format, uint32_t capacity)
    : format_(format),
      capacity_(capacity),
      bytes_(std::size_t{capacity} * format.channels * bytes_per_sample(format.kind)) {}

std::unique_ptr<PcmBuffer> PcmBuffer::make(const AudioFormat& format, uint32_t capacity) {
  if (!format.is_valid() || capacity == 0) return nullptr;
  // The product is formed in size_t, so a large uint32_t capacity times the channel count can't
  // wrap before it is compared with kMaxBufferBytes.
  if (std::size_t{capacity} * format.channels * bytes_per_sample(format.kind) > kMaxBufferBytes) {
    return nullptr;
  }
  return std::unique_ptr<PcmBuffer>(new PcmBuffer(format, capacity));
}

void PcmBuffer::set_frame_length(uint32_t frames) {
  // Lengths above the capacity are clamped, so frame_length never exceeds the number of frames the
  // bytes can hold.
  frame_length_ = std::min(frames, capacity_);
}

unsigned char* PcmBuffer::channel_bytes(uint32_t channel) {
  std::size_t bps = bytes_per_sample(format_.kind);
  // Interleaved, a channel starts at byte channel*bps inside the first frame. Non-interleaved,
  // each channel is a block of capacity samples: for int16 stereo with capacity 100, channel 1
  // starts at byte 200.
  std::size_t offset = format_.interleaved ? channel * bps : std::size_t{channel} * capacity_ * bps;
  return bytes_.data() + offset;
}

template <class T>
T* PcmBuffer::channel_data(uint32_t channel) {
  // The call returns nullptr when the channel is out of range or when T does not match the
  // buffer's sample kind.
  if (channel >= format_.channels) return nullptr;
  bool match = (std::is_same_v<T, float> && format_.kind == SampleKind::float32) ||
               (std::is_same_v<T, int16_t> && format_.kind == SampleKind::int16) ||
               (std::is_same_v<T, int32_t> && format_.kind == SampleKind::int32);
  if (!match) return nullptr;
  return reinterpret_cast<T*>(channel_bytes(channel));
}

// The template is defined only in this file, so these three instantiations are the only types that
// callers can link against.
template float* PcmBuffer::channel_data<float>(uint32_t);
template int16_t* PcmBuffer::channel_data<int16_t>(uint32_t);
template int32_t* PcmBuffer::channel_data<int32_t>(uint32_t);

float PcmBuffer::sample(uint32_t channel, uint32_t frame) const {
  // The frame index is scaled by stride() and applied to the channel's base pointer, so the same
  // code works for both layouts.
  std::size_t i = frame * stride();
  switch (format_.kind) {
    case SampleKind::float32:
      return channel_data<float>(channel)[i];
    case SampleKind::int16:
      // Dividing by 32768 maps -32768 to -1.0 and 32767 to just under 1.0, the inverse of the
      // scale used by set_sample.
      return static_cast<float>(channel_data<int16_t>(channel)[i]) / 32768.0f;
    case SampleKind::int32:
      return static_cast<float>(static_cast<double>(channel_data<int32_t>(channel)[i]) /
                                2147483648.0);
  }
  return 0;
}

void PcmBuffer::set_sample(uint32_t channel, uint32_t frame, float value) {
  std::size_t i = frame * stride();
  switch (format_.kind) {
    case SampleKind::float32:
      channel_data<float>(channel)[i] = value;
      return;
    case SampleKind::int16:
      channel_data<int16_t>(channel)[i] = to_int_sample<int16_t>(value, 32768.0);
      return;
    case SampleKind::int32:
      channel_data<int32_t>(channel)[i] = to_int_sample<int32_t>(value, 2147483648.0);
      return;
  }
}

// The wrapper frees the libsamplerate state on destruction, including when make gives up after the
// state was created.
struct AudioConverter::Resampler {
  SRC_STATE* state = nullptr;
  ~Resampler() {
    if (state != nullptr) src_delete(state);
  }
};

AudioConverter::AudioConverter(const AudioFormat& from, const AudioFormat& to)
    : from_(from), to_(to) {}

AudioConverter::~AudioConverter() = default;

std::unique_ptr<AudioConverter> AudioConverter::make(const AudioFormat& from,
                                                     const AudioFormat& to) {
  if (!from.is_valid() || !to.is_valid()) return nullptr;
  std::unique_ptr<AudioConverter> c(new AudioConverter(from, to));
  // The rates are compared exactly; only when they differ does the converter get a resampler, and
  // convert skips resampling otherwise.
  if (from.sample_rate != to.sample_rate) {
    double ratio = to.sample_rate / from.sample_rate;
    // libsamplerate refuses ratios outside the range it supports, and make returns nullptr for
    // them.
    if (src_is_valid_ratio(ratio) == 0) return nullptr;
    int err = 0;
    c->resampler_ = std::make_unique<Resampler>();
    // The state is built for to.channels, because convert maps the channels before it resamples.
    c->resampler_->state = src_new(kResampler, static_cast<int>(to.channels), &err);
    if (c->resampler_->state == nullptr) return nullptr;
  }
  return c;
}

std::optional<std::string> AudioConverter::convert(const PcmBuffer& in, PcmBuffer& out) {
  // Both buffers must match, field for field, the formats that were passed to make.
  if (!(in.format() == from_) || !(out.format() == to_)) return "format mismatch";
  const uint32_t in_frames = in.frame_length();
  if (from_ == to_) {
    // Already in the wanted format: the samples go across as they are.
    const uint32_t frames = std::min(in_frames, out.capacity());
    const std::size_t bps = bytes_per_sample(to_.kind);
    if (to_.interleaved) {
      std::memcpy(out.channel_bytes(0), in.channel_bytes(0),
                  std::size_t{frames} * to_.channels * bps);
    } else {
      for (uint32_t c = 0; c < to_.channels; ++c) {
        std::memcpy(out.channel_bytes(c), in.channel_bytes(c), std::size_t{frames} * bps);
      }
    }
    out.set_frame_length(frames);
    return std::nullopt;
  }
  const uint32_t out_ch = to_.channels;
  const uint32_t in_ch = from_.channels;

  // Map the input onto the output's channels, interleaved: a mono output
  // takes the mean of every input channel; a wider output repeats the last.
  mixed_.assign(std::size_t{in_frames} * out_ch, 0.0f);
  for (uint32_t f = 0; f < in_frames; ++f) {
    if (out_ch == 1 && in_ch > 1) {
      float sum = 0;
      for (uint32_t c = 0; c < in_ch; ++c) sum += in.sample(c, f);
      mixed_[f] = sum / static_cast<float>(in_ch);
    } else {
      for (uint32_t c = 0; c < out_ch; ++c) {
        mixed_[std::size_t{f} * out_ch + c] = in.sample(std::min(c, in_ch - 1), f);
      }
    }
  }

  const float* source = mixed_.data();
  uint32_t frames = in_frames;
  if (resampler_ != nullptr) {
    // The output scratch is sized to the out buffer's capacity, so the resampler never produces
    // more frames than out can hold.
    resampled_.assign(std::size_t{out.capacity()} * out_ch, 0.0f);
    SRC_DATA data{};
    data.data_in = mixed_.data();
    data.input_frames = static_cast<long>(in_frames);
    data.data_out = resampled_.data();
    data.output_frames = static_cast<long>(out.capacity());
    // For example, 48000 to 16000 gives a ratio of 1/3, so 3000 input frames yield about 1000
    // output frames.
    data.src_ratio = to_.sample_rate / from_.sample_rate;
    // With end_of_input left at 0, each call is treated as part of a stream. The state in
    // resampler_ carries frames held back by one convert call into the next.
    data.end_of_input = 0;
    long produced = 0;
    // The resampler may stop early when its output is full; feed it the rest
    // while there is room.
    while (true) {
      int err = src_process(resampler_->state, &data);
      if (err != 0) return src_strerror(err);
      produced += data.output_frames_gen;
      // The pointers move by frames times out_ch, because both the mixed and the resampled data
      // are interleaved.
      data.data_in += data.input_frames_used * out_ch;
      data.input_frames -= data.input_frames_used;
      data.data_out += data.output_frames_gen * out_ch;
      data.output_frames -= data.output_frames_gen;
      // The loop stops once the input is used up, the output is full, or a pass makes no progress,
      // so it cannot spin forever.
      if (data.input_frames <= 0 || data.output_frames <= 0 ||
          (data.input_frames_used == 0 && data.output_frames_gen == 0)) {
        break;
      }
    }
    source = resampled_.data();
    frames = static_cast<uint32_t>(produced);
  }

  // Without resampling, in_frames can exceed out's capacity, so the count is capped again here.
  frames = std::min(frames, out.capacity());
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < out_ch; ++c) out.set_sample(c, f, source[std::size_t{f} * out_ch + c]);
  }
  out.set_frame_length(frames);
  return std::nullopt;
}

std::unique_ptr<AudioFile> AudioFile::open(const std::string& path) {
  SF_INFO info{};
  SNDFILE* handle = sf_open(path.c_str(), SFM_READ, &info);
  if (handle == nullptr) return nullptr;
  std::unique_ptr<AudioFile> file(new AudioFile());
  file->handle_ = handle;
  file->format_ =
      AudioFormat{static_cast<double>(info.samplerate),
                  static_cast<uint32_t>(std::max(info.channels, 0)), SampleKind::float32, false};
  file->frames_ = info.frames;
  // handle_ is already set, so dropping file here closes the handle in the destructor.
  if (!file->format_.is_valid()) return nullptr;
  return file;
}

AudioFile::~AudioFile() {
  if (handle_ != nullptr) sf_close(static_cast<SNDFILE*>(handle_));
}

AudioFile::ReadResult AudioFile::read(PcmBuffer& buffer, uint32_t max_frames) {
  if (!(buffer.format() == format_)) return {0, "format mismatch"};
  max_frames = std::min(max_frames, buffer.capacity());
  const uint32_t ch = format_.channels;
  scratch_.resize(std::size_t{max_frames} * ch);
  auto* sf = static_cast<SNDFILE*>(handle_);
  sf_count_t got = sf_readf_float(sf, scratch_.data(), max_frames);
  // got == 0 with no libsndfile error means end of file: the call returns 0 frames and no error,
  // and the buffer's length is set to 0.
  if (got < 0 || (got == 0 && sf_error(sf) != SF_ERR_NO_ERROR)) {
    return {0, sf_strerror(sf)};
  }
  auto frames = static_cast<uint32_t>(got);
  for (uint32_t c = 0; c < ch; ++c) {
    float* dst = buffer.channel_data<float>(c);
    // The loop splits the interleaved scratch into each channel's block of the non-interleaved
    // buffer.
    for (uint32_t f = 0; f < frames; ++f) dst[f] = scratch_[std::size_t{f} * ch + c];
  }
  buffer.set_frame_length(frames);
  return {frames, std::nullopt};
}

}  // namespace vorn::dictate
