#pragma once
// Permission checks and requests for audio capture and screen capture.

namespace vorn::os {

// The microphone authorisation, numbered as the system numbers it.
enum class MicrophoneStatus { not_determined = 0, restricted = 1, denied = 2, authorized = 3 };

class Permissions {
 public:
  Permissions() = default;
  Permissions(const Permissions&) = delete;
  Permissions& operator=(const Permissions&) = delete;
  virtual ~Permissions() = default;

  [[nodiscard]] virtual MicrophoneStatus microphone_status() const = 0;
  // Asks the user for microphone access; the answer shows in a later microphone_status.
  virtual void request_microphone() = 0;
  // Whether screen capture (which carries the system's sound output) is allowed.
  [[nodiscard]] virtual bool screen_capture_preflight() const = 0;
  // Asks the user to allow screen capture; the answer shows in a later preflight.
  virtual void request_screen_capture() = 0;
};

}  // namespace vorn::os
