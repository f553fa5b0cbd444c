#pragma once
// The save and open panels as zenity windows: each panel is a zenity process
// started from an argument vector and waited for on a thread of its own; its
// standard output is the answer, posted to the main thread through the run
// loop. No zenity, a cancel or any non-zero exit answers nothing. Dropping
// the panels ends every zenity still open (by its pid) and joins the threads.

#include <memory>
#include <string>

#include "os/file_panels.h"
#include "os/run_loop.h"

namespace vorn::os {

struct ZenityOptions {
  // The program: a path, or a name looked up on PATH when it is started.
  std::string program = "zenity";
};

// Panels whose answers go to `run_loop`, which outlives them.
[[nodiscard]] std::unique_ptr<FilePanels> make_zenity_file_panels(RunLoop& run_loop,
                                                                  ZenityOptions options = {});

}  // namespace vorn::os
