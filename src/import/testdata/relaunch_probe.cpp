// relaunch_probe BUNDLE OPENER: asks for a relaunch of BUNDLE through OPENER,
// then exits at once. VORN_PROBE_PID tells the opened program whose end it
// should have waited for.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "import/update_install.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ::setenv("VORN_PROBE_PID", std::to_string(::getpid()).c_str(), 1);
  vorn::import::JobConfig config = vorn::import::default_job_config();
  config.tools.open = argv[2];
  vorn::import::relaunch_after_exit(argv[1], config);
  return 0;
}
