/*
 * Tests data_dir under the test HOME: the path comes back without being created, the earlier-named
 * directory is moved into place with its contents, it is left alone when the new one already
 * exists, and the process exits with code 1 when HOME is unset, empty or not valid UTF-8.
 */
#include "store/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/testing/test_env.h"

namespace vorn::store {
namespace {

namespace fs = std::filesystem;
using vorn::testing::read_file;
using vorn::testing::test_home;
using vorn::testing::write_file;

TEST(DataDir, FirstRunReturnsPathWithoutCreatingIt) {
  const auto dir = data_dir();
  EXPECT_EQ(dir, test_home() / "Library/Application Support/Vorn");
  EXPECT_FALSE(fs::exists(dir));
}

TEST(DataDir, MovesTheEarlierDirectoryIntoPlaceWithItsContents) {
  const auto support = test_home() / "Library/Application Support";
  write_file(support / "Brindell/settings.json", "{}");
  const auto dir = data_dir();
  EXPECT_FALSE(fs::exists(support / "Brindell"));
  EXPECT_EQ(read_file(dir / "settings.json"), "{}");
}

TEST(DataDir, LeavesTheEarlierDirectoryWhenTheNewOneExists) {
  const auto support = test_home() / "Library/Application Support";
  write_file(support / "Brindell/a", "old");
  write_file(support / "Vorn/b", "new");
  (void)data_dir();
  EXPECT_TRUE(fs::exists(support / "Brindell/a"));
  // No merge: the earlier directory's file does not appear in the new one.
  EXPECT_FALSE(fs::exists(support / "Vorn/a"));
}

TEST(DataDirDeathTest, StopsWhenHomeIsUnsetEmptyOrNotUtf8) {
  // Each value runs in its own EXPECT_EXIT child, so changing HOME there leaves the test process's
  // HOME untouched.
  for (const char* value : {static_cast<const char*>(nullptr), "", "/tmp/\xFF"}) {
    EXPECT_EXIT(
        {
          if (value) {
            setenv("HOME", value, 1);
          } else {
            unsetenv("HOME");
          }
          (void)data_dir();
        },
        ::testing::ExitedWithCode(1), "HOME not set");
  }
}

}  // namespace
}  // namespace vorn::store
