// The capture hotkey on the X11 backend, end to end: a helper application's
// selected text reaches the store under its name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "os/fake/fake_desktop.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/testing/helper_client.h"
#include "os/x11/x11_desktop.h"
#include "platform/integration.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/testing/store_fixture.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/keysym.h>

namespace vorn::platform {
namespace {

using std::chrono::milliseconds;

// Runs against a real X server under Xvfb with an editor helper client; the store records what the
// capture filed.
class X11CaptureTest : public ::testing::Test {
 protected:
  // Each step asserts and stops SetUp on failure. Later steps need the earlier ones: the backend
  // connects to the session's display, and the integration uses the backend's desktop.
  void SetUp() override {
    auto session = os::testing::XvfbSession::start();
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    auto backend = os::make_x11_desktop(run_loop_, {.display_name = session_->display_name()});
    ASSERT_TRUE(backend) << backend.error().message;
    backend_ = std::move(*backend);
    ASSERT_TRUE(store::store_open(clock_));  // the data directory, for the capture log
    // The integration reopens the store through open_store using the same manual clock.
    integration_ = std::make_unique<Integration>(
        backend_->desktop(clock_, status_bar_, app_windows_),
        IntegrationOptions{.open_store = [this] { return store::store_open(clock_); }});
    auto h = os::x11::testing::HelperClient::start(
        session_->display_name(), {.instance = "gedit", .class_name = "Gedit", .pid = 6001});
    ASSERT_TRUE(h) << h.error().message;
    editor_ = std::move(*h);
  }

  // Torn down in reverse order of need: the integration, then the client, then the backend, and
  // the X session last.
  void TearDown() override {
    integration_.reset();
    editor_.reset();
    backend_.reset();
    session_.reset();
  }

  std::vector<std::vector<std::string>> notes() {
    // ifnull turns a missing source application into the text NULL, so every row compares as three
    // strings.
    return db_.rows("SELECT text, section, ifnull(source_app,'NULL') FROM items ORDER BY id");
  }

  ManualClock clock_{store::testing::kNow};
  os::fake::FakeRunLoop run_loop_{clock_};
  os::fake::FakeStatusBar status_bar_;
  os::fake::FakeAppWindows app_windows_;
  std::unique_ptr<os::testing::XvfbSession> session_;
  std::unique_ptr<os::X11Desktop> backend_;
  std::unique_ptr<os::x11::testing::HelperClient> editor_;
  std::unique_ptr<Integration> integration_;
  store::testing::RawDb db_;
};

TEST_F(X11CaptureTest, FilesTheFrontApplicationsSelectionUnderItsName) {
  // The stored note loses the leading spaces and the trailing space and newline.
  ASSERT_TRUE(editor_->own("PRIMARY", "  a sentence the user selected \n"));
  ASSERT_TRUE(editor_->activate());
  integration_->capture_selection();
  EXPECT_THAT(notes(), ::testing::ElementsAre(::testing::ElementsAre("a sentence the user selected",
                                                                     "clipped", "Gedit")));
}

TEST_F(X11CaptureTest, TheCaptureHotkeyPressedOnTheDesktopFilesTheSelection) {
  ASSERT_TRUE(editor_->own("PRIMARY", "picked by the hotkey"));
  ASSERT_TRUE(editor_->activate());
  integration_->register_hotkeys(store::Settings{});
  // The keys go through the X server, so the capture arrives later on the run loop.
  session_->key_combo({XK_Control_L, XK_Super_L, XK_c});  // "ctrl-cmd-c"
  // Runs posted work until a note appears, giving up after 5000 ms.
  EXPECT_TRUE(run_loop_.run_posted_until([&] { return !notes().empty(); }, milliseconds{5000}));
  EXPECT_THAT(notes(), ::testing::ElementsAre(
                           ::testing::ElementsAre("picked by the hotkey", "clipped", "Gedit")));
}

}  // namespace
}  // namespace vorn::platform
