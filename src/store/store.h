#pragma once
// The note store: every note, category and attachment record, in one SQLite
// database `vorn.db` in the data directory.
//
// Each reader and writer opens its own Store with store_open and drops it when
// done; opening also migrates the schema. A Store is used by one thread at a
// time. Several Stores on the same file coexist (WAL mode), and each sees the
// others' committed writes on its next call.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace vorn::store {

namespace detail {
class Connection;
class ListBuilder;
struct ListTexts;
}  // namespace detail

// ---------------------------------------------------------------------------
// Opening

// One open connection to vorn.db with its prepared-statement cache (16 entries).
// Dropping it finalizes the cached statements and closes the connection.
class Store final {
 public:
  explicit Store(std::unique_ptr<detail::Connection> conn);
  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  // Internal: the connection, for the store's own operations.
  [[nodiscard]] detail::Connection& connection() const { return *conn_; }

 private:
  std::unique_ptr<detail::Connection> conn_;
};

// Creates the data directory when missing, moves an earlier database file into
// place once, opens vorn.db, migrates the schema, purges trash older than 30
// days and makes sure the full-text index is current and complete, in one write
// transaction: beside other writers it waits up to the busy time-out (5 s).
// The schema steps run only on a database that has not recorded them. Times
// that the store writes come from `clock`. Error: the file-system or SQLite
// failure.
[[nodiscard]] Result<Store> store_open(const Clock& clock = system_clock());

// ---------------------------------------------------------------------------
// The note list

// What the note list asks for.
struct ListQuery {
  std::string search;                  // blank: no search
  std::optional<bool> done;            // absent: open and done notes
  std::optional<std::string> section;  // absent: every category
  bool trash = false;                  // true: only trashed notes; false: only live ones
  friend bool operator==(const ListQuery&, const ListQuery&) = default;
};

// One note as the lists show it. The texts of every row of one listing live
// together and are shared by its rows, so copying a row copies no text; what
// the accessors return stays valid while any copy of a row of that listing
// lives. A default row has empty texts.
class ItemRow final {
 public:
  int64_t id = 0;
  bool done = false;
  bool pinned = false;

  // The first 240 characters of the text.
  [[nodiscard]] std::string_view preview() const;
  [[nodiscard]] std::string_view section() const;
  // relative_age_label of created_at.
  [[nodiscard]] std::string_view age_label() const;
  // Paths, in the order they were attached.
  [[nodiscard]] std::span<const std::string_view> attachments() const;

 private:
  friend class detail::ListBuilder;

  // Indices into the listing's texts; the fields' order keeps the row small.
  uint32_t section_ = 0;
  uint32_t age_label_ = 0;
  uint32_t attachments_ = 0;  // 0: none, else 1 + the index of the row's paths
  std::shared_ptr<const detail::ListTexts> texts_;
  std::string_view preview_;
};

// Notes matching `query`, in ascending id order. A search that the full-text
// module rejects, or whose rows fail to read, gives an empty list.
[[nodiscard]] Result<std::vector<ItemRow>> list_items(const Store& store, const ListQuery& query);
// The last `count` rows of list_items for `query` (the newest notes), in the
// same order and alike in every field; `query` has no search. Reads only them.
[[nodiscard]] Result<std::vector<ItemRow>> list_newest_items(const Store& store,
                                                             const ListQuery& query,
                                                             std::size_t count);

// The full-text expression for a search text: each white-space piece as a
// quoted prefix term, joined by " AND ". Double quotes are removed from a
// piece; a piece without a letter, digit or underscore is dropped. Empty when
// nothing is left.
[[nodiscard]] std::string build_search_expression(std::string_view search);

// "now", "Nm", "Nh", "Nd", or "M/D/YY" of the stored time `stored` seen at `now`;
// empty when `stored` is not RFC 3339.
[[nodiscard]] std::string relative_age_label(std::string_view stored, Timestamp now);
[[nodiscard]] std::string relative_age_label(std::string_view stored,
                                             const Clock& clock = system_clock());

// ---------------------------------------------------------------------------
// Categories, counts and single-note reads

// One category as the sidebar shows it; counts leave trashed notes out.
struct FolderRow {
  std::string name;
  std::string icon;
  int64_t undone = 0;
  int64_t done = 0;
  friend bool operator==(const FolderRow&, const FolderRow&) = default;
};

// Every note of a category, trashed ones included.
struct SectionCount {
  std::string section;
  int64_t count = 0;
  friend bool operator==(const SectionCount&, const SectionCount&) = default;
};

// Where a note came from; each field absent when its column is null.
struct ItemSource {
  std::optional<std::string> source_app;
  std::optional<std::string> source_url;
  std::optional<std::string> source_title;
  friend bool operator==(const ItemSource&, const ItemSource&) = default;
};

// User folders in creation order, then categories named only by live notes.
[[nodiscard]] Result<std::vector<FolderRow>> folders_with_counts(const Store& store);

// One section's live notes among those of an id range: open and done.
struct SectionTally {
  std::string section;
  int64_t undone = 0;
  int64_t done = 0;
  friend bool operator==(const SectionTally&, const SectionTally&) = default;
};
// The live notes with ids in [first_id, last_id] counted by section, each
// section in the order of its first note there.
[[nodiscard]] Result<std::vector<SectionTally>> tally_sections(const Store& store, int64_t first_id,
                                                               int64_t last_id);
// folders_with_counts from the tallies of consecutive id ranges that together
// cover every id, in id order (ranges counted on connections of their own at
// once; each read sees the store as it was when that read began).
[[nodiscard]] Result<std::vector<FolderRow>> folders_with_counts(
    const Store& store, std::span<const std::vector<SectionTally>> tallies);
// Categories ordered by their lowest note id.
[[nodiscard]] Result<std::vector<SectionCount>> section_counts(const Store& store);
// Notes in the trash; 0 when the read fails.
[[nodiscard]] int64_t trash_count(const Store& store);
// Pinned notes not in the trash, ascending; what could be read.
[[nodiscard]] std::vector<int64_t> pinned_ids(const Store& store);
// Attachment paths of a note in attachment order; what could be read.
[[nodiscard]] std::vector<std::string> attachments_for(const Store& store, int64_t id);

// Single-value reads. The plain forms give absent both for "no such note" and
// for a failed read; the _checked forms tell the two apart (absent inside a
// success means there is no such row).
[[nodiscard]] std::optional<std::string> item_text(const Store& store, int64_t id);
[[nodiscard]] Result<std::optional<std::string>> item_text_checked(const Store& store, int64_t id);
[[nodiscard]] std::optional<ItemSource> item_source(const Store& store, int64_t id);
[[nodiscard]] Result<std::optional<ItemSource>> item_source_checked(const Store& store, int64_t id);
// The newest note, trashed ones included.
[[nodiscard]] std::optional<int64_t> last_item_id(const Store& store);
[[nodiscard]] Result<std::optional<int64_t>> last_item_id_checked(const Store& store);
[[nodiscard]] std::optional<std::string> last_item_text(const Store& store);
[[nodiscard]] Result<std::optional<std::string>> last_item_text_checked(const Store& store);

// ---------------------------------------------------------------------------
// Writes. Each returns the error of the first statement that failed; one that
// matches no row succeeds.

[[nodiscard]] Result<void> add_item(Store& store, std::string_view text, std::string_view section);
// As add_item; gives the id of this very insert, whatever other connections
// inserted meanwhile.
[[nodiscard]] Result<int64_t> add_item_returning_id(Store& store, std::string_view text,
                                                    std::string_view section);
[[nodiscard]] Result<void> add_captured_item(Store& store, std::string_view text,
                                             std::string_view section,
                                             const std::optional<std::string>& source_app,
                                             const std::optional<std::string>& source_url,
                                             const std::optional<std::string>& source_title);
[[nodiscard]] Result<void> update_text(Store& store, int64_t id, std::string_view text);
// Stamps done_at when done, clears it when not.
[[nodiscard]] Result<void> set_done(Store& store, int64_t id, bool done);
[[nodiscard]] Result<void> set_pinned(Store& store, int64_t id, bool pinned);
[[nodiscard]] Result<void> move_to_section(Store& store, int64_t id, std::string_view section);
[[nodiscard]] Result<void> trash_item(Store& store, int64_t id);
// Every done note not yet in the trash, with one common time.
[[nodiscard]] Result<void> trash_done_items(Store& store);
[[nodiscard]] Result<void> restore_item(Store& store, int64_t id);
// Removes the note and its attachment rows in one transaction, then deletes the
// attachment files that lie in the data directory's attachments or staging
// folder and that no other row still names.
[[nodiscard]] Result<void> delete_item_forever(Store& store, int64_t id);
// delete_item_forever for every trashed note; stops at the first error.
[[nodiscard]] Result<void> empty_trash(Store& store);
// Creates a folder or replaces its icon (it then moves last in folder order).
[[nodiscard]] Result<void> upsert_folder(Store& store, std::string_view name,
                                         std::string_view icon);
// Moves every note of `name` to `target`, then drops the folder row.
// Returns the number of notes moved.
[[nodiscard]] Result<int64_t> delete_folder(Store& store, std::string_view name,
                                            std::string_view target);
[[nodiscard]] Result<void> add_attachment(Store& store, int64_t id, std::string_view path);
// Removes the row; deletes the file only when a row was removed, the file lies in
// the data directory's attachments or staging folder, and no row still names it.
[[nodiscard]] Result<void> remove_attachment(Store& store, int64_t id, std::string_view path);

// ---------------------------------------------------------------------------
// De-duplicating import

// One note to import.
struct ImportNote {
  std::string text;
  std::string section;
};

// Inserts, in one transaction, every record whose exact text is not stored yet
// (trashed notes included) and did not come earlier in the batch. Returns how
// many were inserted; on error nothing of the batch is stored.
[[nodiscard]] Result<std::uint64_t> import_notes(Store& store, std::span<const ImportNote> notes);

// SipHash-1-3 with a zero key over the text's bytes followed by 0xFF.
[[nodiscard]] std::uint64_t text_hash(std::string_view text);

}  // namespace vorn::store
