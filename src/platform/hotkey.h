#pragma once
// The hot-key text format ("ctrl-cmd-c") and the ids of the three global hotkeys.

#include <cstdint>
#include <optional>
#include <string_view>

#include "os/hot_keys.h"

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

}  // namespace vorn::platform
