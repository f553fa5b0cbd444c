/*
 * Supplies the gtest main for test binaries. It sets TZ to UTC, then registers a listener that,
 * before each test, creates a directory with mkdtemp, points HOME at it and stores it in g_home,
 * and deletes it after the test. test_home and make_temp_dir build on g_home, so they give a
 * per-test path only while a test runs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/testing/test_env.h"

namespace vorn::testing {

namespace {

std::filesystem::path g_home;

class FreshHome final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    // mkdtemp fills the six X characters in place, hence the mutable string buffer; on failure the
    // binary aborts.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_home = pattern;
    setenv("HOME", pattern.c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    // A test may leave read-only folders behind (unwritable-directory cases).
    for (auto it = std::filesystem::recursive_directory_iterator(g_home, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      // Owner read, write and search are added so remove_all can enter and delete every entry; any
      // error stops the loop.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    // Errors are left in ec and not reported.
    std::filesystem::remove_all(g_home, ec);
  }
};

}  // namespace

std::filesystem::path test_home() {
  return g_home;
}

std::filesystem::path make_temp_dir(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // The counter is never reset, so names like tmp-0 and tmp-1 stay unique across all tests in the
  // binary.
  auto dir = g_home / (prefix + "-" + std::to_string(counter++));
  std::filesystem::create_directories(dir);
  return dir;
}

std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement; a failed write is not
  // reported.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // An unopened file yields no characters, so the result is empty.
  out << in.rdbuf();
  return out.str();
}

}  // namespace vorn::testing

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  // tzset makes later localtime_r calls read the new TZ.
  tzset();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ::testing::UnitTest::GetInstance()->listeners().Append(new vorn::testing::FreshHome);
  return RUN_ALL_TESTS();
}
