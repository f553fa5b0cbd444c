// The main window's list reload (the search-as-you-type path) beside its
// floor, the store's listing alone, at 10,000 notes.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/list_model.h"
#include "store/data_dir.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn;

// A store of 10,000 notes in five categories under a HOME of its own.
store::Store& bench_store() {
  // Built once per process on first use and never deleted, so every benchmark here lists the same
  // 10,000 notes; the folder is removed by the atexit handler.
  static store::Store* store = [] {
    static const fs::path home =
        fs::temp_directory_path() / ("vorn-app-bench-" + std::to_string(getpid()));
    // The folder is named by pid; removing it first drops anything left under a reused pid before
    // HOME points there.
    fs::remove_all(home);
    setenv("HOME", home.c_str(), 1);
    auto opened = store::store_open();
    if (!opened) std::abort();
    sqlite3* db = nullptr;
    // A second, raw connection fills items in one statement: i runs 1 to 10,000, section by i % 5
    // (i = 7 gives 'reading'), done when i % 7 is 0, and the word suffix is i % 97.
    sqlite3_open((store::data_dir() / "vorn.db").c_str(), &db);
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                 "INSERT INTO items (text, section, created_at, done) SELECT "
                 "'note ' || i || ' word' || (i % 97) || ' milk and more words to fill a line', "
                 "CASE i % 5 WHEN 0 THEN 'clipped' WHEN 1 THEN 'work' WHEN 2 THEN 'reading' "
                 "WHEN 3 THEN 'notes' ELSE 'recipes' END, '2026-03-07T09:05:00Z', i % 7 = 0 FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::atexit([] { fs::remove_all(home); });
    return new store::Store(std::move(*opened));
  }();
  return *store;
}

void BM_reload(benchmark::State& state, const char* search) {
  auto& store = bench_store();
  app::ListState list;
  // One store and settings serve every iteration; only the ListState is reused and refilled by
  // each reload.
  const store::Settings settings{.expanded = true};
  for (auto _ : state) {
    app::reload(list, store, settings, search);
    benchmark::DoNotOptimize(list.notes.data());
  }
  // Rows of the last reload, to set beside the floor's count for the same search.
  state.counters["rows"] = static_cast<double>(list.notes.size());
}

void BM_reload_floor(benchmark::State& state, const char* search) {
  auto& store = bench_store();
  // Not-done items matching the search, straight from the store with no ListState in between.
  const store::ListQuery query{.search = search, .done = false};
  std::size_t rows = 0;
  for (auto _ : state) {
    auto listed = store::list_items(store, query);
    // A failed listing counts as zero rows rather than stopping the run.
    rows = listed ? listed->size() : 0;
    benchmark::DoNotOptimize(listed);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK_CAPTURE(BM_reload, plain, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_reload_floor, plain, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_reload, search, "word1 mil")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_reload_floor, search, "word1 mil")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
