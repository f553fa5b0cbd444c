/*
 * Turns the list's filters and settings into a store query, reloads the list snapshot from the
 * store, and provides pure helpers over its rows and texts. reload builds its query through
 * query_for and build_query, lists and orders the rows, then refreshes the folders and the trash
 * count. refresh_after_outside_change adds a compact-panel scroll, placed by compact_position_of,
 * which counts children over group_items. For highlighting, terms are lowered with
 * lower_per_character and the searched text with lower_with_map, so both sides lower each
 * character alike and matches map back to byte offsets of the original text.
 */
#include "app/list_model.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::app {

namespace {

// Either leaves the query with no done condition at all.
std::optional<bool> done_value(DoneFilter filter) {
  switch (filter) {
    case DoneFilter::OpenOnly:
      return false;
    case DoneFilter::DoneOnly:
      return true;
    case DoneFilter::Either:
      break;
  }
  return std::nullopt;
}

// The lower-case copy of `text` with, for each of its bytes, the offset in
// `text` of the character it came from, and one entry for the end. Below
// U+00C0 only A to Z are lowered, so ASCII punctuation and Latin-1 signs keep
// their bytes and offsets.
struct LoweredText {
  std::string lower;
  std::vector<std::size_t> source;
};

// Each character on its own, as the byte map needs; a whole-word mapping would
// apply the final-sigma rule to terms while the searched text never gets it.
std::string lower_per_character(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    // decode_next moves i past exactly one character, so start..i is that character's bytes.
    decode_next(text, i);
    out += to_lower_full(text.substr(start, i - start));
  }
  return out;
}

LoweredText lower_with_map(std::string_view text) {
  LoweredText out;
  out.lower.reserve(text.size());
  out.source.reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    char32_t c = decode_next(text, i);
    std::size_t before = out.lower.size();
    // Below U+00C0 lowering keeps the byte count; above it to_lower_full may change it, as 'İ'
    // (two bytes) becomes i plus a combining dot (three bytes).
    if (c < 0xC0) {
      if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
      append_utf8(out.lower, c);
    } else {
      out.lower += to_lower_full(text.substr(start, i - start));
    }
    // Every lowered byte points back to its character's start: the three bytes from 'İ' at offset
    // 2 all map to 2, so a match starting inside them maps to the character's start.
    out.source.insert(out.source.end(), out.lower.size() - before, start);
  }
  // The end entry lets a match ending at the last lowered byte map to text.size().
  out.source.push_back(text.size());
  return out;
}

}  // namespace

// The search goes through untrimmed; any field left unset keeps the query's default.
store::ListQuery build_query(QueryInputs inputs) {
  store::ListQuery query;
  query.search = std::move(inputs.search);
  if (inputs.expanded) {
    query.done = done_value(inputs.done_filter);
    query.section = std::move(inputs.category_filter);
    query.trash = inputs.trash_view;
  } else {
    if (!inputs.show_completed) query.done = false;
    if (inputs.compact_clipped_only) query.section = std::string(kDefaultSection);
  }
  return query;
}

store::ListQuery query_for(const ListState& list, const store::Settings& settings,
                           std::string search) {
  return build_query({.expanded = settings.expanded,
                      .compact_clipped_only = settings.compact_clipped_only,
                      .search = std::move(search),
                      .category_filter = list.category_filter,
                      .done_filter = list.done_filter,
                      .show_completed = list.show_completed,
                      .trash_view = list.trash_view});
}

std::vector<store::ItemRow> list_in_display_order(const store::Store& store,
                                                  const store::ListQuery& query, bool expanded) {
  auto rows = store::list_items(store, query);
  // A store error gives an empty list, not the previous rows.
  if (!rows) return {};
  // The compact panel keeps the store's order; only the notes window reverses it.
  if (expanded) std::ranges::reverse(*rows);
  return std::move(*rows);
}

void reload(ListState& list, const store::Store& store, const store::Settings& settings,
            std::string search) {
  // The old rows go first: the new listing then writes into their text blocks,
  // and two listings of a large store are never held at once.
  list.notes = {};
  list.notes =
      list_in_display_order(store, query_for(list, settings, std::move(search)), settings.expanded);
  auto folders = store::folders_with_counts(store);
  // A folder read error empties the folder list rather than keeping the old one.
  list.folders = folders ? std::move(*folders) : std::vector<store::FolderRow>{};
  list.trash_count = store::trash_count(store);
  // The kept reads belonged to the old snapshot, so the detail pane must read the open note again.
  list.open_note_reads.reset();
}

std::vector<Group> group_items(std::span<const store::ItemRow> rows) {
  std::vector<Group> groups;
  for (const auto& row : rows) {
    // Each row searches the groups linearly, comparing names byte for byte, so "work" and "Work"
    // stay apart.
    auto found = std::ranges::find(groups, row.section(), &Group::section);
    if (found == groups.end()) {
      groups.push_back({std::string(row.section()), {}});
      found = groups.end() - 1;
    }
    found->rows.push_back(row);
  }
  return groups;
}

// Regroups the rows on every call. Example: groups clipped[1,3], work[2,5], home[4] place 1 at 0,
// 3 at 1, the work heading at 2, 2 at 3, 5 at 4, the home heading at 5, 4 at 6.
std::optional<std::size_t> compact_position_of(std::span<const store::ItemRow> rows, int64_t id) {
  std::size_t position = 0;
  for (const auto& group : group_items(rows)) {
    if (group.section != kDefaultSection) ++position;
    for (const auto& row : group.rows) {
      if (row.id == id) return position;
      ++position;
    }
  }
  return std::nullopt;
}

void scroll_to_newest(ListState& list, const store::Store& store) {
  // The newest note comes from the store, not the list, so a newest note the filters hide falls
  // back to the bottom.
  auto last = store::last_item_id(store);
  auto position = last ? compact_position_of(list.notes, *last) : std::nullopt;
  if (position) {
    list.compact_scroll.scroll_to_item(*position);
  } else {
    list.compact_scroll.scroll_to_bottom();
  }
}

void refresh_after_outside_change(ListState& list, const store::Store& store,
                                  const store::Settings& settings, std::string search) {
  reload(list, store, settings, std::move(search));
  // The notes window keeps its scroll position.
  if (!settings.expanded) scroll_to_newest(list, store);
}

std::vector<int64_t> targets_for(const ListState& list, int64_t id) {
  // Returns a copy of the selection in its own order.
  if (std::ranges::find(list.selection, id) != list.selection.end()) return list.selection;
  return {id};
}

std::vector<std::string> search_terms(std::string_view text) {
  std::vector<std::string> terms;
  for (auto word : split_white_space(text)) {
    // The limit is in bytes: "é" (two bytes) is kept, "a" is not.
    if (word.size() >= 2) terms.push_back(lower_per_character(word));
  }
  return terms;
}

std::vector<Range> highlight_ranges(std::string_view text, std::span<const std::string> terms) {
  if (text.empty() || terms.empty()) return {};
  auto lowered = lower_with_map(text);
  std::vector<Range> found;
  for (const auto& term : terms) {
    // An empty term would match at every offset and the search step at + 0 would never advance.
    if (term.empty()) continue;
    // Each search resumes after the previous match, so one term's matches never overlap: "aa" in
    // "aaa" gives only [0,2).
    for (auto at = lowered.lower.find(term); at != std::string::npos;
         at = lowered.lower.find(term, at + term.size())) {
      Range range{lowered.source[at], lowered.source[at + term.size()]};
      // A match lying wholly within one character's lowered bytes maps both ends to that
      // character's start and is dropped, as "i" inside the lowered 'İ'.
      if (range.start < range.end) found.push_back(range);
    }
  }
  std::ranges::sort(found, [](const Range& a, const Range& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  std::vector<Range> merged;
  for (const auto& range : found) {
    // The <= also merges touching ranges: "ab" twice in "abab" gives [0,4).
    if (!merged.empty() && range.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

std::pair<std::string, std::string> split_category_prefix(std::string_view text,
                                                          std::string_view default_section) {
  auto unchanged = std::pair{std::string(default_section), std::string(text)};
  // A lone "#" or text not starting with "#" stays as it is.
  if (text.size() <= 1 || text.front() != '#') return unchanged;
  std::size_t i = 1;
  while (i < text.size()) {
    std::size_t start = i;
    // The first white-space character ends the word, so a second "#" belongs to it: "##work buy"
    // gives section "#work".
    if (is_white_space(decode_next(text, i))) {
      auto word = text.substr(1, start - 1);
      auto rest = trim_white_space(text.substr(i));
      // "# heading" has an empty word; a word followed only by blanks has no rest.
      if (word.empty() || rest.empty()) return unchanged;
      // The word is lowered whole; the rest keeps its case.
      return {to_lower_full(word), std::string(rest)};
    }
  }
  // No white space at all, as "#work", leaves the text as the body.
  return unchanged;
}

std::string capture_placeholder() {
  return "Type Something\u2026";
}

std::vector<std::string> texts_for_ids(const store::Store& store, std::span<const int64_t> ids) {
  std::vector<std::string> texts;
  for (int64_t id : ids) {
    // Ids without text are skipped, so positions in the result need not line up with ids.
    if (auto text = store::item_text(store, id)) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace vorn::app
