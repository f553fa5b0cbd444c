/*
 * Makes the benchmarks' note stores under one root folder and holds the raw SQLite steps used as
 * floors. The root is picked once per process: VORN_BENCH_DIR as given, or a fresh temporary
 * folder removed when its static holder is destroyed. use_store_of points HOME at a subfolder per
 * note count and fills it only when that folder does not exist yet, so a kept root skips the fill.
 * remove_notes_after takes a store back to its generated notes after a benchmark wrote to it, and
 * bare_captured_insert does one captured insert on a connection of its own.
 */
#include "bench_stores.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "base/time.h"
#include "store/data_dir.h"
#include "store/detail/sql_texts.h"
#include "store/store.h"

namespace vorn::bench {

namespace {

namespace fs = std::filesystem;

class BenchRoot {
 public:
  BenchRoot() {
    // A folder given this way is kept: owned_ stays false, so the destructor leaves it.
    if (const char* dir = std::getenv("VORN_BENCH_DIR")) {
      path_ = dir;
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "vorn-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so the edited string is the new folder's
    // path.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    owned_ = true;
  }
  ~BenchRoot() {
    std::error_code ec;
    if (owned_) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool owned_ = false;
};

}  // namespace

fs::path use_store_of(int notes) {
  static const BenchRoot bench_root;
  const fs::path home = bench_root.path() / std::to_string(notes);
  setenv("HOME", home.c_str(), 1);
  // The folder's existence alone counts as a built store.
  if (fs::exists(home)) return home;
  auto store = store::store_open();
  if (!store) std::abort();
  sqlite3* db = nullptr;
  sqlite3_open((store::data_dir() / "vorn.db").c_str(), &db);
  // One transaction around every insert, committed at the end.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO items (text, section, created_at, done) VALUES (?1, ?2, ?3, ?4)",
                     -1, &insert, nullptr);
  sqlite3_stmt* attach = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO attachments (item_id, path) VALUES (?1, ?2)", -1, &attach,
                     nullptr);
  // The fixed seed gives the same notes on every run and under every root.
  std::mt19937 rng(42);
  // Word numbers skew small: with p = 0.02 the mean is (1 − 0.02) / 0.02 = 49, and low numbers
  // come most often.
  std::geometric_distribution<int> word(0.02);
  std::uniform_int_distribution<int> length(8, 60);
  const char* sections[] = {"notes", "clipped", "work", "reading", "recipes"};
  for (int i = 1; i <= notes; ++i) {
    std::string text;
    for (int w = length(rng); w > 0; --w) text += "word" + std::to_string(word(rng)) + ' ';
    // Notes are 600 s apart and end at one fixed second: with 100 notes, note 1 is 99 × 600 =
    // 59,400 s before note 100.
    const std::string created = format_stored_time({1'772'874'300 - int64_t{notes - i} * 600, 0});
    sqlite3_bind_text(insert, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    // i % 5 picks the section, so i = 1 gives "clipped"; the literals live for the whole program,
    // hence SQLITE_STATIC.
    sqlite3_bind_text(insert, 2, sections[i % 5], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, created.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, i % 7 == 0);
    sqlite3_step(insert);
    sqlite3_reset(insert);
    // Every tenth note gets one attachment row, with item_id bound to i as the note's id; only the
    // row is written, no file.
    if (i % 10 == 0) {
      const std::string path =
          (store::data_dir() / "attachments" / (std::to_string(i) + "-a.png")).string();
      sqlite3_bind_int64(attach, 1, i);
      sqlite3_bind_text(attach, 2, path.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(attach);
      sqlite3_reset(attach);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(attach);
  // The checkpoint folds the WAL into vorn.db and truncates it.
  sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return home;
}

void remove_notes_after(const fs::path& database, int64_t last_id) {
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  // Every id above last_id goes, whatever wrote it.
  const std::string sql = "DELETE FROM items WHERE id > " + std::to_string(last_id);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

bool bare_captured_insert(const fs::path& database, const std::string& text,
                          const std::string& created, const char* source_app,
                          const std::optional<std::string>& url,
                          const std::optional<std::string>& title) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(
      database.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, store::detail::kJournalPragmas, nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, store::detail::kCapturedInsert, -1, &insert, nullptr);
  auto bind = [&](int index, const std::optional<std::string>& value) {
    if (value) {
      // SQLITE_STATIC binds point at the caller's strings without a copy; they outlive both the
      // step and the finalize.
      sqlite3_bind_text(insert, index, value->c_str(), -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(insert, index);
    }
  };
  sqlite3_bind_text(insert, 1, text.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 2, "clipped", -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 3, created.c_str(), -1, SQLITE_STATIC);
  sqlite3_bind_text(insert, 4, source_app, -1, SQLITE_STATIC);
  bind(5, url);
  bind(6, title);
  // Only SQLITE_DONE counts as inserted; any other result, a busy store past the 5 s timeout among
  // them, returns false.
  const bool inserted = sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return inserted;
}

}  // namespace vorn::bench
