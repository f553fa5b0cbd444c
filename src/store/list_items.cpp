// The note list: plain listing with filters, full-text search, age labels.

#include <algorithm>
#include <unordered_map>

#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "store/detail/sql_texts.h"
#include "store/detail/sqlite.h"
#include "store/store.h"

namespace vorn::store {

namespace {

constexpr int64_t kPreviewChars = 240;

constexpr int64_t kWeekSeconds = 604'800;

// Whole seconds from `t` to `now`, truncated toward zero.
int64_t age_seconds(const DateTime& t, Timestamp now) {
  int64_t s = now.seconds - t.instant.seconds;
  const int64_t nanos = int64_t{now.nanos} - t.instant.nanos;
  if (s > 0 && nanos < 0) --s;
  if (s < 0 && nanos > 0) ++s;
  return s;
}

// The label of an age under a week (every negative age is "now").
std::string recent_age_label(int64_t s) {
  if (s <= 59) return "now";
  if (s <= 3'599) return str_cat(s / 60, 'm');
  if (s <= 86'399) return str_cat(s / 3'600, 'h');
  return str_cat(s / 86'400, 'd');
}

// The date of `t` in its own offset, as M/D/YY.
std::string date_label(const DateTime& t) {
  return format_civil_time(civil_time(t.instant, t.offset_seconds), "%-m/%-d/%y");
}

// The day number of `t` in its own offset: equal days give equal date labels.
int64_t local_day(const DateTime& t) {
  const int64_t local = t.instant.seconds + t.offset_seconds;
  return local / 86'400 - (local % 86'400 < 0);
}

bool is_term_char(char32_t c) {
  return c == U'_' || is_alphabetic(c) || is_numeric(c);
}

// The texts of one result: previews packed into shared blocks, and one copy of
// each text that repeats across rows (sections, age labels).
class ResultTexts {
 public:
  SharedText add(std::string_view text) { return arena_.add(text); }

  // relative_age_label of `stored`, computing each date label once per day.
  SharedText age_label(std::string_view stored, Timestamp now) {
    auto parsed = parse_rfc3339(stored);
    if (!parsed) return {};
    const int64_t s = age_seconds(*parsed, now);
    if (s <= kWeekSeconds - 1) return shared(recent_age_label(s));
    const int64_t day = local_day(*parsed);
    if (!last_date_label_.empty() && day == last_date_day_) return last_date_label_;
    last_date_day_ = day;
    last_date_label_ = shared(date_label(*parsed));
    return last_date_label_;
  }

  SharedText shared(std::string_view text) {
    // Neighbouring rows mostly repeat a recent text: look there before hashing.
    for (const SharedText& recent : recent_) {
      if (recent.view() == text && !recent.empty()) return recent;
    }
    SharedText copy;
    if (auto it = repeated_.find(text); it != repeated_.end()) {
      copy = it->second;
    } else {
      copy = arena_.add(text);
      repeated_.emplace(copy.view(), copy);
    }
    recent_[next_recent_++ % std::size(recent_)] = copy;
    return copy;
  }

 private:
  TextArena arena_;
  std::unordered_map<std::string_view, SharedText> repeated_;
  SharedText recent_[8];
  std::size_t next_recent_ = 0;
  int64_t last_date_day_ = 0;
  SharedText last_date_label_;
};

Result<void> bind_filters(detail::Statement& stmt, int first, const ListQuery& query) {
  if (auto r = query.done ? stmt.bind(first, int64_t{*query.done}) : stmt.bind_null(first); !r) {
    return r;
  }
  if (auto r = stmt.bind(first + 1, query.section); !r) return r;
  return stmt.bind(first + 2, int64_t{query.trash});
}

Result<ItemRow> read_row(const detail::Statement& stmt, ResultTexts& texts, Timestamp now) {
  auto id = stmt.int_column(0);
  if (!id) return std::unexpected(id.error());
  auto preview = stmt.text_column(1);
  if (!preview) return std::unexpected(preview.error());
  auto section = stmt.text_column(2);
  if (!section) return std::unexpected(section.error());
  auto done = stmt.int_column(3);
  if (!done) return std::unexpected(done.error());
  auto created = stmt.text_column(4);
  if (!created) return std::unexpected(created.error());
  auto pinned = stmt.int_column(5);
  if (!pinned) return std::unexpected(pinned.error());
  ItemRow row;
  row.id = *id;
  row.preview = texts.add(*preview);
  row.section = texts.shared(*section);
  row.done = *done != 0;
  row.age_label = texts.age_label(*created, now);
  row.pinned = *pinned != 0;
  return row;
}

// Appends every attachment path to its row; `rows` is in ascending id order.
Result<void> attach_paths(detail::Connection& conn, std::vector<ItemRow>& rows,
                          ResultTexts& texts) {
  auto stmt = conn.prepare_cached("SELECT item_id, path FROM attachments ORDER BY id ASC");
  if (!stmt) return std::unexpected(stmt.error());
  for (auto step = (*stmt)->step(); step && *step; step = (*stmt)->step()) {
    auto item_id = (*stmt)->int_column(0);
    auto path = (*stmt)->text_column(1);
    if (!item_id || !path) continue;
    auto it = std::lower_bound(rows.begin(), rows.end(), *item_id,
                               [](const ItemRow& row, int64_t id) { return row.id < id; });
    if (it == rows.end() || it->id != *item_id) continue;
    it->attachments.push_back(texts.add(*path));
  }
  return {};
}

}  // namespace

std::string build_search_expression(std::string_view search) {
  std::string expr;
  for (std::string_view piece : split_white_space(search)) {
    std::string term;
    bool has_term_char = false;
    for (std::size_t i = 0; i < piece.size();) {
      std::size_t start = i;
      char32_t c = decode_next(piece, i);
      if (c == U'"') continue;
      has_term_char = has_term_char || is_term_char(c);
      term.append(piece.substr(start, i - start));
    }
    // A piece of punctuation alone would make a term that matches nothing.
    if (!has_term_char) continue;
    if (!expr.empty()) expr.append(" AND ");
    expr.append(str_cat('"', term, "\"*"));
  }
  return expr;
}

std::string relative_age_label(std::string_view stored, Timestamp now) {
  auto parsed = parse_rfc3339(stored);
  if (!parsed) return {};
  const int64_t s = age_seconds(*parsed, now);
  if (s > kWeekSeconds - 1) return date_label(*parsed);
  return recent_age_label(s);
}

std::string relative_age_label(std::string_view stored, const Clock& clock) {
  return relative_age_label(stored, clock.now());
}

Result<std::vector<ItemRow>> list_items(const Store& store, const ListQuery& query) {
  auto& conn = store.connection();
  const std::string_view search = trim_white_space(query.search);
  const bool searching = !search.empty();
  std::string expr;
  if (searching) {
    expr = build_search_expression(search);
    // An empty expression matches nothing; the module would call it a syntax error.
    if (expr.empty()) return std::vector<ItemRow>{};
  }
  auto stmt = conn.prepare_cached(searching ? detail::kSearchListQuery : detail::kPlainListQuery);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto r = (*stmt)->bind(1, kPreviewChars); !r) return std::unexpected(r.error());
  if (searching) {
    if (auto r = (*stmt)->bind(2, std::string_view(expr)); !r) return std::unexpected(r.error());
  }
  if (auto r = bind_filters(**stmt, searching ? 3 : 2, query); !r) {
    return std::unexpected(r.error());
  }
  const Timestamp now = conn.clock().now();
  ResultTexts texts;
  std::vector<ItemRow> rows;
  rows.reserve(conn.list_size_hint);
  for (;;) {
    auto step = (*stmt)->step();
    if (step && !*step) break;
    auto row = step ? read_row(**stmt, texts, now) : std::unexpected(step.error());
    if (!row) {
      if (searching) return std::vector<ItemRow>{};
      return std::unexpected(row.error());
    }
    rows.push_back(std::move(*row));
  }
  if (!rows.empty()) {
    if (auto r = attach_paths(conn, rows, texts); !r) return std::unexpected(r.error());
  }
  conn.list_size_hint = rows.size();
  return rows;
}

}  // namespace vorn::store
