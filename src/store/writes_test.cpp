/*
 * Exercises the store's write calls through the StoreTest fixture, where each test gets a newly
 * opened store with its clock at kNow, and its first note takes id 1. Results are checked through
 * the store's own reads and through a second raw connection. That connection also plants SQLite
 * triggers that abort a statement, so a write can be made to fail partway through. Attachment
 * files are written either inside the data directory or elsewhere in the test home, which shows
 * which files deletion removes.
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
using vorn::testing::test_home;
using vorn::testing::write_file;

class WritesTest : public StoreTest {
 protected:
  // Writes a small file under the data directory's attachments folder and returns its path.
  fs::path attachment(const std::string& name) {
    return write_file(data_dir() / "attachments" / name, "bytes");
  }
  std::string column(int64_t id, const std::string& name) {
    return db_.value("SELECT " + name + " FROM items WHERE id = " + std::to_string(id));
  }
  RawDb db_;
};

// On a fresh store the first note is id 1, which lets these tests use literal ids.
TEST_F(WritesTest, DoneStampsAndClearsDoneAt) {
  add("task");
  ASSERT_THAT(set_done(store(), 1, true), IsOk());
  EXPECT_EQ(column(1, "done"), "1");
  EXPECT_EQ(column(1, "done_at"), format_stored_time(kNow));
  ASSERT_THAT(set_done(store(), 1, false), IsOk());
  EXPECT_EQ(column(1, "done"), "0");
  EXPECT_EQ(column(1, "done_at"), "NULL");
}

TEST_F(WritesTest, TrashAndRestoreKeepEverythingElse) {
  add("keep me", "work");
  ASSERT_THAT(set_done(store(), 1, true), IsOk());
  ASSERT_THAT(set_pinned(store(), 1, true), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, "/a.png"), IsOk());
  ASSERT_THAT(trash_item(store(), 1), IsOk());
  EXPECT_EQ(column(1, "deleted_at"), format_stored_time(kNow));
  ASSERT_THAT(restore_item(store(), 1), IsOk());
  auto rows = list_items(store(), {});
  ASSERT_THAT(rows, IsOk());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].section(), "work");
  EXPECT_TRUE((*rows)[0].done);
  EXPECT_TRUE((*rows)[0].pinned);
  EXPECT_EQ(attachments_for(store(), 1), std::vector<std::string>{"/a.png"});
}

// Sections a, b, c, a, b give ids 1 to 5. Notes 1, 2, 3 and 5 are done, and note 5 is trashed at
// kNow. After one hour, only notes 1 to 3 get the new stamp. Note 4 is not done and stays NULL,
// and note 5 keeps its kNow stamp.
TEST_F(WritesTest, TrashDoneItemsTakesOnlyDoneLiveNotes) {
  for (const char* section : {"a", "b", "c", "a", "b"}) add("n", section);
  for (int64_t id : {1, 2, 3, 5}) ASSERT_THAT(set_done(store(), id, true), IsOk());
  ASSERT_THAT(trash_item(store(), 5), IsOk());
  const std::string earlier = column(5, "deleted_at");
  clock_.advance(std::chrono::hours(1));
  ASSERT_THAT(trash_done_items(store()), IsOk());
  const std::string now = format_stored_time(clock_.now());
  for (int64_t id : {1, 2, 3}) EXPECT_EQ(column(id, "deleted_at"), now) << id;
  EXPECT_EQ(column(4, "deleted_at"), "NULL");
  EXPECT_EQ(column(5, "deleted_at"), earlier);
}

// Note 1 has four attachments: its own file, one shared with note 2, one outside the data
// directory, and a path whose file never existed. Only its own file should disappear. The
// items_fts check shows the full-text row goes with the note.
TEST_F(WritesTest, DeleteForeverRemovesRowsThenOnlyOwnUnsharedFiles) {
  add("doomed");
  add("neighbour");
  const auto own = attachment("1-own.png");
  const auto shared = attachment("1-shared.png");
  const auto outside = write_file(test_home() / "Desktop/keep.png", "bytes");
  ASSERT_THAT(add_attachment(store(), 1, own.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, shared.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, outside.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, (data_dir() / "attachments/gone.png").string()), IsOk());
  ASSERT_THAT(add_attachment(store(), 2, shared.string()), IsOk());
  ASSERT_THAT(delete_item_forever(store(), 1), IsOk());
  EXPECT_EQ(item_text(store(), 1), std::nullopt);
  EXPECT_TRUE(attachments_for(store(), 1).empty());
  EXPECT_EQ(db_.value("SELECT count(*) FROM items_fts WHERE rowid = 1"), "0");
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(shared));
  EXPECT_TRUE(fs::exists(outside));
}

// The trigger aborts the note's delete after the attachment rows were already deleted in the same
// transaction. Those rows still being there shows that the whole transaction was undone.
TEST_F(WritesTest, AFailedDeleteForeverKeepsTheNoteItsRowsAndFiles) {
  add("protected");
  const auto file = attachment("1-file.png");
  ASSERT_THAT(add_attachment(store(), 1, file.string()), IsOk());
  db_.exec("CREATE TRIGGER no_delete BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'no'); END;");
  auto result = delete_item_forever(store(), 1);
  ASSERT_THAT(result, HasErrorKind(ErrorKind::sqlite));
  EXPECT_EQ(result.error().native, SQLITE_CONSTRAINT_TRIGGER);
  EXPECT_EQ(item_text(store(), 1), "protected");
  EXPECT_EQ(attachments_for(store(), 1), std::vector<std::string>{file.string()});
  EXPECT_TRUE(fs::exists(file));
}

// Emptying an empty trash succeeds. With notes 1 and 3 trashed, only note 2 remains afterwards.
TEST_F(WritesTest, EmptyTrashDeletesEveryTrashedNote) {
  ASSERT_THAT(empty_trash(store()), IsOk());
  for (int i = 0; i < 3; ++i) add("n");
  ASSERT_THAT(trash_item(store(), 1), IsOk());
  ASSERT_THAT(trash_item(store(), 3), IsOk());
  ASSERT_THAT(empty_trash(store()), IsOk());
  EXPECT_EQ(db_.value("SELECT group_concat(id) FROM items"), "2");
  EXPECT_EQ(trash_count(store()), 0);
}

// Note 2 is trashed yet still counted and moved, so the count is 3.
TEST_F(WritesTest, DeleteFolderMovesEveryNoteAndReportsTheCount) {
  for (int i = 0; i < 3; ++i) add("n", "trip");
  add("other", "home");
  ASSERT_THAT(trash_item(store(), 2), IsOk());
  ASSERT_THAT(upsert_folder(store(), "trip", "plane"), IsOk());
  EXPECT_EQ(delete_folder(store(), "trip", "notes"), 3);
  EXPECT_EQ(db_.value("SELECT group_concat(section) FROM items"), "notes,notes,notes,home");
  EXPECT_EQ(db_.value("SELECT count(*) FROM folders"), "0");
  // A category without a folder row still moves.
  EXPECT_EQ(delete_folder(store(), "home", "notes"), 1);
}

// The folder trigger fails the second statement after the first has already committed its move.
TEST_F(WritesTest, DeleteFolderFailingOnTheFolderRowLeavesTheNotesMoved) {
  add("n", "trip");
  ASSERT_THAT(upsert_folder(store(), "trip", "plane"), IsOk());
  db_.exec("CREATE TRIGGER keep BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'keep'); END;");
  auto result = delete_folder(store(), "trip", "notes");
  ASSERT_THAT(result, HasErrorKind(ErrorKind::sqlite));
  EXPECT_EQ(column(1, "section"), "notes");
  EXPECT_EQ(db_.value("SELECT name FROM folders"), "trip");
}

// Re-upserting "a" changes its icon and places it after "b" by rowid.
TEST_F(WritesTest, UpsertFolderReplacesTheIconAndMovesItLast) {
  ASSERT_THAT(upsert_folder(store(), "a", "folder"), IsOk());
  ASSERT_THAT(upsert_folder(store(), "b", "folder"), IsOk());
  ASSERT_THAT(upsert_folder(store(), "a", "star"), IsOk());
  EXPECT_EQ(db_.rows("SELECT name, icon FROM folders ORDER BY rowid"),
            (std::vector<std::vector<std::string>>{{"b", "folder"}, {"a", "star"}}));
}

// Of four removals, only the first deletes a file. The second names no row, the third's file is
// outside the data directory, and the fourth's path climbs out of it and matches no row.
TEST_F(WritesTest, RemoveAttachmentDeletesOnlyTheFileOfARemovedRow) {
  add("n");
  const auto attached = attachment("1-a.png");
  const auto unattached = attachment("1-b.png");
  const auto outside = write_file(test_home() / "outside.png", "bytes");
  ASSERT_THAT(add_attachment(store(), 1, attached.string()), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, outside.string()), IsOk());
  ASSERT_THAT(remove_attachment(store(), 1, attached.string()), IsOk());
  ASSERT_THAT(remove_attachment(store(), 1, unattached.string()), IsOk());
  ASSERT_THAT(remove_attachment(store(), 1, outside.string()), IsOk());
  ASSERT_THAT(remove_attachment(store(), 1, (data_dir() / "attachments/../../../x").string()),
              IsOk());
  EXPECT_FALSE(fs::exists(attached));
  EXPECT_TRUE(fs::exists(unattached)) << "no row named it";
  EXPECT_TRUE(fs::exists(outside)) << "outside the data directory";
  EXPECT_TRUE(attachments_for(store(), 1).empty());
}

TEST_F(WritesTest, CapturedInsertStoresItsSourceAndFailuresAreReported) {
  ASSERT_TRUE(
      add_captured_item(store(), "quote", "clipped", "Safari", "https://a.example", std::nullopt));
  EXPECT_EQ(db_.rows("SELECT text, section, created_at, source_app, source_url, source_title "
                     "FROM items"),
            (std::vector<std::vector<std::string>>{{"quote", "clipped", format_stored_time(kNow),
                                                    "Safari", "https://a.example", "NULL"}}));
  db_.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN new.text = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The trigger refuses text "bad", so both insert calls fail with the trigger's constraint code.
  // Note 1 is untouched apart from the later edits.
  auto refused =
      add_captured_item(store(), "bad", "clipped", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_THAT(refused, HasErrorKind(ErrorKind::sqlite));
  EXPECT_EQ(refused.error().native, SQLITE_CONSTRAINT_TRIGGER);
  EXPECT_THAT(add_item(store(), "bad", "notes"), HasErrorKind(ErrorKind::sqlite));
  EXPECT_THAT(update_text(store(), 1, "edited"), IsOk());
  EXPECT_THAT(move_to_section(store(), 1, "notes"), IsOk());
  // An update that matches no row still reports success.
  EXPECT_TRUE(update_text(store(), 999, "no such note"));  // matches no row: success
  EXPECT_EQ(db_.rows("SELECT text, section FROM items"),
            (std::vector<std::vector<std::string>>{{"edited", "notes"}}));
}

// A second store opened on the same database inserts after this one. That insert gets id 3, and it
// makes last_item_id differ from the id returned here.
TEST_F(WritesTest, AnInsertGivesItsOwnIdWhateverOthersInserted) {
  add("older");
  auto other = store_open(clock_);
  ASSERT_THAT(other, IsOk());
  auto mine = add_item_returning_id(store(), "mine", "work");
  ASSERT_THAT(mine, IsOk());
  ASSERT_THAT(add_item(*other, "theirs", "clipped"), IsOk());
  EXPECT_EQ(*mine, 2);
  EXPECT_EQ(column(*mine, "text"), "mine");
  EXPECT_EQ(column(*mine, "section"), "work");
  EXPECT_EQ(last_item_id(store()), 3);
  // The full-text row comes with it.
  EXPECT_EQ(db_.value("SELECT rowid FROM items_fts WHERE items_fts MATCH 'mine'"), "2");

  db_.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN new.text = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // The refused insert adds no row, so the count stays 3.
  EXPECT_THAT(add_item_returning_id(store(), "bad", "notes"), HasErrorKind(ErrorKind::sqlite));
  EXPECT_EQ(db_.value("SELECT count(*) FROM items"), "3");
}

// An empty view is stored as empty text, not as NULL.
TEST_F(WritesTest, AnEmptyViewIsStoredAsEmptyText) {
  ASSERT_THAT(add_item(store(), std::string_view{}, "notes"), IsOk());
  EXPECT_EQ(column(1, "text"), "");
}

// HOME is removed after the open, yet the attachment file is still deleted. The store therefore
// resolved its data directory when it was opened.
TEST_F(WritesTest, FileDeletionUsesTheStoresOwnDataDirectory) {
  add("n");
  const auto file = attachment("1-a.png");
  ASSERT_THAT(add_attachment(store(), 1, file.string()), IsOk());
  unsetenv("HOME");  // an open store no longer depends on the environment
  ASSERT_THAT(delete_item_forever(store(), 1), IsOk());
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace vorn::store
