#pragma once
// The text field's actions, by their full names ("text_input::Backspace"...).
// Each runs one TextInput operation; the view attaches the listeners and the
// launch step binds the keys in the key context "TextInput".

#include "base/error.h"
#include "ui/action.h"

VORN_UNIT_ACTION(text_input, Backspace);             // TextInput::backspace
VORN_UNIT_ACTION(text_input, Delete);                // TextInput::delete_forward
VORN_UNIT_ACTION(text_input, Left);                  // TextInput::left
VORN_UNIT_ACTION(text_input, Right);                 // TextInput::right
VORN_UNIT_ACTION(text_input, SelectLeft);            // TextInput::select_left
VORN_UNIT_ACTION(text_input, SelectRight);           // TextInput::select_right
VORN_UNIT_ACTION(text_input, SelectAll);             // TextInput::select_all
VORN_UNIT_ACTION(text_input, Home);                  // TextInput::home
VORN_UNIT_ACTION(text_input, End);                   // TextInput::end
VORN_UNIT_ACTION(text_input, ShowCharacterPalette);  // the window's character palette
VORN_UNIT_ACTION(text_input, Paste);                 // TextInput::paste
VORN_UNIT_ACTION(text_input, Cut);                   // TextInput::cut
VORN_UNIT_ACTION(text_input, Copy);                  // TextInput::copy
VORN_UNIT_ACTION(text_input, Submit);                // TextInput::submit
VORN_UNIT_ACTION(text_input, InsertNewline);         // TextInput::insert_newline
VORN_UNIT_ACTION(text_input, Undo);                  // TextInput::undo
VORN_UNIT_ACTION(text_input, Redo);                  // TextInput::redo
VORN_UNIT_ACTION(text_input, Cancel);                // TextInput::cancel
VORN_UNIT_ACTION(text_input, Bold);                  // TextInput::toggle_wrap("**")
VORN_UNIT_ACTION(text_input, Italic);                // TextInput::toggle_wrap("*")
VORN_UNIT_ACTION(text_input, CodeSpan);              // TextInput::toggle_wrap("`")
VORN_UNIT_ACTION(text_input, Mark);                  // TextInput::toggle_wrap("==")
VORN_UNIT_ACTION(text_input, Strike);                // TextInput::toggle_wrap("~~")

namespace vorn::input {

// Enters the 23 actions in the process-wide registry, in the order above.
[[nodiscard]] inline Result<void> register_text_input_actions() {
  using namespace ::text_input;
  return ui::register_actions<Backspace, Delete, Left, Right, SelectLeft, SelectRight, SelectAll,
                              Home, End, ShowCharacterPalette, Paste, Cut, Copy, Submit,
                              InsertNewline, Undo, Redo, Cancel, Bold, Italic, CodeSpan, Mark,
                              Strike>();
}

}  // namespace vorn::input
