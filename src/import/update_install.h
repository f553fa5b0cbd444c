#pragma once
// Installing an update: download with progress, checksum, unpacking, picking
// the bundle, the signature check, the swap with roll-back, and the relaunch.
//
// install_update_job runs on the background executor; app_bundle_path and
// relaunch_after_exit are called on the main thread. Errors are chains of
// texts, outermost first, shown joined by ": ".

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/jobs.h"
#include "import/update_check.h"

namespace vorn::import {

// A fixed context text, optionally over the system error that caused it.
struct UpdateError {
  std::vector<std::string> chain;

  // The chain joined by ": ".
  [[nodiscard]] std::string line() const;
  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

template <class T>
using UpdateResult = std::expected<T, UpdateError>;

// The download percentage (0..100), shared by the main view, which resets and
// reads it, and the running download, which writes it.
using DownloadProgress = std::shared_ptr<std::atomic<std::uint8_t>>;

// The whole job: fetches the manifest afresh, downloads, verifies and swaps
// the release into `bundle`. On success, `bundle` (now the new version).
// Errors: "no update to install", "this release has to be installed by hand",
// or those of download_update and install_update.
[[nodiscard]] UpdateResult<std::filesystem::path> install_update_job(
    const std::filesystem::path& bundle, const DownloadProgress& progress,
    const JobConfig& config = default_job_config());

// The staging folder: "vorn-update-PID" in TMPDIR (else /tmp).
[[nodiscard]] std::filesystem::path staging_dir();

// Downloads the release's artifact into a fresh staging folder (mode 0700,
// checked to be ours), writing the progress while curl runs, checks its
// SHA-256 when given, unpacks it and verifies the first real folder with the
// extension "app". Returns that folder.
[[nodiscard]] UpdateResult<std::filesystem::path> download_update(
    const Release& release, const DownloadProgress& progress,
    const JobConfig& config = default_job_config());

// The progress for `have` bytes of `size` while the download runs: capped at
// 99, and 0 without a usable size.
[[nodiscard]] std::uint8_t progress_percent(std::uint64_t have, std::optional<std::uint64_t> size);

// Whether 64 hex digits `digest` match the manifest's `expected` (letters in
// either case; nothing else tolerated).
[[nodiscard]] bool sha256_matches(const std::string& digest, const std::string& expected);

// Whether a file name has the extension "app" (case-sensitive; a leading dot
// does not start an extension).
[[nodiscard]] bool has_app_extension(const std::string& name);

// Checks the bundle's signature with codesign, then that its team line is
// exactly "TeamIdentifier=" and the configured team.
[[nodiscard]] UpdateResult<void> verify_update_signature(
    const std::filesystem::path& bundle, const JobConfig& config = default_job_config());

// Runs the ditto tool with `args`; its trimmed error output on failure.
[[nodiscard]] UpdateResult<void> run_ditto(const std::vector<std::string>& args,
                                           const JobConfig& config = default_job_config());

// Swaps `staged` into the place of `installed`, through hidden siblings
// ".NAME.new-PID" and ".NAME.old-PID". On a failed swap the old bundle is put
// back; if that fails too the new copy is kept beside it and the error says so.
[[nodiscard]] UpdateResult<void> install_update(const std::filesystem::path& staged,
                                                const std::filesystem::path& installed,
                                                const JobConfig& config = default_job_config());

// The nearest of `executable` and its parents whose name has the extension "app".
[[nodiscard]] std::optional<std::filesystem::path> bundle_path_of(
    const std::filesystem::path& executable);
// bundle_path_of(running_executable_path()).
[[nodiscard]] std::optional<std::filesystem::path> app_bundle_path();

// Starts a detached shell that waits until this process has ended and then
// opens `bundle`. The process id and the path reach the script as positional
// parameters, never as script text. Failures are ignored.
void relaunch_after_exit(const std::filesystem::path& bundle,
                         const JobConfig& config = default_job_config());

}  // namespace vorn::import
