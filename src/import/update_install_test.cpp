/*
 * Tests the update steps one by one and end to end. Pure helpers are checked against tables of
 * cases, the ditto and codesign tools against temp folders and scripted fakes, download_update
 * against a local HTTPS test server, and install_update with an injected rename that fails on a
 * chosen call. Fixtures share a fresh temp folder and test_config; Download points TMPDIR under
 * the test home so staging lands there, and UpdateJob reuses that fixture with VORN_FEED_URL aimed
 * at a served manifest. The last test reads a FIFO written by the relaunched program, which shows
 * when, how and from where it started.
 */
#include "import/update_install.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "base/process.h"
#include "base/testing/test_env.h"
#include "import/testing/test_support.h"

namespace vorn::import {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ZipEntry;
using vorn::testing::make_temp_dir;
using vorn::testing::read_file;
using vorn::testing::write_file;

using Kind = ZipEntry::Kind;

// Builds expected errors the same way the code under test does, so tests compare whole chains
// through UpdateError's defaulted ==.
UpdateError error_of(std::string context) {
  return UpdateError{{std::move(context)}};
}
UpdateError error_of(std::string context, int err) {
  return UpdateError{{std::move(context), std::strerror(err)}};
}

// Keeps only permission and special bits; lstat reads a link's own mode, and a failed lstat leaves
// the zeroed struct, giving 0.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(ProgressPercent, IsCappedAt99WhileTheDownloadRuns) {
  struct Case {
    std::uint64_t have;
    std::optional<std::uint64_t> size;
    int percent;
  };
  // For ~0ull of ~0ull, part clamps to size and the 128-bit product gives 100, capped to 99;
  // ~0ull/2 of ~0ull truncates to just under 50, giving 49.
  const Case cases[] = {{500, 1000, 50},        {999, 1000, 99},    {1000, 1000, 99},
                        {1500, 1000, 99},       {0, 1000, 0},       {500, 0, 0},
                        {500, std::nullopt, 0}, {~0ull, ~0ull, 99}, {~0ull / 2, ~0ull, 49}};
  for (const auto& c : cases) {
    EXPECT_EQ(progress_percent(c.have, c.size), c.percent) << c.have;
  }
}

TEST(Sha256Matches, IgnoresOnlyTheCaseOfLetters) {
  const std::string digest(64, 'a');
  EXPECT_TRUE(sha256_matches(digest, std::string(64, 'A')));
  EXPECT_TRUE(sha256_matches(digest, digest));
  // A trailing space makes the lengths differ; the next case keeps 64 characters but puts a space
  // first, which is not a letter, so no folding saves it.
  EXPECT_FALSE(sha256_matches(digest, digest + " "));
  EXPECT_FALSE(sha256_matches(digest, " " + digest.substr(1)));
  EXPECT_FALSE(sha256_matches(digest, digest.substr(1)));
  EXPECT_FALSE(sha256_matches(digest, std::string(64, 'b')));
}

TEST(HasAppExtension, IsCaseSensitiveAndSkipsALeadingDot) {
  EXPECT_TRUE(has_app_extension("Vorn.app"));
  // "..app" passes because its last dot is at index 1, not 0.
  EXPECT_TRUE(has_app_extension("..app"));
  EXPECT_FALSE(has_app_extension("Vorn.APP"));
  EXPECT_FALSE(has_app_extension(".app"));
  EXPECT_FALSE(has_app_extension("update.zip"));
  // No dot at all, so there is no extension.
  EXPECT_FALSE(has_app_extension("app"));
  EXPECT_FALSE(has_app_extension("Vorn.app.zip"));
}

TEST(BundlePathOf, FindsTheNearestAppFolderGoingUp) {
  struct Case {
    std::string exe;
    std::optional<std::string> bundle;
  };
  const Case cases[] = {
      {"/A/Vorn.app/bin/vorn", "/A/Vorn.app"},
      {"/A/Out.app/x/In.app/bin/vorn", "/A/Out.app/x/In.app"},
      {"/A/x.APP/bin/vorn", std::nullopt},
      {"/A/tool.app", "/A/tool.app"},
      {"/usr/local/bin/vorn", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = bundle_path_of(c.exe);
    // Both sides become optional strings, so a missing result and a wrong path both show in the
    // failure output.
    EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.bundle) << c.exe;
  }
  // The test binary itself does not run from a bundle.
  EXPECT_FALSE(app_bundle_path());
  // The default config has no app_bundle here, while job_config_for fills it with the bundle
  // around the given executable path.
  EXPECT_FALSE(default_job_config().app_bundle);
  EXPECT_EQ(job_config_for("/A/Vorn.app/bin/vorn").app_bundle, "/A/Vorn.app");
}

TEST(UpdateErrorLine, JoinsTheChain) {
  EXPECT_EQ(error_of("moving the current app aside", EACCES).line(),
            std::string("moving the current app aside: ") + std::strerror(EACCES));
  EXPECT_EQ(error_of("no update to install").line(), "no update to install");
}

// ---- The stand-in tools ----

class Tools : public ::testing::Test {
 protected:
  // Each test gets its own temp folder and the test tool set, whose entries a test may swap for
  // scripts or missing paths.
  fs::path dir_ = make_temp_dir("tools");
  JobConfig config_ = testing::test_config();
};

TEST_F(Tools, DittoUnpacksFilesFoldersModesAndLinks) {
  // Modes on folders and files, a relative link and a __MACOSX entry: the unpack must keep the
  // first three and leave the last out.
  testing::write_zip(dir_ / "a.zip", {{"X.app/", Kind::folder, "", 0755},
                                      {"X.app/bin/", Kind::folder, "", 0750},
                                      {"X.app/bin/run", Kind::file, "#!/bin/sh\n", 0755},
                                      {"X.app/bin/link", Kind::link, "run", 0777},
                                      {"__MACOSX/._X.app", Kind::file, "fork", 0644}});
  // The "-x -k" form unpacks the zip into a destination that does not exist yet.
  ASSERT_TRUE(run_ditto({"-x", "-k", (dir_ / "a.zip").string(), (dir_ / "out").string()}, config_));
  EXPECT_EQ(read_file(dir_ / "out/X.app/bin/run"), "#!/bin/sh\n");
  EXPECT_EQ(mode_of(dir_ / "out/X.app/bin/run"), 0755u);
  EXPECT_EQ(mode_of(dir_ / "out/X.app/bin"), 0750u);
  EXPECT_EQ(fs::read_symlink(dir_ / "out/X.app/bin/link"), "run");
  EXPECT_FALSE(fs::exists(dir_ / "out/__MACOSX"));

  // The copy form keeps the same, and never merges into an existing folder.
  ASSERT_TRUE(run_ditto({(dir_ / "out/X.app").string(), (dir_ / "copy.app").string()}, config_));
  EXPECT_EQ(mode_of(dir_ / "copy.app/bin/run"), 0755u);
  EXPECT_EQ(fs::read_symlink(dir_ / "copy.app/bin/link"), "run");
  // Copying onto the folder made just above must fail with the tool's own message after the "
  // failed: " prefix.
  auto again = run_ditto({(dir_ / "out/X.app").string(), (dir_ / "copy.app").string()}, config_);
  ASSERT_FALSE(again);
  EXPECT_THAT(again.error().line(), StartsWith(config_.tools.ditto + " failed: vorn-ditto: "));
}

TEST_F(Tools, DittoRefusesArchivesThatTryToEscape) {
  // Each archive reaches for somewhere outside the destination: parent steps, an absolute name, or
  // a file written through a link to a parent, an absolute folder or a folder inside.
  const std::vector<std::vector<ZipEntry>> archives = {
      {{"../evil", Kind::file, "x"}},
      {{"X.app/../../evil", Kind::file, "x"}},
      {{(dir_ / "evil").string(), Kind::file, "x"}},
      {{"up", Kind::link, "../"}, {"up/evil", Kind::file, "x"}},
      {{"abs", Kind::link, dir_.string()}, {"abs/evil", Kind::file, "x"}},
      {{"in/", Kind::folder}, {"via", Kind::link, "in"}, {"via/evil", Kind::file, "x"}},
      // Reads as inside, but "d1/s" is the destination itself, so "l" lies above it.
      {{"d1/d2/", Kind::folder},
       {"d1/s", Kind::link, ".."},
       {"d1/d2/l", Kind::link, "../s/../../x"}},
      // The destination folder itself: it would take the archive's mode.
      {{"./", Kind::folder, "", 0777}, {"X.app/x", Kind::file, "x"}},
  };
  int n = 0;
  for (const auto& entries : archives) {
    const fs::path zip = dir_ / ("bad" + std::to_string(n) + ".zip");
    // Destinations sit two levels below dir_, so an escape by one or two levels lands in a folder
    // the checks below look at.
    const fs::path out = dir_ / "deep" / "out" / std::to_string(n++);
    testing::write_zip(zip, entries);
    auto r = run_ditto({"-x", "-k", zip.string(), out.string()}, config_);
    ASSERT_FALSE(r) << entries.back().name;
    EXPECT_THAT(r.error().line(), StartsWith(config_.tools.ditto + " failed: "));
    // No file named evil may appear at any level an escape could reach, nor under the folder that
    // a link pointed into.
    EXPECT_FALSE(fs::exists(dir_ / "evil"));
    EXPECT_FALSE(fs::exists(dir_ / "deep" / "evil"));
    EXPECT_FALSE(fs::exists(dir_ / "deep" / "out" / "evil"));
    EXPECT_FALSE(fs::exists(out / "in" / "evil"));
  }
}

TEST_F(Tools, DittoErrorsAreTrimmedAndAMissingDittoSaysSo) {
  // Not a valid archive; the failure message must be trimmed, with no trailing newline.
  write_file(dir_ / "broken.zip", "PK\x03\x04 not really a zip");
  auto r = run_ditto({"-x", "-k", (dir_ / "broken.zip").string(), (dir_ / "o").string()}, config_);
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().chain.size(), 1u);
  EXPECT_THAT(r.error().chain[0], StartsWith(config_.tools.ditto + " failed: vorn-ditto: "));
  EXPECT_NE(r.error().chain[0].back(), '\n');

  // A fake ditto prints padded text to stderr and exits 1; the chain holds only the tool and
  // "boom", with the padding trimmed.
  config_.tools.ditto =
      testing::write_script(dir_ / "ditto", "#!/bin/sh\necho '  boom  ' >&2\nexit 1\n");
  EXPECT_EQ(run_ditto({"a", "b"}, config_),
            std::unexpected(error_of(config_.tools.ditto + " failed: boom")));
  // A tool path that does not exist fails at launch, so the cause is ENOENT's text instead of tool
  // output.
  config_.tools.ditto = (dir_ / "missing").string();
  EXPECT_EQ(run_ditto({"a", "b"}, config_),
            std::unexpected(error_of("running " + config_.tools.ditto, ENOENT)));
}

// A bundle with some payload, not yet sealed.
fs::path payload_bundle(const fs::path& path) {
  // make_bundle writes version 2.0; the extra data file gives the tamper cases something to
  // change.
  auto b = testing::make_bundle(path, "2.0");
  write_file(b / "share" / "data", "payload");
  return b;
}

const UpdateError kNotVerified = error_of("the update's signature did not verify");

TEST_F(Tools, CodesignAcceptsAnIntactBundleSignedByTheTrustedKey) {
  const auto key = testing::trusted_signing_key();
  auto good = payload_bundle(dir_ / "good.app");
  // The trusted key and the configured team pass both codesign passes; an unsigned bundle already
  // fails the first.
  ASSERT_TRUE(testing::sign_bundle(good, key, config_.signing_team));
  EXPECT_TRUE(verify_update_signature(good, config_));

  EXPECT_EQ(verify_update_signature(payload_bundle(dir_ / "unsigned.app"), config_),
            std::unexpected(kNotVerified));

  // A link that leads out of the bundle cannot be sealed.
  auto escaping = payload_bundle(dir_ / "escaping.app");
  // Signing itself must refuse a link that points outside the bundle.
  fs::create_symlink("../../etc", escaping / "share" / "out");
  EXPECT_FALSE(testing::sign_bundle(escaping, key, config_.signing_team));
  // Nor one that reads as inside but steps through another link: "s" is the
  // bundle itself, so "share/deeper/../s/../../x" lies above it.
  auto chained = payload_bundle(dir_ / "chained.app");
  fs::create_directories(chained / "share" / "deeper");
  fs::create_symlink("..", chained / "share" / "s");
  fs::create_symlink("../s/../../x", chained / "share" / "deeper" / "l");
  EXPECT_FALSE(testing::sign_bundle(chained, key, config_.signing_team));
}

TEST_F(Tools, CodesignRefusesAnotherKeyAndTheUpdaterAnotherTeam) {
  auto foreign = payload_bundle(dir_ / "foreign.app");
  // A foreign key fails the first pass; the trusted key with another team passes it but fails the
  // team line check.
  ASSERT_TRUE(testing::sign_bundle(foreign, testing::make_other_key(), config_.signing_team));
  EXPECT_EQ(verify_update_signature(foreign, config_), std::unexpected(kNotVerified));

  auto other_team = payload_bundle(dir_ / "team.app");
  ASSERT_TRUE(testing::sign_bundle(other_team, testing::trusted_signing_key(), "OTHERTEAM1"));
  EXPECT_EQ(verify_update_signature(other_team, config_),
            std::unexpected(error_of("the update was signed by someone else")));
}

struct Tamper {
  std::string name;
  std::function<void(const fs::path&)> change;
};
// Lets gtest print a case by its name.
void PrintTo(const Tamper& t, std::ostream* os) {
  *os << t.name;
}

class TamperedBundle : public Tools, public ::testing::WithParamInterface<Tamper> {};

// The bundle is sealed first, then changed; every change must make the first codesign pass fail.
TEST_P(TamperedBundle, FailsVerification) {
  auto b = payload_bundle(dir_ / "Vorn.app");
  ASSERT_TRUE(testing::sign_bundle(b, testing::trusted_signing_key(), config_.signing_team));
  GetParam().change(b);
  EXPECT_EQ(verify_update_signature(b, config_), std::unexpected(kNotVerified));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TamperedBundle,
    ::testing::Values(
        Tamper{"changed", [](const fs::path& b) { write_file(b / "share" / "data", "payloaD"); }},
        Tamper{"added", [](const fs::path& b) { write_file(b / "share" / "extra", ""); }},
        Tamper{"added_in_seal_folder",
               [](const fs::path& b) { write_file(b / "_CodeSignature" / "x", ""); }},
        Tamper{"removed", [](const fs::path& b) { fs::remove(b / "share" / "data"); }},
        Tamper{"mode",
               [](const fs::path& b) { fs::permissions(b / "share" / "data", fs::perms::all); }},
        Tamper{"link",
               [](const fs::path& b) { fs::create_symlink("data", b / "share" / "alias"); }},
        Tamper{"empty_folder",
               [](const fs::path& b) { fs::create_directory(b / "share" / "new"); }},
        Tamper{"seal_edited",
               [](const fs::path& b) {
                 auto text = read_file(b / "_CodeSignature" / "CodeResources");
                 // Edits the seal file in place; the marker text is assumed to be in it.
                 text.replace(text.find("VORN"), 4, "EVIL");
                 write_file(b / "_CodeSignature" / "CodeResources", text);
               }}),
    [](const ::testing::TestParamInfo<Tamper>& test) { return test.param.name; });

TEST_F(Tools, TheTeamLineMustMatchWhole) {
  // The fake codesign exits 0 for --verify and otherwise prints the given display to stderr and
  // exits 3.
  const auto fake = [&](const std::string& display) {
    config_.tools.codesign = testing::write_script(
        dir_ / "codesign",
        "#!/bin/sh\n[ \"$1\" = --verify ] && exit 0\nprintf '" + display + "' >&2\nexit 3\n");
  };
  const auto b = dir_ / "any.app";
  fake("Identifier=app.vorn\\nTeamIdentifier=VORNTEAM01\\n");
  EXPECT_TRUE(verify_update_signature(b, config_));  // the exit status of the display is not read
  // A longer team, text before the key, the team inside another line, and empty output all fail
  // the whole-line match.
  for (const char* display : {"TeamIdentifier=VORNTEAM01X\\n", "xTeamIdentifier=VORNTEAM01\\n",
                              "Authority=TeamIdentifier=VORNTEAM01 (fake)\\n", ""}) {
    fake(display);
    EXPECT_EQ(verify_update_signature(b, config_),
              std::unexpected(error_of("the update was signed by someone else")))
        << display;
  }
  // A missing codesign fails at the first pass, with ENOENT as the cause.
  config_.tools.codesign = (dir_ / "none").string();
  EXPECT_EQ(verify_update_signature(b, config_),
            std::unexpected(error_of("running codesign", ENOENT)));
}

TEST_F(Tools, TheLayoutScriptMakesASealedBundle) {
  // Builds a bundle with the project's layout script, which must verify, map back from its own
  // executable and ship the helper tools as executables.
  auto made = run({VORN_TEST_SOURCE_DIR "/scripts/make-bundle.sh", VORN_TEST_BIN_DIR, dir_.string(),
                   testing::trusted_signing_key().string(), config_.signing_team});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->err : made.error().message);
  const fs::path bundle = dir_ / "Vorn.app";
  EXPECT_TRUE(verify_update_signature(bundle, config_));
  EXPECT_EQ(bundle_path_of(bundle / "bin" / "vorn"), bundle);
  for (const char* tool : {"vorn-ditto", "vorn-codesign", "vorn-open"}) {
    EXPECT_EQ(::access((bundle / "bin" / tool).c_str(), X_OK), 0) << tool;
  }
}

// ---- Download ----

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TMPDIR", (vorn::testing::test_home() / "tmp").c_str(), 1);
    // Each test gets its own HTTPS server; without one the test stops here.
    server_ = testing::HttpsServer::start();
    ASSERT_TRUE(server_);
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::unsetenv("VORN_FEED_URL");
  }

  // A zip of a bundle signed by the trusted key, served as NAME.
  std::string serve_signed_bundle(const std::string& name, const std::string& version,
                                  const std::string& program = "#!/bin/sh\nexit 0\n") {
    // Builds, signs and zips a bundle, serves the zip, and returns its bytes so a test can hash
    // them or take their size.
    const auto dir = make_temp_dir("bundle");
    const auto bundle = testing::make_bundle(dir / "Vorn.app", version, program);
    EXPECT_TRUE(testing::sign_bundle(bundle, testing::trusted_signing_key(), config_.signing_team));
    testing::zip_folder(dir / name, bundle);
    const std::string bytes = read_file(dir / name);
    server_->put_file(name, bytes);
    return bytes;
  }

  void serve_zip(const std::string& name, const std::vector<ZipEntry>& entries) {
    const auto zip = make_temp_dir("zip") / name;
    testing::write_zip(zip, entries);
    server_->put_file(name, read_file(zip));
  }

  Release release_of(const std::string& path, std::optional<std::string> sha256 = std::nullopt,
                     std::optional<std::uint64_t> size = std::nullopt) {
    // A release whose artifact points at this server, with an optional checksum and size for the
    // artifact.
    return Release{"9.0", std::nullopt, Artifact{server_->url(path), sha256, size}};
  }

  std::unique_ptr<testing::HttpsServer> server_;
  JobConfig config_ = testing::test_config();
  // Starts at 0, as the main view would reset it before a download.
  DownloadProgress progress_ = std::make_shared<std::atomic<std::uint8_t>>(0);
};

TEST_F(Download, UnpacksAndVerifiesTheBundle) {
  const std::string zip = serve_signed_bundle("update.zip", "2.0");
  // The uppercased digest shows that the checksum comparison folds letter case.
  std::string upper = testing::sha256_hex(zip);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));

  // Whatever a former run left there is not reused.
  const fs::path staging = staging_dir();
  EXPECT_EQ(staging,
            vorn::testing::test_home() / "tmp" / ("vorn-update-" + std::to_string(::getpid())));
  // A planted bundle and a world-writable staging folder must be gone after download_update
  // recreates the folder at 0700.
  write_file(staging / "Planted.app" / "x", "");
  fs::permissions(staging, fs::perms::all);

  auto staged =
      download_update(release_of("/files/update.zip", upper, zip.size()), progress_, config_);
  ASSERT_TRUE(staged) << staged.error().line();
  EXPECT_EQ(*staged, staging / "Vorn.app");
  EXPECT_EQ(read_file(*staged / "share" / "version"), "2.0");
  // 100 is stored once the transfer succeeds.
  EXPECT_EQ(progress_->load(), 100);
  EXPECT_EQ(mode_of(staging), 0700u);
  EXPECT_FALSE(fs::exists(staging / "Planted.app"));
}

TEST_F(Download, ReportsProgressWhileTheArchiveArrives) {
  constexpr std::uint64_t kSize = 2'000'000;
  // 2,000,000 bytes served under /partial, so the transfer pauses midway.
  server_->put_file("blob", std::string(kSize, 'z'));
  UpdateResult<fs::path> staged;
  std::thread job([&] {
    staged = download_update(release_of("/partial/blob", std::nullopt, kSize), progress_, config_);
  });
  // The server holds back the second half until told to go; curl's file
  // buffer may still hold the last few kilobytes of the first.
  for (int i = 0; i < 1000 && progress_->load() < 49; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(progress_->load(), 49);
  EXPECT_LE(progress_->load(), 50);
  // Requesting /go releases the rest of the file.
  auto go = run({"/usr/bin/curl", "-q", "--silent", "--url", server_->url("/go")});
  job.join();
  // Complete, though not an archive: it reads 100 until unpacking fails.
  EXPECT_EQ(progress_->load(), 100);
  ASSERT_FALSE(staged);
  EXPECT_THAT(staged.error().line(), StartsWith(config_.tools.ditto + " failed: "));
}

TEST_F(Download, ChecksumsMustMatchExactly) {
  const std::string zip = serve_signed_bundle("update.zip", "2.0");
  const std::string sha = testing::sha256_hex(zip);
  const UpdateError mismatch = error_of("the download did not match its checksum");
  for (const std::string& wrong :
       {sha + " ", " " + sha, testing::sha256_hex("other"), sha.substr(2)}) {
    EXPECT_EQ(download_update(release_of("/files/update.zip", wrong), progress_, config_),
              std::unexpected(mismatch))
        << wrong;
  }
}

TEST_F(Download, FailedTransfersAreTheDownloadFailing) {
  const UpdateError failed = error_of("the download failed");
  // A server error, a redirect to plain http, a plain http URL, a URL that starts like an option,
  // and a hang past a one-second limit all give one text.
  EXPECT_EQ(download_update(release_of("/500"), progress_, config_), std::unexpected(failed));
  EXPECT_EQ(download_update(release_of("/redirect-http"), progress_, config_),
            std::unexpected(failed));
  Release plain = release_of("/files/x");
  plain.artifact->url = server_->http_url("/files/x");
  EXPECT_EQ(download_update(plain, progress_, config_), std::unexpected(failed));
  Release option = release_of("/files/x");
  option.artifact->url = "-o/tmp/pwned";
  EXPECT_EQ(download_update(option, progress_, config_), std::unexpected(failed));
  config_.download_time_limit = std::chrono::seconds(1);
  EXPECT_EQ(download_update(release_of("/hang"), progress_, config_), std::unexpected(failed));
  // Progress stays 0 because these releases carry no size and no transfer succeeded.
  EXPECT_EQ(progress_->load(), 0);
}

TEST_F(Download, TakesOnlyARealFolderNamedApp) {
  const UpdateError none = error_of("the update did not contain an app bundle");
  // A folder without the extension, the wrong case, an extension alone, a file, and a link to a
  // folder: none of them counts as the bundle.
  const std::vector<std::vector<ZipEntry>> archives = {
      {{"Vorn/", Kind::folder}, {"Vorn/readme", Kind::file, "x"}},
      {{"Vorn.APP/", Kind::folder}},
      {{".app/", Kind::folder}},
      {{"Vorn.app", Kind::file, "not a folder"}},
      {{"real/", Kind::folder}, {"Vorn.app", Kind::link, "real"}},
  };
  int n = 0;
  for (const auto& entries : archives) {
    const std::string name = "a" + std::to_string(n++) + ".zip";
    serve_zip(name, entries);
    EXPECT_EQ(download_update(release_of("/files/" + name), progress_, config_),
              std::unexpected(none))
        << entries.front().name;
  }
}

TEST_F(Download, AnArchiveThatEscapesIsNotUnpacked) {
  // The only entry names a folder above the destination; unpacking fails, and nothing appears
  // beside the staging folder.
  serve_zip("escape.zip", {{"../evil.app/", Kind::folder}});
  auto escaped = download_update(release_of("/files/escape.zip"), progress_, config_);
  ASSERT_FALSE(escaped);
  EXPECT_THAT(escaped.error().line(), StartsWith(config_.tools.ditto + " failed: "));
  EXPECT_FALSE(fs::exists(vorn::testing::test_home() / "tmp" / "evil.app"));
}

TEST_F(Download, RefusesAnUnsignedBundle) {
  // A well-formed bundle with no signature gets as far as codesign and fails there.
  serve_zip("unsigned.zip", {{"Vorn.app/", Kind::folder}, {"Vorn.app/run", Kind::file, "x"}});
  EXPECT_EQ(download_update(release_of("/files/unsigned.zip"), progress_, config_),
            std::unexpected(error_of("the update's signature did not verify")));
}

// ---- Installation ----

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // A staged bundle marked "new" and an installed one marked "old", each in its own temp folder.
    staged_ = testing::make_bundle(make_temp_dir("staged") / "Vorn.app", "new");
    installed_ = testing::make_bundle(apps_ / "Vorn.app", "old");
  }
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(apps_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Fails the `n`th rename (from 1) with `err`, and every later one when `sticky`.
  void fail_rename(int n, int err, bool sticky = false) {
    // Counts every call in renames_; the nth, and when sticky every later one, returns err without
    // touching the disk, and the rest rename for real.
    config_.rename = [this, n, err, sticky](const fs::path& from, const fs::path& to) {
      ++renames_;
      if (renames_ == n || (sticky && renames_ > n)) return err;
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
  }

  fs::path apps_ = make_temp_dir("Applications");
  fs::path staged_, installed_;
  JobConfig config_ = testing::test_config();
  int renames_ = 0;
  const std::string pid_ = std::to_string(::getpid());
};

TEST_F(Install, SwapsTheNewBundleIn) {
  ASSERT_TRUE(install_update(staged_, installed_, config_));
  EXPECT_EQ(read_file(installed_ / "share" / "version"), "new");
  // The copy must keep the staged program's mode bits.
  EXPECT_EQ(mode_of(installed_ / "bin" / "vorn"), mode_of(staged_ / "bin" / "vorn"));
  EXPECT_THAT(listing(), ElementsAre("Vorn.app"));
  // A trailing separator names the same bundle.
  ASSERT_TRUE(install_update(staged_, installed_.string() + "/", config_));
  EXPECT_THAT(listing(), ElementsAre("Vorn.app"));
}

TEST_F(Install, AFailedMoveAsideLeavesTheInstalledBundle) {
  // The first rename moves the current app aside.
  fail_rename(1, EACCES);
  EXPECT_EQ(install_update(staged_, installed_, config_),
            std::unexpected(error_of("moving the current app aside", EACCES)));
  EXPECT_EQ(read_file(installed_ / "share" / "version"), "old");
  // The fresh copy is left beside the untouched app.
  EXPECT_THAT(listing(), ElementsAre(".Vorn.app.new-" + pid_, "Vorn.app"));
  // The next attempt starts from a fresh copy.
  config_ = testing::test_config();
  ASSERT_TRUE(install_update(staged_, installed_, config_));
  EXPECT_THAT(listing(), ElementsAre("Vorn.app"));
}

TEST_F(Install, AFailedSwapPutsTheOldBundleBack) {
  // The second rename moves the new copy into place and fails; the third, putting the old app
  // back, succeeds.
  fail_rename(2, EXDEV);
  EXPECT_EQ(install_update(staged_, installed_, config_),
            std::unexpected(error_of("installing the new app", EXDEV)));
  EXPECT_EQ(read_file(installed_ / "share" / "version"), "old");
  EXPECT_THAT(listing(), ElementsAre("Vorn.app"));
}

TEST_F(Install, WhenTheRollBackFailsTooBothCopiesAreKept) {
  // Both the swap and the roll-back fail, so only the two hidden copies remain, and the message
  // says where the new one is.
  fail_rename(2, EXDEV, /*sticky=*/true);
  auto r = install_update(staged_, installed_, config_);
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().line(),
              StartsWith(std::string("installing the new app: ") + std::strerror(EXDEV) +
                         ": putting the old app back failed too"));
  EXPECT_THAT(r.error().line(), HasSubstr(".Vorn.app.new-" + pid_));
  EXPECT_THAT(listing(), ElementsAre(".Vorn.app.new-" + pid_, ".Vorn.app.old-" + pid_));
  EXPECT_EQ(read_file(apps_ / (".Vorn.app.new-" + pid_) / "share" / "version"), "new");
}

TEST_F(Install, NeedsAParentAndAName) {
  // "/" has no parent, and "apps/.." has no name that can be replaced.
  EXPECT_EQ(install_update(staged_, "/", config_),
            std::unexpected(error_of("the app has no parent directory")));
  EXPECT_EQ(install_update(staged_, apps_ / "..", config_),
            std::unexpected(error_of("the app has no name")));
}

// ---- The whole job ----

class UpdateJob : public Download {};

TEST_F(UpdateJob, NeedsANewerReleaseWithAnArtifact) {
  const auto bundle = testing::make_bundle(make_temp_dir("apps") / "Vorn.app", "old");
  // First, a manifest that check_for_update does not offer as an update; then one with a URL but
  // no artifact.
  server_->put_file("version.json", R"({"version":"0.2.2"})");
  ::setenv("VORN_FEED_URL", server_->url("/files/version.json").c_str(), 1);
  EXPECT_EQ(install_update_job(bundle, progress_, config_),
            std::unexpected(error_of("no update to install")));
  server_->put_file("version.json", R"({"version":"0.3","url":"https://vorn.test/r"})");
  EXPECT_EQ(install_update_job(bundle, progress_, config_),
            std::unexpected(error_of("this release has to be installed by hand")));
  // Each job fetches the manifest once, and neither of them downloads anything.
  EXPECT_THAT(server_->requests(),
              ElementsAre("GET /files/version.json", "GET /files/version.json"));
}

// From the manifest to the swapped bundle, then a relaunch into it after the
// old process has gone, through a path the shell must take literally.
TEST_F(UpdateJob, InstallsAndRelaunchesTheNewVersion) {
  const fs::path fifo = vorn::testing::test_home() / "opened";
  // The relaunched program writes its report into this FIFO, and the path reaches it through the
  // environment.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("VORN_PROBE_FIFO", fifo.c_str(), 1);
  // Reports whether the process in VORN_PROBE_PID is still alive, how many arguments it got, and
  // its own path.
  const std::string program =
      "#!/bin/sh\n"
      "if kill -0 \"$VORN_PROBE_PID\" 2>/dev/null; then s=alive; else s=gone; fi\n"
      "printf '%s|%s|%s' \"$s\" \"$#\" \"$0\" > \"$VORN_PROBE_FIFO\"\n";
  const std::string zip = serve_signed_bundle("update.zip", "0.3.0", program);
  // The manifest names the artifact's URL, digest and size, so the job checks the checksum and
  // reports progress.
  server_->put_file("version.json", R"({"version":"0.3.0","artifact":{"url":")" +
                                        server_->url("/files/update.zip") + R"(","sha256":")" +
                                        testing::sha256_hex(zip) + R"(","size":)" +
                                        std::to_string(zip.size()) + "}}");
  ::setenv("VORN_FEED_URL", server_->url("/files/version.json").c_str(), 1);

  // The folder name holds quotes, command substitutions, a semicolon and a newline, which every
  // step must pass on as plain text.
  const fs::path apps = make_temp_dir("apps") / "it's \"odd\" $(touch PWNED) `touch PWNED`; x\ny";
  const auto bundle = testing::make_bundle(apps / "Vorn.app", "0.2.2");
  auto installed = install_update_job(bundle, progress_, config_);
  ASSERT_TRUE(installed) << installed.error().line();
  EXPECT_EQ(*installed, bundle);
  EXPECT_EQ(read_file(bundle / "share" / "version"), "0.3.0");
  EXPECT_EQ(progress_->load(), 100);
  std::vector<std::string> left;
  // Only the bundle is left; the swap has removed its hidden siblings.
  for (const auto& e : fs::directory_iterator(apps)) left.push_back(e.path().filename());
  EXPECT_THAT(left, ElementsAre("Vorn.app"));

  // Held open for writing too, so reading waits for the opened program.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Runs the probe helper with the bundle and the opener, bounded at 10 seconds.
  auto probe = run({VORN_TEST_PROBE, bundle.string(), config_.tools.open},
                   RunOptions{.timeout = std::chrono::seconds(10)});
  ASSERT_TRUE(probe && probe->status.success());
  pollfd p{fd, POLLIN, 0};
  // Waits up to 15 seconds for the opened program to write its report.
  ASSERT_EQ(::poll(&p, 1, 15000), 1) << "the new version was not opened";
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  ASSERT_GT(n, 0);
  // "gone" shows the program started only after the watched process ended; "0" shows it got no
  // arguments; the path shows it ran from the swapped bundle.
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)),
            "gone|0|" + (bundle / "bin" / "vorn").string());
  // No command in the folder name ran: no PWNED file appears in the working folder, the test home
  // or the apps folder.
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_FALSE(fs::exists(vorn::testing::test_home() / "PWNED"));
  EXPECT_FALSE(fs::exists(apps / "PWNED"));
  ::unsetenv("VORN_PROBE_FIFO");
}

}  // namespace
}  // namespace vorn::import
