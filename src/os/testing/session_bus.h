#pragma once
// A private D-Bus session bus for tests, and a StatusNotifierWatcher of the
// test's own on it: what a panel does with status items, without a panel.
//
// The bus is a dbus-daemon child of this process, ended when dropped. The
// watcher's calls are served only while the test pumps it (pump_until), on
// the test's thread.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"

using GVariant = struct _GVariant;

namespace vorn::os::testing {

class SessionBus {
 public:
  // Starts dbus-daemon --session. Error: it could not start or gave no address in time.
  [[nodiscard]] static Result<std::unique_ptr<SessionBus>> start();
  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  SessionBus(Child daemon, std::string address)
      : daemon_(std::move(daemon)), address_(std::move(address)) {}
  Child daemon_;
  std::string address_;
};

class StatusWatcher {
 public:
  // Connects to `address` and owns org.kde.StatusNotifierWatcher there.
  [[nodiscard]] static Result<std::unique_ptr<StatusWatcher>> start(const std::string& address);
  StatusWatcher(const StatusWatcher&) = delete;
  StatusWatcher& operator=(const StatusWatcher&) = delete;
  ~StatusWatcher();

  // Serves calls until `done` holds or `timeout` passes; whether it held.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds{5000});
  // The services that registered an item, in order.
  [[nodiscard]] const std::vector<std::string>& registered() const { return registered_; }
  // A property of an item's org.kde.StatusNotifierItem (a new reference; none on error).
  [[nodiscard]] GVariant* property(const std::string& service, const char* name);
  // Clicks the item (Activate at 0, 0); whether the call was answered.
  bool activate(const std::string& service);

 private:
  StatusWatcher() = default;
  struct State;
  std::unique_ptr<State> state_;
  std::vector<std::string> registered_;
};

}  // namespace vorn::os::testing
