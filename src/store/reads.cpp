// Small reads: categories with counts, counts, pinned ids, single notes.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/detail/sql_texts.h"
#include "store/detail/sqlite.h"
#include "store/store.h"

namespace vorn::store {

namespace {

using detail::Statement;

// Runs a one-column text or integer query that yields at most one row.
template <class T, class Read>
Result<std::optional<T>> read_single(const Store& store, const char* sql, std::optional<int64_t> id,
                                     Read read) {
  auto stmt = store.connection().prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  // Only queries with a ?1 placeholder pass an id; the others pass nullopt and bind nothing.
  if (id) {
    if (auto r = stmt->bind(1, *id); !r) return std::unexpected(r.error());
  }
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // No row is a success holding an empty optional, which lets the _checked readers tell a missing
  // note from a failed read.
  if (!*row) return std::optional<T>();
  // Only the first row is read; each query passed here yields at most one.
  auto value = read(*stmt);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

Result<std::string> read_text(const Statement& stmt) {
  // Copied into a std::string so the returned value is owned by the caller.
  auto text = stmt.text_column(0);
  if (!text) return std::unexpected(text.error());
  return std::string(*text);
}

Result<int64_t> read_id(const Statement& stmt) {
  return stmt.int_column(0);
}

Result<ItemSource> read_source(const Statement& stmt) {
  ItemSource source;
  // Column i fills fields[i], so the pointer order must match the SELECT in item_source_checked:
  // app, URL, title.
  std::optional<std::string>* fields[] = {&source.source_app, &source.source_url,
                                          &source.source_title};
  for (int i = 0; i < 3; ++i) {
    auto value = stmt.optional_text_column(i);
    if (!value) return std::unexpected(value.error());
    // A NULL column leaves its field absent, which is why a typed note reads as a default
    // ItemSource.
    if (*value) *fields[i] = std::string(**value);
  }
  return source;
}

// Either the value or, on any error, absent.
template <class T>
std::optional<T> or_absent(Result<std::optional<T>> result) {
  // Drops the error, so item_text and the other unchecked readers return nullopt both for a
  // missing note and for a failed read.
  return result ? std::move(*result) : std::nullopt;
}

// Reads every row of a cached statement with `read`; stops at the first row that
// fails when `strict`, else skips it. An error only in strict mode.
template <class T, class Read>
Result<std::vector<T>> read_all(const Store& store, const char* sql, std::optional<int64_t> id,
                                bool strict, Read read) {
  auto stmt = store.connection().prepare_cached(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (id) {
    if (auto r = (*stmt)->bind(1, *id); !r) return std::unexpected(r.error());
  }
  std::vector<T> out;
  for (;;) {
    auto step = (*stmt)->step();
    // When not strict, a failed step ends the loop and keeps the rows read so far, so pinned_ids
    // and attachments_for can return a partial list.
    if (!step) {
      if (strict) return std::unexpected(step.error());
      break;
    }
    if (!*step) break;
    auto value = read(**stmt);
    if (value) {
      out.push_back(std::move(*value));
    } else if (strict) {
      return std::unexpected(value.error());
    }
  }
  return out;
}

}  // namespace

Result<std::vector<SectionTally>> tally_sections(const Store& store, int64_t first_id,
                                                 int64_t last_id) {
  // Trashed notes are left out, and ORDER BY id makes the output follow each section's first live
  // note, which lets tallies of consecutive id ranges merge in order.
  auto notes = store.connection().prepare_cached(
      "SELECT section, done FROM items WHERE deleted_at IS NULL AND id BETWEEN ?1 AND ?2 "
      "ORDER BY id ASC");
  if (!notes) return std::unexpected(notes.error());
  if (auto r = (*notes)->bind(1, first_id); !r) return std::unexpected(r.error());
  if (auto r = (*notes)->bind(2, last_id); !r) return std::unexpected(r.error());
  std::vector<SectionTally> out;
  std::unordered_map<std::string, std::size_t> index;
  // Neighbouring notes mostly share a section: the last one is tried first.
  std::size_t last = SIZE_MAX;
  for (;;) {
    auto step = (*notes)->step();
    if (!step) return std::unexpected(step.error());
    if (!*step) break;
    auto section = (*notes)->text_column(0);
    auto done = (*notes)->int_column(1);
    if (!section) return std::unexpected(section.error());
    if (!done) return std::unexpected(done.error());
    // Worked: sections reading, recipes, reading get index 0, then 1, then a map hit back to 0;
    // the map is consulted only when the section differs from the previous row's.
    if (last == SIZE_MAX || out[last].section != *section) {
      auto [it, added] = index.try_emplace(std::string(*section), out.size());
      if (added) out.push_back(SectionTally{std::string(*section), 0, 0});
      last = it->second;
    }
    // done is compared as an integer, 0 counting as open and 1 as done.
    out[last].undone += *done == 0;
    out[last].done += *done == 1;
  }
  return out;
}

Result<std::vector<FolderRow>> folders_with_counts(
    const Store& store, std::span<const std::vector<SectionTally>> tallies) {
  // Folders come first in rowid order with zero counts; strict, so one unreadable folder fails the
  // whole call.
  auto folders =
      read_all<FolderRow>(store, "SELECT name, icon FROM folders ORDER BY rowid", std::nullopt,
                          true, [](const Statement& stmt) -> Result<FolderRow> {
                            auto name = stmt.text_column(0);
                            auto icon = stmt.text_column(1);
                            if (!name) return std::unexpected(name.error());
                            if (!icon) return std::unexpected(icon.error());
                            return FolderRow{std::string(*name), std::string(*icon), 0, 0};
                          });
  if (!folders) return std::unexpected(folders.error());
  std::vector<FolderRow> out = std::move(*folders);
  std::unordered_map<std::string, std::size_t> index;
  // Indexed by name so a section with a folder's name adds to that folder's counts instead of
  // making a second entry.
  for (std::size_t i = 0; i < out.size(); ++i) index.emplace(out[i].name, i);
  // Tallies merge in the order given; passing older id ranges first keeps new sections in the
  // order of their first note, so two ranges reproduce one tally.
  for (const std::vector<SectionTally>& tally : tallies) {
    for (const SectionTally& t : tally) {
      auto [it, added] = index.try_emplace(t.section, out.size());
      // A section with no folder gets the icon folder and is appended after every folder.
      if (added) out.push_back(FolderRow{t.section, "folder", 0, 0});
      out[it->second].undone += t.undone;
      out[it->second].done += t.done;
    }
  }
  return out;
}

// The categories table in its own order, then every other section of a live
// note in the order of its first note, each with its live open and done notes
// counted: one pass over the notes in id order (no sort of every note by its
// section), inside one read transaction so the two reads agree.
Result<std::vector<FolderRow>> folders_with_counts(const Store& store) {
  detail::Connection& conn = store.connection();
  // Inside a caller's transaction the two reads agree already.
  const bool began = sqlite3_get_autocommit(conn.db()) != 0;
  // Autocommit on means no transaction is open, so this call begins one and owns the COMMIT below.
  if (began) {
    if (auto r = conn.exec("BEGIN"); !r) return std::unexpected(r.error());
  }
  auto rows = [&]() -> Result<std::vector<FolderRow>> {
    // The full int64 range covers every id.
    auto tally = tally_sections(store, INT64_MIN, INT64_MAX);
    if (!tally) return std::unexpected(tally.error());
    return folders_with_counts(store, std::span(&*tally, 1));
  }();
  // COMMIT runs whether the reads succeeded or failed; its own result is discarded, so rows alone
  // decides what is returned.
  if (began) (void)conn.exec("COMMIT");
  return rows;
}

Result<std::vector<SectionCount>> section_counts(const Store& store) {
  // No deleted_at filter: trashed notes are counted, and sections are ordered by their lowest id.
  return read_all<SectionCount>(
      store, "SELECT section, count(*) FROM items GROUP BY section ORDER BY min(id) ASC",
      std::nullopt, true, [](const Statement& stmt) -> Result<SectionCount> {
        auto section = stmt.text_column(0);
        auto count = stmt.int_column(1);
        if (!section) return std::unexpected(section.error());
        if (!count) return std::unexpected(count.error());
        return SectionCount{std::string(*section), *count};
      });
}

int64_t trash_count(const Store& store) {
  auto count = read_single<int64_t>(
      store, "SELECT count(*) FROM items WHERE deleted_at IS NOT NULL", std::nullopt, read_id);
  // An error reads as 0.
  return count && *count ? **count : 0;
}

std::vector<int64_t> pinned_ids(const Store& store) {
  // Not strict: a prepare or bind failure gives an empty list, and a failed step midway gives the
  // ids read so far.
  auto ids = read_all<int64_t>(
      store, "SELECT id FROM items WHERE pinned = 1 AND deleted_at IS NULL ORDER BY id ASC",
      std::nullopt, false, read_id);
  return ids ? std::move(*ids) : std::vector<int64_t>{};
}

std::vector<std::string> attachments_for(const Store& store, int64_t id) {
  // Paths come in the attachments table's id order.
  auto paths = read_all<std::string>(
      store, "SELECT path FROM attachments WHERE item_id = ?1 ORDER BY id ASC", id, false,
      read_text);
  return paths ? std::move(*paths) : std::vector<std::string>{};
}

Result<std::optional<std::string>> item_text_checked(const Store& store, int64_t id) {
  return read_single<std::string>(store, "SELECT text FROM items WHERE id = ?1", id, read_text);
}

std::optional<std::string> item_text(const Store& store, int64_t id) {
  return or_absent(item_text_checked(store, id));
}

Result<std::optional<ItemSource>> item_source_checked(const Store& store, int64_t id) {
  return read_single<ItemSource>(
      store, "SELECT source_app, source_url, source_title FROM items WHERE id = ?1", id,
      read_source);
}

std::optional<ItemSource> item_source(const Store& store, int64_t id) {
  return or_absent(item_source_checked(store, id));
}

Result<std::optional<int64_t>> last_item_id_checked(const Store& store) {
  // No deleted_at filter, so a trashed newest note is still returned.
  return read_single<int64_t>(store, "SELECT id FROM items ORDER BY id DESC LIMIT 1", std::nullopt,
                              read_id);
}

std::optional<int64_t> last_item_id(const Store& store) {
  return or_absent(last_item_id_checked(store));
}

Result<std::optional<std::string>> last_item_text_checked(const Store& store) {
  return read_single<std::string>(store, "SELECT text FROM items ORDER BY id DESC LIMIT 1",
                                  std::nullopt, read_text);
}

std::optional<std::string> last_item_text(const Store& store) {
  return or_absent(last_item_text_checked(store));
}

}  // namespace vorn::store
