// Opening the note database: the one-time move of the earlier file, the
// schema migration, the trash purge and the full-text index checks.

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/strings.h"
#include "store/data_dir.h"
#include "store/detail/attachment_files.h"
#include "store/detail/sql_texts.h"
#include "store/detail/sqlite.h"
#include "store/store.h"

namespace vorn::store {

namespace fs = std::filesystem;
using detail::Connection;

Store::Store(std::unique_ptr<Connection> conn) : conn_(std::move(conn)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

namespace {

constexpr int64_t kTrashSeconds = 2'592'000;  // 30 days

// Writes everything in brindell.db's write-ahead log into the file. True only
// when a checkpoint really ran to the end: not busy, and on a database in WAL
// mode (a file SQLite cannot read reports "no log" without looking at it).
bool checkpoint_earlier_database(const fs::path& file) {
  auto db = detail::open_database(file.string());
  if (!db) return false;
  // Closing must not touch the log: on a file it cannot read, SQLite's
  // checkpoint-on-close would delete a log that may still hold notes.
  int unused = 0;
  sqlite3_db_config(db->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &unused);
  Connection conn(std::move(*db), system_clock());
  auto stmt = conn.prepare("PRAGMA wal_checkpoint(TRUNCATE);");
  if (!stmt) return false;
  auto row = stmt->step();
  if (!row || !*row) return false;
  auto busy = stmt->int_column(0);
  auto log_frames = stmt->int_column(1);
  return busy && *busy == 0 && log_frames && *log_frames >= 0;
}

// Moves the database of the program's earlier name into place, once.
void move_earlier_database(const fs::path& dir) {
  std::error_code ec;
  const fs::path old_db = dir / "brindell.db";
  const fs::path new_db = dir / "vorn.db";
  if (fs::exists(new_db, ec) || !fs::exists(old_db, ec)) return;
  const bool flushed = checkpoint_earlier_database(old_db);
  fs::rename(old_db, new_db, ec);
  if (ec) return;
  for (const char* side : {"-wal", "-shm"}) {
    fs::path old_side = dir / str_cat("brindell.db", side);
    if (flushed) {
      fs::remove(old_side, ec);
    } else if (fs::exists(old_side, ec)) {
      // The log may still hold notes: it goes along, and SQLite replays it
      // on the next open.
      fs::rename(old_side, dir / str_cat("vorn.db", side), ec);
    }
  }
}

// Deletes for good the notes trashed before the cutoff with their attachment
// rows, inside the open's transaction, and returns the paths those rows named.
// Every failure is ignored: the savepoint takes back what the step began.
std::vector<std::string> purge_old_trash(Connection& conn) {
  const Timestamp now = conn.clock().now();
  const std::string cutoff = format_stored_time({now.seconds - kTrashSeconds, now.nanos});
  std::vector<std::string> paths;
  if (!conn.exec("SAVEPOINT purge")) return {};
  auto purged = [&]() -> bool {
    auto select = conn.prepare(
        "SELECT path FROM attachments WHERE item_id IN (SELECT id FROM items "
        "WHERE deleted_at IS NOT NULL AND deleted_at < ?1) ORDER BY id ASC");
    if (!select || !select->bind(1, std::string_view(cutoff))) return false;
    for (auto row = select->step(); row && *row; row = select->step()) {
      if (auto path = select->text_column(0)) paths.emplace_back(*path);
    }
    auto rows = conn.prepare(
        "DELETE FROM attachments WHERE item_id IN (SELECT id FROM items "
        "WHERE deleted_at IS NOT NULL AND deleted_at < ?1)");
    if (!rows || !rows->bind(1, std::string_view(cutoff)) || !rows->run()) return false;
    auto items = conn.prepare("DELETE FROM items WHERE deleted_at IS NOT NULL AND deleted_at < ?1");
    return items && items->bind(1, std::string_view(cutoff)) && items->run();
  }();
  if (!purged) {
    (void)conn.exec("ROLLBACK TO purge");
    paths.clear();
  }
  (void)conn.exec("RELEASE purge");
  return paths;
}

// Whether the stored definition of items_fts is the current one.
bool fts_table_is_current(Connection& conn) {
  auto stmt = conn.prepare("SELECT sql FROM sqlite_master WHERE type='table' AND name='items_fts'");
  if (!stmt) return false;
  auto row = stmt->step();
  if (!row || !*row) return false;
  auto sql = stmt->text_column(0);
  if (!sql) return false;
  return sql->find("content=") == std::string_view::npos &&
         sql->find("source") != std::string_view::npos;
}

// The one integer that `sql` gives.
Result<int64_t> one_integer(Connection& conn, const char* sql) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return fail(ErrorKind::sqlite, SQLITE_ERROR, str_cat("no row from ", sql));
  return stmt->int_column(0);
}

// The rows of the full-text index. Its docsize table holds one row per indexed
// note and counts from its own b-tree; counting the index itself reads every
// row of it.
Result<int64_t> count_indexed(Connection& conn) {
  if (auto counted = one_integer(conn, "SELECT count(*) FROM items_fts_docsize")) return counted;
  return one_integer(conn, "SELECT count(*) FROM items_fts");
}

// Whether the three triggers that keep the index current were already there.
bool index_triggers_exist(Connection& conn) {
  auto found = one_integer(conn,
                           "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND "
                           "name IN ('items_ai', 'items_ad', 'items_au')");
  return found && *found == 3;
}

// Whether the index holds as many rows as there are notes. Counting both reads
// every page of two b-trees, linear in the notes, so a database whose index has
// been kept by its triggers since an open found it whole is trusted, after a
// look at both ends of the two key ranges, which costs the same at any size and
// catches notes written while the triggers were missing.
Result<bool> index_is_whole(Connection& conn, bool kept_by_triggers) {
  if (kept_by_triggers) {
    auto ends = [&](const char* table) -> Result<std::pair<int64_t, int64_t>> {
      auto low = one_integer(conn, str_cat("SELECT coalesce(min(rowid), 0) FROM ", table).c_str());
      if (!low) return std::unexpected(low.error());
      auto high = one_integer(conn, str_cat("SELECT coalesce(max(rowid), 0) FROM ", table).c_str());
      if (!high) return std::unexpected(high.error());
      return std::pair{*low, *high};
    };
    auto notes = ends("items");
    if (!notes) return std::unexpected(notes.error());
    auto indexed = ends("items_fts_docsize");
    if (indexed && *indexed == *notes) return true;
  }
  auto indexed = count_indexed(conn);
  if (!indexed) return std::unexpected(indexed.error());
  auto items = one_integer(conn, "SELECT count(*) FROM items");
  if (!items) return std::unexpected(items.error());
  return *indexed == *items;
}

// The schema version this code leaves behind. A database that records it has
// run every migration step below; any other value runs them all again.
constexpr int64_t kSchemaVersion = 1;

// The journal settings. The busy handler does not cover every lock a first
// switch into WAL meets beside another connection doing the same, so a busy
// answer is tried again for as long as the busy time-out.
Result<void> set_journal(Connection& conn) {
  constexpr int kPauseMs = 10;
  for (int waited = 0;; waited += kPauseMs) {
    auto set = conn.exec(detail::kJournalPragmas);
    if (set || (set.error().native & 0xFF) != SQLITE_BUSY || waited >= detail::kBusyTimeoutMs) {
      return set;
    }
    sqlite3_sleep(kPauseMs);
  }
}

// Steps 4 to 10 of the open. The steps and the full-text check run in one
// write transaction: no writer lands between the counts and the refill, and
// no other connection ever sees the index part-filled.
Result<void> migrate(Connection& conn) {
  if (auto r = set_journal(conn); !r) return r;
  std::vector<std::string> purged_paths;
  {
    auto tx = detail::Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto version = one_integer(conn, "PRAGMA user_version");
    if (!version) return std::unexpected(version.error());
    const bool recorded = *version == kSchemaVersion;
    if (!recorded) {
      if (auto r = conn.exec(detail::kSchemaBatch); !r) return r;
      for (const char* column : {"deleted_at TEXT", "source_app TEXT", "source_url TEXT",
                                 "source_title TEXT", "pinned INTEGER NOT NULL DEFAULT 0"}) {
        // On a database that has them these fail with "duplicate column".
        (void)conn.exec(str_cat("ALTER TABLE items ADD COLUMN ", column).c_str());
      }
      if (auto r = conn.exec("CREATE INDEX IF NOT EXISTS items_trash ON items(deleted_at);"); !r) {
        return r;
      }
    }
    purged_paths = purge_old_trash(conn);
    const bool fts_current = fts_table_is_current(conn);
    if (!fts_current) {
      if (auto r = conn.exec(detail::kRebuildBatch); !r) return r;
      if (auto r = conn.exec(detail::kDropTriggersBatch); !r) return r;
    }
    const bool kept_by_triggers = recorded && fts_current && index_triggers_exist(conn);
    if (auto r = conn.exec(detail::kTriggersBatch); !r) return r;
    auto whole = index_is_whole(conn, kept_by_triggers);
    if (!whole) return std::unexpected(whole.error());
    if (!*whole) {
      if (auto r = conn.exec(detail::kReindexBatch); !r) return r;
    }
    if (!recorded) {
      if (auto r = conn.exec(str_cat("PRAGMA user_version = ", kSchemaVersion).c_str()); !r) {
        return r;
      }
    }
    if (auto r = tx->commit(); !r) return r;
  }
  detail::delete_unreferenced_files(conn, purged_paths);
  return {};
}

}  // namespace

Result<Store> store_open(const Clock& clock) {
  const fs::path dir = data_dir();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(io_error(ec.value(), str_cat("create ", dir.string())));
  move_earlier_database(dir);
  auto db = detail::open_database((dir / "vorn.db").string());
  if (!db) return std::unexpected(db.error());
  auto conn = std::make_unique<Connection>(std::move(*db), clock, dir);
  if (auto migrated = migrate(*conn); !migrated) return std::unexpected(migrated.error());
  return Store(std::move(conn));
}

}  // namespace vorn::store
