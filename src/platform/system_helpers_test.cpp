/*
 * Tests the window and system helpers against a fake desktop whose window list starts with three
 * windows: a default main window, a floating panel, and a borderless status-level toast with no
 * standard buttons. Each test drives one helper and reads the fake's recorded state. It checks
 * which of the three kinds each helper touches, and that missing buttons, a missing key window or
 * content view, and refused schemes leave things as they were.
 */
#include "platform/system_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/fake/fake_desktop.h"

namespace vorn::platform {
namespace {

using ::testing::ElementsAre;
using Window = os::fake::FakeAppWindows::Window;

class SystemHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A default Window is changed by the ordinary-window helpers below, so it serves as the main
    // window.
    main_ = windows().add(Window{});
    Window panel;
    panel.panel = true;
    // A nonzero style mask, so only the is_panel test keeps the panel out of the ordinary-window
    // helpers.
    panel.style_mask = 1;
    panel.level = os::kFloatingWindowLevel;
    panel_ = windows().add(panel);
    Window toast;
    // A zero style mask makes it not ordinary, yet it is not a panel either.
    toast.style_mask = 0;
    toast.level = os::kStatusWindowLevel;
    // No button of any kind, so the button helpers reach it and change nothing.
    toast.buttons = {std::nullopt, std::nullopt, std::nullopt};
    toast_ = windows().add(toast);
  }
  os::fake::FakeAppWindows& windows() { return d_.app_windows; }
  Window& at(os::WindowRef w) { return windows().at(w); }

  os::fake::FakeDesktop d_;
  os::WindowRef main_ = 0;
  os::WindowRef panel_ = 0;
  os::WindowRef toast_ = 0;
};

TEST_F(SystemHelpersTest, FloatOnTopTouchesOnlyOrdinaryWindows) {
  for (bool on : {true, false}) {
    set_float_on_top(windows(), on);
    // Only the main window follows `on`; the panel keeps its floating level and the toast its
    // status level.
    EXPECT_EQ(at(main_).level, on ? 3 : 0);
    EXPECT_EQ(at(panel_).level, 3);
    EXPECT_EQ(at(toast_).level, 25);
  }
}

TEST_F(SystemHelpersTest, SizeLimitsAndButtonsLeavePanelsAlone) {
  // Hidden and miniaturised windows are still in the list and must still get the limits.
  at(main_).visible = false;
  at(main_).miniaturized = true;
  set_window_size_limits(windows(), 360, 480, 1200);
  EXPECT_EQ(at(main_).min_size, (os::Size{360, 480}));
  // The height maximum is the unbounded size, 100000.
  EXPECT_EQ(at(main_).max_size, (os::Size{1200, 100000}));
  EXPECT_EQ(at(panel_).min_size, std::nullopt);
  set_window_buttons_visible(windows(), false);
  // Hiding sets all three buttons of the main window hidden.
  EXPECT_THAT(at(main_).buttons, ElementsAre(true, true, true));
  // The panel is skipped, so its buttons stay shown.
  EXPECT_THAT(at(panel_).buttons, ElementsAre(false, false, false));
  set_window_buttons_visible(windows(), true);
  EXPECT_THAT(at(main_).buttons, ElementsAre(false, false, false));
}

TEST_F(SystemHelpersTest, PinPanelsAreConfiguredEachTime) {
  configure_pin_panels(windows());
  Window second;
  second.panel = true;
  second.buttons = {false, std::nullopt, false};
  // A panel added after the first call must be picked up by the next one.
  const auto panel2 = windows().add(second);
  at(panel_).hides_on_deactivate = true;  // as if changed meanwhile
  configure_pin_panels(windows());
  for (auto w : {panel_, panel2}) {
    EXPECT_FALSE(at(w).hides_on_deactivate);
    EXPECT_EQ(at(w).collection_behavior, 257u);
    EXPECT_EQ(at(w).min_size, (os::Size{200, 120}));
    EXPECT_EQ(at(w).max_size, (os::Size{100000, 100000}));
  }
  // The missing middle button stays missing; the other two are hidden.
  EXPECT_THAT(at(panel2).buttons, ElementsAre(true, std::nullopt, true));
  // The main window is not a panel and keeps its own setting.
  EXPECT_TRUE(at(main_).hides_on_deactivate);
}

TEST_F(SystemHelpersTest, PermissionState) {
  for (auto status : {os::MicrophoneStatus::not_determined, os::MicrophoneStatus::restricted,
                      os::MicrophoneStatus::denied}) {
    d_.permissions.microphone = status;
    // Every status but authorized reads as no microphone access.
    EXPECT_FALSE(permission_state(d_.desktop()).microphone);
  }
  d_.permissions.microphone = os::MicrophoneStatus::authorized;
  d_.permissions.screen_capture = false;
  d_.accessibility.trusted = false;
  EXPECT_EQ(permission_state(d_.desktop()), (PermissionState{false, true, false}));
  request_microphone_access(d_.permissions);
  EXPECT_EQ(d_.permissions.microphone_requests, 1);
  request_screen_capture_access(d_.permissions);
  EXPECT_EQ(d_.permissions.screen_capture_requests, 1);
  // The fake is not trusted, so the prompt is counted once and the result is false.
  EXPECT_FALSE(prompt_accessibility(d_.accessibility));
  EXPECT_EQ(d_.accessibility.prompts, 1);
}

TEST_F(SystemHelpersTest, ShareTextNeedsAKeyWindowWithAContentView) {
  // No key window yet, so nothing is shown.
  share_text(d_.desktop(), "note");
  EXPECT_TRUE(d_.sharing.shown.empty());
  windows().key = main_;
  // The text carries its length, so an embedded NUL passes through whole.
  share_text(d_.desktop(), std::string("a\0b", 3));
  ASSERT_EQ(d_.sharing.shown.size(), 1u);
  EXPECT_EQ(d_.sharing.shown[0].text, std::string("a\0b", 3));
  // The fake's content view measures 400 × 300 here: 400 − 60 and 300 − 40.
  EXPECT_EQ(d_.sharing.shown[0].anchor, (os::Rect{340, 260, 1, 1}));
  EXPECT_EQ(d_.sharing.shown[0].edge, 1);
  // Without a content view there is no size, so no second picker appears.
  at(main_).content_view.reset();
  share_text(d_.desktop(), "again");
  EXPECT_EQ(d_.sharing.shown.size(), 1u);
}

TEST_F(SystemHelpersTest, OpenUrlOpensOnlyWebPages) {
  EXPECT_TRUE(open_url(d_.workspace, "https://vorn.example/download"));
  // Upper-case schemes are accepted and the URL is recorded as given.
  EXPECT_TRUE(open_url(d_.workspace, "HTTP://vorn.example"));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)",
                          "x-apple.systempreferences:x", "https:no-slashes", "vorn.example", ""}) {
    EXPECT_FALSE(open_url(d_.workspace, bad)) << bad;
  }
  // This goes to the workspace directly, so its non-web scheme is recorded after the two web
  // pages.
  open_privacy_settings(d_.workspace, "Privacy_Accessibility");
  EXPECT_THAT(
      d_.workspace.opened_urls,
      ElementsAre("https://vorn.example/download", "HTTP://vorn.example",
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
}

TEST_F(SystemHelpersTest, OsVersionFallsBack) {
  // The invalid byte is replaced by U+FFFD, encoded EF BF BD.
  d_.system_info.os_version = "Linux \xFF 6";
  EXPECT_EQ(os_version_string(d_.system_info), "Linux \xEF\xBF\xBD 6");
  // With no version text the fixed "macOS" is returned.
  d_.system_info.os_version.reset();
  EXPECT_EQ(os_version_string(d_.system_info), "macOS");
}

}  // namespace
}  // namespace vorn::platform
