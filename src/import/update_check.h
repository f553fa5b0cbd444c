#pragma once
// The update check: the short-request runner, the manifest records, version
// comparison, the due rule, the check itself and the withdrawal of stale offers.
//
// Everything but clear_stale_update blocks its thread while curl runs (up to
// the request time limit) and is meant for the background executor. Nothing
// here reports a failure: every failure of the check is "no update".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "import/jobs.h"
#include "store/settings.h"

namespace vorn::import {

// The running program's version.
inline constexpr std::string_view kProgramVersion = "0.2.2";

// The downloadable archive of a release.
struct Artifact {
  std::string url;
  std::optional<std::string> sha256;  // hex SHA-256 of the archive
  std::optional<std::uint64_t> size;  // bytes

  friend bool operator==(const Artifact&, const Artifact&) = default;
};

// The update manifest.
struct Release {
  std::string version;
  std::optional<std::string> url;  // the release's web page; only ever an https URL
  std::optional<Artifact> artifact;

  friend bool operator==(const Release&, const Release&) = default;
};

// Reads a manifest strictly: one JSON object (then only white space);
// "version" a string; "url" a string or null; "artifact" an object or null
// with "url" a string, "sha256" a string or null and "size" an unsigned 64-bit
// integer or null. A listed key given twice, a missing required key or a wrong
// type makes it invalid (none). Unknown keys are skipped. A "url" of the
// release that is not an https URL is read as none.
[[nodiscard]] std::optional<Release> parse_release(std::string_view text);

// The dotted components of a version text ("v1.2a" → [1, 2]; see the .cpp).
[[nodiscard]] std::vector<std::uint64_t> parse_version(std::string_view text);
// Whether `candidate` is newer than `current` (missing components count as 0).
[[nodiscard]] bool version_is_newer(std::string_view candidate, std::string_view current);

// Whether a check is due, given the time of the last one (the setting
// `update_checked`): when there is none, it is not RFC 3339, at least six
// hours have passed since it, or it lies more than a day ahead of the clock.
[[nodiscard]] bool update_check_due(const std::optional<std::string>& last_checked,
                                    const Clock& clock = system_clock());

// The command line of one request: curl with no user configuration, https
// only (also after redirects), failing on HTTP errors, limited in time, then
// `options`, then the URL behind --url so it is never read as an option.
[[nodiscard]] std::vector<std::string> curl_argv(const std::vector<std::string>& options,
                                                 const std::string& url,
                                                 const JobConfig& config = default_job_config());

// Runs curl_argv(options, url) with `input` on standard input (empty: none).
// curl's standard output when it exited with status 0 and the output is
// UTF-8; none otherwise (not started, HTTP error, time-out, signal).
[[nodiscard]] std::optional<std::string> run_curl(const std::vector<std::string>& options,
                                                  const std::string& url,
                                                  const std::string& input = {},
                                                  const JobConfig& config = default_job_config());

// VORN_FEED_URL when set (even empty), else maker_origin() + "/version.json".
[[nodiscard]] std::string manifest_url();

// Fetches and reads the manifest: the release when it is valid and newer than
// kProgramVersion, else none.
[[nodiscard]] std::optional<Release> check_for_update(
    const JobConfig& config = default_job_config());

// check_for_update() when `due`, else none without any request.
[[nodiscard]] std::optional<Release> background_check_job(
    bool due, const JobConfig& config = default_job_config());

// Main thread, at start-up: when `offered_version` is set but no longer newer
// than the program, clears it, clears `update_available` and `update_url` in
// the settings file (keeping `update_checked`) and puts the saved record into
// `settings_copy`. Otherwise changes nothing.
void clear_stale_update(std::optional<std::string>& offered_version,
                        store::Settings& settings_copy);

}  // namespace vorn::import
