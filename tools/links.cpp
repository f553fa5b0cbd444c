#include "links.h"

#include <system_error>

namespace vorn::tools {

namespace fs = std::filesystem;

namespace {

bool lies_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

bool link_resolves_inside(const fs::path& root, const fs::path& link) {
  std::error_code ec;
  const fs::path real_root = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path target = fs::read_symlink(link, ec);
  if (ec || target.empty() || target.is_absolute()) return false;
  // The link's folder with its own links resolved, then the target on top of it:
  // a text-only check misses a step through another link ("s -> .." then "s/../x").
  const fs::path folder = fs::canonical(link.parent_path(), ec);
  if (ec) return false;
  const fs::path resolved = fs::weakly_canonical(folder / target, ec);
  if (ec) return false;
  return lies_within(resolved, real_root);
}

fs::path first_escaping_link(const fs::path& root) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec) && !link_resolves_inside(root, it->path())) return it->path();
  }
  return ec ? root : fs::path();
}

}  // namespace vorn::tools
