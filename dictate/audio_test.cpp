/*
 * Unit tests for the audio values: format validity, PcmBuffer scaling and clamping, the
 * converter's pass-through, exact same-format copy, downmix with resampling across buffers and
 * refusal of bad formats, and AudioFile reading a written WAV. The converter tests judge output by
 * frame count, sample values, raw bytes or an estimated pitch, so each catches a different kind of
 * loss.
 */
#include "dictate/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/testing/test_env.h"
#include "dictate/pitch.h"
#include "dictate/testing/fakes.h"
#include "dictate/testing/fixtures.h"

namespace vorn::dictate {
namespace {

using testing::make_pcm;
using testing::tone;

const AudioFormat mono16k_float{16000, 1, SampleKind::float32, false};
const AudioFormat mono16k_int16{16000, 1, SampleKind::int16, true};

TEST(AudioFormat, ValidityRejectsNonFiniteAndEmptyFormats) {
  EXPECT_TRUE(mono16k_float.is_valid());
  // A rate of zero, below zero, NaN or infinite, and zero channels each make a format invalid;
  // PcmBuffer::make refuses an invalid format and a zero capacity.
  EXPECT_FALSE((AudioFormat{0, 1, SampleKind::int16, true}.is_valid()));
  EXPECT_FALSE((AudioFormat{-1, 1, SampleKind::int16, true}.is_valid()));
  EXPECT_FALSE((AudioFormat{std::nan(""), 1, SampleKind::int16, true}.is_valid()));
  EXPECT_FALSE((AudioFormat{INFINITY, 1, SampleKind::int16, true}.is_valid()));
  EXPECT_FALSE((AudioFormat{16000, 0, SampleKind::int16, true}.is_valid()));
  EXPECT_EQ(mono16k_int16.description(), "16000 Hz, 1 ch, int16, interleaved");
  EXPECT_EQ(PcmBuffer::make(AudioFormat{}, 10), nullptr);
  EXPECT_EQ(PcmBuffer::make(mono16k_float, 0), nullptr);
}

TEST(PcmBuffer, IntegerSamplesScaleAndClamp) {
  auto b16 = PcmBuffer::make(mono16k_int16, 4);
  b16->set_frame_length(4);
  // 0.5 is stored as 0.5 × 32768 = 16384; 2.0 and -7.0 clamp to 32767 and -32768, and NaN is
  // stored as 0. Reading back divides by 32768, so 16384 gives 0.5 again.
  b16->set_sample(0, 0, 0.5f);
  b16->set_sample(0, 1, 2.0f);
  b16->set_sample(0, 2, -7.0f);
  b16->set_sample(0, 3, std::nanf(""));
  const int16_t* s = b16->channel_data<int16_t>(0);
  EXPECT_EQ(s[0], 16384);
  EXPECT_EQ(s[1], 32767);
  EXPECT_EQ(s[2], -32768);
  EXPECT_EQ(s[3], 0);
  EXPECT_FLOAT_EQ(b16->sample(0, 0), 0.5f);
  // Asking for a sample type other than the buffer's kind gives null.
  EXPECT_EQ(b16->channel_data<float>(0), nullptr);

  auto b32 = PcmBuffer::make(AudioFormat{16000, 1, SampleKind::int32, true}, 2);
  b32->set_frame_length(2);
  // 2^30 / 2^31 = 0.5; an infinite value clamps to the int32 maximum.
  b32->channel_data<int32_t>(0)[0] = 1 << 30;
  b32->set_sample(0, 1, std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(b32->sample(0, 0), 0.5f);
  EXPECT_EQ(b32->channel_data<int32_t>(0)[1], std::numeric_limits<int32_t>::max());
}

TEST(AudioConverter, SameRateIsCopiedThroughUnchanged) {
  auto conv = AudioConverter::make(mono16k_float, mono16k_float);
  ASSERT_NE(conv, nullptr);
  auto samples = tone(200, 16000, 1000);
  auto in = make_pcm(mono16k_float, samples);
  // Equal rates copy frames through, so 1000 in gives exactly 1000 out, with room to spare, and
  // every sample compares equal.
  auto out = PcmBuffer::make(mono16k_float, 2024);
  ASSERT_EQ(conv->convert(*in, *out), std::nullopt);
  ASSERT_EQ(out->frame_length(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(out->sample(0, i), samples[i]);
}

// Audio already in the wanted format keeps every bit, in either layout, and
// is cut to the output's room.
TEST(AudioConverter, SameFormatKeepsEverySample) {
  const AudioFormat formats[] = {
      mono16k_int16, {16000, 2, SampleKind::int32, true}, {44100, 2, SampleKind::int32, false}};
  for (const AudioFormat& format : formats) {
    SCOPED_TRACE(format.description());
    auto conv = AudioConverter::make(format, format);
    auto in = PcmBuffer::make(format, 6);
    in->set_frame_length(6);
    for (uint32_t c = 0; c < format.channels; ++c) {
      // Odd frames hold -1 and even frames a value just under 1 less 0.1 per channel, so samples
      // sit at the ends of the range and differ between channels.
      for (uint32_t f = 0; f < 6; ++f) in->set_sample(c, f, f % 2 ? -1.0f : 0.99999f - 0.1f * c);
    }
    // An int32 value near the maximum that float cannot hold exactly, so equal bytes show the copy
    // did not pass through float.
    if (format.kind == SampleKind::int32) in->channel_data<int32_t>(0)[0] = 2147483583;
    // Six frames in and room for five: the output is cut to five.
    auto out = PcmBuffer::make(format, 5);
    ASSERT_EQ(conv->convert(*in, *out), std::nullopt);
    ASSERT_EQ(out->frame_length(), 5u);
    const std::size_t bps = bytes_per_sample(format.kind);
    for (uint32_t c = 0; c < format.channels; ++c) {
      for (uint32_t f = 0; f < 5; ++f) {
        // Byte offset of frame f from the channel's start; for the interleaved stereo int32
        // format, frame 3 is 3 × 2 × 4 = 24 bytes in, while planar buffers have stride 1.
        const std::size_t at = f * out->stride() * bps;
        ASSERT_EQ(std::memcmp(out->channel_bytes(c) + at, in->channel_bytes(c) + at, bps), 0)
            << "channel " << c << " frame " << f;
      }
    }
  }
}

TEST(AudioConverter, DownmixesAndResamplesKeepingStateAcrossBuffers) {
  const AudioFormat stereo48k{48000, 2, SampleKind::float32, true};
  auto conv = AudioConverter::make(stereo48k, mono16k_int16);
  ASSERT_NE(conv, nullptr);
  auto mono = tone(200, 48000, 48000);
  std::vector<float> stereo;
  for (float v : mono) {
    stereo.push_back(v);
    stereo.push_back(v);
  }
  uint32_t total = 0;
  std::vector<float> converted;
  // One second of a 200 Hz tone, equal on both channels, fed as ten buffers of 4800 frames; each
  // should give about 1600 frames at 16 kHz, within 1024 frames of slack.
  for (std::size_t start = 0; start < mono.size(); start += 4800) {
    std::vector<float> part(stereo.begin() + static_cast<std::ptrdiff_t>(start * 2),
                            stereo.begin() + static_cast<std::ptrdiff_t>((start + 4800) * 2));
    auto in = make_pcm(stereo48k, part);
    auto out = PcmBuffer::make(mono16k_int16, 1600 + 1024);
    ASSERT_EQ(conv->convert(*in, *out), std::nullopt);
    total += out->frame_length();
    for (uint32_t i = 0; i < out->frame_length(); ++i) converted.push_back(out->sample(0, i));
  }
  // One second in, about one second out (less the resampler's delay).
  EXPECT_GT(total, 15500u);
  EXPECT_LE(total, 16000u);
  // A window well past the start must still show 200 Hz within 2 Hz, so the tone survives downmix,
  // resampling and the joins between buffers.
  std::span<const float> window(converted.data() + 4000, 2048);
  auto p = estimate_pitch(window, 16000);
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p, 200, 2);
}

TEST(AudioConverter, RefusesInvalidFormats) {
  EXPECT_EQ(AudioConverter::make(AudioFormat{}, mono16k_float), nullptr);
  EXPECT_EQ(AudioConverter::make(mono16k_float, AudioFormat{std::nan(""), 1}), nullptr);
  EXPECT_EQ(AudioConverter::make(AudioFormat{1, 1}, mono16k_float), nullptr);  // ratio too large
}

TEST(AudioFile, ReadsFramesAsFloatBlocksAndRefusesNonAudio) {
  auto dir = vorn::testing::make_temp_dir();
  std::string path = (dir / "stereo.wav").string();
  std::vector<float> frames;
  for (int i = 0; i < 100; ++i) {
    frames.push_back(0.25f);
    frames.push_back(-0.5f);
  }
  ASSERT_TRUE(testing::write_wav(path, frames, 44100, 2));
  auto file = AudioFile::open(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->processing_format(), (AudioFormat{44100, 2, SampleKind::float32, false}));
  auto buf = PcmBuffer::make(file->processing_format(), 64);
  auto r = file->read(*buf, 64);
  EXPECT_EQ(r.frames, 64u);
  EXPECT_NEAR(buf->channel_data<float>(0)[63], 0.25f, 1e-4);
  EXPECT_NEAR(buf->channel_data<float>(1)[63], -0.5f, 1e-4);
  // 100 frames read 64 at a time: 64, then the remaining 36, then 0 at the end.
  EXPECT_EQ(file->read(*buf, 64).frames, 36u);
  EXPECT_EQ(file->read(*buf, 64).frames, 0u);

  // A file with a .wav name but no audio, and a missing file, are both refused.
  std::string text = vorn::testing::write_file(dir / "notes.wav", "not audio").string();
  EXPECT_EQ(AudioFile::open(text), nullptr);
  EXPECT_EQ(AudioFile::open((dir / "missing.wav").string()), nullptr);
}

}  // namespace
}  // namespace vorn::dictate
