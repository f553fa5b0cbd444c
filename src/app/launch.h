#pragma once
// The program's start: the launch step that readies fonts, keys, theme, the
// main window, the pinned windows and the desktop services; the main
// window's opening; the reopen hook; and the quit handler.
//
// Main thread only. The services outlive the App's run.

#include "app/startup_reads.h"
#include "app/vorn.h"
#include "import/jobs.h"
#include "platform/integration.h"
#include "platform/store_opener.h"
#include "ui/app.h"

namespace vorn::app {

struct LaunchServices {
  // Built on a Desktop whose app_windows are the App's own windows.
  platform::Integration& integration;
  platform::StoreOpener open_store;
  import::JobConfig jobs = import::default_job_config();
  // Not owned, outlives the run; none: the launch reads the store itself.
  StartupReads* startup_reads = nullptr;
};

// What the main view and the pinned windows reach: the integration's toast,
// the store opener, the App's clock and clipboard.
[[nodiscard]] VornServices vorn_services(ui::App& app, const LaunchServices& services);

// The start callback of the run loop: fonts, bindings, the quit handler,
// theme, main window, pinned windows, status item, hotkeys, study mode, the
// layout's buttons and limits, then activation.
void launch(ui::App& app, const LaunchServices& services);

// Opens the main window for the layout in the settings file (a size set too
// big for the primary display's usable area opens at that area). Stops the
// program with "failed to open window" when it cannot be opened.
void open_main_window(ui::App& app, const LaunchServices& services);

// The user started the running program again: a main window when no window
// at all is open (pinned and drawing-board windows count), then every window
// shown.
void on_reopen(ui::App& app, const LaunchServices& services);

// Saves what the main view's editor and every pinned window hold, then quits.
void on_quit(ui::App& app);

// Every pinned window stores its pending text (what a quit or a relaunch must
// not lose); main views are flushed by their own `flush_open_note`.
void save_pinned_windows(ui::App& app);

}  // namespace vorn::app
