#pragma once
// Capture sources of a machine the helper cannot record on: the microphone
// engine has no input device and the capture stream cannot be reached. The
// real program uses these until sound-server backends are built.

#include "dictate/capture.h"

namespace vorn::dictate {

class GrantedPermissions final : public Permissions {
 public:
  bool request_microphone() override { return true; }
};

class UnavailableInputEngine final : public InputEngine {
 public:
  AudioFormat input_format(int) override { return AudioFormat{}; }
  void install_tap(int, uint32_t, const AudioFormat&, Tap) override {}
  void prepare() override {}
  std::optional<PlatformError> start() override {
    return PlatformError{"no audio capture backend"};
  }
  void stop() override {}
  void remove_tap(int) override {}
};

class UnavailableCaptureKit final : public CaptureKit {
 public:
  Content shareable_content() override {
    return Content{std::nullopt, PlatformError{"no audio capture backend"}};
  }
  std::unique_ptr<CaptureStream> make_stream(const Display&, const StreamConfiguration&,
                                             StreamDelegate&) override {
    return nullptr;
  }
};

}  // namespace vorn::dictate
