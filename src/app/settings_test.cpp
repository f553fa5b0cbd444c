/*
 * Tests the settings page through the app fixture. The page edits the view's own `settings`,
 * applies theme and glass at once, writes the file only on Save, and restores a snapshot on
 * Cancel. The compact-scope switch is the exception: it saves its own key immediately. The helpers
 * open the page, scroll the settings body so a target is in view before clicking, and collect the
 * texts drawn inside an element's bounds. The cases cover the steppers' ranges, hotkey key caps
 * and parsing, column reset, focus after closing, the accessibility row and the modal backdrop.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/process_values.h"
#include "store/settings.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class SettingsPage : public testing::AppFixture {
 protected:
  // Jobs wait for the test: no update check runs behind the page.
  SettingsPage() : AppFixture(ui::AppOptions{.background = ui::BackgroundExecutor::Mode::manual}) {}

  // Opens the main window only when no handle exists yet, so loops that call this again reuse the
  // same window.
  void open_page() {
    if (main == ui::AnyWindowHandle()) open_main();
    with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.open_settings(w, cx); });
    draw();
  }
  // Scrolls the body until `id` is in view, then clicks it.
  void click(const ui::ElementId& id) {
    draw();
    // Scrolls only when the element sticks out above or below the body. The delta brings the
    // element's centre to the body's centre. For example, with the body at y 100 and height 400
    // (centre 300), an element at y 700 and height 20 (centre 710) scrolls by -410.
    const auto body = t.bounds_of(main, "settings-body");
    const ui::Bounds full = t.element(main, id).bounds;
    const float centre = full.origin.y + full.size.height / 2;
    if (body && (full.origin.y < body->origin.y ||
                 full.origin.y + full.size.height > body->origin.y + body->size.height)) {
      t.scroll(main, t.centre_of(main, "settings-body"),
               body->origin.y + body->size.height / 2 - centre);
    }
    t.click(main, id);
  }
  // The texts drawn inside element `id`, in drawing order.
  std::vector<std::string> texts_in(const ui::ElementId& id) {
    draw();
    const ui::Bounds outer = t.element(main, id).bounds;
    std::vector<std::string> out;
    for (const ui::ElementRecord& r : main_window().element_records()) {
      // A text belongs to `id` when its record's origin lies inside the outer bounds, so a text
      // that starts inside and overflows still counts. Records without text are skipped.
      if (!r.text || !outer.contains(r.bounds.origin)) continue;
      out.push_back(*r.text);
    }
    return out;
  }
  std::string text_of(const ui::ElementId& id) {
    auto texts = texts_in(id);
    // Anything other than exactly one text gives a placeholder carrying the count, so a failing
    // check shows how many texts were found.
    return texts.size() == 1 ? texts[0] : "(" + std::to_string(texts.size()) + " texts)";
  }
  // Dereferences the optional, so it is only valid while the page is open; page_open tests the
  // same optional.
  const HotkeyFields& fields() { return *vorn().hotkey_fields; }
  bool page_open() { return vorn().hotkey_fields.has_value(); }
};

// Every value the two steppers can reach, as the page rounds it.
TEST_F(SettingsPage, TransparencyStepsFromTheDefaultToBothEndsAndStop) {
  // The page shows transparency, one minus glass_opacity: 45% shown is opacity 0.55. Steps are 5
  // points wide, between 0% (opacity 1.0) and 80% (opacity 0.2).
  open_page();
  EXPECT_EQ(text_of("glass-value"), "45%");
  std::vector<std::string> shown;
  // Nine presses reach 0%; the tenth proves the stepper stops there.
  for (int i = 0; i < 10; ++i) {
    click("glass-minus");
    shown.push_back(text_of("glass-value"));
  }
  EXPECT_THAT(shown,
              ElementsAre("40%", "35%", "30%", "25%", "20%", "15%", "10%", "5%", "0%", "0%"));
  EXPECT_FLOAT_EQ(vorn().settings.glass_opacity, 1.0f);
  EXPECT_FLOAT_EQ(glass_opacity(), 1.0f);  // the window's glass follows at once

  shown.clear();
  std::vector<std::string> expected;
  // From 0%, sixteen presses reach 80%; the seventeenth is clamped, and std::min gives the same
  // value for the expected list.
  for (int i = 1; i <= 17; ++i) {
    click("glass-plus");
    shown.push_back(text_of("glass-value"));
    expected.push_back(std::to_string(std::min(i * 5, 80)) + "%");
  }
  EXPECT_THAT(shown, ElementsAreArray(expected));
  EXPECT_FLOAT_EQ(vorn().settings.glass_opacity, 0.2f);
  // Nothing is saved before "Save".
  EXPECT_FLOAT_EQ(store::load_settings().glass_opacity, 0.55f);
}

TEST_F(SettingsPage, PauseStepsStopAtSixTenthsAndTenSeconds) {
  open_page();
  EXPECT_EQ(text_of("pause-value"), "2.0s");
  std::vector<std::string> shown;
  // From 2.0s the steps are 0.5s, but the third step is clamped to the 0.6s floor and the fourth
  // stays there.
  for (int i = 0; i < 4; ++i) {
    click("pause-minus");
    shown.push_back(text_of("pause-value"));
  }
  EXPECT_THAT(shown, ElementsAre("1.5s", "1.0s", "0.6s", "0.6s"));
  shown.clear();
  std::vector<std::string> expected;
  // From 0.6s, 0.5s steps give 1.1s up to 9.6s, which is 18 values. The next press is clamped to
  // 10.0s and the one after that stays there.
  for (int tenths = 11; tenths <= 96; tenths += 5)
    expected.push_back(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s");
  expected.insert(expected.end(), {"10.0s", "10.0s"});
  for (std::size_t i = 0; i < expected.size(); ++i) {
    click("pause-plus");
    shown.push_back(text_of("pause-value"));
  }
  EXPECT_THAT(shown, ElementsAreArray(expected));
}

TEST_F(SettingsPage, ThemeShowsAtOnceCancelRestoresItAndSaveWritesIt) {
  open_page();
  click("glass-minus");
  click("th-light");
  EXPECT_TRUE(light_theme());
  EXPECT_EQ(vorn().settings.appearance, "light");
  click("set-cancel");
  EXPECT_FALSE(page_open());
  EXPECT_FALSE(light_theme());
  EXPECT_FLOAT_EQ(glass_opacity(), 0.55f);
  // After Cancel the in-memory settings match the file again, which means the snapshot replaced
  // every edited field.
  EXPECT_EQ(vorn().settings, store::load_settings());

  open_page();
  click("th-light");
  click("set-save");
  EXPECT_FALSE(page_open());
  EXPECT_TRUE(light_theme());
  EXPECT_EQ(store::load_settings().appearance, "light");
  // Save drops the snapshot, so a later Cancel cannot restore the old values.
  EXPECT_FALSE(vorn().settings_snapshot);
}

// On this desktop cmd becomes Ctrl, ctrl becomes Super and option or alt becomes Alt; shift
// becomes the symbol in the first case. An unknown piece is upper-cased as it stands.
TEST_F(SettingsPage, KeyCapsNameTheKeysOfThisDesktop) {
  struct Case {
    const char* text;
    std::vector<std::string> caps;
  };
  const Case cases[] = {
      {"cmd-shift-k", {"Ctrl", "\u21E7", "K"}},
      {"ctrl-alt-space", {"Super", "Alt", "Space"}},
      {"command-option-control-9", {"Ctrl", "Alt", "Super", "9"}},
      {"cmd - k", {"CMD ", " K"}},     // pieces are not trimmed again
      {"cmd--k", {"Ctrl", "K"}},       // empty pieces are skipped
      {"cmd-\u00DF", {"Ctrl", "SS"}},  // full upper-casing
  };
  for (const auto& c : cases) EXPECT_EQ(shortcut_key_caps(c.text), c.caps) << c.text;
}

TEST_F(SettingsPage, TypedHotkeyShowsItsCapsAndIsSavedTrimmedAndLowerCased) {
  open_page();
  // The surrounding spaces and capitals are dropped on save; the caps already follow the untrimmed
  // text as it is typed.
  type_into(fields().capture, "  Cmd-Shift-K ");
  EXPECT_THAT(texts_in({"hotkey-caps", 1}), ElementsAre("Ctrl", "\u21E7", "K"));
  type_into(fields().toggle, "cmd - k");
  EXPECT_THAT(texts_in({"hotkey-caps", 0}), ElementsAre("CMD ", " K"));
  click("set-save");
  const store::Settings saved = store::load_settings();
  EXPECT_EQ(saved.capture_hotkey, "cmd-shift-k");
  EXPECT_EQ(saved.toggle_hotkey, "cmd - k");
  // The dictate hotkey was never edited, so it keeps its default.
  EXPECT_EQ(saved.dictate_hotkey, "ctrl-cmd-d");
  // Registered again from the saved texts: cmd-k, cmd-shift-k, ctrl-cmd-d.
  using Reg = os::fake::FakeHotKeys::Registration;
  auto keys = [](const std::vector<Reg>& regs) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Reg& r : regs) out.emplace_back(r.key_code, r.modifiers);
    return out;
  };
  // Each registration is compared as its key code and modifier mask, in the order the three
  // hotkeys are registered.
  EXPECT_THAT(keys(d.fake.hot_keys.registrations()),
              ElementsAre(std::pair(40u, 0x100u), std::pair(40u, 0x300u), std::pair(2u, 0x1100u)));
}

TEST_F(SettingsPage, TextsThatDoNotParseShowInvalidAndKeepTheOldHotkey) {
  // "cmd--k" fails to parse here even though the key-caps test shows it as Ctrl K, so the caps and
  // the parser judge texts differently. The page is reopened each round so every text starts from
  // the saved default.
  for (const char* text : {"", "k", "f1", "cmd--k"}) {
    SCOPED_TRACE(text);
    open_page();
    type_into(fields().dictate, "cmd-j");
    EXPECT_THAT(texts_in({"hotkey-caps", 2}), ElementsAre("Ctrl", "J"));  // caps follow each edit
    type_into(fields().dictate, text);
    EXPECT_THAT(texts_in({"hotkey-caps", 2}), ElementsAre("invalid"));
    click("set-save");
    EXPECT_EQ(store::load_settings().dictate_hotkey, "ctrl-cmd-d");
  }
}

// The scope switch writes its own key at once; Cancel then undoes the rest of
// the page but not what was already saved.
TEST_F(SettingsPage, CompactScopeReloadsAndSavesOnlyItsOwnKeyAtOnce) {
  // In the compact layout the list starts with only the note that has no folder. The switch
  // reloads the list, so the foldered note appears too.
  store::update_settings([](store::Settings& s) { s.expanded = false; });
  const std::int64_t clipped = add_note("clipped note");
  const std::int64_t work = add_note("work note", "work");
  open_page();
  auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const auto& row : vorn().list.notes) out.push_back(row.id);
    return out;
  };
  EXPECT_THAT(ids(), ElementsAre(clipped));
  click("th-light");
  click("sw-compact-scope");
  EXPECT_THAT(ids(), ElementsAre(clipped, work));
  const store::Settings file = store::load_settings();
  // The switch wrote its own key to the file at once; the theme chosen before it stayed in memory
  // only.
  EXPECT_FALSE(file.compact_clipped_only);
  EXPECT_EQ(file.appearance, "dark");  // the unsaved theme did not leak into the file
  click("set-cancel");
  EXPECT_FALSE(vorn().settings.compact_clipped_only);
  EXPECT_EQ(vorn().settings.appearance, "dark");
  EXPECT_EQ(vorn().settings, store::load_settings());
}

TEST_F(SettingsPage, ResetShowsTheDefaultWidthsAndCancelBringsTheOldOnesBack) {
  store::update_settings([](store::Settings& s) {
    s.sidebar_width = 310;
    s.list_width = 420;
  });
  open_page();
  click("reset-cols");
  // Reset sets the widths to 264 and 300 in memory only, so Cancel can bring the saved widths
  // back.
  EXPECT_FLOAT_EQ(vorn().settings.sidebar_width, 264.0f);
  EXPECT_FLOAT_EQ(vorn().settings.list_width, 300.0f);
  click("set-cancel");
  EXPECT_FLOAT_EQ(vorn().settings.sidebar_width, 310.0f);
  EXPECT_FLOAT_EQ(vorn().settings.list_width, 420.0f);
}

TEST_F(SettingsPage, SwitchesAndSegmentsEditTheCopyUntilSave) {
  open_page();
  click("sw-md");
  click("sw-toast");
  click("sw-dictate-auto");
  click("src-both");
  const store::Settings& v = vorn().settings;
  EXPECT_TRUE(v.show_markdown_syntax);
  EXPECT_FALSE(v.toast_on_copy);
  EXPECT_FALSE(v.dictate_auto);
  EXPECT_EQ(v.dictate_source, "both");
  // A default Settings with only `welcomed` set is what the fixture's file holds, so none of the
  // four edits reached the file before Save.
  store::Settings untouched;
  untouched.welcomed = true;
  EXPECT_EQ(store::load_settings(), untouched);
  click("set-save");
  EXPECT_EQ(store::load_settings(), vorn().settings);
}

TEST_F(SettingsPage, SaveAndCancelGiveTheFocusBackToTheCaptureInput) {
  for (const char* button : {"set-save", "set-cancel"}) {
    open_page();
    // Focus is first moved into a page field so the check proves that closing moves it back.
    input(fields().toggle).focus_handle.focus(main_window());
    ASSERT_NE(main_window().focused(), input(vorn().capture_input).focus_handle.id());
    click(button);
    EXPECT_EQ(main_window().focused(), input(vorn().capture_input).focus_handle.id()) << button;
  }
}

// No timer is involved here: after the fake's trust changes, a plain notify redraws the row as
// enabled.
TEST_F(SettingsPage, TheAccessibilityRowFollowsTheTrustAtTheNextRedraw) {
  d.fake.accessibility.trusted = false;
  open_page();
  EXPECT_FALSE(main_window().find_element("ax-enabled"));
  click("enable-ax");
  EXPECT_EQ(d.fake.accessibility.prompts, 1);
  d.fake.accessibility.trusted = true;
  t.app().notify(vorn_entity().id());
  EXPECT_EQ(text_of("ax-enabled"), "Enabled \u2713");
  EXPECT_FALSE(main_window().find_element("enable-ax"));
}

// The page is modal: the backdrop takes every press, and a press on it leaves the page open.
TEST_F(SettingsPage, TheBackdropBlocksThePointer) {
  open_page();
  const ui::Point corner{5, 5};
  const ui::Hitbox* top = nullptr;
  // The last hitbox that contains the corner is taken as the topmost one.
  for (const ui::Hitbox& h : main_window().hitboxes())
    if (h.bounds.contains(corner)) top = &h;
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->blocks_mouse);
  EXPECT_EQ(top->key, ui::ElementId("settings-backdrop"));
  t.click_at(main, corner);
  EXPECT_TRUE(page_open());
}

TEST_F(SettingsPage, PicturesOfThePageAtTheTopAndScrolled) {
  use_picture_fonts();
  open_main(/*welcome=*/false, {1160, 780});
  store::update_settings([](store::Settings& s) { s.capture_hotkey = "cmd-shift-k"; });
  // The file changed after the window opened, so the view reloads its settings before the page
  // copies them.
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.settings = store::load_settings(); });
  open_page();
  // An invalid hotkey is typed so the picture includes the invalid caps.
  type_into(fields().dictate, "cmd--d");
  save_pictures("settings-top");
  // The large negative scroll brings the end of the body into view.
  t.scroll(main, t.centre_of(main, "settings-body"), -2000);
  save_pictures("settings-scrolled");
  EXPECT_THAT(texts_in("settings-body"), ::testing::Contains("Capture selected text directly"));
}

}  // namespace
}  // namespace vorn::app
