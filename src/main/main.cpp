// The program entry of Vorn: the SDL windows and the X11 desktop services
// joined into one App, one instance per user.
//
// Objects are made in the order each needs the one before (the App its
// platform, the run loop the App, the desktop the run loop, the clipboard the
// desktop) and dropped in reverse, but for the App and its windows, which go
// first.

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/launch.h"
#include "base/process.h"
#include "import/jobs.h"
#include "os/dbus/status_notifier.h"
#include "os/x11/x11_desktop.h"
#include "platform/capture_log.h"
#include "platform/integration.h"
#include "platform/pasteboard_clipboard.h"
#include "platform/single_instance.h"
#include "platform/store_opener.h"
#include "platform/ui_app_windows.h"
#include "platform/ui_run_loop.h"
#include "store/data_dir.h"
#include "ui/app.h"
#include "ui/assets/embedded_assets.h"
#include "ui/sdl/sdl_platform.h"

namespace {

constexpr const char* kNoDisplay =
    "vorn: cannot start: no X display (DISPLAY is not set or refused the connection)\n";

std::string asset_bytes(const vorn::ui::AssetSource& assets, const char* path) {
  const auto bytes = assets.load(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

int run() {
  using namespace vorn;

  auto sdl = ui::SdlPlatform::create();
  if (!sdl) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  const auto assets = ui::embedded_assets();
  // Dropped first at the end (below), so the views' last saves still find
  // the services they were given.
  std::optional<ui::App> app_holder(std::in_place, **sdl);
  ui::App& app = *app_holder;
  app.set_assets(assets);
  platform::UiRunLoop run_loop(app);

  // Before any hotkey or window exists, so a second start shows nothing of its own.
  auto claim = platform::claim_instance(store::data_dir(), run_loop, [&app] { app.reopen(); });
  if (!claim) {
    std::fprintf(stderr, "vorn: cannot start: %s\n", claim.error().message.c_str());
    return 1;
  }
  if (claim->another_is_running()) return 0;
  // The reads the first frame shows run while the desktop services and the
  // main window come up.
  const auto startup_reads = app::StartupReads::start(app.clock());

  auto x11 =
      os::make_x11_desktop(run_loop, {.toast_icon_png = asset_bytes(*assets, "icon/logo.png")});
  if (!x11) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  platform::PasteboardClipboard clipboard((*x11)->pasteboard());
  (*sdl)->use_clipboard(clipboard);

  const auto status_bar = os::make_status_notifier_bar(
      run_loop, {.log = [](std::string_view line) { platform::capture_log(line); }});
  platform::UiAppWindows windows(app);
  const Clock& clock = app.clock();
  platform::Integration integration(
      platform::bridged_to_ui((*x11)->desktop(clock, *status_bar, windows), clock, run_loop,
                              windows),
      {.executable = import::running_executable_path(),
       .open_store = platform::default_store_opener(clock)});

  const app::LaunchServices services{.integration = integration,
                                     .open_store = platform::default_store_opener(clock),
                                     .startup_reads = startup_reads.get()};
  app.on_reopen([&services](ui::App& a) { app::on_reopen(a, services); });
  app.run([&services](ui::App& a) { app::launch(a, services); });
  app_holder.reset();
  return 0;
}

}  // namespace

int main() {
  vorn::ignore_sigpipe();
  // Read once, before anything can swap the bundle: afterwards the link names
  // the old copy. This one path is what the dictation client and the update
  // jobs get.
  (void)vorn::import::running_executable_path();
  return run();
}
