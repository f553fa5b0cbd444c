#pragma once
// Test support shared by every test binary.
//
// The test main gives each test a fresh temporary HOME (removed afterwards)
// and TZ=UTC, so no test sees the user's data or depends on the local zone.

#include <filesystem>
#include <string>

namespace vorn::testing {

// The HOME of the running test.
[[nodiscard]] std::filesystem::path test_home();

// A fresh empty directory under the test's HOME.
[[nodiscard]] std::filesystem::path make_temp_dir(const std::string& prefix = "tmp");

// Writes `bytes` to `path`, creating parent directories; returns `path`.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes);

// The whole content of `path` (empty when it cannot be read).
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace vorn::testing
