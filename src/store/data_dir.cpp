#include "store/data_dir.h"

#include <system_error>

#include "base/env.h"
#include "base/fatal.h"

namespace vorn::store {

std::filesystem::path data_dir() {
  auto home = env_get("HOME");
  // An empty HOME would put the data under the working directory.
  if (!home || home->empty()) fatal("HOME not set");
  const auto support = std::filesystem::path(*home) / "Library/Application Support";
  auto dir = support / "Vorn";
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec) && !ec) {
    const auto earlier = support / "Brindell";
    if (std::filesystem::is_directory(earlier, ec)) std::filesystem::rename(earlier, dir, ec);
  }
  return dir;
}

}  // namespace vorn::store
