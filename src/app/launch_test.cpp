/*
 * Tests launch, open_main_window, on_reopen and on_quit through the fixture's fake platform and
 * desktop. Each test writes settings or notes, runs launch, and then reads window records, fake
 * status bar, hotkey and event-tap counters, and the number of activations. add_pinned stores a
 * note and pins it through the store, and pin_windows counts open windows whose root view is a
 * Pin.
 */
#include "app/launch.h"

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/testing/app_fixture.h"
#include "base/process_values.h"
#include "base/testing/matchers.h"
#include "pin/pin.h"
#include "ui/assets/embedded_assets.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

class LaunchTest : public testing::AppFixture {
 protected:
  std::int64_t add_pinned(const std::string& text) {
    const std::int64_t id = add_note(text);
    auto s = store();
    // set_pinned returns an expected; only its success is checked.
    EXPECT_TRUE(store::set_pinned(s, id, true).has_value());
    return id;
  }
  std::size_t pin_windows() {
    std::size_t n = 0;
    // has_value adds 0 or 1 for each window.
    for (const auto& h : t.app().windows()) n += h.root_as<pin::Pin>(t.app()).has_value();
    return n;
  }
};

TEST_F(LaunchTest, ReadiesFontsKeysThemeWindowsAndDesktopServicesThenActivates) {
  add_pinned("first pinned");
  add_pinned("second pinned");
  // The third note is pinned but trashed, so it should open no window.
  const std::int64_t trashed = add_pinned("pinned, then trashed");
  {
    auto s = store();
    ASSERT_TRUE(store::trash_item(s, trashed).has_value());
  }
  write_settings([](store::Settings& s) {
    s.welcomed = true;
    s.expanded = false;
    s.study_mode = true;
    s.appearance = "light";
    s.glass_opacity = 0.7f;
  });
  launch();

  auto* fonts = dynamic_cast<ui::FixedAdvanceTextSystem*>(&t.app().text_system());
  ASSERT_NE(fonts, nullptr);
  // Every embedded face, the mono ones included where the build has them.
  EXPECT_EQ(fonts->fonts_added(), ui::embedded_fonts().size());
  const std::vector<ui::KeyBinding> want = app_bindings();
  const auto bound = t.app().keymap().bindings();
  ASSERT_EQ(bound.size(), 40u);
  // The bindings are installed in the same order, action and context alike, as app_bindings lists
  // them.
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(bound[i].action->name(), want[i].action) << i;
    EXPECT_EQ(bound[i].context, want[i].context) << i;
  }
  const auto names = ui::action_registry().names_in_order();
  ASSERT_EQ(names.size(), 38u);
  EXPECT_EQ(names.front(), "vorn_app::NewNote");
  EXPECT_EQ(names[14], "text_input::Backspace");
  EXPECT_EQ(names.back(), "vorn::Quit");
  EXPECT_TRUE(light_theme());
  EXPECT_FLOAT_EQ(glass_opacity(), 0.7f);

  // The main window first, then one window per pinned note outside the trash.
  ASSERT_TRUE(t.app().windows().front().root_as<Vorn>(t.app()).has_value());
  EXPECT_EQ(pin_windows(), 2u);
  EXPECT_EQ(d.fake.status_bar.created, 1);
  // The three hotkeys come from register_hotkeys; the single event tap shows that study mode
  // started.
  EXPECT_EQ(d.fake.hot_keys.registrations().size(), 3u);
  EXPECT_EQ(d.fake.event_taps.created, 1);  // study mode started
  // The compact panel's buttons hidden, then its limits.
  std::vector<std::string> calls = main_record().calls;
  // Content-size calls are dropped, leaving the button and limit calls in order. The last call is
  // the compact set's limits, with a maximum width of 480.
  std::erase_if(calls, [](const std::string& c) { return c.starts_with("set_content_size "); });
  EXPECT_THAT(calls, ElementsAre("set_buttons_hidden false", "set_buttons_hidden false",
                                 "set_buttons_hidden true", "set_content_size_limits 320x320 none",
                                 "set_content_size_limits 320x320 480x100000"));
  EXPECT_EQ(t.platform().activations(), 1);
}

// The opening size set per (welcomed, expanded), and the limits the launch adds.
TEST_F(LaunchTest, TheSettingsChooseTheMainWindowsSizeSet) {
  struct Limits {
    ui::Size min;
    ui::Size max;
  };
  struct Case {
    bool welcomed;
    bool expanded;
    ui::Size windowed;  // the size it opens at, or returns to when unzoomed
    bool zoomed;
    ui::Size options_min;
    std::optional<Limits> limits;  // none: not applied
  };
  // Unwelcomed, both layouts open at 720x660 with no limits. Welcomed and compact opens at
  // 380x720. Welcomed and expanded opens zoomed, with a restore size of 1160x780.
  const Case cases[] = {
      {false, true, {720, 660}, false, {620, 560}, std::nullopt},
      {false, false, {720, 660}, false, {620, 560}, std::nullopt},
      {true, false, {380, 720}, false, {320, 480}, Limits{{320, 320}, {480, 100000}}},
      {true, true, {1160, 780}, true, {820, 520}, Limits{{820, 520}, {100000, 100000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "welcomed " << c.welcomed << ", expanded " << c.expanded);
    write_settings([&](store::Settings& s) {
      s.welcomed = c.welcomed;
      s.expanded = c.expanded;
    });
    launch();
    const ui::WindowRecord& r = *t.platform().window_records().back();
    EXPECT_EQ(r.zoomed, c.zoomed);
    // A zoomed window's windowed size is its restore size, not its current bounds.
    EXPECT_EQ((c.zoomed ? r.restore_bounds : r.bounds).size, c.windowed);
    EXPECT_EQ(r.options.min_size, c.options_min);
    EXPECT_EQ(r.min_size, c.limits ? c.limits->min : c.options_min);
    EXPECT_EQ(r.max_size, c.limits ? std::optional(c.limits->max) : std::nullopt);
    EXPECT_EQ(r.buttons_hidden, !c.expanded);
    // Every window is closed between cases, so that the next launch's window record is the last
    // one.
    for (const auto& h : t.app().windows()) t.window(h).remove_window();
    t.run_until_parked();
  }
}

TEST_F(LaunchTest, OnlyTheExactTextLightIsLightAndTheOpacityIsClamped) {
  struct Case {
    const char* appearance;
    float stored;
    bool light;
    float opacity;
  };
  // "Light" with a capital letter is not light. The opacity 0.1 is clamped up to 0.2, 1.5 down to
  // 1.0, and 0.55 is kept.
  for (const Case& c : {Case{"Light", 0.1f, false, 0.2f}, Case{"light", 1.5f, true, 1.0f},
                        Case{"dark", 0.55f, false, 0.55f}}) {
    SCOPED_TRACE(c.appearance);
    write_settings([&](store::Settings& s) {
      s.appearance = c.appearance;
      s.glass_opacity = c.stored;
    });
    launch();
    EXPECT_EQ(light_theme(), c.light);
    EXPECT_FLOAT_EQ(glass_opacity(), c.opacity);
    EXPECT_FLOAT_EQ(store::load_settings().glass_opacity, c.stored);  // the file keeps it
    for (const auto& h : t.app().windows()) t.window(h).remove_window();
    t.run_until_parked();
  }
}

TEST_F(LaunchTest, StudyModeRefusedAtLaunchLeavesTheSettingOn) {
  write_settings([](store::Settings& s) { s.study_mode = true; });
  // An untrusted accessibility state makes set_study_mode refuse.
  d.fake.accessibility.trusted = false;
  launch();
  EXPECT_TRUE(main_window_handle().has_value());
  EXPECT_EQ(d.fake.event_taps.created, 0);
  EXPECT_TRUE(store::load_settings().study_mode);
}

TEST_F(LaunchTest, ReopenOpensAMainWindowOnlyWhenNoWindowIsOpen) {
  add_pinned("pinned");
  launch();
  // With the main window closed, only the pinned note's window remains.
  t.window(main).remove_window();
  t.run_until_parked();
  ASSERT_EQ(t.app().windows().size(), 1u);  // the pinned note's
  const int shown = t.platform().activations();
  // A pinned window is still open, so no main window opens, but the activation count rises by one.
  on_reopen(t.app(), launch_services);
  EXPECT_FALSE(main_window_handle().has_value());
  EXPECT_EQ(t.platform().activations(), shown + 1);  // the windows are shown

  for (const auto& h : t.app().windows()) t.window(h).remove_window();
  t.run_until_parked();
  // With every window closed, reopen opens a main window.
  on_reopen(t.app(), launch_services);
  EXPECT_TRUE(main_window_handle().has_value());
}

// The quit keystroke 100 ms after typing: the main view's editor and a
// pinned window's both reach the store before the program quits.
TEST_F(LaunchTest, QuittingSavesWhatWasJustTyped) {
  const std::int64_t pinned = add_pinned("pinned");
  const std::int64_t note = add_note("note");
  write_settings([](store::Settings& s) { s.welcomed = true; });
  launch();
  type_into(open_in_editor(note), "note, edited");
  for (const auto& h : t.app().windows()) {
    if (auto p = h.root_as<pin::Pin>(t.app())) type_into(t.app().read(*p).editor, "pinned, edited");
  }
  t.advance(100ms);
  // IsOkAnd(1u): exactly one listener, the App-level Quit handler, handled the press.
  ASSERT_THAT(t.press(main, "cmd-q"), vorn::testing::IsOkAnd(1u));
  EXPECT_TRUE(t.platform().quit_requested());
  EXPECT_EQ(stored(note), "note, edited");
  EXPECT_EQ(stored(pinned), "pinned, edited");
}

TEST_F(LaunchTest, AMainWindowThatCannotOpenStopsTheProgram) {
  // The threadsafe style re-runs the test binary just for the death test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The next window open fails, so open_main_window calls fatal. The process exits with code 1 and
  // writes "failed to open window".
  t.platform().fail_next_window_open(Error{ErrorKind::io, 0, "no display"});
  EXPECT_EXIT(open_main_window(t.app(), launch_services), ::testing::ExitedWithCode(1),
              "failed to open window");
}

}  // namespace
}  // namespace vorn::app
