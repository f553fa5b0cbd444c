// The program entry of Vorn. Until the main window exists it opens (and
// migrates) the note store and reports what it holds.

#include <cstdio>

#include "base/fatal.h"
#include "base/process.h"
#include "import/jobs.h"
#include "store/data_dir.h"
#include "store/store.h"

int main() {
  vorn::ignore_sigpipe();
  // Read once, before anything can swap the bundle: afterwards the link names
  // the old copy. This one path is what the dictation client
  // (IntegrationOptions::executable) and the update jobs (job_config_for) get.
  (void)vorn::import::running_executable_path();
  auto store = vorn::store::store_open();
  if (!store) vorn::fatal("failed to open local store");
  auto notes = vorn::store::list_items(*store, {});
  std::printf("vorn: %s\n", vorn::store::data_dir().c_str());
  std::printf("vorn: %zu notes, %lld in the trash\n", notes ? notes->size() : 0,
              static_cast<long long>(vorn::store::trash_count(*store)));
  return 0;
}
