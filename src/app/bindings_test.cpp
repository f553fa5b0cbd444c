/*
 * Tests how the application's actions are registered and bound to keys. SetUp registers the app
 * actions and adds every row of app_bindings() to a fresh keymap, so each test starts with the
 * full table installed. The tests check four things in turn: the registry's order of names,
 * building an action from any JSON argument, the layout of the binding rows, and which action a
 * keystroke resolves to under a given context stack. The bound helper turns a key string into a
 * Keystroke and asks the keymap for a match, with contexts listed root first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/actions.h"
#include "input/text_input_bindings.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAreArray;

class AppActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both steps are fatal assertions, so a failed registration or a rejected row skips the test
    // body instead of running it against a partial keymap.
    ASSERT_TRUE(register_app_actions());
    ASSERT_TRUE(keymap_.add(app_bindings()));
  }
  // The action a keystroke runs with the focus inside `contexts` (root first).
  std::string bound(std::string_view keys, std::vector<std::string> contexts) {
    auto keystroke = ui::Keystroke::parse(keys);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void and this one returns the action name.
    EXPECT_TRUE(keystroke) << keys;
    const ui::BoundKey* hit = keymap_.match(*keystroke, contexts);
    // An empty string stands for "no binding matched", which is how the cases table spells a key
    // that does nothing in a context.
    return hit ? std::string(hit->action->name()) : "";
  }
  ui::Keymap keymap_;
};

// The registry lists 8 vorn_app actions, then 6 item_menu actions, then the 23 text_input actions
// built by the loop, then vorn::Quit last.
TEST_F(AppActionsTest, RegistersOwnActionsThenTheTextFieldsThenQuit) {
  std::vector<std::string> want = {
      "vorn_app::NewNote",       "vorn_app::FocusSearch",     "vorn_app::ToggleMode",
      "vorn_app::ExportNote",    "vorn_app::TrashNote",       "vorn_app::CloseNote",
      "vorn_app::NextNote",      "vorn_app::PrevNote",        "item_menu::MenuEdit",
      "item_menu::MenuDelete",   "item_menu::MenuClose",      "item_menu::MenuCopy",
      "item_menu::MenuCopyList", "item_menu::MenuToggleDone",
  };
  for (const char* name : {"Backspace",   "Delete",    "Left",   "Right",  "SelectLeft",
                           "SelectRight", "SelectAll", "Home",   "End",    "ShowCharacterPalette",
                           "Paste",       "Cut",       "Copy",   "Submit", "InsertNewline",
                           "Undo",        "Redo",      "Cancel", "Bold",   "Italic",
                           "CodeSpan",    "Mark",      "Strike"}) {
    want.push_back(std::string("text_input::") + name);
  }
  want.emplace_back("vorn::Quit");
  auto names = ui::action_registry().names_in_order();
  // 8 + 6 + 23 + 1 = 38 names, so a missing or duplicated registration shows up here before the
  // element-by-element comparison.
  ASSERT_EQ(names.size(), 38u);
  EXPECT_THAT(names, ElementsAreArray(want));
  // Registering again keeps every place.
  ASSERT_TRUE(register_app_actions());
  EXPECT_EQ(ui::action_registry().names_in_order(), names);
}

// A null, a number and an object argument must all build the same MenuCopy. equals tells actions
// apart by type: MenuCopy differs from MenuCopyList, and a clone equals its source.
TEST_F(AppActionsTest, BuildsFromAnyJsonAndComparesByType) {
  for (const nlohmann::json& arg :
       {nlohmann::json(), nlohmann::json(3), nlohmann::json::object({{"a", 1}})}) {
    auto built = ui::action_registry().build("item_menu::MenuCopy", arg);
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)->name(), "item_menu::MenuCopy");
    EXPECT_TRUE((*built)->equals(item_menu::MenuCopy{}));
    EXPECT_FALSE((*built)->equals(item_menu::MenuCopyList{}));
    EXPECT_TRUE((*built)->clone()->equals(**built));
  }
}

// The first rows copy kTextInputKeys under the "TextInput" context. Rows 25 to 32 carry no
// context. Row 33 is under "Vorn", and rows 34 to 39 are the six "ItemMenu" rows.
TEST_F(AppActionsTest, InstallsTheFortyRowsInOrder) {
  auto rows = app_bindings();
  ASSERT_EQ(rows.size(), 40u);
  for (std::size_t i = 0; i < input::kTextInputKeys.size(); ++i) {
    EXPECT_EQ(rows[i].keystroke, input::kTextInputKeys[i].keystroke) << i;
    EXPECT_EQ(rows[i].context, "TextInput") << i;
  }
  EXPECT_EQ(rows[25].keystroke, "cmd-q");
  EXPECT_EQ(rows[25].action, "vorn::Quit");
  // The row stores "cmd-shift-e", yet the cases test below presses "shift-cmd-e" and reaches
  // ExportNote, so a parsed keystroke does not depend on the order its modifiers are written in.
  EXPECT_EQ(rows[29].keystroke, "cmd-shift-e");  // written as the table has it
  EXPECT_EQ(rows[33].context, "Vorn");
  EXPECT_EQ(rows[35].keystroke, "shift-cmd-c");
  EXPECT_EQ(rows[39].action, "item_menu::MenuClose");
  // context reads as false for these rows: they carry no context and match wherever the focus is.
  for (std::size_t i = 25; i < 33; ++i) EXPECT_FALSE(rows[i].context) << i;
  for (std::size_t i = 34; i < 40; ++i) EXPECT_EQ(rows[i].context, "ItemMenu") << i;
  // After SetUp the keymap holds all 40 rows, so add installs each row and drops none.
  EXPECT_EQ(keymap_.bindings().size(), 40u);
}

// The same key resolves to the binding of the deepest context that has one. For example, escape
// gives Cancel inside TextInput, MenuClose inside ItemMenu and CloseNote at the root. backspace at
// the root finds nothing, while cmd-backspace in a text field reaches the app's TrashNote.
TEST_F(AppActionsTest, EachKeyPicksItsActionByWhereTheFocusIs) {
  const std::vector<std::string> input = {"Vorn", "TextInput"};
  const std::vector<std::string> menu = {"Vorn", "ItemMenu"};
  const std::vector<std::string> root = {"Vorn"};
  // A stack without the "Vorn" root: context-free rows such as cmd-q still match, and so do the
  // text field's own keys.
  const std::vector<std::string> pinned = {"TextInput"};
  struct Case {
    const char* keys;
    // A reference to one of the vectors above, which outlive the cases array.
    const std::vector<std::string>& where;
    const char* action;
  };
  const Case cases[] = {
      {"escape", input, "text_input::Cancel"},
      {"escape", root, "vorn_app::CloseNote"},
      {"escape", menu, "item_menu::MenuClose"},
      {"backspace", input, "text_input::Backspace"},
      {"backspace", menu, "item_menu::MenuDelete"},
      {"backspace", root, ""},
      {"cmd-backspace", input, "vorn_app::TrashNote"},
      {"enter", input, "text_input::Submit"},
      {"enter", menu, "item_menu::MenuEdit"},
      {"cmd-c", input, "text_input::Copy"},
      {"cmd-c", menu, "item_menu::MenuCopy"},
      {"cmd-shift-c", menu, "item_menu::MenuCopyList"},
      {"space", menu, "item_menu::MenuToggleDone"},
      {"shift-cmd-e", input, "vorn_app::ExportNote"},
      {"alt-cmd-up", root, "vorn_app::PrevNote"},
      {"cmd-alt-down", menu, "vorn_app::NextNote"},
      {"cmd-alt-s", input, "vorn_app::ToggleMode"},
      {"cmd-f", root, "vorn_app::FocusSearch"},
      {"cmd-n", input, "vorn_app::NewNote"},
      {"cmd-q", pinned, "vorn::Quit"},
      {"escape", pinned, "text_input::Cancel"},
  };
  for (const Case& c : cases) {
    // where.back() names the innermost context in the failure message.
    EXPECT_EQ(bound(c.keys, c.where), c.action) << c.keys << " in " << c.where.back();
  }
}

}  // namespace
}  // namespace vorn::app
