#pragma once
// The data directory: where every file of the user's lives.

#include <filesystem>

namespace vorn::store {

// HOME/"Library/Application Support"/"Vorn". When it does not exist and the
// directory of the program's earlier name ("Brindell", same parent) does, that
// one is renamed into place first (a failed rename is ignored). Does not create
// the directory. Stops the program with "HOME not set" when HOME is unset,
// empty or not valid UTF-8.
[[nodiscard]] std::filesystem::path data_dir();

}  // namespace vorn::store
