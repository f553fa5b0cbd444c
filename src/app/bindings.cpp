/*
 * Registers the application's actions and builds its key bindings. Registration enters the app's
 * own actions first, then the text field's, then Quit, and stops at the first failure. The
 * bindings start with the text field's, followed by `kAppKeys` in array order.
 */
#include <array>
#include <string>
#include <string_view>

#include "app/actions.h"
#include "input/actions.h"
#include "input/text_input_bindings.h"

namespace vorn::app {

namespace {

// One application key binding, named by the keystroke text, the action name and an optional key
// context.
struct AppKey {
  std::string_view keystroke;
  std::string_view action;
  std::string_view context;  // empty: none
};

// After the text field's rows. The modifier order of each keystroke is kept
// as written; the keymap reads either order as the same keystroke.
constexpr std::array<AppKey, 15> kAppKeys{{
    {"cmd-q", "vorn::Quit", {}},
    {"cmd-n", "vorn_app::NewNote", {}},
    {"cmd-f", "vorn_app::FocusSearch", {}},
    {"cmd-backspace", "vorn_app::TrashNote", {}},
    {"cmd-shift-e", "vorn_app::ExportNote", {}},
    {"cmd-alt-up", "vorn_app::PrevNote", {}},
    {"cmd-alt-down", "vorn_app::NextNote", {}},
    {"cmd-alt-s", "vorn_app::ToggleMode", {}},
    {"escape", "vorn_app::CloseNote", kMainContext},
    {"cmd-c", "item_menu::MenuCopy", kItemMenuContext},
    {"shift-cmd-c", "item_menu::MenuCopyList", kItemMenuContext},
    {"space", "item_menu::MenuToggleDone", kItemMenuContext},
    {"enter", "item_menu::MenuEdit", kItemMenuContext},
    {"backspace", "item_menu::MenuDelete", kItemMenuContext},
    {"escape", "item_menu::MenuClose", kItemMenuContext},
}};

}  // namespace

Result<void> register_app_actions() {
  using namespace ::vorn_app;
  using namespace ::item_menu;
  if (auto own = ui::register_actions<NewNote, FocusSearch, ToggleMode, ExportNote, TrashNote,
                                      CloseNote, NextNote, PrevNote, MenuEdit, MenuDelete,
                                      MenuClose, MenuCopy, MenuCopyList, MenuToggleDone>();
      !own) {
    // A failure returns before the text field's actions or Quit are registered.
    return own;
  }
  if (auto text = input::register_text_input_actions(); !text) return text;
  return ui::register_actions<::vorn::Quit>();
}

std::vector<ui::KeyBinding> app_bindings() {
  auto bindings = input::text_input_bindings();
  for (const AppKey& key : kAppKeys) {
    bindings.push_back(
        {std::string(key.keystroke), std::string(key.action),
         key.context.empty() ? std::nullopt : std::optional<std::string>(key.context)});
  }
  return bindings;
}

}  // namespace vorn::app
