#pragma once
// Links inside an unpacked or sealed bundle: where they really lead.

#include <filesystem>

namespace vorn::tools {

// Whether the symbolic link at `link` (a path under `root`) leads to a place
// inside `root` on disk, following every link on the way. False for an
// absolute target, a loop, or anything that cannot be resolved.
[[nodiscard]] bool link_resolves_inside(const std::filesystem::path& root,
                                        const std::filesystem::path& link);

// The first link under `root` that leads outside it, or empty when none does.
[[nodiscard]] std::filesystem::path first_escaping_link(const std::filesystem::path& root);

}  // namespace vorn::tools
