#pragma once
// What the update, import and feedback jobs run: the table of tool paths, the
// request time limits, the signing team, and the one file operation tests
// need to make fail.
//
// Production code uses default_job_config(); tests pass their own copy with
// fake tools or shorter limits, so no job reaches a global to be redirected.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vorn::import {

struct ToolPaths {
  std::string curl = "/usr/bin/curl";
  std::string ditto;     // vorn-ditto next to the running executable
  std::string codesign;  // vorn-codesign next to the running executable
  std::string open;      // vorn-open next to the running executable
  std::string sh = "/bin/sh";
  // Looked up on PATH; Linux has none, so the import fails as a refusal does.
  std::string osascript = "osascript";
};

struct JobConfig {
  ToolPaths tools;
  std::chrono::seconds request_time_limit{8};     // manifest and feedback requests
  std::chrono::seconds download_time_limit{600};  // the update archive
  std::string signing_team;                       // the team an update must be signed by
  // The app bundle the program runs from; none outside one (a run from the
  // build tree), where updates are downloaded by hand.
  std::optional<std::filesystem::path> app_bundle;
  // Renames `from` to `to`: 0, or the errno of the failure. Empty: rename(2).
  std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};

// The tools and limits of the shipped program running as `executable`:
// stand-ins found beside it (nowhere when it is empty), the build's signing
// team, the bundle that holds it, rename(2).
[[nodiscard]] JobConfig job_config_for(const std::filesystem::path& executable);
// job_config_for(running_executable_path()), made once.
[[nodiscard]] const JobConfig& default_job_config();

// The path of the running executable, read once, on the first call. Call it
// at start-up: after an update has swapped the bundle, the kernel's link names
// the moved-aside copy, while this path names the new one.
[[nodiscard]] const std::filesystem::path& running_executable_path();

// The maker's web host (a build setting) as "https://HOST".
[[nodiscard]] std::string maker_origin();

}  // namespace vorn::import
