/*
 * Tests the toast and badge through the Integration, with timers driven by the fake run loop, and
 * then the glue class and the status item. ToastTest installs the status item in SetUp, so the
 * glue instance exists and timers are scheduled. ToastWithoutGlue builds an Integration without
 * installing to show the timerless path. GlueTest covers install, the fallback from the status
 * image to a title, toggling the main window, and one-time class registration.
 */
#include "platform/testing/platform_fixture.h"

namespace vorn::platform::testing {
namespace {

using ::testing::ElementsAre;

class ToastTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The glue instance exists from here on, so show_toast schedules its dismissal or restore.
    install();
  }
};

TEST_F(ToastTest, WindowIsBuiltOnceAsADarkPillAboveEveryWindow) {
  in().show_toast("Clipped", ToastStyle::plain, ToastDismissal::automatic);
  in().show_toast("Copied", ToastStyle::plain, ToastDismissal::automatic);
  // The second toast reuses the window made by the first.
  EXPECT_EQ(desktop_.toast_surface.created, 1);
  const os::ToastWindowOptions& window = toast()->options;
  // Borderless, at the status level on every Space and over full-screen
  // windows, see-through around its rounded layer, never taking a click.
  EXPECT_EQ(window.style_mask, 0u);
  EXPECT_EQ(window.level, os::kStatusWindowLevel);
  EXPECT_EQ(window.collection_behavior, os::kCanJoinAllSpaces | os::kFullScreenAuxiliary);
  EXPECT_FALSE(window.opaque);
  EXPECT_TRUE(window.ignores_mouse);
  EXPECT_FALSE(window.has_shadow);
  // A pill: the corners are half the height the toast is shown at.
  EXPECT_EQ(window.corner_radius * 2, toast()->frame.height);
  EXPECT_EQ(window.content_rect.height, toast()->frame.height);
  // Dark and nearly opaque, with a white bold label beside the 24-point
  // icon, at the place the label is put back to for every text.
  EXPECT_LT(window.background.r, 0.1);
  EXPECT_GT(window.background.a, 0.9);
  EXPECT_EQ(window.label_color, kWhite);
  // The label keeps its options' origin after being sized to the text.
  EXPECT_EQ(window.label_frame.x, toast()->label_frame.x);
  EXPECT_EQ(window.label_frame.y, toast()->label_frame.y);
  EXPECT_LE(window.icon_frame.x + window.icon_frame.width, window.label_frame.x);
  EXPECT_EQ(window.icon_frame.width, 24);
  EXPECT_EQ(window.font_size, 12.5);
}

TEST_F(ToastTest, WidthFollowsTheLabelAndStaysCentred) {
  desktop_.screens.main = os::Rect{100, 20, 1000, 700};
  // The fake measures 6.5 points per character: 45.5 + 60 = 105.5 wide, x = 100 + 894.5 / 2, and y
  // = 20 + 700 − 40 − 10 = 670.
  in().show_toast("Clipped", ToastStyle::plain, ToastDismissal::automatic);  // 7 × 6.5 = 45.5
  EXPECT_EQ(toast()->frame, (os::Rect{100 + (1000 - 105.5) / 2, 670, 105.5, 40}));
  EXPECT_EQ(toast()->label_frame.x, 44);
  EXPECT_EQ(toast()->label_frame.y, 11);
  // 60 × 6.5 = 390, plus 60 makes 450, so x = 100 + 550 / 2 = 375.
  const std::string long_text(60, 'x');  // 390 wide
  in().show_toast(long_text, ToastStyle::plain, ToastDismissal::automatic);
  EXPECT_EQ(toast()->frame, (os::Rect{100 + (1000 - 450) / 2, 670, 450, 40}));
  EXPECT_EQ(toast()->alpha, 1);
  EXPECT_TRUE(toast_visible());
}

TEST_F(ToastTest, WithoutAMainScreenTheFirstScreenIsUsed) {
  desktop_.screens.main.reset();
  desktop_.screens.all = {os::Rect{0, 0, 800, 600}, os::Rect{800, 0, 800, 600}};
  in().show_toast("Clipped", ToastStyle::plain, ToastDismissal::automatic);
  // The first of the frames is used: (800 − 105.5) / 2 = 347.25.
  EXPECT_EQ(toast()->frame.x, (800 - 105.5) / 2);
}

TEST_F(ToastTest, WithoutAnyScreenNothingShowsAndNothingIsScheduled) {
  desktop_.screens.main.reset();
  desktop_.screens.all.clear();
  // The window is made, and its label and green colour are set before the screen lookup fails, so
  // both are recorded while nothing is ordered front or scheduled.
  in().show_toast("Clipped", ToastStyle::accent, ToastDismissal::automatic);
  EXPECT_EQ(toast()->text, "Clipped");
  EXPECT_EQ(toast()->color, kGreen);
  EXPECT_FALSE(toast_visible());
  EXPECT_EQ(desktop_.run_loop.pending({"dismissToast:", toast()}), 0u);
}

TEST_F(ToastTest, AWindowThatCannotBeMadeIsTriedAgainLater) {
  desktop_.toast_surface.fail_create = true;
  in().show_toast("Lost", ToastStyle::plain, ToastDismissal::automatic);
  // set_badge also goes through show_toast and fails the same way; clearing finds no window to
  // order out.
  in().set_badge("Always clipping");
  in().set_badge(std::nullopt);
  EXPECT_EQ(toast(), nullptr);
  desktop_.toast_surface.fail_create = false;
  // Creation is retried now and succeeds.
  in().show_toast("Shown", ToastStyle::plain, ToastDismissal::automatic);
  EXPECT_TRUE(toast_visible());
}

TEST_F(ToastTest, SecondToastRestartsTheDismissal) {
  in().show_toast("One", ToastStyle::plain, ToastDismissal::automatic);
  advance(500);
  // This cancels the first dismissal, due at 1300 ms, and schedules one at 1800 ms; 1299 ms later
  // is 1799.
  in().show_toast("Two", ToastStyle::plain, ToastDismissal::automatic);
  advance(1299);
  EXPECT_TRUE(toast_visible());  // 1.3 s after the first has passed
  EXPECT_EQ(toast_text(), "Two");
  advance(1);
  EXPECT_FALSE(toast_visible());
}

TEST_F(ToastTest, PassingToastOverABadgeGivesThePlaceBack) {
  // A held text, so no timer is scheduled and the label is white.
  in().set_badge("Always clipping");
  EXPECT_EQ(toast_text(), "Always clipping");
  EXPECT_EQ(toast()->color, kWhite);
  advance(10000);
  EXPECT_TRUE(toast_visible());  // a badge has no time limit
  // A badge is held, so restoreBadge: is scheduled at 1000 ms instead of a dismissal.
  in().show_toast("Clipped", ToastStyle::accent, ToastDismissal::automatic);
  EXPECT_EQ(toast()->color, kGreen);
  advance(999);
  EXPECT_EQ(toast_text(), "Clipped");
  advance(1);
  // The restore shows the badge held in plain white, so it is still up 5 s later.
  EXPECT_EQ(toast_text(), "Always clipping");
  EXPECT_EQ(toast()->color, kWhite);
  advance(5000);
  EXPECT_TRUE(toast_visible());
}

TEST_F(ToastTest, ClearingTheBadgeHidesAtOnceAndThePendingRestoreDoesNothing) {
  in().set_badge("Listening\u2026");
  // A badge is held, so this schedules a restore rather than a dismissal.
  in().show_toast("Noted", ToastStyle::accent, ToastDismissal::automatic);
  // The badge is forgotten and the window ordered out; the restore at 1000 ms finds no badge, and
  // hiding leaves the label text as "Noted".
  in().set_badge(std::nullopt);
  EXPECT_FALSE(toast_visible());
  advance(2000);
  EXPECT_FALSE(toast_visible());
  EXPECT_EQ(toast_text(), "Noted");
}

TEST_F(ToastTest, DismissIgnoresOtherObjects) {
  // A held toast has no timer, so only an explicit dismissal can hide it.
  in().show_toast("Kept", ToastStyle::plain, ToastDismissal::held);
  int other = 0;
  glue_instance()->dismissToast(&other);
  glue_instance()->dismissToast(nullptr);
  EXPECT_TRUE(toast_visible());
  // The fake window is the object the Toast compares against, so this one matches.
  glue_instance()->dismissToast(toast());
  EXPECT_FALSE(toast_visible());
}

TEST(ToastWithoutGlue, IsShownButNeverHiddenByATimer) {
  os::fake::FakeDesktop desktop;
  // No install, so no glue instance and no timer; the toast is still visible after 5 s.
  Integration in(desktop.desktop());
  in.show_toast("Early", ToastStyle::plain, ToastDismissal::automatic);
  desktop.run_loop.advance(std::chrono::seconds(5));
  EXPECT_TRUE(desktop.toast_surface.window->visible);
}

// ---- Glue and status item ----

class GlueTest : public PlatformTest {};

TEST_F(GlueTest, InstallMakesTheGlueInstanceAndTheStatusItem) {
  // The glue instance exists only from install until the Integration is destroyed.
  EXPECT_EQ(glue_instance(), nullptr);
  desktop_.accessibility.trusted = false;
  install();
  EXPECT_NE(glue_instance(), nullptr);
  EXPECT_TRUE(glue_class_registered());
  EXPECT_THAT(log_lines(), ElementsAre("startup; trusted=false"));
  auto* item = desktop_.status_bar.item;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(desktop_.status_bar.last_length, -1);
  EXPECT_TRUE(item->has_image);
  EXPECT_EQ(item->image_size, (os::Size{18, 18}));
  EXPECT_TRUE(item->template_image);
  EXPECT_EQ(item->title, "");
  integration_.reset();
  EXPECT_EQ(glue_instance(), nullptr);
}

TEST_F(GlueTest, UndecodableImageFallsBackToTheTitle) {
  // When the image cannot be decoded, the item shows the title "Vorn" instead.
  desktop_.status_bar.images_decode = false;
  install();
  EXPECT_FALSE(desktop_.status_bar.item->has_image);
  EXPECT_EQ(desktop_.status_bar.item->title, "Vorn");
}

TEST_F(GlueTest, StatusClickHidesAndShowsTheApplication) {
  install();
  const auto main = desktop_.app_windows.add({});
  os::fake::FakeAppWindows::Window toast_like;
  toast_like.style_mask = 0;
  const auto borderless = desktop_.app_windows.add(toast_like);
  // The first click, with the application shown, hides and deactivates it.
  desktop_.status_bar.item->click();
  EXPECT_TRUE(desktop_.app_windows.hidden);
  EXPECT_FALSE(desktop_.app_windows.active);
  desktop_.app_windows.at(main).miniaturized = true;
  // The second click unhides and activates the application, de-miniaturises the main window and
  // fronts it once, but not the borderless window.
  desktop_.status_bar.item->click();
  EXPECT_FALSE(desktop_.app_windows.hidden);
  EXPECT_TRUE(desktop_.app_windows.active);
  EXPECT_FALSE(desktop_.app_windows.at(main).miniaturized);
  EXPECT_EQ(desktop_.app_windows.at(main).fronted, 1);
  EXPECT_EQ(desktop_.app_windows.at(borderless).fronted, 0);
}

TEST_F(GlueTest, ActiveWithEveryWindowMiniaturizedRestoresInsteadOfHiding) {
  install();
  os::fake::FakeAppWindows::Window w;
  w.miniaturized = true;
  const auto main = desktop_.app_windows.add(w);
  // With the application active and every window miniaturised, the toggle restores and activates
  // instead of hiding.
  in().toggle_main_window();
  EXPECT_EQ(desktop_.app_windows.hides, 0);
  EXPECT_FALSE(desktop_.app_windows.at(main).miniaturized);
  EXPECT_EQ(desktop_.app_windows.activations, 1);
}

TEST_F(GlueTest, WithNoOrdinaryWindowTheToggleOnlyActivates) {
  // With no window and the application inactive, the toggle only activates.
  desktop_.app_windows.active = false;
  in().toggle_main_window();
  EXPECT_EQ(desktop_.app_windows.activations, 1);
  EXPECT_EQ(desktop_.app_windows.hides, 0);
}

TEST(GlueDeathTest, RegisteringTheClassTwiceStops) {
  // The guard registers once unless another test already has, so the second call is always the
  // duplicate that exits with code 1.
  EXPECT_EXIT(
      {
        if (!glue_class_registered()) register_glue_class();
        register_glue_class();
      },
      ::testing::ExitedWithCode(1), "glue class registered twice");
}

}  // namespace
}  // namespace vorn::platform::testing
