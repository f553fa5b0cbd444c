#include "import/jobs.h"

#include <errno.h>
#include <stdio.h>

#include <system_error>

namespace vorn::import {

namespace fs = std::filesystem;

const fs::path& running_executable_path() {
  static const fs::path path = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
  }();
  return path;
}

std::string maker_origin() {
  return std::string("https://") + VORN_MAKER_HOST;
}

const JobConfig& default_job_config() {
  static const JobConfig config = [] {
    JobConfig c;
    // Without a known executable the tools point nowhere, never at a PATH lookup.
    const fs::path exe = running_executable_path();
    const fs::path dir = exe.empty() ? fs::path("/nonexistent") : exe.parent_path();
    c.tools.ditto = (dir / "vorn-ditto").string();
    c.tools.codesign = (dir / "vorn-codesign").string();
    c.tools.open = (dir / "vorn-open").string();
    c.signing_team = VORN_SIGNING_TEAM;
    c.rename = [](const fs::path& from, const fs::path& to) {
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    return c;
  }();
  return config;
}

}  // namespace vorn::import
