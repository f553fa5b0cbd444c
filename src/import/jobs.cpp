/*
 * Derives the job configuration from where the running executable lives. The path is read once
 * from /proc/self/exe, the helper tools are placed beside it, and default_job_config keeps the
 * result for the life of the process.
 */
#include "import/jobs.h"

#include <errno.h>
#include <stdio.h>

#include <system_error>

#include "import/update_install.h"

namespace vorn::import {

namespace fs = std::filesystem;

const fs::path& running_executable_path() {
  static const fs::path path = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    // A failed read gives an empty path, which job_config_for turns into tools under /nonexistent
    // and no app bundle.
    return ec ? fs::path() : p;
  }();
  return path;
}

std::string maker_origin() {
  return std::string("https://") + VORN_MAKER_HOST;
}

JobConfig job_config_for(const fs::path& executable) {
  JobConfig c;
  // Without a known executable the tools point nowhere, never at a PATH lookup.
  const fs::path dir = executable.empty() ? fs::path("/nonexistent") : executable.parent_path();
  c.tools.ditto = (dir / "vorn-ditto").string();
  c.tools.codesign = (dir / "vorn-codesign").string();
  c.tools.open = (dir / "vorn-open").string();
  c.signing_team = VORN_SIGNING_TEAM;
  if (!executable.empty()) c.app_bundle = bundle_path_of(executable);
  c.rename = [](const fs::path& from, const fs::path& to) {
    // Maps rename(2) onto the contract of 0 or errno. errno is read right after the call, before
    // anything else can change it.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };
  return c;
}

const JobConfig& default_job_config() {
  static const JobConfig config = job_config_for(running_executable_path());
  return config;
}

}  // namespace vorn::import
