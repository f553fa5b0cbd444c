/*
 * Reads an audio file and converts it to 16 kHz mono floats in passes of up to 8192 frames. Each
 * pass is cut into whole 2048-sample windows, and the pitch of each window is estimated. The count
 * of voiced windows and the truncated median go out as one PITCH line. If the file cannot be
 * opened or converted, an ERROR line is sent and the status is 1.
 */
#include "dictate/pitch_report.h"

#include <cmath>
#include <span>
#include <vector>

#include "dictate/audio.h"
#include "dictate/pitch.h"

namespace vorn::dictate {

int report_pitch(const std::string& path, Output& output) {
  auto file = AudioFile::open(path);
  if (file == nullptr) {
    output.emit("ERROR cannot read " + path);
    return 1;
  }
  const AudioFormat target{16000, 1, SampleKind::float32, false};
  auto converter = AudioConverter::make(file->processing_format(), target);
  if (converter == nullptr) {
    output.emit("ERROR cannot convert");
    return 1;
  }
  constexpr uint32_t capacity = 8192;
  std::vector<double> pitches;
  for (;;) {
    // New buffers are made on every pass; if either cannot be made, reading ends with the pitches
    // gathered so far.
    auto in = PcmBuffer::make(file->processing_format(), capacity);
    auto out = PcmBuffer::make(target, capacity);
    if (in == nullptr || out == nullptr) break;
    auto read = file->read(*in, capacity);
    // A read error ends the loop just as the end of the file does; the windows already gathered
    // are still reported.
    if (read.error || read.frames == 0) break;
    // A pass whose convert call returns true or yields no frames is skipped, and reading
    // continues.
    if (converter->convert(*in, *out) || out->frame_length() == 0) continue;
    const float* samples = out->channel_data<float>(0);
    if (samples == nullptr) continue;
    // Windows never span two passes; the remainder is thrown away.
    for (std::size_t start = 0; start + pitch_window_size <= out->frame_length();
         start += pitch_window_size) {
      std::span<const float> window(samples + start, pitch_window_size);
      if (auto p = estimate_pitch(window, target.sample_rate)) pitches.push_back(*p);
    }
  }
  auto m = median(pitches);
  if (!m) {
    output.emit("PITCH none");
    return 0;
  }
  output.emit("PITCH windows=" + std::to_string(pitches.size()) +
              " median=" + std::to_string(static_cast<long long>(std::trunc(*m))));
  return 0;
}

}  // namespace vorn::dictate
