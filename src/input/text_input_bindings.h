/*
 * Holds the text field's keystroke-to-action table as string views and turns it into owned key
 * bindings, each tagged with the "TextInput" key context.
 */
#pragma once
// The 25 key bindings of the text field, in the key context "TextInput",
// as the launch step installs them (after register_text_input_actions).

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keymap.h"

namespace vorn::input {

// One row of the table: a keystroke in the keymap's text form and a full action name, both views
// of string literals so the table can be constexpr.
struct TextInputKey {
  std::string_view keystroke;
  std::string_view action;
};

inline constexpr std::string_view kTextInputContext = "TextInput";

// Home and End each have two keystrokes (cmd-left and home, cmd-right and end), so the 25 rows
// name 23 distinct actions.
inline constexpr std::array<TextInputKey, 25> kTextInputKeys{{
    {"backspace", "text_input::Backspace"},
    {"delete", "text_input::Delete"},
    {"left", "text_input::Left"},
    {"right", "text_input::Right"},
    {"shift-left", "text_input::SelectLeft"},
    {"shift-right", "text_input::SelectRight"},
    {"cmd-a", "text_input::SelectAll"},
    {"cmd-v", "text_input::Paste"},
    {"cmd-c", "text_input::Copy"},
    {"cmd-x", "text_input::Cut"},
    {"cmd-left", "text_input::Home"},
    {"cmd-right", "text_input::End"},
    {"home", "text_input::Home"},
    {"end", "text_input::End"},
    {"enter", "text_input::Submit"},
    {"shift-enter", "text_input::InsertNewline"},
    {"cmd-z", "text_input::Undo"},
    {"shift-cmd-z", "text_input::Redo"},
    {"escape", "text_input::Cancel"},
    {"ctrl-cmd-space", "text_input::ShowCharacterPalette"},
    {"cmd-b", "text_input::Bold"},
    {"cmd-i", "text_input::Italic"},
    {"cmd-e", "text_input::CodeSpan"},
    {"shift-cmd-h", "text_input::Mark"},
    {"shift-cmd-x", "text_input::Strike"},
}};

// The table as bindings for App::bind_keys.
[[nodiscard]] inline std::vector<ui::KeyBinding> text_input_bindings() {
  // Builds a new vector on each call, copying every view into owned strings in table order; the
  // reserve sizes it once for all 25 rows.
  std::vector<ui::KeyBinding> out;
  out.reserve(kTextInputKeys.size());
  for (const TextInputKey& k : kTextInputKeys)
    out.push_back(
        {std::string(k.keystroke), std::string(k.action), std::string(kTextInputContext)});
  return out;
}

}  // namespace vorn::input
