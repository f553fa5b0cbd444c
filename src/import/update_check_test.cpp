/*
 * Tests the update check: table tests of version parsing and comparison, strict manifest reading,
 * the six-hour due rule on a manual clock, the curl command line, the tool paths and built-in
 * endpoint of test builds, and full checks against the local HTTPS server from test_support. The
 * CheckForUpdate fixture starts one server per test and points VORN_FEED_URL at it, unsetting the
 * variable in TearDown so later tests see the built-in URL. RunCurl uses fake curl scripts, and
 * the ClearStaleUpdate tests read the settings file back.
 */
#include "import/update_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/process.h"
#include "base/testing/matchers.h"
#include "base/testing/test_env.h"
#include "import/testing/test_support.h"
#include "store/settings.h"

namespace vorn::import {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::testing::IsOk;

TEST(ParseVersion, ReadsDottedComponents) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> parts;
  };
  // Note "V1.2" and "v 1": only lowercase 'v' is stripped and no space after it is trimmed, so
  // both start with 0. The largest 64-bit value fits; one more overflows to 0.
  const Case cases[] = {
      {"1.2", {1, 2}},
      {"v1.2", {1, 2}},
      {"vv1", {1}},
      {"V1.2", {0, 2}},
      {" 1.3\n", {1, 3}},
      {"1.2a", {1, 2}},
      {"rc1", {0}},
      {"", {0}},
      {"1..2", {1, 0, 2}},
      {"v 1", {0}},
      {"18446744073709551615", {18446744073709551615ull}},
      {"18446744073709551616.9", {0, 9}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_version(c.text), c.parts) << '"' << c.text << '"';
}

TEST(VersionIsNewer, ComparesComponentWise) {
  struct Case {
    std::string candidate, current;
    bool newer;
  };
  // "18446744073709551616.9" reads as [0, 9], so it equals "0.9" but is newer than "0.8".
  const Case cases[] = {
      {"v1.2", "1.2", false},
      {"1.2", "v1.2", false},
      {"1.2.0", "1.2", false},
      {"1.2", "1.2.0", false},
      {"1.10", "1.9", true},
      {"1.9", "1.10", false},
      {"0.2.10", "0.2.2", true},
      {"0.2.2", "0.2.2", false},
      {" 0.2.3\n", "0.2.2", true},
      {"18446744073709551616.9", "0.9", false},
      {"18446744073709551616.9", "0.8", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_is_newer(c.candidate, c.current), c.newer)
        << c.candidate << " vs " << c.current;
  }
}

TEST(ParseRelease, AppliesTheStrictReadingRules) {
  struct Case {
    std::string json;
    bool valid;
  };
  // Repeated keys only matter for listed keys at release or artifact level; a size of 2^64 - 1 is
  // accepted and 2^64 is not; trailing white space is allowed but trailing text is not; an
  // artifact URL of "u" passes because only the release page is checked for https.
  const Case cases[] = {
      {R"({"version":"1.0"})", true},
      {R"({"version":"1.0","version":"2.0"})", false},
      {R"({"version":"1.0","extra":[1,{"a":2}]})", true},
      {R"({"version":"1.0","extra":1,"extra":2})", true},
      {R"({"version":"1.0","artifact":null})", true},
      {R"({"version":"1.0","artifact":{"sha256":"ab"}})", false},
      {R"({"version":"1.0","artifact":{"url":"https://h/a.zip","url":"https://h/b.zip"}})", false},
      {R"({"version":"1.0","artifact":{"url":"u","size":-1}})", false},
      {R"({"version":"1.0","artifact":{"url":"u","size":1.0}})", false},
      {R"({"version":"1.0","artifact":{"url":"u","size":"1000"}})", false},
      {R"({"version":"1.0","artifact":{"url":"u","size":18446744073709551616}})", false},
      {R"({"version":"1.0","artifact":{"url":"u","size":18446744073709551615}})", true},
      {R"({"version":"1.0","artifact":{"url":"u","sha256":null,"size":null}})", true},
      {R"({"version":"1.0","artifact":{"url":"u","sha256":5}})", false},
      {R"({"version":"1.0","artifact":[]})", false},
      {R"({"version":1.0})", false},
      {R"({"url":"https://h/"})", false},
      {R"({"version":"1.0","url":7})", false},
      {R"({"version":"1.0"}x)", false},
      {"{\"version\":\"1.0\"} \t\r\n", true},
      {R"(["version","1.0"])", false},
      {R"({"version":"1.0","extra":{"version":1,"version":2}})", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_release(c.json).has_value(), c.valid) << c.json;
}

TEST(ParseRelease, ReadsEveryField) {
  // The sha256 text "AB" is kept as given, not lower-cased.
  auto r = parse_release(
      R"({"version":"0.3.0","url":"https://vorn.test/r","artifact":{"url":"https://vorn.test/a.zip","sha256":"AB","size":1000}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Release{"0.3.0", "https://vorn.test/r",
                         Artifact{"https://vorn.test/a.zip", "AB", 1000}}));
}

TEST(ParseRelease, KeepsTheReleasePageOnlyWhenItIsHttps) {
  // Each non-https page is dropped while the release itself stays valid; "https:" is too short to
  // count.
  for (const char* url : {"http://vorn.test/r", "javascript:alert(1)", "file:///etc/passwd",
                          "https:", "-o/tmp/x", ""}) {
    auto r = parse_release(std::string(R"({"version":"0.3","url":")") + url + "\"}");
    ASSERT_TRUE(r) << url;
    EXPECT_FALSE(r->url) << url;
  }
  // An uppercase scheme passes and the URL is kept unchanged.
  EXPECT_EQ(parse_release(R"({"version":"0.3","url":"HTTPS://vorn.test/"})")->url,
            "HTTPS://vorn.test/");
}

TEST(UpdateCheckDue, IsDueAfterSixHours) {
  // The clock stays at 1'700'000'000 seconds for every case in the table.
  ManualClock clock(Timestamp{1'700'000'000, 0});
  const auto at = [](int64_t seconds, int32_t nanos = 0) {
    return format_stored_time(Timestamp{seconds, nanos});
  };
  struct Case {
    std::optional<std::string> recorded;
    bool due;
  };
  // "yesterday" is not RFC 3339 and so counts as due; the +02:00 cases show the offset is applied
  // before the difference is taken.
  const Case cases[] = {
      {std::nullopt, true},
      {"yesterday", true},
      {"2019-01-01T00:00:00Z", true},
      {at(1'700'000'000 - 21599), false},
      {at(1'700'000'000 - 21600), true},
      {at(1'700'000'000 - 21600, 500'000'000), false},  // 5:59:59.5 truncates to 21599
      {at(1'700'000'000 + 3600), false},
      {at(1'700'000'000 + 86400), false},  // a day ahead: still taken as a recent check
      {at(1'700'000'000 + 86401), true},   // further ahead: a clock once set wrong
      {"2031-01-01T00:00:00Z", true},
      {"2023-11-14T22:13:20+02:00", false},  // 1'700'000'000 - 7200: two hours ago
      {"2023-11-14T18:13:20+02:00", true},   // six hours ago
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_check_due(c.recorded, clock), c.due) << c.recorded.value_or("none");
  }
  // A time in the future is due six hours after it.
  clock.set_now(Timestamp{1'700'000'000 + 3600 + 21600, 0});
  EXPECT_TRUE(update_check_due(at(1'700'000'000 + 3600), clock));
}

TEST(CurlArgv, KeepsTheUserConfigOutAndTheUrlBehindItsOption) {
  const JobConfig& config = default_job_config();
  // "/usr/bin/curl" and "8" come from default_job_config; the option-like URL stays last, behind
  // --url.
  EXPECT_THAT(curl_argv({"--header", "X: y"}, "-o/tmp/pwned", config),
              ElementsAre("/usr/bin/curl", "-q", "--silent", "--show-error", "--fail", "--location",
                          "--proto", "=https", "--proto-redir", "=https", "--max-time", "8",
                          "--header", "X: y", "--url", "-o/tmp/pwned"));
}

TEST(JobConfigFor, FindsTheToolsBesideTheGivenExecutableOnly) {
  // All three tools are taken from the given executable's directory.
  const JobConfig config = job_config_for("/opt/Vorn.app/vorn");
  EXPECT_EQ(config.tools.ditto, "/opt/Vorn.app/vorn-ditto");
  EXPECT_EQ(config.tools.codesign, "/opt/Vorn.app/vorn-codesign");
  EXPECT_EQ(config.tools.open, "/opt/Vorn.app/vorn-open");
  // An unknown executable never turns into a PATH lookup.
  EXPECT_EQ(job_config_for({}).tools.ditto, "/nonexistent/vorn-ditto");
}

TEST(BuiltInEndpoints, NeverLeaveTheMachineInTestBuilds) {
  ::unsetenv("VORN_FEED_URL");
  EXPECT_EQ(manifest_url(), "https://127.0.0.1:9/version.json");
}

class CheckForUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // start has already added a failure when it returns null; the ASSERT stops SetUp there.
    server_ = testing::HttpsServer::start();
    ASSERT_TRUE(server_);
    config_ = testing::test_config();
  }
  // Keeps the override from leaking into later tests in the same process.
  void TearDown() override { ::unsetenv("VORN_FEED_URL"); }

  // Overwrites the same served file on each call and points the feed at it.
  std::optional<Release> check_manifest(const std::string& body) {
    server_->put_file("version.json", body);
    ::setenv("VORN_FEED_URL", server_->url("/files/version.json").c_str(), 1);
    return check_for_update(config_);
  }

  std::unique_ptr<testing::HttpsServer> server_;
  JobConfig config_;
};

TEST_F(CheckForUpdate, OffersOnlyAValidNewerRelease) {
  auto newer = check_manifest(
      R"({"version":"0.2.10","url":"https://vorn.test/r","artifact":{"url":"https://vorn.test/a.zip"}})");
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->version, "0.2.10");
  EXPECT_EQ(newer->artifact->url, "https://vorn.test/a.zip");

  // Equal to kProgramVersion, so no offer; the next case pads with zeros and a leading 'v' to the
  // same version.
  EXPECT_FALSE(check_manifest(R"({"version":"0.2.2"})"));
  EXPECT_FALSE(check_manifest(R"({"version":"v0.2.2.0"})"));
  EXPECT_FALSE(check_manifest(R"({"version":"9.0","version":"9.1"})"));
  EXPECT_FALSE(check_manifest(R"({"version":"9.0"} trailing)"));
  // The body starts with bytes that are not UTF-8, so run_curl returns none before anything is
  // parsed.
  EXPECT_FALSE(check_manifest("\xff\xfe{\"version\":\"9.0\"}"));
  EXPECT_FALSE(check_manifest(""));
}

TEST_F(CheckForUpdate, FailedRequestsAreNoUpdate) {
  server_->put_file("version.json", R"({"version":"9.0"})");
  for (const char* path : {"/500", "/files/missing.json", "/redirect-http", "/redirect-file"}) {
    ::setenv("VORN_FEED_URL", server_->url(path).c_str(), 1);
    EXPECT_FALSE(check_for_update(config_)) << path;
  }
  // The same manifest is offered over plain http, but is not taken from there.
  ::setenv("VORN_FEED_URL", server_->http_url("/files/version.json").c_str(), 1);
  // --proto =https refuses the plain-http URL before any request is sent.
  EXPECT_FALSE(check_for_update(config_));
  // An empty override is used as it is: no fallback to the built-in URL.
  ::setenv("VORN_FEED_URL", "", 1);
  EXPECT_FALSE(check_for_update(config_));
  // Not https at all.
  ::setenv("VORN_FEED_URL", ("file://" + (server_->root() / "files/version.json").string()).c_str(),
           1);
  EXPECT_FALSE(check_for_update(config_));
  // An override that is not UTF-8 is ignored: the built-in URL refuses.
  ::setenv("VORN_FEED_URL", "\xff", 1);
  EXPECT_FALSE(check_for_update(config_));
  // The redirects were requested, but nothing was fetched from where they point.
  EXPECT_THAT(server_->requests(), ElementsAre("GET /500", "GET /files/missing.json",
                                               "GET /redirect-http", "GET /redirect-file"));
  // Without the https-only rule the plain-http copy would have been an offer.
  auto plain = run(
      {"/usr/bin/curl", "-q", "--silent", "--location", "--url", server_->url("/redirect-http")});
  ASSERT_THAT(plain, IsOk());
  EXPECT_EQ(plain->out, R"({"version":"9.0"})");
}

TEST_F(CheckForUpdate, GivesUpAtItsTimeLimit) {
  // With a one-second limit, curl's --max-time should end the request well before run's own limit
  // of 11 seconds.
  config_.request_time_limit = std::chrono::seconds(1);
  ::setenv("VORN_FEED_URL", server_->url("/hang").c_str(), 1);
  EXPECT_FALSE(check_for_update(config_));
}

TEST_F(CheckForUpdate, BackgroundJobAsksOnlyWhenDue) {
  server_->put_file("version.json", R"({"version":"1.0"})");
  ::setenv("VORN_FEED_URL", server_->url("/files/version.json").c_str(), 1);
  // Not due: the empty request log shows that no request was made at all.
  EXPECT_FALSE(background_check_job(false, config_));
  EXPECT_THAT(server_->requests(), IsEmpty());
  // "1.0" is newer than the program, so the due check offers it after exactly one request.
  EXPECT_TRUE(background_check_job(true, config_));
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST(RunCurl, FailsOnSignalsExitCodesAndMissingCurl) {
  const auto dir = vorn::testing::make_temp_dir("fake");
  JobConfig config = testing::test_config();
  // The fake prints output, then kills itself; output alone is not enough without exit status 0.
  config.tools.curl = testing::write_script(dir / "killed", "#!/bin/sh\necho out\nkill -KILL $$\n");
  EXPECT_FALSE(run_curl({}, "https://x/", {}, config));
  config.tools.curl = testing::write_script(dir / "exit7", "#!/bin/sh\necho out\nexit 7\n");
  EXPECT_FALSE(run_curl({}, "https://x/", {}, config));
  // A curl path that does not exist cannot start, which also gives none.
  config.tools.curl = (dir / "missing").string();
  EXPECT_FALSE(run_curl({}, "https://x/", {}, config));
  config.tools.curl =
      testing::write_script(dir / "ok", "#!/bin/sh\nprintf ' body\\n'\necho err >&2\n");
  // Stdout comes back exactly, leading space and newline included, with stderr left out.
  EXPECT_EQ(run_curl({}, "https://x/", {}, config), " body\n");
}

TEST(ClearStaleUpdate, WithdrawsAnOfferThatIsNoLongerNewer) {
  // Fills every field first so the test can show that clearing keeps update_checked and welcomed.
  store::update_settings([](store::Settings& s) {
    s.update_checked = "2026-01-01T00:00:00+00:00";
    s.update_available = "0.2.2";
    s.update_url = "https://vorn.test/r";
    s.welcomed = true;
  });
  // "0.2.2" equals kProgramVersion, so it is no longer newer and is withdrawn.
  std::optional<std::string> offered = "0.2.2";
  store::Settings copy;
  clear_stale_update(offered, copy);
  EXPECT_FALSE(offered);
  const store::Settings saved = store::load_settings();
  // The copy equals what was saved to the file.
  EXPECT_EQ(copy, saved);
  EXPECT_FALSE(saved.update_available);
  EXPECT_FALSE(saved.update_url);
  EXPECT_EQ(saved.update_checked, "2026-01-01T00:00:00+00:00");
  EXPECT_TRUE(saved.welcomed);
}

TEST(ClearStaleUpdate, LeavesANewerOfferAndNoOfferAlone) {
  // "0.3" is newer, so nothing changes; the call with no offer below changes nothing either, and
  // the settings file is never created.
  std::optional<std::string> offered = "0.3";
  store::Settings copy;
  copy.appearance = "light";
  clear_stale_update(offered, copy);
  EXPECT_EQ(offered, "0.3");
  offered.reset();
  clear_stale_update(offered, copy);
  EXPECT_EQ(copy.appearance, "light");
  EXPECT_FALSE(std::filesystem::exists(store::settings_path()));
}

}  // namespace
}  // namespace vorn::import
