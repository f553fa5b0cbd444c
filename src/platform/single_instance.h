#pragma once
// One running program per user: the first start listens on a Unix socket in
// a private folder of the data directory; a later start connects, asks it to
// reopen (bring its windows forward, make a closed main window anew) and
// learns that it should exit with status 0.
//
// The folder is made 0700 and the socket 0600, and the listener answers only
// peers of its own user (SO_PEERCRED). A lock file held for the first
// instance's life decides which start is the first, so two starts at the same
// moment cannot both listen; a socket file left by a program that died is
// replaced.

#include <filesystem>
#include <functional>
#include <memory>

#include "base/error.h"
#include "os/run_loop.h"

namespace vorn::platform {

// The first instance's listener: reopen requests are served until it is dropped
// (at quit), which removes the socket and frees the claim.
class InstanceListener {
 public:
  InstanceListener() = default;
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  virtual ~InstanceListener() = default;
};

// What a start learns from claim_instance.
struct InstanceClaim {
  std::unique_ptr<InstanceListener> listener;  // set: this is the first instance
  // Another instance runs and was asked to reopen: this one exits with status 0.
  [[nodiscard]] bool another_is_running() const { return listener == nullptr; }
};

// Claims the instance in the folder "instance" of `data_directory` (both made
// when missing, the folder with mode 0700). The first start's `reopen` runs on
// the main thread (through `run_loop`, which outlives the listener) each time
// a later start asks. Errors: `io` when the folder, the lock or the socket
// cannot be made, or the folder is another user's; `invalid` when the
// socket's path is too long for a Unix socket; `timeout` when the running
// instance does not answer.
[[nodiscard]] Result<InstanceClaim> claim_instance(const std::filesystem::path& data_directory,
                                                   os::RunLoop& run_loop,
                                                   std::function<void()> reopen);

}  // namespace vorn::platform
