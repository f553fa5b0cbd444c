/*
 * Downloads an update archive with curl into a per-process staging folder, then checks the bundle
 * inside before swapping it into place, and can relaunch it from a detached shell. While curl
 * runs, the growing file size is turned into a percentage and stored in a shared atomic.
 * download_update runs its steps in order: staging, transfer, optional SHA-256, unpacking with
 * ditto, find_bundle, and verify_update_signature. install_update_job fetches the release, calls
 * download_update, then install_update, which swaps the bundle in by two renames with roll-back.
 * Each failure returns a chain of texts that UpdateError::line joins with ": ".
 */
#include "import/update_install.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include <openssl/evp.h>

#include "base/fd.h"
#include "base/process.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::import {

namespace fs = std::filesystem;

namespace {

// Wraps a context text as a one-entry chain; the overloads below add a second entry with the
// cause's text.
std::unexpected<UpdateError> failed(std::string context) {
  return std::unexpected(UpdateError{{std::move(context)}});
}
std::unexpected<UpdateError> failed(std::string context, int err) {
  return std::unexpected(UpdateError{{std::move(context), std::strerror(err)}});
}
// The system's text for the cause of a runner error.
std::unexpected<UpdateError> failed(std::string context, const Error& cause) {
  // Uses strerror of the native code when it is nonzero, else the runner's own message, so this
  // overload always gives a two-entry chain.
  return std::unexpected(UpdateError{
      {std::move(context), cause.native != 0 ? std::strerror(cause.native) : cause.message}});
}

void remove_all_quietly(const fs::path& p) {
  std::error_code ec;
  // The error_code overload keeps a missing or unremovable path from throwing; any failure is
  // ignored here.
  fs::remove_all(p, ec);
}

// Sleeps `ms`, continuing after an interruption with the time left.
void sleep_ms(long ms) {
  // Splits milliseconds into seconds and nanoseconds: 120 ms gives {0, 120000000} and 1500 ms
  // gives {1, 500000000}.
  timespec left{ms / 1000, (ms % 1000) * 1'000'000};
  // nanosleep writes the remaining time back into `left`, so each retry after EINTR sleeps only
  // what is left; any other error ends the wait early.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// A new folder only this user can enter. Whatever stood there before was
// removed; if something is back (another user made it), the create fails.
UpdateResult<void> create_staging_dir(const fs::path& dir) {
  std::error_code ec;
  // Only the parents are created here, and they may already exist; the staging folder itself comes
  // from mkdir below, which fails with EEXIST if the path is taken.
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return failed("creating the staging directory", ec.value());
  // The umask can only clear bits, so the new folder's mode is at most 0700.
  if (::mkdir(dir.c_str(), 0700) != 0) return failed("creating the staging directory", errno);
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return failed("creating the staging directory", errno);
  // lstat, not stat, so a symbolic link at the path counts as not a directory; the folder must
  // also belong to the effective user and grant no group or other bits, else EPERM.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return failed("creating the staging directory", EPERM);
  }
  return {};
}

UpdateResult<std::string> sha256_of_download(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return failed("opening the download", errno);
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // A failed context allocation or digest setup is reported as ENOSYS under the reading context.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return failed("reading the download", ENOSYS);
  }
  std::string buf(1 << 16, '\0');
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    // Interrupted reads are retried; a return of 0 is end of file, and any other error ends the
    // hash.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed("reading the download", errno);
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // For SHA-256, len comes back as 32 bytes, which hex_lower turns into the text that
  // sha256_matches compares.
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  return hex_lower({digest, len});
}

// The first real folder of `dir` whose name has the extension "app".
UpdateResult<fs::path> find_bundle(const fs::path& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
  if (!d) return failed("reading the staging directory", errno);
  // Entries come in the directory's own order, and the first match wins; "." and ".." never match,
  // since their last dot is at index 0 or nothing follows it.
  while (dirent* e = ::readdir(d.get())) {
    const std::string name = e->d_name;
    if (!has_app_extension(name)) continue;
    struct stat st;
    const fs::path p = dir / name;
    // lstat makes a symbolic link named like a bundle fail the folder test, and a failed lstat
    // skips the entry.
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return p;
  }
  return failed("the update did not contain an app bundle");
}

std::string path_text(const fs::path& p) {
  return utf8_lossy(p.native());
}

}  // namespace

// The separator goes only between entries, so a one-entry chain comes back unchanged and an empty
// chain gives "".
std::string UpdateError::line() const {
  std::string out;
  for (const auto& text : chain) {
    if (!out.empty()) out += ": ";
    out += text;
  }
  return out;
}

fs::path staging_dir() {
  const char* tmp = ::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; for pid 4242 the result is /tmp/vorn-update-4242.
  const fs::path base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
  return base / str_cat("vorn-update-", ::getpid());
}

std::uint8_t progress_percent(std::uint64_t have, std::optional<std::uint64_t> size) {
  // With no size, or a size of 0, the result is 0, which also avoids dividing by zero.
  if (!size || *size == 0) return 0;
  // Clamping to size keeps a file that grew past the announced size at the cap, and 128-bit math
  // stops part * 100 from overflowing near 2^64.
  const unsigned __int128 part = std::min(have, *size);
  const auto percent = static_cast<std::uint64_t>(part * 100 / *size);
  // 999 of 1000 gives 99, and 1000 of 1000 gives 100, capped to 99; only download_update stores
  // 100, after curl exits with success.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(percent, 99));
}

bool sha256_matches(const std::string& digest, const std::string& expected) {
  // Lengths must match first, so a trailing space or a missing digit fails; only A-Z are folded,
  // so any other difference counts.
  if (digest.size() != expected.size()) return false;
  for (size_t i = 0; i < digest.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(digest[i]) != lower(expected[i])) return false;
  }
  return true;
}

bool has_app_extension(const std::string& name) {
  // The last dot must exist, must not be at index 0, and must be followed by exactly "app":
  // "Vorn.app" and "..app" pass, while ".app" and "Vorn.app.zip" fail.
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && dot != 0 &&
         name.compare(dot + 1, std::string::npos, "app") == 0;
}

UpdateResult<fs::path> download_update(const Release& release, const DownloadProgress& progress,
                                       const JobConfig& config) {
  // Checked before anything touches the staging folder.
  if (!release.artifact) return failed("this release has to be installed by hand");
  const Artifact& artifact = *release.artifact;
  const fs::path dir = staging_dir();
  // Anything left from an earlier run with the same pid is removed first; create_staging_dir then
  // refuses a path that was recreated in between.
  remove_all_quietly(dir);
  if (auto made = create_staging_dir(dir); !made) return std::unexpected(made.error());
  const fs::path zip = dir / "update.zip";

  JobConfig download_config = config;
  // The download limit replaces the ordinary request limit for this transfer; the rest of the
  // config is copied unchanged.
  download_config.request_time_limit = config.download_time_limit;
  // Standard input is null and curl's output streams are this process's own; the archive reaches
  // disk only through --output.
  auto child = spawn(
      curl_argv({"--output", zip.string()}, artifact.url, download_config),
      SpawnOptions{
          .stdin_mode = Stdio::null, .stdout_mode = Stdio::inherit, .stderr_mode = Stdio::inherit});
  if (!child) return failed("starting the download", child.error());
  ExitStatus status;
  // Polls instead of blocking so progress can be sampled: each round checks whether curl has
  // exited, else reads the file size and sleeps 120 ms.
  for (;;) {
    auto done = child->try_wait();
    if (!done) return failed("waiting for the download", done.error());
    if (*done) {
      status = **done;
      break;
    }
    struct stat st;
    // stat fails until curl creates the file; without a positive size nothing is stored, and the
    // value the caller set stays.
    if (::stat(zip.c_str(), &st) == 0 && artifact.size && *artifact.size > 0) {
      progress->store(progress_percent(static_cast<std::uint64_t>(st.st_size), artifact.size));
    }
    sleep_ms(120);
  }
  // Any unsuccessful exit of curl becomes this one fixed text, without a system cause.
  if (!status.success()) return failed("the download failed");
  // Stored before the checksum, unpacking and signature check, so a later failure still leaves
  // 100.
  progress->store(100);

  // Without a checksum in the release, the archive goes straight to unpacking.
  if (artifact.sha256) {
    auto digest = sha256_of_download(zip);
    if (!digest) return std::unexpected(digest.error());
    if (!sha256_matches(*digest, *artifact.sha256)) {
      return failed("the download did not match its checksum");
    }
  }
  // Unpacks into the staging folder itself, beside update.zip, which find_bundle then scans.
  if (auto unpacked = run_ditto({"-x", "-k", path_text(zip), path_text(dir)}, config); !unpacked) {
    return std::unexpected(unpacked.error());
  }
  auto bundle = find_bundle(dir);
  if (!bundle) return bundle;
  if (auto verified = verify_update_signature(*bundle, config); !verified) {
    return std::unexpected(verified.error());
  }
  return bundle;
}

UpdateResult<void> verify_update_signature(const fs::path& bundle, const JobConfig& config) {
  const std::string& tool = config.tools.codesign;
  // First pass: a deep, strict verify, where any unsuccessful exit gives the one "did not verify"
  // text.
  auto checked = run({tool, "--verify", "--deep", "--strict", bundle.string()});
  if (!checked) return failed("running codesign", checked.error());
  if (!checked->status.success()) return failed("the update's signature did not verify");
  // Second pass shows the signature details; its exit status is never read, only its standard
  // error.
  auto shown = run({tool, "-dv", "--verbose=4", bundle.string()});
  if (!shown) return failed("reading the update's signature", shown.error());
  // The whole line must name the team: a longer identifier that merely starts
  // with it, or the text inside another line, is someone else.
  const std::string wanted = "TeamIdentifier=" + config.signing_team;
  const std::string err = utf8_lossy(shown->err);
  size_t start = 0;
  // start <= size lets the last piece without a newline be checked too; for team T,
  // "Identifier=x\nTeamIdentifier=T\n" matches on its second line.
  while (start <= err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    if (std::string_view(err).substr(start, end - start) == wanted) return {};
    start = end + 1;
  }
  return failed("the update was signed by someone else");
}

UpdateResult<void> run_ditto(const std::vector<std::string>& args, const JobConfig& config) {
  const std::string& tool = config.tools.ditto;
  // The tool's path becomes argv[0], followed by the caller's arguments in order.
  std::vector<std::string> argv = {tool};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = run(argv);
  // A launch failure, such as a missing tool, gives "running TOOL" over the runner's cause.
  if (!result) return failed("running " + tool, result.error());
  if (!result->status.success()) {
    // An unsuccessful exit gives a single entry: the tool, " failed: " and its standard error,
    // trimmed of surrounding white space.
    return failed(str_cat(tool, " failed: ", trim_white_space(utf8_lossy(result->err))));
  }
  return {};
}

UpdateResult<void> install_update(const fs::path& staged, const fs::path& installed,
                                  const JobConfig& config) {
  // Trailing separators name the same folder.
  std::string text = installed.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const fs::path current(text);
  // Stripping stops at one character, so "/" stays "/" and is refused, while "a/b.app//" becomes
  // "a/b.app".
  if (text == "/" || text.empty()) return failed("the app has no parent directory");
  const fs::path name = current.filename();
  // A path such as "dir/.." has no name that a bundle could replace.
  if (name.empty() || name == "." || name == "..") return failed("the app has no name");
  const fs::path parent = current.parent_path();
  const std::string name_text = utf8_lossy(name.native());
  // Both hidden siblings share the parent, so every rename stays inside one folder; for Vorn.app
  // under pid 77 they are .Vorn.app.new-77 and .Vorn.app.old-77.
  const fs::path fresh = parent / str_cat(".", name_text, ".new-", ::getpid());
  const fs::path old = parent / str_cat(".", name_text, ".old-", ::getpid());

  // When config.rename is set it replaces the system rename; both return 0 on success or an errno
  // value.
  const auto rename = [&config](const fs::path& from, const fs::path& to) {
    if (config.rename) return config.rename(from, to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  };

  // A copy left by an earlier failed attempt is removed first, since the copy form of ditto will
  // not merge into an existing folder.
  remove_all_quietly(fresh);
  // The full copy is made before the installed path is touched, so a failed copy leaves the
  // current app as it was.
  if (auto copied = run_ditto({path_text(staged), path_text(fresh)}, config); !copied) {
    return std::unexpected(copied.error());
  }
  // If moving aside fails, the fresh copy stays on disk, and the next attempt removes and remakes
  // it.
  if (int err = rename(current, old); err != 0) {
    return failed("moving the current app aside", err);
  }
  // If the new copy cannot take the place, the old bundle is renamed back.
  if (int err = rename(fresh, current); err != 0) {
    if (int back = rename(old, current); back != 0) {
      // Nothing is at the bundle's place now: keep both copies for the user.
      return std::unexpected(
          UpdateError{{"installing the new app", std::strerror(err),
                       str_cat("putting the old app back failed too (", std::strerror(back),
                               "); the new app is kept at ", path_text(fresh),
                               " and the old one at ", path_text(old))}});
    }
    // Roll-back worked: the unused copy is dropped, and the error names only the failed install.
    remove_all_quietly(fresh);
    return failed("installing the new app", err);
  }
  // The old copy is deleted only once both renames have succeeded.
  remove_all_quietly(old);
  return {};
}

UpdateResult<fs::path> install_update_job(const fs::path& bundle, const DownloadProgress& progress,
                                          const JobConfig& config) {
  // The manifest is fetched afresh on each call; no release means there is nothing to install.
  auto release = check_for_update(config);
  if (!release) return failed("no update to install");
  if (!release->artifact) return failed("this release has to be installed by hand");
  auto staged = download_update(*release, progress, config);
  if (!staged) return std::unexpected(staged.error());
  if (auto installed = install_update(*staged, bundle, config); !installed) {
    return std::unexpected(installed.error());
  }
  // Returns the path it was given, which now holds the new version.
  return bundle;
}

std::optional<fs::path> bundle_path_of(const fs::path& executable) {
  // Tests the last component, then walks up one parent at a time; for /A/Out.app/x/In.app/bin/vorn
  // it stops at the nearer In.app.
  if (executable.empty()) return std::nullopt;
  fs::path p = executable;
  for (;;) {
    if (has_app_extension(p.filename().string())) return p;
    fs::path up = p.parent_path();
    // parent_path of "/" is "/" again, and that of a bare relative name is empty; either way there
    // is no bundle.
    if (up == p || up.empty()) return std::nullopt;
    p = std::move(up);
  }
}

std::optional<fs::path> app_bundle_path() {
  return bundle_path_of(running_executable_path());
}

// "vorn-relaunch" fills $0, so the pid lands in $1; the result of start_detached is discarded.
void relaunch_after_exit(const fs::path& bundle, const JobConfig& config) {
  // $1 the pid to outlive, $2 the bundle, $3 the opener. The shell's own kill
  // makes the wait: a missing /bin/kill would end it at once and start a second copy.
  static constexpr const char* kScript =
      "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$3\" \"$2\"";
  (void)start_detached({config.tools.sh, "-c", kScript, "vorn-relaunch", std::to_string(::getpid()),
                        bundle.string(), config.tools.open});
}

}  // namespace vorn::import
