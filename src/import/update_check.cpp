/*
 * Implements the update check: curl fetches the manifest over https only, parse_release reads it
 * strictly with a parser callback that flags repeated keys, and version_is_newer compares the
 * result with kProgramVersion. check_for_update chains run_curl, parse_release and that
 * comparison, turning every failure into none; background_check_job gates it on the flag that
 * update_check_due computes from the stored time of the last check. clear_stale_update runs
 * separately at start-up and rewrites the settings file only when a stored offer is no longer
 * newer.
 */
#include "import/update_check.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::import {

namespace {

using nlohmann::json;

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

// Finds listed keys given twice in the release object or its artifact
// object; nlohmann would silently keep the last one.
class DuplicateKeyWatch {
 public:
  // A nlohmann parser callback: it always returns true, so no element is dropped, and only tracks
  // nesting to spot repeated keys; the depth argument is not used.
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: {
        Kind kind = Kind::other;
        // Only the outermost object is the release; an object is the artifact only when it is the
        // direct value of "artifact" in the release (one frame open, its last key "artifact").
        // Objects anywhere else are other, so repeated keys there pass.
        if (stack_.empty()) {
          kind = Kind::release;
        } else if (stack_.size() == 1 && stack_.back().kind == Kind::release &&
                   stack_.back().last_key == "artifact") {
          kind = Kind::artifact;
        }
        stack_.push_back({kind, {}, {}});
        break;
      }
      case json::parse_event_t::array_start:
        // Arrays push a frame too, keeping every end event paired with the frame its start pushed.
        stack_.push_back({Kind::other, {}, {}});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!stack_.empty()) stack_.pop_back();
        break;
      case json::parse_event_t::key: {
        if (stack_.empty() || !parsed.is_string()) break;
        Frame& top = stack_.back();
        // last_key is kept even for unlisted keys, since the next object_start reads it to decide
        // whether that object is the artifact.
        top.last_key = parsed.get<std::string>();
        static const std::set<std::string> kRelease = {"version", "url", "artifact"};
        static const std::set<std::string> kArtifact = {"url", "sha256", "size"};
        const auto* listed = top.kind == Kind::release    ? &kRelease
                             : top.kind == Kind::artifact ? &kArtifact
                                                          : nullptr;
        // set::insert reports false when the key was already there, which marks the second
        // occurrence; unlisted keys may repeat freely.
        if (listed && listed->contains(top.last_key) && !top.seen.insert(top.last_key).second) {
          *duplicate_ = true;
        }
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  }

  explicit DuplicateKeyWatch(bool* duplicate) : duplicate_(duplicate) {}

 private:
  enum class Kind { release, artifact, other };
  struct Frame {
    Kind kind;
    std::set<std::string> seen;
    std::string last_key;
  };
  std::vector<Frame> stack_;
  // The flag lives in the caller, so parse_release can read it after parsing ends.
  bool* duplicate_;
};

// An optional string member: absent or null gives none; false when it is another type.
bool read_optional_string(const json& object, const char* key, std::optional<std::string>& out) {
  // An absent or null member leaves `out` as it was and still counts as success.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The artifact URL must be a string but is not checked for https here. A size must be an unsigned
// integer: -1, 1.0 and "1000" are rejected, and 18446744073709551616 does not fit 64 bits, so it
// is not read as an unsigned number and is rejected too.
std::optional<Artifact> read_artifact(const json& object) {
  auto url = object.find("url");
  if (url == object.end() || !url->is_string()) return std::nullopt;
  Artifact artifact{url->get<std::string>(), {}, {}};
  if (!read_optional_string(object, "sha256", artifact.sha256)) return std::nullopt;
  if (auto size = object.find("size"); size != object.end() && !size->is_null()) {
    if (!size->is_number_unsigned()) return std::nullopt;
    artifact.size = size->get<std::uint64_t>();
  }
  return artifact;
}

}  // namespace

std::optional<Release> parse_release(std::string_view text) {
  bool duplicate = false;
  // With exceptions off, a syntax error or trailing text gives a discarded value instead of
  // throwing; comments are not accepted.
  json doc = json::parse(text.begin(), text.end(), DuplicateKeyWatch(&duplicate),
                         /*allow_exceptions=*/false, /*ignore_comments=*/false);
  // A repeated listed key invalidates the release even when the JSON itself parsed.
  if (doc.is_discarded() || duplicate || !doc.is_object()) return std::nullopt;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return std::nullopt;
  Release release{version->get<std::string>(), {}, {}};
  if (!read_optional_string(doc, "url", release.url)) return std::nullopt;
  // The page is opened in a browser later; only https pages are offered.
  if (release.url && !is_https_url(*release.url)) release.url.reset();
  // A null artifact counts as absent; any other non-object, or an artifact that read_artifact
  // rejects, invalidates the whole release.
  if (auto artifact = doc.find("artifact"); artifact != doc.end() && !artifact->is_null()) {
    if (!artifact->is_object()) return std::nullopt;
    release.artifact = read_artifact(*artifact);
    if (!release.artifact) return std::nullopt;
  }
  return release;
}

// Leading white space is trimmed and any number of lowercase 'v' dropped; uppercase 'V' is not, so
// "V1.2" gives [0, 2]. Each dot-separated piece yields its leading digits, or 0 when it has none
// or they overflow 64 bits. The result always has at least one element: "" gives [0] and "1..2"
// gives [1, 0, 2].
std::vector<std::uint64_t> parse_version(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  std::vector<std::uint64_t> parts;
  for (;;) {
    const size_t dot = rest.find('.');
    const std::string_view piece = rest.substr(0, dot);
    size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    std::uint64_t value = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + digits, value);
    (void)ptr;
    // from_chars reports result_out_of_range on overflow, so "18446744073709551616.9" gives [0,
    // 9].
    parts.push_back(digits > 0 && ec == std::errc() ? value : 0);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

bool version_is_newer(std::string_view candidate, std::string_view current) {
  const auto a = parse_version(candidate);
  const auto b = parse_version(current);
  // The shorter list is padded with zeros and the first differing component decides: "1.2.0"
  // equals "1.2" (not newer), and "1.10" beats "1.9" because 10 > 9.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

bool update_check_due(const std::optional<std::string>& last_checked, const Clock& clock) {
  if (!last_checked) return true;
  const auto recorded = parse_rfc3339(*last_checked);
  if (!recorded) return true;
  const Timestamp now = clock.now();
  // Seconds and nanoseconds are subtracted separately and then normalized below.
  std::int64_t seconds = now.seconds - recorded->instant.seconds;
  const std::int32_t nanos = now.nanos - recorded->instant.nanos;
  // Whole seconds, truncated toward zero.
  if (seconds > 0 && nanos < 0) --seconds;
  // E.g. now 100.2 and recorded 101.0: seconds -1, nanos 200000000, so 0.
  if (seconds < 0 && nanos > 0) ++seconds;
  // More than a day ahead is a clock that was once set wrong, not a recent
  // check: waiting for that date would silence the checks until then.
  if (seconds < -86400) return true;
  // 21599 is six hours minus one second, so exactly six hours is due; anything from a day ahead up
  // to 21599 seconds ago is not due.
  return seconds > 21599;
}

std::vector<std::string> curl_argv(const std::vector<std::string>& options, const std::string& url,
                                   const JobConfig& config) {
  // -q comes first, where curl reads it as the switch that skips its config file; --fail turns
  // HTTP errors into a non-zero exit; --proto and --proto-redir limit the first request and every
  // redirect to https; --max-time takes the tick count of request_time_limit.
  std::vector<std::string> argv = {
      config.tools.curl, "-q",         "--silent",
      "--show-error",    "--fail",     "--location",
      "--proto",         "=https",     "--proto-redir",
      "=https",          "--max-time", std::to_string(config.request_time_limit.count())};
  argv.insert(argv.end(), options.begin(), options.end());
  // The URL follows --url, so a value such as "-o/tmp/x" is taken as the URL, not as an option.
  argv.push_back("--url");
  argv.push_back(url);
  return argv;
}

std::optional<std::string> run_curl(const std::vector<std::string>& options, const std::string& url,
                                    const std::string& input, const JobConfig& config) {
  // curl keeps its own limit; ours only catches a curl that ignores it.
  auto result = run(
      curl_argv(options, url, config),
      RunOptions{.input = input, .timeout = config.request_time_limit + std::chrono::seconds(10)});
  // Output that is not valid UTF-8 is rejected whole; stderr is never part of the result.
  if (!result || !result->status.success() || !is_valid_utf8(result->out)) return std::nullopt;
  return std::move(result->out);
}

std::string manifest_url() {
  // A set variable is used even when empty; there is no fallback to the built-in URL then.
  if (auto url = env_get("VORN_FEED_URL")) return *url;
  return maker_origin() + "/version.json";
}

std::optional<Release> check_for_update(const JobConfig& config) {
  auto body = run_curl({}, manifest_url(), {}, config);
  if (!body) return std::nullopt;
  auto release = parse_release(*body);
  // A release equal to or older than kProgramVersion is no offer.
  if (!release || !version_is_newer(release->version, kProgramVersion)) return std::nullopt;
  return release;
}

std::optional<Release> background_check_job(bool due, const JobConfig& config) {
  if (!due) return std::nullopt;
  return check_for_update(config);
}

void clear_stale_update(std::optional<std::string>& offered_version,
                        store::Settings& settings_copy) {
  // Returns before any write when there is no offer or it is still newer, so the settings file is
  // left untouched in both cases.
  if (!offered_version || version_is_newer(*offered_version, kProgramVersion)) return;
  offered_version.reset();
  // settings_copy receives the settings record that update_settings returns after the change.
  settings_copy = store::update_settings([](store::Settings& s) {
    s.update_available.reset();
    s.update_url.reset();
  });
}

}  // namespace vorn::import
