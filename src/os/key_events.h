#pragma once
// Synthesized key presses, posted to one process or at the system's input tap.

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace vorn::os {

// The command modifier flag of a synthesized key event.
inline constexpr uint64_t kEventFlagCommand = 0x100000;

// A key-down and key-up pair built from a private event source.
struct KeyStroke {
  uint16_t key_code = 0;
  uint64_t flags = 0;  // exactly these modifier flags on both events
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyEvents {
 public:
  KeyEvents() = default;
  KeyEvents(const KeyEvents&) = delete;
  KeyEvents& operator=(const KeyEvents&) = delete;
  virtual ~KeyEvents() = default;

  // Builds the pair for `key_code` with `flags`; none when the event source or
  // either event cannot be made.
  [[nodiscard]] virtual std::optional<KeyStroke> make_keystroke(uint16_t key_code,
                                                                uint64_t flags) = 0;
  // Posts key-down then key-up to the process `pid`.
  virtual void post_to_pid(pid_t pid, const KeyStroke& stroke) = 0;
  // Posts key-down then key-up at the input tap, to whatever has the focus.
  virtual void post_hid(const KeyStroke& stroke) = 0;
};

}  // namespace vorn::os
