// The keymap on a small table of its own; the application's actions and its
// launch table are tested with the application.

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/action.h"
#include "ui/keymap.h"

// Tests keystroke parsing, the Linux modifier mapping and keymap matching, using four actions
// declared here. The keymap test registers them first, because add builds each action by its
// registered name. It then checks that a table with any bad row installs nothing, and traces which
// binding match picks for several context paths.
VORN_UNIT_ACTION(keymap_test, Open);
VORN_UNIT_ACTION(keymap_test, Find);
VORN_UNIT_ACTION(keymap_test, Close);
VORN_UNIT_ACTION(keymap_test, Erase);

namespace vorn::ui {
namespace {

Result<void> register_test_actions() {
  using namespace ::keymap_test;
  return register_actions<Open, Find, Close, Erase>();
}

// --- Keystrokes ----------------------------------------------------------------------

TEST(KeystrokeTest, ModifiersInAnyOrderNameTheSameKeystroke) {
  auto a = Keystroke::parse("shift-cmd-z");
  auto b = Keystroke::parse("cmd-shift-z");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // text() writes modifiers in the order ctrl, alt, shift, cmd, so "cmd-shift-z" prints as
  // "shift-cmd-z".
  EXPECT_EQ(a->text(), "shift-cmd-z");
  auto palette = Keystroke::parse("ctrl-cmd-space");
  ASSERT_TRUE(palette);
  EXPECT_EQ(*palette, (Keystroke{{.cmd = true, .ctrl = true}, "space"}));
  EXPECT_NE(*Keystroke::parse("cmd-backspace"), *Keystroke::parse("backspace"));
  // After "cmd-" the remaining "-" is taken as the key itself, not as an empty key.
  auto minus = Keystroke::parse("cmd--");
  ASSERT_TRUE(minus);
  EXPECT_EQ(minus->key, "-");
}

TEST(KeystrokeTest, MalformedKeystrokesAreParseErrors) {
  // "cmd-" and "shift-" have no key after the modifiers; "Cmd-a" fails because modifier names are
  // lower case.
  for (const char* text : {"", "hyper-a", "cmd-cmd-a", "cmd-", "shift-", "Cmd-a"}) {
    auto ks = Keystroke::parse(text);
    ASSERT_FALSE(ks) << text;
    EXPECT_EQ(ks.error().kind, ErrorKind::parse) << text;
  }
}

TEST(KeystrokeTest, LinuxCtrlIsCmdAndSuperIsCtrl) {
  EXPECT_EQ(map_linux_modifiers({.control = true}), (Modifiers{.cmd = true}));
  EXPECT_EQ(map_linux_modifiers({.super = true}), (Modifiers{.ctrl = true}));
  EXPECT_EQ(map_linux_modifiers({.alt = true, .shift = true}),
            (Modifiers{.alt = true, .shift = true}));
}

// --- Keymap ------------------------------------------------------------------------------

TEST(KeymapTest, MatchesByDepthOfContextThenByLaterBindingAndInstallsAllOrNothing) {
  ASSERT_TRUE(register_test_actions());
  Keymap keymap;
  // The first row is valid, but the unregistered action in the second makes the whole add install
  // nothing, as the empty check below confirms.
  ASSERT_FALSE(
      keymap.add(std::vector<KeyBinding>{{"cmd-o", "keymap_test::Open", std::nullopt},
                                         {"cmd-k", "keymap_test::Unknown", std::nullopt}}));
  ASSERT_FALSE(keymap.add(std::vector<KeyBinding>{{"hyper-o", "keymap_test::Open", std::nullopt}}));
  EXPECT_TRUE(keymap.bindings().empty());
  ASSERT_TRUE(keymap.add(std::vector<KeyBinding>{
      {"escape", "keymap_test::Close", "Outer"},
      {"escape", "keymap_test::Erase", "Inner"},
      {"cmd-f", "keymap_test::Open", std::nullopt},
      {"cmd-f", "keymap_test::Find", std::nullopt},
      {"backspace", "keymap_test::Erase", "Inner"},
  }));
  EXPECT_EQ(keymap.bindings().size(), 5u);
  auto pick = [&](std::string_view ks, std::vector<std::string> path) -> std::string {
    const BoundKey* b = keymap.match(*Keystroke::parse(ks), path);
    return b ? std::string(b->action->name()) : "none";
  };
  // Both escape bindings apply here; Inner is declared deeper on the path, so Erase wins over
  // Close.
  EXPECT_EQ(pick("escape", {"Outer", "Inner"}), "keymap_test::Erase");
  EXPECT_EQ(pick("escape", {"Outer"}), "keymap_test::Close");
  // With an empty path, neither context-bound escape binding applies.
  EXPECT_EQ(pick("escape", {}), "none");
  // Neither cmd-f binding has a context, so the tie goes to the later row, Find.
  EXPECT_EQ(pick("cmd-f", {"Outer", "Inner"}), "keymap_test::Find");
  EXPECT_EQ(pick("backspace", {"Outer"}), "none");
  // Modifiers must match exactly, so shift-backspace does not fall back to the backspace binding.
  EXPECT_EQ(pick("shift-backspace", {"Outer", "Inner"}), "none");
}

}  // namespace
}  // namespace vorn::ui
