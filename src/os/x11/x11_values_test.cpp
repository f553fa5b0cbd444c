/*
 * Unit tests that pin down each translation in x11_values with concrete inputs, including the
 * cases that answer none or pass values through unchanged.
 */
#include "os/x11/x11_values.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "os/pasteboard.h"

namespace vorn::os::x11 {
namespace {

TEST(X11Values, HotKeyCodesAndModifiersMapToTheDesktopsKeys) {
  // Code 8 sits at index 2 of the letter table, hence XK_c; 0 and 6 are the codes at the first and
  // last index.
  EXPECT_EQ(keysym_of_key_code(8), XK_c);
  EXPECT_EQ(keysym_of_key_code(0), XK_a);
  EXPECT_EQ(keysym_of_key_code(6), XK_z);
  EXPECT_EQ(keysym_of_key_code(29), XK_0);
  EXPECT_EQ(keysym_of_key_code(25), XK_9);
  EXPECT_EQ(keysym_of_key_code(49), XK_space);
  EXPECT_EQ(keysym_of_key_code(123), std::nullopt);  // an arrow: no hot key

  const auto mods = hot_key_modifiers(0x100 | 0x1000);  // cmd + control
  ASSERT_TRUE(mods);
  EXPECT_TRUE(mods->control);
  EXPECT_TRUE(mods->super);
  EXPECT_FALSE(mods->alt);
  EXPECT_FALSE(mods->shift);
  EXPECT_TRUE(hot_key_modifiers(0x800)->alt);
  EXPECT_TRUE(hot_key_modifiers(0x200)->shift);
  // A single unknown bit rejects the whole mask, even beside a known one.
  EXPECT_EQ(hot_key_modifiers(0x100 | 0x40000), std::nullopt);
}

TEST(X11Values, PasteboardTypesAndTargetsMapBothWays) {
  struct Case {
    std::string_view type;
    std::string_view target;
  };
  // The last case has no table entry and passes through unchanged both ways.
  for (const Case& c : {Case{kPlainTextType, "UTF8_STRING"}, Case{kRichTextType, "text/rtf"},
                        Case{"public.png", "image/png"}, Case{"text/html", "text/html"}}) {
    EXPECT_EQ(target_of_type(c.type), c.target);
    EXPECT_EQ(type_of_target(c.target), c.type);
  }
  // This holds only one way: UTF8_STRING maps back to kPlainTextType, the first entry with that
  // target.
  EXPECT_EQ(target_of_type(kStringPboardType), "UTF8_STRING");
  EXPECT_TRUE(is_protocol_target("TARGETS"));
  EXPECT_TRUE(is_protocol_target("MULTIPLE"));
  EXPECT_FALSE(is_protocol_target("STRING"));
}

TEST(X11Values, Latin1BothWaysWithAQuestionMarkForWhatItLacks) {
  EXPECT_EQ(latin1_to_utf8("gr\xfc\xdf"
                           "e\xff"),
            "grüßeÿ");
  EXPECT_EQ(utf8_to_latin1("grüße – €"),
            "gr\xfc\xdf"
            "e ? ?");
  // A byte that is not valid UTF-8 becomes '?' like any character Latin-1 lacks.
  EXPECT_EQ(utf8_to_latin1("bad \xff byte"), "bad ? byte");
}

TEST(X11Values, TerminalsByEitherWmClassName) {
  // Matching ignores ASCII case, covering both the instance and the class spelling.
  for (const char* name : {"XTerm", "xterm", "UXTerm", "URxvt", "gnome-terminal-server",
                           "Gnome-terminal", "konsole", "kitty", "Alacritty"}) {
    EXPECT_TRUE(is_terminal_class(name)) << name;
  }
  for (const char* name : {"Firefox", "gedit", "Zenity", ""}) {
    EXPECT_FALSE(is_terminal_class(name)) << name;
  }
}

TEST(X11Values, TheOsReleaseNameIsUnquoted) {
  EXPECT_EQ(
      os_release_pretty_name("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
      "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os_release_pretty_name("PRETTY_NAME=Plain\n"), "Plain");
  EXPECT_EQ(os_release_pretty_name("PRETTY_NAME='A \\\"b\\\"'"), "A \"b\"");
  // PRETTY_NAME must start the line; a longer key ending in it does not count.
  EXPECT_EQ(os_release_pretty_name("NAME=x\nXPRETTY_NAME=y\n"), std::nullopt);
  EXPECT_EQ(os_release_pretty_name("PRETTY_NAME=\"\"\n"), std::nullopt);
}

}  // namespace
}  // namespace vorn::os::x11
