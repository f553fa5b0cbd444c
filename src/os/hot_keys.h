#pragma once
// System-wide hot keys: one handler for every press, registrations by key code
// and modifier mask.
//
// Key codes and modifier masks are those of the hot-key text format (ANSI
// virtual key codes; cmd 0x100, shift 0x200, option 0x800, control 0x1000);
// a backend maps them to its own keys.

#include <cstdint>
#include <functional>

#include "base/error.h"

namespace vorn::os {

// The identity given to a registration: a four-character signature and an id.
struct HotKeyId {
  uint32_t signature = 0;
  uint32_t id = 0;
  friend bool operator==(const HotKeyId&, const HotKeyId&) = default;
};

// Four characters as a big-endian code: four_char_code("BRNL").
[[nodiscard]] constexpr uint32_t four_char_code(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

// A registration's handle; 0 is never one.
using HotKeyRef = uint64_t;

class HotKeys {
 public:
  HotKeys() = default;
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;
  virtual ~HotKeys() = default;

  // Installs the handler of every hot-key press (called on the main thread
  // with the pressed key's id; a zero id when it cannot be read). Error: the
  // installation failed and no handler is installed.
  virtual Result<void> install_handler(std::function<void(HotKeyId)> handler) = 0;
  // Registers one combination. Error: the system refused it (taken by
  // another program, a repeated combination, a key it cannot grab).
  virtual Result<HotKeyRef> register_hot_key(uint32_t key_code, uint32_t modifiers,
                                             HotKeyId id) = 0;
  // Ends a registration; an unknown handle is ignored.
  virtual void unregister_hot_key(HotKeyRef ref) = 0;
};

}  // namespace vorn::os
