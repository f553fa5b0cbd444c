#include "store/detail/attachment_files.h"

#include <filesystem>
#include <system_error>

namespace vorn::store::detail {

namespace {

namespace fs = std::filesystem;

// `path` with its directory resolved (links, "..") but the last component kept,
// so a link inside the folder counts as inside and only the link is removed.
std::optional<fs::path> resolved(const fs::path& path) {
  if (!path.is_absolute() || !path.has_filename()) return std::nullopt;
  if (path.filename() == "." || path.filename() == "..") return std::nullopt;
  std::error_code ec;
  fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
  if (ec) return std::nullopt;
  return parent / path.filename();
}

bool lies_under(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

bool still_named(Connection& conn, const std::string& path) {
  auto stmt = conn.prepare("SELECT 1 FROM attachments WHERE path = ?1 LIMIT 1");
  // When we cannot tell, keep the file.
  if (!stmt || !stmt->bind(1, std::string_view(path))) return true;
  auto row = stmt->step();
  return !row || *row;
}

}  // namespace

void delete_unreferenced_files(Connection& conn, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  std::error_code ec;
  const fs::path dir = fs::weakly_canonical(conn.data_dir(), ec);
  if (ec || dir.empty()) return;
  const fs::path folders[] = {dir / "attachments", dir / "staging"};
  for (const auto& path : paths) {
    auto target = resolved(path);
    if (!target) continue;
    bool inside = lies_under(*target, folders[0]) || lies_under(*target, folders[1]);
    if (!inside || still_named(conn, path)) continue;
    fs::remove(*target, ec);
  }
}

}  // namespace vorn::store::detail
