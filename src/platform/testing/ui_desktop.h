#pragma once
// Test support for the desktop bridged to the UI layer: a TestApp, and the
// fake desktop's services with the TestApp's clock, a UiRunLoop on it and one
// clipboard (the fake pasteboard, which the headless platform serves too).

#include <memory>

#include "os/desktop.h"
#include "os/fake/fake_desktop.h"
#include "platform/pasteboard_clipboard.h"
#include "platform/ui_app_windows.h"
#include "platform/ui_run_loop.h"
#include "ui/headless/test_app.h"

namespace vorn::platform::testing {

class UiDesktop {
 public:
  explicit UiDesktop(ui::AppOptions options = {}) : t(options) {
    t.platform().use_clipboard(clipboard);
  }
  UiDesktop(const UiDesktop&) = delete;
  UiDesktop& operator=(const UiDesktop&) = delete;

  // The services; `app_windows` in place of the fake's when given.
  [[nodiscard]] os::Desktop desktop(os::AppWindows* app_windows = nullptr) {
    return bridged_to_ui(fake.desktop(), t.clock(), run_loop,
                         app_windows ? *app_windows : fake.app_windows, &key_events);
  }

  ui::TestApp t;
  os::fake::FakeDesktop fake;
  UiRunLoop run_loop{t.app()};
  PasteboardClipboard clipboard{fake.pasteboard};
  // A fake application's copy lands on the UI clock.
  os::fake::FakeKeyEvents key_events{fake.world, run_loop, fake.pasteboard};
};

}  // namespace vorn::platform::testing
