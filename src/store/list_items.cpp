// The note list: plain listing with filters, full-text search, age labels.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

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

Result<void> bind_filters(detail::Statement& stmt, int first, const ListQuery& query) {
  if (auto r = query.done ? stmt.bind(first, int64_t{*query.done}) : stmt.bind_null(first); !r) {
    return r;
  }
  if (auto r = stmt.bind(first + 1, query.section); !r) return r;
  return stmt.bind(first + 2, int64_t{query.trash});
}

// The first row from `rows` whose id is not below `id`, given `from`, that of
// an earlier id. Attachments mostly name notes a few rows further on, so a
// short walk forward nearly always finds it; a long jump forward, or one back
// to an older note, takes a binary search.
std::size_t next_row(const std::vector<ItemRow>& rows, std::size_t from, int64_t id) {
  auto below = [](const ItemRow& row, int64_t wanted) { return row.id < wanted; };
  if (from != 0 && rows[from - 1].id >= id) {
    auto back =
        std::lower_bound(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(from), id, below);
    return static_cast<std::size_t>(back - rows.begin());
  }
  constexpr std::size_t kWalk = 16;
  for (const std::size_t stop = std::min(rows.size(), from + kWalk); from < stop; ++from) {
    if (rows[from].id >= id) return from;
  }
  auto it =
      std::lower_bound(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end(), id, below);
  return static_cast<std::size_t>(it - rows.begin());
}

}  // namespace

namespace detail {

constexpr std::size_t kBlockSize = 64 * 1024;

// Text blocks that a store's dead listings gave back, for its next listing to
// write into. Fresh blocks are pages the kernel faults in and clears: at
// 100,000 notes that is a good part of a listing. A listing takes what it
// needs and lets the rest go when it is done, so blocks stay here only until
// the next listing; a caller that drops its old list before asking for the new
// one lets the new one reuse all of it. Rows may die on any thread.
class ListBlocks final {
 public:
  std::unique_ptr<char[]> take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        auto block = std::move(free_.back());
        free_.pop_back();
        return block;
      }
    }
    return std::make_unique_for_overwrite<char[]>(kBlockSize);
  }
  void give_back(std::vector<std::unique_ptr<char[]>>& blocks) {
    const std::lock_guard lock(mutex_);
    for (auto& block : blocks) free_.push_back(std::move(block));
  }
  void drop_rest() {
    std::vector<std::unique_ptr<char[]>> rest;
    const std::lock_guard lock(mutex_);
    rest.swap(free_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// The texts of one listing, shared by its rows.
struct ListTexts {
  struct Paths {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  explicit ListTexts(std::shared_ptr<ListBlocks> blocks_of) : pool(std::move(blocks_of)) {}
  ListTexts(const ListTexts&) = delete;
  ListTexts& operator=(const ListTexts&) = delete;
  ~ListTexts() { pool->give_back(blocks); }

  std::shared_ptr<ListBlocks> pool;
  std::vector<std::unique_ptr<char[]>> blocks;  // previews and paths, packed; kBlockSize each
  std::vector<std::unique_ptr<char[]>> large;   // texts too large to pack, one each
  std::vector<std::string_view> repeated{std::string_view()};  // sections and age labels
  std::vector<std::string_view> paths;  // each row's attachment paths, together
  std::vector<Paths> row_paths;
};

// Builds the rows of one listing and the texts they share: previews and paths
// packed into large blocks, and one copy of each text that repeats across rows
// (sections, age labels).
class ListBuilder final {
 public:
  explicit ListBuilder(std::shared_ptr<ListBlocks> pool)
      : texts_(std::make_shared<ListTexts>(std::move(pool))) {
    repeated_.emplace("", 0);
  }

  // Reads the list query's current row into `row`; the error of the first
  // column that cannot be read.
  Result<void> read_row(const Statement& stmt, Timestamp now, ItemRow& row) {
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
    row.id = *id;
    row.done = *done != 0;
    row.pinned = *pinned != 0;
    row.section_ = repeated(*section);
    row.age_label_ = age_label(*created, now);
    row.texts_ = texts_;
    row.preview_ = copy(*preview);
    return {};
  }

  // Gives each row the paths of the attachment query's rows that name it, in
  // the query's order; `rows` is in ascending id order. Rows that cannot be
  // read or name no listed note are skipped.
  void attach_paths(Statement& stmt, std::vector<ItemRow>& rows) {
    struct Found {
      std::size_t row;
      std::string_view path;
    };
    std::vector<Found> found;
    bool grouped = true;  // every row's paths already together
    std::size_t at = 0;
    for (auto step = stmt.step(); step && *step; step = stmt.step()) {
      auto item_id = stmt.int_column(0);
      auto path = stmt.text_column(1);
      if (!item_id || !path) continue;
      at = next_row(rows, at, *item_id);
      if (at == rows.size() || rows[at].id != *item_id) continue;
      if (!found.empty() && found.back().row > at) grouped = false;
      found.push_back({at, copy(*path)});
    }
    if (!grouped) {
      std::stable_sort(found.begin(), found.end(),
                       [](const Found& a, const Found& b) { return a.row < b.row; });
    }
    ListTexts& texts = *texts_;
    texts.paths.reserve(found.size());
    for (std::size_t i = 0; i < found.size();) {
      const std::size_t row = found[i].row;
      const auto first = static_cast<uint32_t>(texts.paths.size());
      for (; i < found.size() && found[i].row == row; ++i) texts.paths.push_back(found[i].path);
      texts.row_paths.push_back({first, static_cast<uint32_t>(texts.paths.size()) - first});
      rows[row].attachments_ = static_cast<uint32_t>(texts.row_paths.size());
    }
  }

 private:
  // A copy of `text` that lives as long as the listing's texts.
  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    char* at = nullptr;
    if (text.size() > kBlockSize / 4) {  // large texts get their own block
      at = texts_->large.emplace_back(std::make_unique_for_overwrite<char[]>(text.size())).get();
    } else {
      if (kBlockSize - used_ < text.size()) {
        block_ = texts_->blocks.emplace_back(texts_->pool->take()).get();
        used_ = 0;
      }
      at = block_ + used_;
      used_ += text.size();
    }
    std::memcpy(at, text.data(), text.size());
    return {at, text.size()};
  }

  // The index of `text` among the repeated texts, adding it when new.
  uint32_t repeated(std::string_view text) {
    // Neighbouring rows mostly repeat a recent text: look there before hashing.
    const auto& table = texts_->repeated;
    for (uint32_t recent : recent_) {
      if (table[recent] == text) return recent;
    }
    uint32_t index = 0;
    if (auto it = repeated_.find(text); it != repeated_.end()) {
      index = it->second;
    } else {
      assert(table.size() < UINT32_MAX);
      index = static_cast<uint32_t>(table.size());
      texts_->repeated.push_back(copy(text));
      repeated_.emplace(texts_->repeated.back(), index);
    }
    recent_[next_recent_++ % std::size(recent_)] = index;
    return index;
  }

  // relative_age_label of `stored` as a repeated text, computing each date
  // label once per day.
  uint32_t age_label(std::string_view stored, Timestamp now) {
    auto parsed = parse_rfc3339(stored);
    if (!parsed) return 0;
    const int64_t s = age_seconds(*parsed, now);
    if (s <= kWeekSeconds - 1) return repeated(recent_age_label(s));
    const int64_t day = local_day(*parsed);
    if (last_date_label_ != 0 && day == last_date_day_) return last_date_label_;
    last_date_day_ = day;
    last_date_label_ = repeated(date_label(*parsed));
    return last_date_label_;
  }

  std::shared_ptr<ListTexts> texts_;
  char* block_ = nullptr;
  std::size_t used_ = kBlockSize;
  std::unordered_map<std::string_view, uint32_t> repeated_;
  uint32_t recent_[8] = {};
  std::size_t next_recent_ = 0;
  int64_t last_date_day_ = 0;
  uint32_t last_date_label_ = 0;  // 0: none yet
};

}  // namespace detail

std::string_view ItemRow::preview() const {
  return preview_;
}

std::string_view ItemRow::section() const {
  return texts_ ? texts_->repeated[section_] : std::string_view();
}

std::string_view ItemRow::age_label() const {
  return texts_ ? texts_->repeated[age_label_] : std::string_view();
}

std::span<const std::string_view> ItemRow::attachments() const {
  if (attachments_ == 0) return {};
  const detail::ListTexts::Paths& paths = texts_->row_paths[attachments_ - 1];
  return std::span(texts_->paths).subspan(paths.first, paths.count);
}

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
  if (!conn.list_blocks) conn.list_blocks = std::make_shared<detail::ListBlocks>();
  detail::ListBuilder builder(conn.list_blocks);
  std::vector<ItemRow> rows;
  rows.reserve(conn.list_size_hint);
  for (;;) {
    auto step = (*stmt)->step();
    if (step && !*step) break;
    auto read = step ? builder.read_row(**stmt, now, rows.emplace_back())
                     : Result<void>(std::unexpected(step.error()));
    if (!read) {
      if (searching) return std::vector<ItemRow>{};
      return std::unexpected(read.error());
    }
  }
  if (!rows.empty()) {
    auto attachments = conn.prepare_cached("SELECT item_id, path FROM attachments ORDER BY id ASC");
    if (!attachments) return std::unexpected(attachments.error());
    builder.attach_paths(**attachments, rows);
  }
  conn.list_size_hint = rows.size();
  conn.list_blocks->drop_rest();
  return rows;
}

Result<std::vector<ItemRow>> list_newest_items(const Store& store, const ListQuery& query,
                                               std::size_t count) {
  assert(trim_white_space(query.search).empty());
  auto& conn = store.connection();
  auto stmt = conn.prepare_cached(detail::kNewestListQuery);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto r = (*stmt)->bind(1, kPreviewChars); !r) return std::unexpected(r.error());
  if (auto r = bind_filters(**stmt, 2, query); !r) return std::unexpected(r.error());
  if (auto r = (*stmt)->bind(5, static_cast<int64_t>(count)); !r) {
    return std::unexpected(r.error());
  }
  const Timestamp now = conn.clock().now();
  if (!conn.list_blocks) conn.list_blocks = std::make_shared<detail::ListBlocks>();
  detail::ListBuilder builder(conn.list_blocks);
  std::vector<ItemRow> rows;
  rows.reserve(count);
  for (;;) {
    auto step = (*stmt)->step();
    if (!step) return std::unexpected(step.error());
    if (!*step) break;
    if (auto read = builder.read_row(**stmt, now, rows.emplace_back()); !read) {
      return std::unexpected(read.error());
    }
  }
  std::ranges::reverse(rows);
  if (!rows.empty()) {
    auto attachments = conn.prepare_cached("SELECT item_id, path FROM attachments ORDER BY id ASC");
    if (!attachments) return std::unexpected(attachments.error());
    builder.attach_paths(**attachments, rows);
  }
  conn.list_blocks->drop_rest();
  return rows;
}

}  // namespace vorn::store
