#pragma once
// The main view's note list: the query its filters make, the snapshot that
// reload keeps, and the pure helpers the list, the cards and the item actions
// share (grouping, the newest card, the targets of an action, search matches,
// the "#category" prefix of a capture).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/settings.h"
#include "store/store.h"
#include "ui/element.h"

namespace vorn::app {

// The section captures and new notes land in when no category is named.
inline constexpr std::string_view kDefaultSection = "clipped";

// The notes window's done filter, chosen in its sidebar.
enum class DoneFilter { OpenOnly, DoneOnly, Either };

// What the detail pane shows of the open note besides its text, read once
// per note and kept until the next reload.
struct OpenNoteReads {
  int64_t id = 0;
  std::optional<store::ItemSource> source;
  std::vector<std::string> attachments;
};

// The note list, its filters and its selection: the part of the main view that
// reload replaces and the list helpers read.
struct ListState {
  std::vector<store::ItemRow> notes;  // display order
  std::vector<store::FolderRow> folders;
  int64_t trash_count = 0;
  std::optional<std::string> category_filter;
  DoneFilter done_filter = DoneFilter::OpenOnly;
  bool trash_view = false;
  bool show_completed = false;
  ui::ScrollHandle compact_scroll;
  std::vector<int64_t> selection;                // ordered, no duplicates
  std::optional<OpenNoteReads> open_note_reads;  // dropped by reload
};

// The filters and layout a query is made from.
struct QueryInputs {
  bool expanded = true;
  bool compact_clipped_only = true;
  std::string search;
  std::optional<std::string> category_filter;
  DoneFilter done_filter = DoneFilter::OpenOnly;
  bool show_completed = false;
  bool trash_view = false;
};

// The notes window filters by the sidebar's choices; the compact panel lists
// open notes (all notes with show-completed), only "clipped" when it is
// limited to it, and never the trash.
[[nodiscard]] store::ListQuery build_query(QueryInputs inputs);

// The query of `list` under `settings` with the untrimmed `search` text.
[[nodiscard]] store::ListQuery query_for(const ListState& list, const store::Settings& settings,
                                         std::string search);

// The rows of `query` in display order: newest first in the notes window,
// oldest first in the compact panel. An error gives no rows.
[[nodiscard]] std::vector<store::ItemRow> list_in_display_order(const store::Store& store,
                                                                const store::ListQuery& query,
                                                                bool expanded);

// Replaces the note list, the folder list and the trash count together and
// drops the open note's kept reads; the selection and the scroll position
// stay. Store errors give empty lists and 0.
void reload(ListState& list, const store::Store& store, const store::Settings& settings,
            std::string search);

// One section's rows, in note-list order.
struct Group {
  std::string section;
  std::vector<store::ItemRow> rows;
};

// Groups by exact section name, in the order of each group's first row.
[[nodiscard]] std::vector<Group> group_items(std::span<const store::ItemRow> rows);

// The compact list's child position of the note `id`: every group but
// "clipped" has a heading before its cards. None when the note is not listed.
[[nodiscard]] std::optional<std::size_t> compact_position_of(std::span<const store::ItemRow> rows,
                                                             int64_t id);

// Brings the newest note of the store into view in the compact list, or the
// bottom when there is none or it is not listed.
void scroll_to_newest(ListState& list, const store::Store& store);

// After a write elsewhere (another window, a capture): reload, and in the
// compact panel bring the newest card into view.
void refresh_after_outside_change(ListState& list, const store::Store& store,
                                  const store::Settings& settings, std::string search);

// The notes an item action on `id` applies to: the whole selection when it
// holds `id`, else `id` alone.
[[nodiscard]] std::vector<int64_t> targets_for(const ListState& list, int64_t id);

// The lower-cased words of at least two bytes of a search text.
[[nodiscard]] std::vector<std::string> search_terms(std::string_view text);

// A matched byte range [start, end) of the searched text.
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// Where the lower-case `terms` occur in `text`, case-insensitively, sorted and
// merged (touching ranges too).
[[nodiscard]] std::vector<Range> highlight_ranges(std::string_view text,
                                                  std::span<const std::string> terms);

// "#word rest" gives (the lower-cased word, rest trimmed); anything else
// (no blank after the word, an empty word, nothing after it) gives
// (`default_section`, `text`). `text` comes trimmed.
[[nodiscard]] std::pair<std::string, std::string> split_category_prefix(
    std::string_view text, std::string_view default_section);

[[nodiscard]] std::string capture_placeholder();

// The full texts of `ids` in order; notes that are gone or unreadable are left out.
[[nodiscard]] std::vector<std::string> texts_for_ids(const store::Store& store,
                                                     std::span<const int64_t> ids);

}  // namespace vorn::app
