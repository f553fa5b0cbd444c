#pragma once
// The main window's actions, the item menu's, and the application's Quit,
// with the key bindings the launch step installs.

#include <vector>

#include "base/error.h"
#include "ui/action.h"
#include "ui/keymap.h"

VORN_UNIT_ACTION(vorn_app, NewNote);
VORN_UNIT_ACTION(vorn_app, FocusSearch);
VORN_UNIT_ACTION(vorn_app, ToggleMode);
VORN_UNIT_ACTION(vorn_app, ExportNote);
VORN_UNIT_ACTION(vorn_app, TrashNote);
VORN_UNIT_ACTION(vorn_app, CloseNote);
VORN_UNIT_ACTION(vorn_app, NextNote);
VORN_UNIT_ACTION(vorn_app, PrevNote);

VORN_UNIT_ACTION(item_menu, MenuEdit);
VORN_UNIT_ACTION(item_menu, MenuDelete);
VORN_UNIT_ACTION(item_menu, MenuClose);
VORN_UNIT_ACTION(item_menu, MenuCopy);
VORN_UNIT_ACTION(item_menu, MenuCopyList);
VORN_UNIT_ACTION(item_menu, MenuToggleDone);

VORN_UNIT_ACTION(vorn, Quit);

namespace vorn::app {

// The key contexts the main window's root and its item menu declare.
inline constexpr std::string_view kMainContext = "Vorn";
inline constexpr std::string_view kItemMenuContext = "ItemMenu";

// Enters the main window's and the item menu's actions, then the text field's,
// then Quit, in the process-wide registry.
[[nodiscard]] Result<void> register_app_actions();

// Every key binding of the application in installation order: the text
// field's, then those without a context, then the main window's and the item
// menu's.
[[nodiscard]] std::vector<ui::KeyBinding> app_bindings();

}  // namespace vorn::app
