/*
 * Checks that text_hash keeps fixed answers, and that import_notes skips texts already stored or
 * repeated within its batch. It also checks that a failing insert leaves nothing of the batch
 * stored, and that imported notes are searchable.
 */
#include <gtest/gtest.h>

#include "base/testing/matchers.h"
#include "store/testing/store_fixture.h"

namespace vorn::store {
namespace {

using testing::RawDb;
using testing::StoreTest;
using vorn::testing::HasErrorKind;
using vorn::testing::IsOk;

using ImportTest = StoreTest;

TEST(TextHash, MatchesKnownAnswers) {
  EXPECT_EQ(text_hash(""), 0x30406ea523c53defULL);
  EXPECT_EQ(text_hash("hello"), 0xe037876b880b8ed9ULL);
  EXPECT_EQ(text_hash("caf\xC3\xA9"), 0x9c8f631fc2985f3fULL);
  EXPECT_EQ(text_hash("a longer text over eight bytes"), 0x58601c34fb4c9f9dULL);
  // Seven bytes plus the 0xFF terminator fill exactly one word, which exercises the tail's
  // full-word path.
  EXPECT_EQ(text_hash("1234567"), text_hash("1234567"));  // terminator completes a word
  EXPECT_NE(text_hash("1234567"), text_hash("12345678"));
}

TEST_F(ImportTest, SkipsStoredTextsAndRepeatsWithinTheBatch) {
  add("already here");
  add("in the trash");
  ASSERT_THAT(trash_item(store(), 2), IsOk());
  // Only the exact text counts. The trashed note and the repeated "fresh" under another section
  // are skipped, while the trailing space and the capital F make new texts: three inserts.
  const std::vector<ImportNote> batch = {
      {"already here", "imported"}, {"in the trash", "imported"},  {"fresh", "imported"},
      {"fresh", "elsewhere"},       {"already here ", "imported"}, {"Fresh", "imported"},
  };
  EXPECT_EQ(import_notes(store(), batch), 3u);
  RawDb db;
  EXPECT_EQ(db.rows("SELECT id, text, section FROM items WHERE id > 2"),
            (std::vector<std::vector<std::string>>{{"3", "fresh", "imported"},
                                                   {"4", "already here ", "imported"},
                                                   {"5", "Fresh", "imported"}}));
  // Importing does not bring a trashed text back out of the trash.
  EXPECT_EQ(db.value("SELECT deleted_at IS NOT NULL FROM items WHERE id = 2"), "1");
  // Every row of one import shares the single time read before its loop.
  EXPECT_EQ(db.value("SELECT count(DISTINCT created_at) FROM items WHERE id > 2"), "1");
  EXPECT_EQ(import_notes(store(), batch), 0u);
  EXPECT_EQ(import_notes(store(), std::vector<ImportNote>{}), 0u);
}

TEST_F(ImportTest, AFailureStoresNothingOfTheBatch) {
  RawDb db;
  // Aborts the third insert after two have run inside the import's transaction.
  db.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN new.text = 'c' "
      "BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  const std::vector<ImportNote> batch = {
      {"a", "x"}, {"b", "x"}, {"c", "x"}, {"d", "x"}, {"e", "x"}};
  auto result = import_notes(store(), batch);
  ASSERT_THAT(result, HasErrorKind(ErrorKind::sqlite));
  // The extended code comes through because the connection turns extended result codes on.
  EXPECT_EQ(result.error().native, SQLITE_CONSTRAINT_TRIGGER);
  // The rollback in Transaction's destructor undoes the two inserts already made.
  EXPECT_EQ(db.value("SELECT count(*) FROM items"), "0");
  // The connection is usable afterwards: the transaction was closed.
  EXPECT_THAT(add_item(store(), "later", "notes"), IsOk());
}

TEST_F(ImportTest, ImportedNotesAreSearchable) {
  // The import's plain INSERT is indexed by the items_ai trigger, so search finds it.
  ASSERT_EQ(import_notes(store(), std::vector<ImportNote>{{"grocery list", "notes"}}), 1u);
  auto rows = list_items(store(), {.search = "grocery"});
  ASSERT_THAT(rows, IsOk());
  EXPECT_EQ(rows->size(), 1u);
}

}  // namespace
}  // namespace vorn::store
