#pragma once
// Replacing a whole file so that a reader sees its old content or its new
// content, never a part, even when the writer is killed halfway.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace vorn {

// Writes `bytes` to a temporary file beside the file `path` names (beside the
// link's target when `path` is a symbolic link, which stays a link), flushes
// it to disk, renames it over the target and flushes the folder. An existing
// target keeps its permission bits; a new one gets `new_file_mode` less the
// umask. Temporary files that earlier saves of the same target left behind,
// in processes that no longer run, are removed first.
// Error: the file-system failure; the target is then unchanged.
[[nodiscard]] Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                        mode_t new_file_mode = 0666);

}  // namespace vorn
