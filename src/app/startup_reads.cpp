/*
 * Starts the first database reads of app launch on background threads, then hands their results to
 * the list state. start loads the settings, derives the default list query and launches std::async
 * tasks, each on its own store connection: the newest rows (expanded layout only), all notes in
 * display order, folder and trash counts, and pinned ids. fill takes the counts plus either the
 * newest rows or all notes, but only if the query and layout still match. complete takes the full
 * notes later, and take_pinned_ids takes the pins. A future can be read only once, so each
 * accessor checks valid() first.
 */
#include "app/startup_reads.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vorn::app {

namespace {

// More rows than the notes window shows at once on any screen.
constexpr std::size_t kFirstFrameRows = 256;

// What the reads' closed connections held (page caches, sorts) is free, in
// heaps of their threads' own that glibc keeps unless asked.
void release_freed_memory() {
  // The argument 0 asks glibc to keep no extra padding at the heap top while releasing free
  // memory.
  malloc_trim(0);
}

}  // namespace

std::unique_ptr<StartupReads> StartupReads::start(const Clock& clock) {
  std::unique_ptr<StartupReads> reads(new StartupReads());
  const store::Settings settings = store::load_settings();
  reads->query_ = query_for(ListState{}, settings, "");
  reads->expanded_ = settings.expanded;
  // Every task dereferences this pointer, so `clock` must outlive this object, whose futures block
  // in their destructors until the threads end.
  const Clock* at = &clock;
  if (reads->expanded_) {
    reads->newest_ =
        std::async(std::launch::async,
                   [at, query = reads->query_]() -> std::optional<std::vector<store::ItemRow>> {
                     auto opened = store::store_open(*at);
                     if (!opened) return std::nullopt;
                     auto rows = store::list_newest_items(*opened, query, kFirstFrameRows);
                     if (!rows) return std::nullopt;
                     // Reversed before return; fill puts these rows into the list in this order.
                     std::ranges::reverse(*rows);
                     return std::move(*rows);
                   });
  }
  reads->notes_ =
      std::async(std::launch::async,
                 [at, query = reads->query_,
                  expanded = reads->expanded_]() -> std::optional<std::vector<store::ItemRow>> {
                   auto opened = store::store_open(*at);
                   if (!opened) return std::nullopt;
                   return list_in_display_order(*opened, query, expanded);
                 });
  // The first frame waits for the counts most: two connections count the
  // older and the newer half of the ids at once.
  reads->counts_ = std::async(std::launch::async, [at]() -> std::optional<Counts> {
    auto opened = store::store_open(*at);
    if (!opened) return std::nullopt;
    // The split is by id value, not by row count. With a last id of 1000, ids up to 500 are
    // counted on a second connection and ids from 501 on this one. An empty store gives 0, so all
    // ids above 0 go to the newer half.
    const int64_t middle = store::last_item_id(*opened).value_or(0) / 2;
    auto older = std::async(std::launch::async, [at, middle] {
      auto own = store::store_open(*at);
      if (!own) return Result<std::vector<store::SectionTally>>(std::unexpected(own.error()));
      return store::tally_sections(*own, INT64_MIN, middle);
    });
    auto newer = store::tally_sections(*opened, middle + 1, INT64_MAX);
    auto old_half = older.get();
    std::vector<store::FolderRow> folders;
    // If either half fails, folders stay empty, but the trash count is still read. Once this
    // connection opens, the result is never nullopt.
    if (old_half && newer) {
      const std::vector<store::SectionTally> halves[] = {std::move(*old_half), std::move(*newer)};
      if (auto counted = store::folders_with_counts(*opened, halves)) folders = std::move(*counted);
    }
    return Counts{std::move(folders), store::trash_count(*opened)};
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

StartupReads::Filled StartupReads::fill(ListState& list, const store::Settings& settings) {
  // The query and layout are compared before any get, so a mismatch leaves every future unread.
  // The counts are read first; if they failed, nothing else is taken, but the counts future is
  // spent.
  if (!notes_.valid() || !counts_.valid()) return Filled::no;
  if (query_for(list, settings, "") != query_ || settings.expanded != expanded_) {
    return Filled::no;
  }
  auto counts = counts_.get();
  if (!counts) return Filled::no;
  std::optional<std::vector<store::ItemRow>> newest;
  // In the expanded layout the newest rows fill the first frame and notes_ is left for complete.
  // If the newest read failed, this falls back to waiting for all notes.
  if (newest_.valid()) newest = newest_.get();
  const bool newest_only = newest.has_value();
  auto notes = newest_only ? std::move(newest) : notes_.get();
  if (!notes) return Filled::no;
  list.notes = std::move(*notes);
  list.folders = std::move(counts->folders);
  list.trash_count = counts->trash;
  list.open_note_reads.reset();
  return newest_only ? Filled::newest_only : Filled::whole;
}

bool StartupReads::complete(ListState& list) {
  // After a whole fill, notes_ is already spent, so this returns false.
  if (!notes_.valid()) return false;
  auto notes = notes_.get();
  if (!notes) return false;
  list.notes = std::move(*notes);
  release_freed_memory();
  return true;
}

std::optional<std::vector<std::int64_t>> StartupReads::take_pinned_ids() {
  // A second call returns nullopt because the future is then spent.
  if (!pinned_.valid()) return std::nullopt;
  auto ids = pinned_.get();
  release_freed_memory();
  return ids;
}

}  // namespace vorn::app
