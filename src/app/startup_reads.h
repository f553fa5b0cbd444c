#pragma once
// The store reads the program's first frame waits for (the main window's note
// list, its categories and trash count, the pinned notes), begun on threads of
// their own as the program starts, so they run while its windows and desktop
// services come up instead of after them.
//
// The reads see the store as it is at the start; nothing of this program
// writes it before the main window takes them. Made and used on the main
// thread; the destructor waits for the threads.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "app/list_model.h"
#include "base/time.h"
#include "store/settings.h"
#include "store/store.h"

namespace vorn::app {

class StartupReads {
 public:
  // Starts the reads for the layout and filters of the settings file now,
  // each on a store connection of its own opened with `clock`.
  [[nodiscard]] static std::unique_ptr<StartupReads> start(const Clock& clock);
  StartupReads(const StartupReads&) = delete;
  StartupReads& operator=(const StartupReads&) = delete;
  ~StartupReads();

  // How fill went.
  enum class Filled {
    no,           // `list` untouched: reload it
    whole,        // what reload would give
    newest_only,  // that, but for the notes window's newest rows alone: the
                  // first frame shows no others; complete() must follow
                  // before anything else reads the list
  };
  // Gives `list` what reload(list, …, settings, "") would, once, when the
  // reads were made for the same query; `no` when they were not, were taken
  // already or failed.
  Filled fill(ListState& list, const store::Settings& settings);
  // After `newest_only`: every row, waited for; false (rows as they were)
  // when that read failed.
  bool complete(ListState& list);
  // The ids of the pinned notes, once; none when taken already or failed.
  [[nodiscard]] std::optional<std::vector<std::int64_t>> take_pinned_ids();

 private:
  struct Counts {
    std::vector<store::FolderRow> folders;
    std::int64_t trash = 0;
  };
  StartupReads() = default;

  store::ListQuery query_;
  bool expanded_ = true;
  std::future<std::optional<std::vector<store::ItemRow>>> notes_;
  // The notes window's newest rows, newest first.
  std::future<std::optional<std::vector<store::ItemRow>>> newest_;
  std::future<std::optional<Counts>> counts_;
  std::future<std::optional<std::vector<std::int64_t>>> pinned_;
};

}  // namespace vorn::app
