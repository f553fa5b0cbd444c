// The desktop pieces over the SDL backend's App, on a private X server: one
// clipboard for the windows and the capture, and the run loop and window
// helpers of the desktop on the App's own loop.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/process.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/x11_desktop.h"
#include "platform/pasteboard_clipboard.h"
#include "platform/ui_app_windows.h"
#include "platform/ui_run_loop.h"
#include "ui/app.h"
#include "ui/sdl/sdl_platform.h"
#include "ui/testing/scratch_view.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/Xlib.h>
#undef Status

namespace vorn::platform {
namespace {

using namespace std::chrono_literals;

class SdlDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto session = os::testing::XvfbSession::start();
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    setenv("DISPLAY", session_->display_name().c_str(), 1);
    // In the order the program joins them: the App needs its platform, the
    // desktop its run loop, the clipboard the desktop.
    auto platform = ui::SdlPlatform::create();
    ASSERT_TRUE(platform) << platform.error().message;
    platform_ = std::move(*platform);
    app_.emplace(*platform_);
    run_loop_.emplace(*app_);
    auto backend = os::make_x11_desktop(*run_loop_);
    ASSERT_TRUE(backend) << backend.error().message;
    backend_ = std::move(*backend);
    clipboard_.emplace(backend_->pasteboard());
    platform_->use_clipboard(*clipboard_);
  }
  void TearDown() override {
    backend_.reset();
    run_loop_.reset();
    app_.reset();
    platform_.reset();
    session_.reset();
  }

  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      platform_->run_once(*app_, 10ms);
    }
    return true;
  }

  std::string xclip_out() {
    auto r =
        run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}, {.timeout = 5000ms});
    return r ? r->out : "(xclip failed)";
  }

  std::unique_ptr<os::testing::XvfbSession> session_;
  std::unique_ptr<ui::SdlPlatform> platform_;
  std::optional<ui::App> app_;
  std::optional<UiRunLoop> run_loop_;
  std::unique_ptr<os::X11Desktop> backend_;
  std::optional<PasteboardClipboard> clipboard_;
};

TEST_F(SdlDesktopTest, TheWindowsClipboardIsTheDesktopsClipboard) {
  ASSERT_TRUE(app_->clipboard().write(std::string("copied in a text field")));
  EXPECT_EQ(backend_->pasteboard().string_for_type(os::kPlainTextType), "copied in a text field");
  EXPECT_EQ(xclip_out(), "copied in a text field");

  // Another program's copy is what a paste in a window reads.
  const auto count = app_->clipboard().change_count();
  auto xclip = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i"},
                     {.stdin_mode = Stdio::pipe, .stdout_mode = Stdio::null});
  ASSERT_TRUE(xclip) << xclip.error().message;
  ASSERT_EQ(::write(xclip->stdin_pipe().get(), "from xclip", 10), 10);
  xclip->stdin_pipe().reset();
  EXPECT_TRUE(os::testing::XvfbSession::wait_until([&] {
    auto item = app_->clipboard().read();
    return item && ui::clipboard_text(*item) == "from xclip";
  }));
  EXPECT_GT(app_->clipboard().change_count(), count);
}

TEST_F(SdlDesktopTest, TheDesktopsRunLoopAndWindowHelpersRunOnTheAppsLoop) {
  // Work posted from another thread, and a delayed message, run on this one.
  std::atomic<bool> posted_ran = false;
  std::thread::id ran_on;
  std::thread([&] {
    run_loop_->post([&] {
      ran_on = std::this_thread::get_id();
      posted_ran = true;
    });
  }).join();
  bool delayed_ran = false;
  bool cancelled_ran = false;
  run_loop_->post_after({"later:", nullptr}, 30ms, [&] { delayed_ran = true; });
  run_loop_->post_after({"never:", nullptr}, 30ms, [&] { cancelled_ran = true; });
  run_loop_->cancel({"never:", nullptr});
  EXPECT_TRUE(pump_until([&] { return posted_ran && delayed_ran; }));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(cancelled_ran);

  auto handle =
      app_->open_window(ui::WindowOptions{.size = {300, 200}}, [](ui::Window&, ui::App& app) {
        return ui::AnyView(app.make<ui::ScratchView>([](ui::Context<ui::ScratchView>&) {
          return ui::ScratchView{[](ui::Window&, ui::Context<ui::ScratchView>&) {
            return ui::AnyElement(ui::div().size_full());
          }};
        }));
      });
  ASSERT_TRUE(handle);
  const auto xid = [&] { return platform_->x11_window(*handle).value_or(0); };
  const auto mapped = [&] {
    XWindowAttributes a{};
    return xid() != 0 && XGetWindowAttributes(session_->display(), xid(), &a) != 0 &&
           a.map_state == IsViewable;
  };
  ASSERT_TRUE(pump_until(mapped));
  UiAppWindows windows(*app_);
  ASSERT_EQ(windows.windows().size(), 1u);
  windows.hide_app();
  EXPECT_TRUE(pump_until([&] { return !mapped(); }));
  windows.unhide_app();
  EXPECT_TRUE(pump_until(mapped));
}

}  // namespace
}  // namespace vorn::platform
