#pragma once
// The capture stream's output and delegate: turns sample buffers into PCM
// buffers for the right channel and reports a stream that stops by itself.

#include <memory>

#include "dictate/capture.h"
#include "dictate/channel.h"
#include "dictate/output.h"

namespace vorn::dictate {

class StreamAudio final : public StreamOutput, public StreamDelegate {
 public:
  // `microphone` is null unless both sources run.
  StreamAudio(std::shared_ptr<Channel> system, std::shared_ptr<Channel> microphone, Output& output)
      : system_(std::move(system)), microphone_(std::move(microphone)), output_(output) {}

  void did_output(CaptureStream& stream, const SampleBuffer& buffer, OutputType type) override;
  void did_stop(CaptureStream& stream, const PlatformError& error) override;

 private:
  std::shared_ptr<Channel> system_;
  std::shared_ptr<Channel> microphone_;
  Output& output_;
};

}  // namespace vorn::dictate
