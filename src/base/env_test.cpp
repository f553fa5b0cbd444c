/*
 * Tests that env_get returns valid UTF-8 and treats invalid bytes or an unset variable as absent,
 * and that fatal prints just its message and a line feed, then exits with 1.
 */
#include "base/env.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/fatal.h"

namespace vorn {
namespace {

TEST(Env, ReadsValidUtf8AndTreatsOtherBytesAsUnset) {
  setenv("VORN_TEST_VALUE", "caf\xC3\xA9", 1);
  EXPECT_EQ(env_get("VORN_TEST_VALUE"), "caf\xC3\xA9");
  setenv("VORN_TEST_VALUE", "bad\xFF", 1);
  EXPECT_EQ(env_get("VORN_TEST_VALUE"), std::nullopt);
  unsetenv("VORN_TEST_VALUE");
  EXPECT_EQ(env_get("VORN_TEST_VALUE"), std::nullopt);
}

TEST(FatalDeathTest, PrintsMessageAndExitsWithOne) {
  EXPECT_EXIT(fatal("HOME not set"), ::testing::ExitedWithCode(1), "^HOME not set\n$");
}

}  // namespace
}  // namespace vorn
