#pragma once
// The global hotkeys: the hot-key text format ("ctrl-cmd-c"), the ids of the
// three hotkeys, and their registration with the system.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/guarded.h"
#include "os/hot_keys.h"
#include "store/settings.h"

namespace vorn::platform {

// A parsed hot-key text: an ANSI virtual key code and a modifier mask (cmd
// 0x100, shift 0x200, option 0x800, control 0x1000).
struct HotKey {
  uint32_t key_code = 0;
  uint32_t modifiers = 0;
  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// The signature of every registration of this program.
inline constexpr uint32_t kHotKeySignature = os::four_char_code("BRNL");
inline constexpr uint32_t kToggleHotKeyId = 1;
inline constexpr uint32_t kCaptureHotKeyId = 2;
inline constexpr uint32_t kDictateHotKeyId = 3;

// Parses hyphen-separated, trimmed, lower-cased parts in any order: modifier
// words (cmd/command, shift, alt/opt/option, ctrl/control) and one key (a-z,
// 0-9 or "space"; a later key replaces an earlier one). None when a part is
// neither (an empty part included), or when the key or every modifier is missing.
[[nodiscard]] std::optional<HotKey> parse_hotkey(std::string_view text);

// The registrations of the toggle, capture and dictate hotkeys.
class HotKeys final {
 public:
  // `on_press` gets every press of this program's signature and of others;
  // `system` outlives this object. One HotKeys per backend: the handler it
  // installs stays with the backend.
  HotKeys(os::HotKeys& system, std::function<void(os::HotKeyId)> on_press);
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;

  // Installs the press handler (until an installation succeeds), then
  // replaces every registration with the settings' toggle, capture and
  // dictate texts that parse and that the system accepts (ids 1, 2, 3).
  void register_hotkeys(const store::Settings& settings);

 private:
  struct Registrations {
    bool handler_installed = false;
    std::vector<os::HotKeyRef> refs;
  };

  os::HotKeys& system_;
  const std::function<void(os::HotKeyId)> on_press_;
  Guarded<Registrations> registrations_;
};

}  // namespace vorn::platform
