// The keymap, the action registry and dispatch through a window, with the
// application's own actions and its launch table of key bindings.

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/actions.h"
#include "input/actions.h"
#include "ui/app.h"
#include "ui/headless/test_app.h"

namespace vorn::app {
namespace {

using namespace ::vorn::ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- Actions ---------------------------------------------------------------------------

TEST(ActionRegistryTest, BuildsEveryActionByNameWhateverTheArgument) {
  // Build only finds names that were registered, so registration must succeed first.
  ASSERT_TRUE(register_app_actions());
  // The argument is null, a number, an object or a string; NewNote builds the same action from
  // each of them.
  for (const nlohmann::json& arg : {nlohmann::json(), nlohmann::json(3),
                                    nlohmann::json::object({{"x", 1}}), nlohmann::json("s")}) {
    auto built = action_registry().build("vorn_app::NewNote", arg);
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)->name(), "vorn_app::NewNote");
    // equals tells NewNote from FocusSearch, and a clone equals its source.
    EXPECT_TRUE((*built)->equals(vorn_app::NewNote()));
    EXPECT_FALSE((*built)->equals(vorn_app::FocusSearch()));
    EXPECT_TRUE((*built)->clone()->equals(**built));
  }
  EXPECT_EQ(vorn::Quit().name(), "vorn::Quit");
  // A name that was never registered fails with not_found.
  auto missing = action_registry().build("vorn_app::Nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::not_found);
}

TEST(ActionRegistryTest, KeepsRegistrationOrderAndRefusesANameOfAnotherType) {
  ASSERT_TRUE(register_app_actions());
  // Registering twice leaves the count at 38, with no duplicate names.
  ASSERT_TRUE(register_app_actions());  // again: harmless, order kept
  auto names = action_registry().names_in_order();
  // Of the 38 names, the app's own come first, item_menu ends at index 13, text_input starts at
  // 14, and vorn::Quit is last.
  ASSERT_EQ(names.size(), 38u);
  EXPECT_EQ(names.front(), "vorn_app::NewNote");
  EXPECT_EQ(names[13], "item_menu::MenuToggleDone");
  EXPECT_EQ(names[14], "text_input::Backspace");
  EXPECT_EQ(names.back(), "vorn::Quit");
  // Adding a name that already exists, with a different type, fails as invalid.
  auto clash =
      action_registry().add("vorn::Quit", typeid(vorn_app::NewNote), &vorn_app::NewNote::build);
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error().kind, ErrorKind::invalid);
}

// --- Keymap ------------------------------------------------------------------------------

TEST(KeymapTest, InstallsAllOrNothing) {
  ASSERT_TRUE(register_app_actions());
  Keymap keymap;
  // The first binding is valid and the second names no registered action. The error names "binding
  // 2", counting from 1.
  std::vector<KeyBinding> bad = {{"cmd-n", "vorn_app::NewNote", std::nullopt},
                                 {"cmd-k", "vorn_app::Unknown", std::nullopt}};
  auto added = keymap.add(bad);
  ASSERT_FALSE(added);
  EXPECT_THAT(added.error().message, ::testing::HasSubstr("binding 2"));
  // Nothing from the failed batch stays installed, not even the valid first binding.
  EXPECT_TRUE(keymap.bindings().empty());
  // A modifier the parser does not know makes the batch fail.
  ASSERT_FALSE(keymap.add(std::vector<KeyBinding>{{"hyper-n", "vorn_app::NewNote", std::nullopt}}));
  ASSERT_TRUE(keymap.add(app_bindings()));
  // There are 40 bindings for 38 actions.
  EXPECT_EQ(keymap.bindings().size(), 40u);
}

TEST(KeymapTest, DeepestContextWinsAndTiesGoToTheLaterBinding) {
  ASSERT_TRUE(register_app_actions());
  Keymap keymap;
  ASSERT_TRUE(keymap.add(app_bindings()));
  // The keystroke is parsed, then matched against a context path. The result is the bound action's
  // name, or "none".
  auto pick = [&](std::string_view ks, std::vector<std::string> path) -> std::string {
    const BoundKey* b = keymap.match(*Keystroke::parse(ks), path);
    return b ? std::string(b->action->name()) : "none";
  };
  // The same key gives TextInput's Cancel, Vorn's CloseNote or ItemMenu's MenuClose, depending on
  // the deepest context on the path.
  EXPECT_EQ(pick("escape", {"Vorn", "TextInput"}), "text_input::Cancel");
  EXPECT_EQ(pick("escape", {"Vorn"}), "vorn_app::CloseNote");
  EXPECT_EQ(pick("escape", {"Vorn", "ItemMenu"}), "item_menu::MenuClose");
  // With an empty path nothing matches, because every escape binding names a context.
  EXPECT_EQ(pick("escape", {}), "none");
  // Modifier order does not matter: "cmd-shift-z" and "shift-cmd-e" both match.
  EXPECT_EQ(pick("cmd-shift-z", {"TextInput"}), "text_input::Redo");
  EXPECT_EQ(pick("shift-cmd-e", {}), "vorn_app::ExportNote");
  // cmd-backspace reaches TrashNote even with TextInput deepest on the path.
  EXPECT_EQ(pick("cmd-backspace", {"Vorn", "TextInput"}), "vorn_app::TrashNote");
  // A binding needs its exact modifiers, so the backspace binding does not take shift-backspace.
  EXPECT_EQ(pick("shift-backspace", {"Vorn", "TextInput"}), "none");  // an unnamed modifier

  Keymap ties;
  // The two cmd-k bindings share context "A" and the two cmd-j bindings share no context; each
  // pair tests the tie rule.
  ASSERT_TRUE(ties.add(std::vector<KeyBinding>{{"cmd-k", "vorn_app::NewNote", "A"},
                                               {"cmd-k", "vorn_app::FocusSearch", "A"},
                                               {"cmd-j", "vorn_app::NewNote", std::nullopt},
                                               {"cmd-j", "vorn_app::FocusSearch", std::nullopt}}));
  EXPECT_EQ(
      std::string(
          ties.match(*Keystroke::parse("cmd-k"), std::vector<std::string>{"A"})->action->name()),
      "vorn_app::FocusSearch");
  EXPECT_EQ(std::string(
                ties.match(*Keystroke::parse("cmd-j"), std::vector<std::string>{})->action->name()),
            "vorn_app::FocusSearch");
}

// --- Dispatch through a window -----------------------------------------------------------

// A main window in miniature: the root declares "Vorn" and handles the main
// actions; a text input declares "TextInput" and handles its own; an item
// menu declares "ItemMenu" and handles its six. Every listener logs the name.
struct Input {
  // A copy of the handle is held here; DispatchTest focuses it directly.
  FocusHandle focus;
  // Points at the fixture's log, which every view shares.
  std::vector<std::string>* log;
  AnyElement render(Window&, Context<Input>& cx) {
    Div d = div().id("input").key_context("TextInput").track_focus(focus);
    add<text_input::Backspace, text_input::Cancel, text_input::Submit, text_input::Copy,
        text_input::Redo, text_input::ShowCharacterPalette>(d, cx);
    return d;
  }
  // The fold expression adds one listener per action type, and each listener logs the action's
  // name.
  template <class... A>
  void add(Div& d, Context<Input>& cx) {
    (d.on_action(cx.listener<A>([](Input& self, const A& a, Window&, Context<Input>&) {
      self.log->emplace_back(a.name());
    })),
     ...);
  }
};

struct MainView {
  FocusHandle main_focus;
  FocusHandle menu_focus;
  Entity<Input> input;
  // When false, the menu is left out of the next frame.
  bool menu_open = true;
  std::vector<std::string>* log;
  AnyElement render(Window&, Context<MainView>& cx) {
    Div root = div().id("root").key_context("Vorn").track_focus(main_focus);
    add<vorn_app::NewNote, vorn_app::FocusSearch, vorn_app::TrashNote, vorn_app::CloseNote,
        vorn_app::NextNote, vorn_app::PrevNote, vorn_app::ToggleMode, vorn_app::ExportNote>(root,
                                                                                            cx);
    Div menu = div().id("item-menu").key_context("ItemMenu").track_focus(menu_focus);
    add<item_menu::MenuCopy, item_menu::MenuCopyList, item_menu::MenuToggleDone,
        item_menu::MenuEdit, item_menu::MenuDelete, item_menu::MenuClose>(menu, cx);
    // The input sits under body under root, so focusing it gives the context path Vorn, TextInput.
    root.child(div().id("body").child(view(input)));
    // The menu is added after the body, and only while it is open.
    if (menu_open) root.child(std::move(menu));
    return root;
  }
  template <class... A>
  void add(Div& d, Context<MainView>& cx) {
    (d.on_action(cx.listener<A>([](MainView& self, const A& a, Window&, Context<MainView>&) {
      self.log->emplace_back(a.name());
    })),
     ...);
  }
};

// A pinned-note window: a text input and no main-window listeners.
struct PinView {
  // PinView declares no context and adds no listeners. A binding that only MainView handles
  // therefore does nothing in this window.
  Entity<Input> input;
  AnyElement render(Window&, Context<PinView>&) { return div().id("pin").child(view(input)); }
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_app_actions());
    ASSERT_TRUE(t.app().bind_keys(app_bindings()));
    // Quit is handled at the App level, not by any view, so it fires in any window.
    t.app().on_action<vorn::Quit>([this](const vorn::Quit&, App& app) {
      log.push_back("vorn::Quit");
      app.quit();
    });
    auto opened = t.open_window({.title = "main"}, [this](Window&, App& app) {
      // The input is made first so that MainView can hold it.
      auto input = app.make<Input>([this](Context<Input>& cx) {
        return Input{cx.focus_handle(), &log};
      });
      main = app.make<MainView>([&](Context<MainView>& cx) {
        // Two separate focus_handle calls give the root and the menu their own handles.
        return MainView{cx.focus_handle(), cx.focus_handle(), input, true, &log};
      });
      // main is set inside the callback, which is why it is an optional filled after construction.
      return AnyView(*main);
    });
    ASSERT_TRUE(opened);
    window = *opened;
  }
  // A pointer to member picks which MainView handle to focus.
  void focus(FocusHandle MainView::*which) {
    FocusHandle h = t.app().read(*main).*which;
    t.window(window).focus(h);
  }
  void focus_input() {
    // The input's handle is found through the main view's input entity.
    FocusHandle h = t.app().read(t.app().read(*main).input).focus;
    t.window(window).focus(h);
  }
  // The log is cleared first, so the result holds only this press's listeners. The EXPECT checks
  // that the press succeeded, not how many listeners ran.
  std::vector<std::string> press(std::string_view keys, AnyWindowHandle in) {
    log.clear();
    EXPECT_TRUE(t.press(in, keys));
    return log;
  }
  std::vector<std::string> press(std::string_view keys) { return press(keys, window); }

  TestApp t;
  std::vector<std::string> log;
  std::optional<Entity<MainView>> main;
  AnyWindowHandle window;
};

TEST_F(DispatchTest, EachKeyReachesTheDeepestContextOnTheFocusPath) {
  struct Case {
    const char* focus;
    const char* keys;
    const char* handled;
  };
  const Case cases[] = {
      {"input", "escape", "text_input::Cancel"},
      {"root", "escape", "vorn_app::CloseNote"},
      {"menu", "escape", "item_menu::MenuClose"},
      {"input", "backspace", "text_input::Backspace"},
      {"menu", "backspace", "item_menu::MenuDelete"},
      {"input", "enter", "text_input::Submit"},
      {"menu", "enter", "item_menu::MenuEdit"},
      {"input", "cmd-c", "text_input::Copy"},
      {"menu", "cmd-c", "item_menu::MenuCopy"},
      {"menu", "shift-cmd-c", "item_menu::MenuCopyList"},
      {"menu", "space", "item_menu::MenuToggleDone"},
      {"input", "cmd-shift-z", "text_input::Redo"},
      {"input", "ctrl-cmd-space", "text_input::ShowCharacterPalette"},
      // Bound without a context: bubbles from the input to the root's listener.
      {"input", "cmd-backspace", "vorn_app::TrashNote"},
      {"input", "cmd-n", "vorn_app::NewNote"},
      {"menu", "cmd-alt-up", "vorn_app::PrevNote"},
      {"root", "cmd-alt-down", "vorn_app::NextNote"},
      {"root", "cmd-alt-s", "vorn_app::ToggleMode"},
      {"root", "cmd-shift-e", "vorn_app::ExportNote"},
      {"root", "cmd-f", "vorn_app::FocusSearch"},
  };
  // Each case sets its own focus before pressing. The failure message names the focus and the
  // keys.
  for (const Case& c : cases) {
    std::string where = c.focus;
    if (where == "input") focus_input();
    if (where == "root") focus(&MainView::main_focus);
    if (where == "menu") focus(&MainView::menu_focus);
    EXPECT_THAT(press(c.keys), ElementsAre(c.handled)) << c.focus << " " << c.keys;
  }
}

TEST_F(DispatchTest, TextInputBindingsDoNothingOutsideATextInput) {
  // backspace and cmd-b need TextInput on the path, and root focus gives only Vorn.
  focus(&MainView::main_focus);
  EXPECT_THAT(press("backspace"), IsEmpty());
  EXPECT_THAT(press("cmd-b"), IsEmpty());
}

TEST_F(DispatchTest, AFocusedHandleMissingFromTheFrameDispatchesFromTheRoot) {
  // The menu is focused, then removed from the tree, so the focused handle is missing from the
  // next frame.
  focus(&MainView::menu_focus);
  t.app().update(*main, [](MainView& v, Context<MainView>& cx) {
    v.menu_open = false;
    cx.notify();
  });
  // Dispatch starts at the root: escape reaches CloseNote, and space, bound only in ItemMenu,
  // reaches nothing.
  EXPECT_THAT(press("escape"), ElementsAre("vorn_app::CloseNote"));
  EXPECT_THAT(press("space"), IsEmpty());
}

TEST_F(DispatchTest, QuitIsGlobalAndWorksFromEveryWindow) {
  focus_input();
  EXPECT_THAT(press("cmd-q"), ElementsAre("vorn::Quit"));
  EXPECT_TRUE(t.platform().quit_requested());

  // A floating panel whose own input takes focus as the window opens.
  auto pin = t.open_window(
      {.title = "Pinned 1", .kind = WindowKind::floating_panel}, [this](Window& w, App& app) {
        auto input = app.make<Input>([this](Context<Input>& cx) {
          return Input{cx.focus_handle(), &log};
        });
        w.focus(app.read(input).focus);
        return AnyView(app.make<PinView>([&](Context<PinView>&) { return PinView{input}; }));
      });
  ASSERT_TRUE(pin);
  // The main-window actions do nothing in a pinned-note window.
  EXPECT_THAT(press("cmd-n", *pin), IsEmpty());
  // The panel's input still handles its own Cancel, through the TextInput context.
  EXPECT_THAT(press("escape", *pin), ElementsAre("text_input::Cancel"));
  EXPECT_THAT(press("cmd-q", *pin), ElementsAre("vorn::Quit"));
}

TEST_F(DispatchTest, PhysicalKeysAreMappedTheLinuxWay) {
  focus_input();
  log.clear();
  // Control maps to cmd, so Control+Q is handled as Quit.
  EXPECT_TRUE(t.press_physical(window, {.control = true}, "q"));  // Ctrl+Q is cmd-q
  EXPECT_THAT(log, ElementsAre("vorn::Quit"));
  log.clear();
  // press_physical returns false when nothing handled the key.
  EXPECT_FALSE(t.press_physical(window, {.super = true}, "q"));  // Super+Q is ctrl-q: unbound
  // Control+Super+Space maps to ctrl-cmd-space, the character palette binding.
  EXPECT_TRUE(t.press_physical(window, {.control = true, .super = true}, "space"));
  EXPECT_THAT(log, ElementsAre("text_input::ShowCharacterPalette"));
}

TEST_F(DispatchTest, FocusQueriesFollowTheFrame) {
  focus_input();
  Window& w = t.window(window);
  const MainView& v = t.app().read(*main);
  const FocusHandle input_focus = t.app().read(v.input).focus;
  EXPECT_TRUE(input_focus.is_focused(w));
  EXPECT_FALSE(v.main_focus.is_focused(w));
  // contains_focused holds for an ancestor of the focused element, and is_focused only for the
  // element itself.
  EXPECT_TRUE(v.main_focus.contains_focused(w));   // the input is inside the root
  EXPECT_FALSE(v.menu_focus.contains_focused(w));  // but not inside the menu
  EXPECT_THAT(w.key_context_path(), ElementsAre("Vorn", "TextInput"));
  // The menu is open by default, so it is part of the frame.
  EXPECT_TRUE(w.has_element("item-menu"));
}

}  // namespace
}  // namespace vorn::app
