#include "app/startup_reads.h"

#include <malloc.h>

#include <utility>

namespace vorn::app {

std::unique_ptr<StartupReads> StartupReads::start(const Clock& clock) {
  std::unique_ptr<StartupReads> reads(new StartupReads());
  const store::Settings settings = store::load_settings();
  reads->query_ = query_for(ListState{}, settings, "");
  reads->expanded_ = settings.expanded;
  const Clock* at = &clock;
  reads->notes_ =
      std::async(std::launch::async,
                 [at, query = reads->query_,
                  expanded = reads->expanded_]() -> std::optional<std::vector<store::ItemRow>> {
                   auto opened = store::store_open(*at);
                   if (!opened) return std::nullopt;
                   return list_in_display_order(*opened, query, expanded);
                 });
  reads->counts_ = std::async(std::launch::async, [at]() -> std::optional<Counts> {
    auto opened = store::store_open(*at);
    if (!opened) return std::nullopt;
    auto folders = store::folders_with_counts(*opened);
    return Counts{folders ? std::move(*folders) : std::vector<store::FolderRow>{},
                  store::trash_count(*opened)};
  });
  reads->pinned_ =
      std::async(std::launch::async, [at]() -> std::optional<std::vector<std::int64_t>> {
        auto opened = store::store_open(*at);
        if (!opened) return std::nullopt;
        return store::pinned_ids(*opened);
      });
  return reads;
}

StartupReads::~StartupReads() = default;  // each future waits for its thread

bool StartupReads::fill(ListState& list, const store::Settings& settings) {
  if (!notes_.valid() || !counts_.valid()) return false;
  if (query_for(list, settings, "") != query_ || settings.expanded != expanded_) return false;
  auto notes = notes_.get();
  auto counts = counts_.get();
  if (!notes || !counts) return false;
  list.notes = std::move(*notes);
  list.folders = std::move(counts->folders);
  list.trash_count = counts->trash;
  list.open_note_reads.reset();
  return true;
}

std::optional<std::vector<std::int64_t>> StartupReads::take_pinned_ids() {
  if (!pinned_.valid()) return std::nullopt;
  auto ids = pinned_.get();
  // Every read's connection is closed now: what their page caches and sorts
  // held is free, in heaps of the threads' own that glibc keeps unless asked.
  malloc_trim(0);
  return ids;
}

}  // namespace vorn::app
