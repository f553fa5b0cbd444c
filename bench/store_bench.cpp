// The note list, the sidebar's counts, the store's open and the capture path
// on stores of 1,000 to 100,000 notes, beside the bare SQLite floor of the
// same statements.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench_stores.h"
#include "store/data_dir.h"
#include "store/detail/sql_texts.h"
#include "store/store.h"

namespace {

using namespace vorn::store;

// Passed as ListQuery.search to list_items, and through build_search_expression to the floor, so
// both search benchmarks get the same words.
constexpr const char kTwoWords[] = "word7 word19";

using vorn::bench::use_store_of;

// search is "" for the plain variant and kTwoWords for the search variant. The "rows" counter
// keeps the size of the last result, or 0 if list_items failed, so the two sides can be checked
// for matching row counts.
void BM_list_items(benchmark::State& state, const char* search) {
  use_store_of(static_cast<int>(state.range(0)));
  auto store = store_open();
  if (!store) std::abort();
  const ListQuery query{.search = search};
  std::size_t rows = 0;
  for (auto _ : state) {
    auto items = list_items(*store, query);
    rows = items ? items->size() : 0;
    benchmark::DoNotOptimize(items);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// One pass of the bare statements; kept out of line so instruction counts
// (valgrind --tool=callgrind --toggle-collect) can single it out.
[[gnu::noinline]] int64_t run_floor_once(sqlite3_stmt* list, sqlite3_stmt* attachments,
                                         bool searching, const std::string& expr) {
  // sink adds up every column's value or byte length, so the column reads stay in the pass. The !=
  // nullptr term also counts a text column that is empty but not NULL.
  int64_t sink = 0;
  // Parameters are bound by position, so p must advance in the statement's order. Without a
  // search, no expression is bound and the later binds each take the slot one lower.
  int p = 1;
  sqlite3_bind_int64(list, p++, 240);
  if (searching) sqlite3_bind_text(list, p++, expr.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_null(list, p++);
  sqlite3_bind_null(list, p++);
  sqlite3_bind_int64(list, p++, 0);
  while (sqlite3_step(list) == SQLITE_ROW) {
    sink += sqlite3_column_int64(list, 0);
    sink += sqlite3_column_bytes(list, 1) + (sqlite3_column_text(list, 1) != nullptr);
    sink += sqlite3_column_bytes(list, 2) + (sqlite3_column_text(list, 2) != nullptr);
    sink += sqlite3_column_int64(list, 3);
    sink += sqlite3_column_bytes(list, 4) + (sqlite3_column_text(list, 4) != nullptr);
    sink += sqlite3_column_int64(list, 5);
  }
  // Reset keeps the bindings, but the next pass binds every slot again anyway, so nothing stale
  // carries over.
  sqlite3_reset(list);
  // The attachments statement takes no parameters and is stepped through completely on every pass.
  while (sqlite3_step(attachments) == SQLITE_ROW) {
    sink += sqlite3_column_int64(attachments, 0);
    sink += sqlite3_column_bytes(attachments, 1) + (sqlite3_column_text(attachments, 1) != nullptr);
  }
  sqlite3_reset(attachments);
  return sink;
}

// The same statements as list_items, on a bare connection.
void BM_list_items_floor(benchmark::State& state, const char* search) {
  use_store_of(static_cast<int>(state.range(0)));
  auto store = store_open();  // migrated as the real one is
  sqlite3* db = nullptr;
  sqlite3_open_v2((data_dir() / "vorn.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // An empty search picks the plain query text and also skips the expression bind in
  // run_floor_once.
  const bool searching = *search != '\0';
  const std::string expr = build_search_expression(search);
  sqlite3_stmt* list = nullptr;
  // The statements are prepared once, outside the timed loop, so each iteration times only
  // binding, stepping and resetting.
  sqlite3_prepare_v3(
      db, searching ? vorn::store::detail::kSearchListQuery : vorn::store::detail::kPlainListQuery,
      -1, SQLITE_PREPARE_PERSISTENT, &list, nullptr);
  sqlite3_stmt* attachments = nullptr;
  sqlite3_prepare_v3(db, "SELECT item_id, path FROM attachments ORDER BY id ASC", -1,
                     SQLITE_PREPARE_PERSISTENT, &attachments, nullptr);
  int64_t sink = 0;
  for (auto _ : state) {
    sink += run_floor_once(list, attachments, searching, expr);
    benchmark::DoNotOptimize(sink);
  }
  sqlite3_finalize(list);
  sqlite3_finalize(attachments);
  sqlite3_close(db);
}

// Each iteration opens a Store and drops it. A failed open marks the run as errored, and the loop
// carries on.
void BM_store_open(benchmark::State& state) {
  use_store_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto store = store_open();
    if (!store) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(store);
  }
}

// The sidebar's categories with their counts.
void BM_folders_with_counts(benchmark::State& state) {
  // Only the 100,000-note store is used, as registered below.
  use_store_of(static_cast<int>(state.range(0)));
  auto store = store_open();
  if (!store) std::abort();
  for (auto _ : state) {
    auto folders = folders_with_counts(*store);
    if (!folders) state.SkipWithError("no folders");
    benchmark::DoNotOptimize(folders);
  }
}

// Its floor: the two bare statements it steps through, with nothing counted.
void BM_folders_with_counts_floor(benchmark::State& state) {
  use_store_of(static_cast<int>(state.range(0)));
  auto store = store_open();  // migrated as the real one is
  sqlite3* db = nullptr;
  sqlite3_open_v2((data_dir() / "vorn.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* folders = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, icon FROM folders ORDER BY rowid", -1, &folders, nullptr);
  sqlite3_stmt* notes = nullptr;
  sqlite3_prepare_v2(db, "SELECT section, done FROM items WHERE deleted_at IS NULL ORDER BY id ASC",
                     -1, &notes, nullptr);
  int64_t sink = 0;
  for (auto _ : state) {
    // BEGIN and COMMIT put both reads in one transaction, so both see the same state of the
    // database.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    while (sqlite3_step(folders) == SQLITE_ROW) sink += sqlite3_column_bytes(folders, 0);
    sqlite3_reset(folders);
    while (sqlite3_step(notes) == SQLITE_ROW) {
      sink += sqlite3_column_bytes(notes, 0) + (sqlite3_column_text(notes, 0) != nullptr);
      sink += sqlite3_column_int64(notes, 1);
    }
    sqlite3_reset(notes);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(sink);
  }
  sqlite3_finalize(folders);
  sqlite3_finalize(notes);
  sqlite3_close(db);
}

constexpr const char kCaptureText[] = "a captured sentence of a few words from a page";

// The capture path as it runs: its own open, the newest-text check, the
// insert, the close.
void BM_capture(benchmark::State& state) {
  use_store_of(static_cast<int>(state.range(0)));
  const std::optional<std::string> app = "Editor", url = "https://example.invalid/", title = "Page";
  // Alternate two texts, so the newest-text check never skips the insert.
  const std::string texts[] = {kCaptureText, std::string(kCaptureText) + "."};
  // n alternates the texts: iteration 0 uses the plain text, iteration 1 the one with the period,
  // iteration 2 the plain text again.
  std::size_t n = 0;
  for (auto _ : state) {
    const std::string& text = texts[n++ % 2];
    auto store = store_open();
    if (!store) state.SkipWithError("open failed");
    // A separate break, because store is dereferenced below and SkipWithError alone does not leave
    // the loop.
    if (!store) break;
    auto newest = last_item_text_checked(*store);
    // A missing newest text, or one equal to the text about to be inserted, is flagged, yet the
    // insert below still runs.
    if (!newest || *newest == text) state.SkipWithError("newest-text check");
    if (!add_captured_item(*store, text, "clipped", app, url, title)) {
      state.SkipWithError("insert failed");
    }
  }
  // The loop added one note per iteration; after the loop this is called with the note count the
  // store was seeded with.
  vorn::bench::remove_notes_after(data_dir() / "vorn.db", state.range(0));
}

// Its floor: the same open flags and pragmas, one prepared INSERT of the same
// text, the close.
void BM_capture_floor(benchmark::State& state) {
  use_store_of(static_cast<int>(state.range(0)));
  // now is taken once, outside the loop, so every floor insert stores the same time and reading
  // the clock is not part of the timed work.
  const std::string now = vorn::stored_time_now(vorn::system_clock());
  const std::string db_path = (data_dir() / "vorn.db").string();
  const std::string texts[] = {kCaptureText, std::string(kCaptureText) + "."};
  std::size_t n = 0;
  for (auto _ : state) {
    if (!vorn::bench::bare_captured_insert(db_path, texts[n++ % 2], now, "Editor",
                                           "https://example.invalid/", "Page")) {
      state.SkipWithError("insert failed");
    }
  }
  vorn::bench::remove_notes_after(data_dir() / "vorn.db", state.range(0));
}

}  // namespace

// Each list benchmark runs at 1,000, 10,000 and 100,000 notes (multiplier 10), and each is
// registered next to its floor.
BENCHMARK_CAPTURE(BM_list_items, plain, "")
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_list_items_floor, plain, "")
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_list_items, search, kTwoWords)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_list_items_floor, search, kTwoWords)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_folders_with_counts)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_folders_with_counts_floor)->Arg(100'000)->Unit(benchmark::kMillisecond);
// store_open is measured at the smallest and largest sizes only.
BENCHMARK(BM_store_open)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_capture)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_capture_floor)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
