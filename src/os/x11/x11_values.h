#pragma once
// The pure translations of the X11 backend: hot-key codes to key symbols,
// pasteboard types to selection targets, Latin-1, the terminal classes, and
// the system's version text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::os::x11 {

// The key symbol of an ANSI virtual key code of the hot-key format (letters,
// digits, space); none for any other key.
[[nodiscard]] std::optional<uint32_t> keysym_of_key_code(uint32_t key_code);

// The modifier keys of the hot-key format, as the desktop's keys (cmd is Ctrl,
// control is Super, option is Alt).
struct HotKeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};
// The modifiers of `mask`; none when it holds a bit the format does not know.
[[nodiscard]] std::optional<HotKeyModifiers> hot_key_modifiers(uint32_t mask);

// The key code study mode reads for the key symbol of a released key (arrows,
// home, end, page up and down); -1 for every other key.
[[nodiscard]] int64_t tap_key_code(uint32_t keysym);

// The selection target a pasteboard type is offered and read as.
[[nodiscard]] std::string target_of_type(std::string_view type);
// The pasteboard type of a selection target (the inverse of target_of_type).
[[nodiscard]] std::string type_of_target(std::string_view target);
// Targets that describe the selection rather than hold its content.
[[nodiscard]] bool is_protocol_target(std::string_view target);

// UTF-8 of Latin-1 bytes.
[[nodiscard]] std::string latin1_to_utf8(std::string_view latin1);
// Latin-1 of (lossily decoded) UTF-8, "?" for each character Latin-1 lacks.
[[nodiscard]] std::string utf8_to_latin1(std::string_view utf8);

// Whether a window of this WM_CLASS (instance or class) is a terminal, where
// Ctrl+C interrupts the running program instead of copying.
[[nodiscard]] bool is_terminal_class(std::string_view name);

// The PRETTY_NAME of an os-release file's text (unquoted); none without one.
[[nodiscard]] std::optional<std::string> os_release_pretty_name(std::string_view text);

}  // namespace vorn::os::x11
