/*
 * Drives the welcome page through the app fixture with a fake desktop. Tests set fake permission
 * and accessibility answers, open the main window with the welcome flag, click element ids, and
 * check which ids and texts the next frame holds. The helpers draw before each query, so every
 * check sees the frame after the last state change. A parameterised case covers Start in both
 * layouts: it checks the recorded window calls and that the saved flag keeps the page away when
 * the window is opened again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/process_values.h"

namespace vorn::app {
namespace {

using ::testing::Contains;
using ::testing::IsSupersetOf;

class WelcomeTest : public testing::AppFixture {
 protected:
  // Draws first, so the lookup sees the state after any change made since the last frame.
  bool shows(const ui::ElementId& id) {
    draw();
    return main_window().has_element(id);
  }
  // Draws before the click so the element has bounds to hit, and after it so the handler's changes
  // are in the frame the next check reads.
  void click(const ui::ElementId& id) {
    draw();
    t.click(main, id);
    draw();
  }
  // The image the page drew last.
  std::string logo() {
    // Returns the path of the first PaintImage in scene order, or an empty string if the scene has
    // none.
    for (const auto& primitive : main_window().scene().primitives()) {
      if (const auto* image = std::get_if<ui::PaintImage>(&primitive)) return image->source.path;
    }
    return "";
  }
};

// Accessibility is left at the fake's default, which the first check shows as granted. That gives
// one Granted label and two Allow buttons.
TEST_F(WelcomeTest, AGrantedPermissionShowsGrantedAndAnOpenOneAsksAgainWhenPressed) {
  d.fake.permissions.microphone = os::MicrophoneStatus::not_determined;
  d.fake.permissions.screen_capture = false;
  open_main(/*welcome=*/true);
  EXPECT_TRUE(shows("welcome-ax"));
  EXPECT_FALSE(shows("grant-ax"));
  EXPECT_FALSE(shows("welcome-mic"));
  EXPECT_FALSE(shows("welcome-screen"));
  EXPECT_EQ(main_window().find_text("Granted").size(), 1u);
  EXPECT_EQ(main_window().find_text("Allow").size(), 2u);

  // The prompt is still open: the mark stays until the answer is read.
  click("grant-mic");
  // The fake counts the request but the status stays not_determined, so the re-read keeps the
  // Allow button. Only after the status changes does a second click read Granted.
  EXPECT_EQ(d.fake.permissions.microphone_requests, 1);
  EXPECT_TRUE(shows("grant-mic"));
  d.fake.permissions.microphone = os::MicrophoneStatus::authorized;
  click("grant-mic");
  EXPECT_TRUE(shows("welcome-mic"));

  // Here the fake answer is set before the click, so the read right after the request already
  // shows Granted and no Allow is left.
  d.fake.permissions.screen_capture = true;
  click("grant-screen");
  EXPECT_EQ(d.fake.permissions.screen_capture_requests, 1);
  EXPECT_TRUE(shows("welcome-screen"));
  EXPECT_EQ(main_window().find_text("Allow").size(), 0u);
}

// After the prompt, trust is granted behind the page's back. A timer picks it up: one millisecond
// short of 800 ms the row still asks, and at 800 ms it shows Granted.
TEST_F(WelcomeTest, AllowForAccessibilityPromptsAndTheTickCatchesALaterGrant) {
  d.fake.accessibility.trusted = false;
  open_main(/*welcome=*/true);
  click("grant-ax");
  EXPECT_EQ(d.fake.accessibility.prompts, 1);
  EXPECT_TRUE(shows("grant-ax"));

  d.fake.accessibility.trusted = true;  // granted later, in the system settings
  t.advance(std::chrono::milliseconds(799));
  EXPECT_TRUE(shows("grant-ax"));
  t.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(shows("welcome-ax"));
}

TEST_F(WelcomeTest, TheSettingsLinkOpensThePrivacyPane) {
  open_main(/*welcome=*/true);
  click("welcome-settings");
  EXPECT_THAT(d.fake.workspace.opened_urls,
              Contains(::testing::HasSubstr("Privacy_Accessibility")));
}

// One Start case: the layout to save before opening, and the window calls Start must record, in
// the fake's string form.
struct StartCase {
  bool expanded;
  std::vector<std::string> calls;
};

class WelcomeStartTest : public WelcomeTest, public ::testing::WithParamInterface<StartCase> {};

// "Start" saves the flag, gives the layout its limits and size, and the page
// never comes back while the file keeps the flag.
TEST_P(WelcomeStartTest, StartSavesTheFlagAndFitsTheWindowToTheLayout) {
  store::update_settings([](store::Settings& s) { s.expanded = GetParam().expanded; });
  open_main(/*welcome=*/true);
  ASSERT_TRUE(shows("welcome-page"));
  // Calls are cleared so only Start's calls are checked; IsSupersetOf lets other calls appear too.
  main_record().calls.clear();
  click("welcome-start");
  EXPECT_FALSE(vorn().welcome_shown);
  EXPECT_TRUE(store::load_settings().welcomed);
  EXPECT_THAT(main_record().calls, IsSupersetOf(GetParam().calls));
  EXPECT_FALSE(shows("welcome-page"));
  EXPECT_THAT(main_window().key_context_path(), Contains("Vorn"));

  // The welcome flag is requested again, yet the saved `welcomed` wins.
  open_main(/*welcome=*/true);
  EXPECT_FALSE(vorn().welcome_shown);
  EXPECT_FALSE(shows("welcome-page"));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WelcomeStartTest,
    ::testing::Values(
        StartCase{true, {"set_content_size_limits 820x520 100000x100000", "toggle_zoom"}},
        StartCase{false,
                  {"set_content_size_limits 320x320 480x100000", "set_content_size 380x720"}}));

TEST_F(WelcomeTest, TheLogoFollowsTheTheme) {
  open_main(/*welcome=*/true);
  // The view is notified after each theme change because nothing else makes it render again.
  set_light_theme(true);
  t.app().notify(vorn_entity().id());
  draw();
  EXPECT_EQ(logo(), "icon/logo.png");
  set_light_theme(false);
  t.app().notify(vorn_entity().id());
  draw();
  EXPECT_EQ(logo(), "icon/logo-dark.png");
}

TEST_F(WelcomeTest, PictureOfTheWelcomePage) {
  use_picture_fonts();
  // The microphone is left undecided so the picture shows one row still asking.
  d.fake.permissions.microphone = os::MicrophoneStatus::not_determined;
  open_main(/*welcome=*/true, {720, 620});
  save_pictures("welcome");
}

}  // namespace
}  // namespace vorn::app
