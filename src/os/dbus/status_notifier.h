#pragma once
// The status item as a StatusNotifierItem on the session D-Bus, the item
// today's Linux panels show: an icon (IconPixmap), the title "Vorn", the
// status "Active" and no menu; a click (Activate) runs the item's action on
// the main thread.
//
// The bar keeps a connection of its own to the bus, served by a thread of
// its own with a GLib main context; the item registers with
// org.kde.StatusNotifierWatcher, and again whenever a watcher appears later.
// Without a session bus the bar makes no items; without a watcher an item
// waits, unseen, for one. Each of these absences is said once to `log`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "os/run_loop.h"
#include "os/status_bar.h"

namespace vorn::os {

struct StatusNotifierOptions {
  // The bus to use (a D-Bus address); empty: the session bus of the environment.
  std::string bus_address;
  // Where the absences go (any thread); none: nowhere.
  std::function<void(std::string_view)> log;
};

// A status bar whose actions are posted to `run_loop`, which outlives it.
// Items are dropped before the bar.
[[nodiscard]] std::unique_ptr<StatusBar> make_status_notifier_bar(
    RunLoop& run_loop, StatusNotifierOptions options = {});

}  // namespace vorn::os
