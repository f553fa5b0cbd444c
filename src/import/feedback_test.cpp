/*
 * Tests the feedback sender: the exact JSON text of the body, the about line, the stored
 * identifier's form and file mode, and post_feedback against a local HTTPS test server reached
 * through VORN_FEEDBACK_URL. The last test replaces curl with a script that echoes its arguments
 * and its standard input, to show that the body travels only on standard input.
 */
#include "import/feedback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "base/testing/matchers.h"
#include "base/testing/test_env.h"
#include "base/unicode.h"
#include "import/testing/test_support.h"
#include "import/update_check.h"
#include "store/data_dir.h"

namespace vorn::import {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vorn::testing::IsOk;

TEST(FeedbackBody, IsCompactOrderedAndEscaped) {
  EXPECT_EQ(build_feedback_body("m1", "  Hello  ", "", "Vorn 0.2.2 on Debian"),
            R"({"machine":"m1","message":"Hello","reply":"","about":"Vorn 0.2.2 on Debian"})");
  EXPECT_EQ(build_feedback_body("m", "a\"b\\c\nd\x01 é", " me@x.test\n", "ab"),
            "{\"machine\":\"m\",\"message\":\"a\\\"b\\\\c\\nd\\u0001 é\","
            "\"reply\":\"me@x.test\",\"about\":\"ab\"}");
}

TEST(AboutText, NamesTheVersionAndTheSystem) {
  EXPECT_EQ(about_text("Debian GNU/Linux 12"), "Vorn 0.2.2 on Debian GNU/Linux 12");
  EXPECT_EQ(about_text(""), "Vorn 0.2.2 on macOS");
}

TEST(InstallationId, IsRandomPrivateAndStable) {
  auto id = installation_id();
  ASSERT_THAT(id, IsOk());
  EXPECT_EQ(id->size(), 32u);
  // A second call reads the stored file back instead of drawing new bits.
  EXPECT_EQ(installation_id(), id);
  struct stat st;
  ASSERT_EQ(::stat((store::data_dir() / "installation-id").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another installation (another data directory) gets another identifier.
  std::filesystem::remove(store::data_dir() / "installation-id");
  EXPECT_NE(installation_id(), id);
}

class PostFeedback : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = testing::HttpsServer::start();
    ASSERT_TRUE(server_);
  }
  // The variable belongs to the whole process, so each test clears it to keep the next test on the
  // default URL.
  void TearDown() override { ::unsetenv("VORN_FEEDBACK_URL"); }

  std::optional<std::string> post(const std::string& path, const std::string& body) {
    ::setenv("VORN_FEEDBACK_URL", server_->url(path).c_str(), 1);
    return post_feedback(body, config_);
  }

  std::unique_ptr<testing::HttpsServer> server_;
  JobConfig config_ = testing::test_config();
};

TEST_F(PostFeedback, TheServerReceivesTheBodyByteForByte) {
  const std::string message = std::string("quote \" backslash \\ line\nfeed \x01 ünï ") +
                              std::string(200'000, 'x');  // beyond one argument's size limit
  const std::string body =
      build_feedback_body("0123456789abcdef0123456789abcdef", message, "", about_text("Debian"));
  auto answer = post("/feedback", body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "");
  // The test server saves the first post's body and content type under posts/0; comparing them
  // with what was sent shows the body arrived unchanged.
  EXPECT_EQ(vorn::testing::read_file(server_->root() / "posts/0.body"), body);
  EXPECT_EQ(vorn::testing::read_file(server_->root() / "posts/0.type"), "application/json");
  EXPECT_THAT(server_->requests(), ElementsAre("POST /feedback"));
  const auto parsed = nlohmann::json::parse(body);
  EXPECT_EQ(parsed["message"], std::string(trim_white_space(message)));
  EXPECT_EQ(parsed["reply"], "");

  // A path whose server answers with text shows that the answer is returned as it came.
  EXPECT_EQ(post("/feedback-text", body), "thanks");
}

TEST_F(PostFeedback, FailuresAreNotDelivered) {
  EXPECT_FALSE(post("/feedback-500", "{}"));
  ::setenv("VORN_FEEDBACK_URL", "", 1);
  EXPECT_FALSE(post_feedback("{}", config_));
  config_.tools.curl = "/nonexistent/curl";
  EXPECT_FALSE(post("/feedback", "{}"));
}

// Followed, the redirect would arrive as a GET without the message and count as sent.
TEST_F(PostFeedback, ARedirectIsAFailureAndIsNotFollowed) {
  EXPECT_FALSE(post("/feedback-302", "{}"));
  // Only the original POST reached the server, so curl did not follow the redirect.
  EXPECT_THAT(server_->requests(), ElementsAre("POST /feedback-302"));
}

TEST_F(PostFeedback, GivesUpAtItsTimeLimit) {
  // With a one-second limit, the request to /hang ends as a failure instead of holding up the
  // test.
  config_.request_time_limit = std::chrono::seconds(1);
  EXPECT_FALSE(post("/hang", "{}"));
}

TEST(PostFeedbackArgv, KeepsTheBodyOffTheCommandLine) {
  const auto dir = vorn::testing::make_temp_dir("fake");
  JobConfig config = testing::test_config();
  // Echoes its arguments, one a line, and then its standard input.
  config.tools.curl =
      testing::write_script(dir / "curl", "#!/bin/sh\nfor a; do echo \"$a\"; done\ncat\n");
  ::setenv("VORN_FEEDBACK_URL", "https://vorn.test/api/feedback", 1);
  auto out = post_feedback(R"({"message":"secret"})", config);
  ::unsetenv("VORN_FEEDBACK_URL");
  ASSERT_TRUE(out);
  // The shared curl options come first, including --max-time from the test config's limit, and
  // this sender's own options follow. The body appears only after the last argument, read back
  // from standard input.
  EXPECT_EQ(*out,
            "-q\n--silent\n--show-error\n--fail\n--location\n--proto\n=https\n--proto-redir\n"
            "=https\n--max-time\n10\n--max-redirs\n0\n--header\nContent-Type: "
            "application/json\n--data-binary\n"
            "@-\n--url\nhttps://vorn.test/api/feedback\n{\"message\":\"secret\"}");
  ::unsetenv("VORN_FEEDBACK_URL");
  // With the variable unset, the URL falls back to maker_origin() plus /api/feedback.
  EXPECT_EQ(feedback_url(), "https://127.0.0.1:9/api/feedback");
}

}  // namespace
}  // namespace vorn::import
