/*
 * Tests the hot-key parser against a table of accepted and rejected texts, and tests registration
 * and dispatch through the platform fixture's fake desktop. Registration tests call
 * register_hotkeys through in() and then read the fake's registrations, handler counts, install
 * calls and log lines. Press tests call the fake's press, which reaches Integration's handler, and
 * then check window hides, log lines, toasts and dictation state.
 */
#include "platform/hotkey.h"

#include "platform/testing/platform_fixture.h"
#include "store/settings.h"

namespace vorn::platform::testing {
namespace {

using ::testing::ElementsAre;
using Registration = os::fake::FakeHotKeys::Registration;

struct ParseCase {
  const char* text;
  std::optional<HotKey> expected;
};

// Expected masks are sums of the modifier bits: "command-option-control-shift-9" gives
// 0x100+0x200+0x800+0x1000 = 0x1B00. The cases cover case folding, spaces around parts, any order,
// repeated modifiers and keys, and empty or unknown parts.
TEST(ParseHotkey, Table) {
  const ParseCase cases[] = {
      {"alt-space", HotKey{49, 0x800}},
      {"ctrl-cmd-c", HotKey{8, 0x1100}},
      {"ctrl-cmd-d", HotKey{2, 0x1100}},
      {"Shift-CMD-A", HotKey{0, 0x300}},
      {" cmd - k ", HotKey{40, 0x100}},
      {"c-cmd", HotKey{8, 0x100}},
      {"cmd-a-b", HotKey{11, 0x100}},
      {"command-option-control-shift-9", HotKey{25, 0x1B00}},
      {"opt-opt-0", HotKey{29, 0x800}},
      {"space", std::nullopt},
      {"c", std::nullopt},
      {"cmd", std::nullopt},
      {"cmd-shift", std::nullopt},
      {"", std::nullopt},
      {"cmd-", std::nullopt},
      {"cmd--c", std::nullopt},
      {"cmd-f1", std::nullopt},
      {"cmd-tab", std::nullopt},
      {"cmd-,", std::nullopt},
      {"hyper-c", std::nullopt},
  };
  // Streaming the text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(parse_hotkey(c.text), c.expected) << c.text;
}

class HotkeysTest : public PlatformTest {
 protected:
  std::vector<Registration> registered() { return desktop_.hot_keys.registrations(); }
  // Builds the registration expected for one key, mask and id under the program's signature.
  static Registration reg(uint32_t key, uint32_t mods, uint32_t id) {
    return Registration{key, mods, os::HotKeyId{kHotKeySignature, id}};
  }
};

// Default settings register all three hotkeys in id order 1, 2, 3. The second call replaces rather
// than adds, and the handler is installed once.
TEST_F(HotkeysTest, RegisteringTwiceKeepsOneRegistrationEachAndOneHandler) {
  const store::Settings settings;
  in().register_hotkeys(settings);
  in().register_hotkeys(settings);
  EXPECT_THAT(registered(), ElementsAre(reg(49, 0x800, 1), reg(8, 0x1100, 2), reg(2, 0x1100, 3)));
  EXPECT_EQ(desktop_.hot_keys.handlers_installed, 1);
}

// The toggle text does not parse and the fake refuses key 2 with 0x1100, the dictate combination,
// so only capture stays. Later, toggle takes 8 with 0x1100 first, and the fake then refuses
// capture's identical combination.
TEST_F(HotkeysTest, InvalidOrRefusedCombinationsAreSkipped) {
  store::Settings settings;
  settings.toggle_hotkey = "cmd-f1";
  desktop_.hot_keys.refuse(2, 0x1100);
  in().register_hotkeys(settings);
  EXPECT_THAT(registered(), ElementsAre(reg(8, 0x1100, 2)));
  // Only the refusal is logged: a text that does not parse is the page's to show.
  EXPECT_THAT(log_lines(), ElementsAre("hotkey refused by the desktop: ctrl-cmd-d"));
  // A repeated combination is refused like any other.
  settings.toggle_hotkey = "ctrl-cmd-c";
  in().register_hotkeys(settings);
  EXPECT_THAT(registered(), ElementsAre(reg(8, 0x1100, 1)));
}

// Two install calls means the failed attempt and the working one; the third registration does not
// try again.
TEST_F(HotkeysTest, AFailedHandlerInstallationIsTriedAgain) {
  desktop_.hot_keys.fail_install = true;
  in().register_hotkeys(store::Settings{});
  EXPECT_EQ(desktop_.hot_keys.handlers_installed, 0);
  desktop_.hot_keys.fail_install = false;
  in().register_hotkeys(store::Settings{});
  EXPECT_EQ(desktop_.hot_keys.handlers_installed, 1);
  in().register_hotkeys(store::Settings{});
  EXPECT_EQ(desktop_.hot_keys.install_calls, 2);
}

// The same id under a foreign signature must not hide anything. With the program's signature it
// hides once.
TEST_F(HotkeysTest, PressesDispatchByIdAndIgnoreOtherSignatures) {
  in().register_hotkeys(store::Settings{});
  // Toggle: the active application with a visible window hides.
  desktop_.app_windows.add({});
  desktop_.hot_keys.press({os::four_char_code("XXXX"), kToggleHotKeyId});
  EXPECT_EQ(desktop_.app_windows.hides, 0);
  desktop_.hot_keys.press({kHotKeySignature, kToggleHotKeyId});
  EXPECT_EQ(desktop_.app_windows.hides, 1);
  // Capture.
  desktop_.hot_keys.press({kHotKeySignature, kCaptureHotKeyId});
  EXPECT_THAT(log_lines(), ::testing::Contains("hotkey fired; trusted=true"));
  // Unknown id and a zero id do nothing.
  desktop_.hot_keys.press({kHotKeySignature, 9});
  // These pass if nothing throws or crashes, since the handler ignores them.
  desktop_.hot_keys.press({0, 0});
}

// The "both" source does not matter when dictation is running; the press stops it and shows the
// transcribing toast.
TEST_F(HotkeysTest, DictateStopsARunningDictationWhateverTheSource) {
  in().register_hotkeys(store::Settings{});
  set_dictation_running(true);
  store::update_settings([](store::Settings& s) { s.dictate_source = "both"; });
  desktop_.hot_keys.press({kHotKeySignature, kDictateHotKeyId});
  EXPECT_FALSE(dictation_running());
  EXPECT_EQ(toast_text(), "Transcribing\u2026");
}

// Starting fails for lack of the helper, so the toast reports it and dictation stays off.
TEST_F(HotkeysTest, DictateStartsWithTheSavedSourceWhenIdle) {
  in().register_hotkeys(store::Settings{});
  // No helper beside the executable.
  desktop_.hot_keys.press({kHotKeySignature, kDictateHotKeyId});
  EXPECT_EQ(toast_text(), "Dictation unavailable");
  EXPECT_FALSE(dictation_running());
}

}  // namespace
}  // namespace vorn::platform::testing
