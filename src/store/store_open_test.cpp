/*
 * Tests of store_open run against a real data directory. Some tests open the store from a clean
 * home, and others use the StoreTest fixture's store. A RawDb connection beside the store damages
 * or rewrites the file between opens and then reads back what the open left. The cases cover the
 * first run, the user_version gate on the schema steps, the move of the earlier brindell.db with
 * its write-ahead log, the purge of old trash and its files, the full-text index checks, and the
 * ways the open can fail.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/testing/matchers.h"
#include "base/testing/test_env.h"
#include "store/testing/store_fixture.h"

namespace vorn::store {
namespace {

namespace fs = std::filesystem;
using testing::kNow;
using testing::RawDb;
using testing::StoreTest;
using vorn::testing::HasErrorKind;
using vorn::testing::IsOk;
using vorn::testing::read_file;
using vorn::testing::test_home;
using vorn::testing::write_file;

std::vector<std::string> column_names(RawDb& db, const std::string& table) {
  std::vector<std::string> names;
  for (auto& row : db.rows("PRAGMA table_info(" + table + ")")) names.push_back(row[1]);
  return names;
}

// A failed result gives an empty list, so a failure shows up as a mismatch against the expected
// ids rather than as an access to a missing value.
std::vector<int64_t> ids_of(const Result<std::vector<ItemRow>>& rows) {
  std::vector<int64_t> ids;
  if (rows) {
    for (const auto& row : *rows) ids.push_back(row.id);
  }
  return ids;
}

TEST(StoreOpen, FirstRunCreatesTheDirectoryAndTheCurrentSchema) {
  ManualClock clock(kNow);
  auto store = store_open(clock);
  ASSERT_THAT(store, IsOk());
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "vorn.db"));
  RawDb db;
  // The five columns after done_at are the ones migrate adds with ALTER TABLE, so they come after
  // the six of the base table.
  EXPECT_EQ(column_names(db, "items"),
            (std::vector<std::string>{"id", "text", "section", "done", "created_at", "done_at",
                                      "deleted_at", "source_app", "source_url", "source_title",
                                      "pinned"}));
  EXPECT_EQ(db.value("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "3");
  EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name IN "
                     "('items_done_id','attachments_item','items_trash')"),
            "3");
}

TEST_F(StoreTest, ReopeningACurrentDatabaseChangesNothing) {
  add("first");
  ASSERT_THAT(add_attachment(store(), 1, "/x.png"), IsOk());
  RawDb db;
  // Type, name and sql together show that the reopen neither recreated nor redefined any table,
  // index or trigger.
  const auto schema = db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
  reopen();
  EXPECT_EQ(db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), schema);
  EXPECT_EQ(db.value("SELECT count(*) FROM items_fts"), "1");
  EXPECT_EQ(ids_of(list_items(store(), {.search = "first"})), std::vector<int64_t>{1});
}

TEST_F(StoreTest, MovesInboxNotesToClippedOnOpen) {
  add("old capture", "inbox");
  reopen();
  auto rows = list_items(store(), {});
  ASSERT_THAT(rows, IsOk());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].section(), "clipped");
}

TEST_F(StoreTest, OnlyADatabaseWithoutTheCurrentVersionRunsTheSchemaSteps) {
  RawDb db;
  EXPECT_EQ(db.value("PRAGMA user_version"), "1");
  add("filed later", "inbox");
  // The fixture's store is closed first, so the open below is the only store connection.
  store_.reset();
  ASSERT_TRUE(store_open(clock_));
  // The stored version is 1 here, so migrate skips the schema batch and the "inbox" note keeps its
  // section.
  EXPECT_EQ(db.value("SELECT section FROM items"), "inbox") << "a current database skips them";
  for (const char* version : {"0", "2", "-1"}) {  // earlier, later, unknown
    SCOPED_TRACE(version);
    // The section is reset every round, so each "clipped" below comes from that round's open and
    // not from an earlier one.
    db.exec("UPDATE items SET section = 'inbox'");
    db.exec(std::string("PRAGMA user_version = ") + version);
    // For 0, 2 and -1 alike the value differs from kSchemaVersion, so each open runs the schema
    // steps again and writes 1 back.
    ASSERT_TRUE(store_open(clock_));
    EXPECT_EQ(db.value("SELECT section FROM items"), "clipped");
    EXPECT_EQ(db.value("PRAGMA user_version"), "1");
  }
}

// Builds brindell.db whose last note lives only in its write-ahead log.
void make_earlier_database_with_log(const fs::path& dir) {
  fs::create_directories(dir);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "brindell.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE items (id INTEGER PRIMARY KEY, text TEXT NOT NULL,"
                         " section TEXT NOT NULL DEFAULT 'notes', done INTEGER NOT NULL DEFAULT 0,"
                         " created_at TEXT NOT NULL, done_at TEXT);"
                         "PRAGMA wal_checkpoint(TRUNCATE);"
                         "INSERT INTO items (text, created_at) "
                         "VALUES ('only in the log', '2026-01-01T00:00:00+00:00');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Without this, closing the only connection would checkpoint the log into the file and delete
  // it, and the test would have no log-only note to lose.
  int off = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &off);
  sqlite3_close(db);
  ASSERT_TRUE(fs::exists(dir / "brindell.db-wal"));
}

TEST(StoreOpen, MovesTheEarlierDatabaseWithTheNotesOfItsLog) {
  const fs::path dir = data_dir();
  make_earlier_database_with_log(dir);
  ManualClock clock(kNow);
  auto store = store_open(clock);
  ASSERT_THAT(store, IsOk());
  // The note survives although the side files are gone, which shows the checkpoint flushed the log
  // into the file before they were removed.
  EXPECT_FALSE(fs::exists(dir / "brindell.db"));
  EXPECT_FALSE(fs::exists(dir / "brindell.db-wal"));
  EXPECT_FALSE(fs::exists(dir / "brindell.db-shm"));
  EXPECT_EQ(last_item_text(*store), "only in the log");
}

TEST(StoreOpen, KeepsTheLogOfAnEarlierDatabaseThatCannotBeOpened) {
  const fs::path dir = data_dir();
  // The earlier database cannot be opened, so the checkpoint reports false. The folder is still
  // renamed to vorn.db, and the side files are renamed with it instead of being deleted.
  fs::create_directories(dir / "brindell.db");  // a folder: SQLite cannot open it
  write_file(dir / "brindell.db-wal", "log bytes");
  write_file(dir / "brindell.db-shm", "index bytes");
  ManualClock clock(kNow);
  EXPECT_FALSE(store_open(clock));  // vorn.db is that folder now
  EXPECT_TRUE(fs::is_directory(dir / "vorn.db"));
  EXPECT_EQ(read_file(dir / "vorn.db-wal"), "log bytes");
  EXPECT_EQ(read_file(dir / "vorn.db-shm"), "index bytes");
}

TEST(StoreOpen, LeavesTheEarlierDatabaseWhenBothExist) {
  const fs::path dir = data_dir();
  ManualClock clock(kNow);
  ASSERT_THAT(store_open(clock), IsOk());
  // vorn.db already exists, so the move is skipped and this file stays as written.
  write_file(dir / "brindell.db", "earlier");
  ASSERT_THAT(store_open(clock), IsOk());
  EXPECT_EQ(read_file(dir / "brindell.db"), "earlier");
}

TEST_F(StoreTest, PurgesTrashOlderThanThirtyDaysWithItsAttachments) {
  const fs::path attachments = data_dir() / "attachments";
  const auto old_file = write_file(attachments / "1-old.png", "png");
  const auto kept_file = write_file(attachments / "2-kept.png", "png");
  const auto outside = write_file(test_home() / "elsewhere.png", "png");
  const int64_t old_note = add("trashed long ago");
  const int64_t recent_note = add("trashed recently");
  const int64_t sharer = add("live note sharing a file");
  ASSERT_THAT(add_attachment(store(), old_note, old_file.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), old_note, outside.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), old_note, kept_file.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), sharer, kept_file.string()), IsOk());
  // This path differs from old_file by its suffix, so the kept recent note does not keep old_file
  // alive.
  ASSERT_THAT(add_attachment(store(), recent_note, old_file.string() + ".recent"), IsOk());
  RawDb db;
  // Ids 1 and 2 are old_note and recent_note, the first two notes this fixture adds. The cutoff is
  // now minus 2,592,000 s, so kNow − 2,592,001 falls one second before it and the note is purged.
  db.exec("UPDATE items SET deleted_at = '" + format_stored_time({kNow.seconds - 2'592'001, 0}) +
          "' WHERE id = 1");
  // Twenty-nine days is kNow − 2,505,600, which is after the cutoff, so this trashed note stays.
  db.exec("UPDATE items SET deleted_at = '" + format_stored_time({kNow.seconds - 29 * 86'400, 0}) +
          "' WHERE id = 2");
  reopen();
  EXPECT_EQ(item_text(store(), old_note), std::nullopt);
  EXPECT_EQ(item_text(store(), recent_note), "trashed recently");
  EXPECT_TRUE(attachments_for(store(), old_note).empty());
  EXPECT_FALSE(fs::exists(old_file));
  EXPECT_TRUE(fs::exists(outside)) << "a path outside the data directory is never deleted";
  EXPECT_TRUE(fs::exists(kept_file)) << "a file another note still names stays";
  // Only notes 2 and 3 remain, and the purge of note 1 inside the open's transaction took its
  // index row with it.
  EXPECT_EQ(db.value("SELECT count(*) FROM items_fts"), "2");
}

TEST_F(StoreTest, RebuildsAFullTextTableOfAnEarlierShape) {
  // Both shapes fail fts_table_is_current: the first holds "content=", and the second has no
  // "source" column. Either one makes the open rebuild the table.
  const char* earlier_shapes[] = {
      "CREATE VIRTUAL TABLE items_fts USING fts5(text, content='items', content_rowid='id');",
      "CREATE VIRTUAL TABLE items_fts USING fts5(text);",
  };
  for (const char* shape : earlier_shapes) {
    SCOPED_TRACE(shape);
    // Each round adds one more "findme" note. The search count must therefore equal the count of
    // all notes, which shows every note was indexed again.
    add(std::string("findme ") + shape);
    RawDb db;
    db.exec(std::string("DROP TRIGGER items_ai; DROP TRIGGER items_ad; DROP TRIGGER items_au;"
                        "DROP TABLE items_fts;") +
            shape);
    reopen();
    EXPECT_NE(db.value("SELECT sql FROM sqlite_master WHERE name='items_fts'").find("source"),
              std::string::npos);
    EXPECT_EQ(db.value("SELECT count(*) FROM items_fts"), db.value("SELECT count(*) FROM items"));
    EXPECT_EQ(list_items(store(), {.search = "findme"})->size(),
              static_cast<std::size_t>(std::stoi(db.value("SELECT count(*) FROM items"))));
  }
}

TEST_F(StoreTest, RefillsAFullTextTableThatLostRows) {
  add("alpha");
  add("beta");
  RawDb db;
  // The loss shows either way: the key ends of items are 1..2 against 1..1 in the index, and the
  // counts are 2 against 1. Either check leads to a refill.
  db.exec("DELETE FROM items_fts WHERE rowid = 2");
  reopen();
  EXPECT_EQ(db.value("SELECT count(*) FROM items_fts"), "2");
  EXPECT_EQ(ids_of(list_items(store(), {.search = "beta"})), std::vector<int64_t>{2});
}

// A later open of a current database trusts an index its triggers kept, but
// refills one that lost notes while the triggers were missing, newest or
// between others, or that lost its newest row.
TEST_F(StoreTest, LaterOpensRefillAnIndexThatMissedNotes) {
  constexpr const char* kDropTriggers =
      "DROP TRIGGER items_ai; DROP TRIGGER items_ad; DROP TRIGGER items_au;";
  struct Damage {
    const char* sql;
    bool drops_triggers;
  };
  for (const Damage& damage : {
           // With the triggers dropped, index_triggers_exist is false, so the open counts both
           // tables in full: 4 notes against 3 indexed.
           Damage{"INSERT INTO items (text, section, created_at) "
                  "VALUES ('gamma', 'notes', '2026-01-01 00:00:00')",
                  true},
           Damage{"DELETE FROM items_fts WHERE rowid = (SELECT id FROM items WHERE text = 'beta')",
                  true},
           Damage{"DELETE FROM items_fts WHERE rowid = (SELECT max(id) FROM items)", false},
       }) {
    SCOPED_TRACE(damage.sql);
    add("alpha");
    add("beta");
    add("delta");
    RawDb db;
    if (damage.drops_triggers) db.exec(kDropTriggers);
    db.exec(damage.sql);
    reopen_current();
    EXPECT_EQ(db.value("SELECT count(*) FROM items_fts"), db.value("SELECT count(*) FROM items"));
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "3");
    // Emptying the notes lets each round start again from the same three added notes.
    db.exec("DELETE FROM items");
  }
}

TEST(StoreOpen, FailsWhenTheDataDirectoryCannotBeCreated) {
  ManualClock clock(kNow);
  // A regular file where the directory should be.
  write_file(test_home() / "Library/Application Support/Vorn", "not a folder");
  auto blocked = store_open(clock);
  ASSERT_THAT(blocked, HasErrorKind(ErrorKind::io));
  // A HOME in which nothing can be created, even by root.
  setenv("HOME", "/proc/self", 1);
  auto unwritable = store_open(clock);
  ASSERT_THAT(unwritable, HasErrorKind(ErrorKind::io));
}

TEST(StoreOpen, FailsOnADatabaseFileThatIsNotADatabase) {
  // 8192 bytes of 0x7f carry no SQLite header, so SQLite reports SQLITE_NOTADB, and the test
  // checks that code unmasked in native.
  write_file(data_dir() / "vorn.db", std::string(8192, '\x7f'));
  ManualClock clock(kNow);
  auto store = store_open(clock);
  ASSERT_THAT(store, HasErrorKind(ErrorKind::sqlite));
  EXPECT_EQ(store.error().native, SQLITE_NOTADB);
}

}  // namespace
}  // namespace vorn::store
