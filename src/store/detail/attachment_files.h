#pragma once
// Internal: deleting attachment files once their rows are gone.

#include <string>
#include <vector>

#include "store/detail/sqlite.h"

namespace vorn::store::detail {

// Deletes each file of `paths` whose rows have already been removed, but only
// when it lies in the connection's data directory's `attachments` or `staging` folder and no
// attachment row still names it (two notes may share one file). Every failure
// is ignored: a file left behind loses nothing.
void delete_unreferenced_files(Connection& conn, const std::vector<std::string>& paths);

}  // namespace vorn::store::detail
