#pragma once
// The desktop services a backend provides, bundled for passing down.
//
// A backend (fake in tests; X11 on a desktop) is built once by the program's
// entry or by a test fixture, and its Desktop is handed to whatever needs it.
// Nothing reaches a backend through a global.

#include "base/time.h"
#include "os/accessibility.h"
#include "os/app_windows.h"
#include "os/event_tap.h"
#include "os/file_panels.h"
#include "os/hot_keys.h"
#include "os/key_events.h"
#include "os/pasteboard.h"
#include "os/permissions.h"
#include "os/run_loop.h"
#include "os/screens.h"
#include "os/sharing.h"
#include "os/status_bar.h"
#include "os/system_info.h"
#include "os/toast_surface.h"
#include "os/workspace.h"

namespace vorn::os {

// References to one backend's services; the backend outlives every copy.
struct Desktop {
  const Clock& clock;  // the clock the run loop's delays are measured on
  RunLoop& run_loop;
  Pasteboard& pasteboard;  // the general pasteboard
  Workspace& workspace;
  HotKeys& hot_keys;
  Accessibility& accessibility;
  KeyEvents& key_events;
  EventTaps& event_taps;
  ToastSurface& toast_surface;
  Screens& screens;
  StatusBar& status_bar;
  Permissions& permissions;
  Sharing& sharing;
  AppWindows& app_windows;
  SystemInfo& system_info;
  FilePanels& file_panels;
};

}  // namespace vorn::os
