/*
 * Copies capture sample buffers into PCM buffers and routes each to a channel by output type.
 * did_output picks the microphone or system channel, drops screen output and any buffer with a
 * missing or invalid format or an impossible sample count, then builds a PcmBuffer and fills it
 * through SampleBuffer::copy_pcm_into before feeding the channel. did_stop reports an unrequested
 * stop as an ERROR line.
 */
#include "dictate/stream_audio.h"

#include <cstring>
#include <limits>

namespace vorn::dictate {

int SampleBuffer::copy_pcm_into(PcmBuffer& out, uint32_t frames) const {
  // Gives -1 for a missing or different format or too few frames of room, and -2 when the data
  // holds less than num_samples frames or more frames are asked than it has.
  if (!format || !(out.format() == *format) || frames > out.capacity()) return -1;
  const std::size_t bps = bytes_per_sample(format->kind);
  // For 16-bit stereo, 2 bytes times 2 channels gives 4 bytes a frame, so 100 frames copy 400
  // bytes.
  const std::size_t per_frame = bps * format->channels;
  const auto total = static_cast<std::size_t>(num_samples);
  if (data.size() < total * per_frame || frames > total) return -2;
  if (format->interleaved) {
    std::memcpy(out.channel_bytes(0), data.data(), std::size_t{frames} * per_frame);
    return 0;
  }
  // Non-interleaved data holds one block of `num_samples` per channel.
  for (uint32_t c = 0; c < format->channels; ++c) {
    // With 2-byte samples and 480 samples a channel, channel 1's block starts at byte 960.
    std::memcpy(out.channel_bytes(c), data.data() + c * total * bps, std::size_t{frames} * bps);
  }
  return 0;
}

void StreamAudio::did_output(CaptureStream&, const SampleBuffer& buffer, OutputType type) {
  Channel* channel = nullptr;
  switch (type) {
    case OutputType::microphone:
      channel = microphone_.get();
      break;
    case OutputType::audio:
      channel = system_.get();
      break;
    case OutputType::screen:
      break;
  }
  // Screen output, and microphone output when no microphone channel exists, end here.
  if (channel == nullptr) return;
  if (!buffer.format || !buffer.format->is_valid()) return;
  // Counts that cannot be a frame count of one buffer are dropped too.
  if (buffer.num_samples <= 0 || buffer.num_samples > std::numeric_limits<int32_t>::max()) return;
  auto frames = static_cast<uint32_t>(buffer.num_samples);
  auto pcm = PcmBuffer::make(*buffer.format, frames);
  if (pcm == nullptr) return;
  pcm->set_frame_length(frames);
  // A buffer that fails to copy is dropped and the channel never sees it.
  if (buffer.copy_pcm_into(*pcm, frames) != 0) return;
  channel->feed(*pcm);
}

void StreamAudio::did_stop(CaptureStream&, const PlatformError& error) {
  output_.emit("ERROR capture stopped: " + error.description);
}

}  // namespace vorn::dictate
