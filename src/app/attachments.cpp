#include "app/attachments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/process_values.h"

namespace vorn::app {

namespace {

// The components of `path` that count: the root separator stays, so "/a" and
// "a" differ.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.push_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    auto part = path.substr(i, slash - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = slash + 1;
  }
  return out;
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
  return components(a) == components(b);
}

std::size_t add_pending_attachments(std::vector<std::string>& pending,
                                    std::span<const std::string> paths) {
  std::size_t added = 0;
  for (const auto& path : paths) {
    if (!is_regular_file(path)) continue;
    if (std::ranges::any_of(pending, [&](const std::string& p) { return same_path(p, path); })) {
      continue;
    }
    pending.push_back(path);
    ++added;
  }
  return added;
}

std::size_t add_staged_images(std::vector<std::string>& pending) {
  auto staged = take_staged_images();
  return add_pending_attachments(pending, staged);
}

}  // namespace vorn::app
