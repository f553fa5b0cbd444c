/*
 * Tests the small store reads against a fixture store. They cover empty results and the order and
 * counts of folders_with_counts. They also check that tally_sections over split id ranges merges
 * back into one result and that trash is counted where it should be. Further tests separate
 * checked from unchecked single-note reads and check pinned ids, the newest note and whether
 * commits from another connection are seen. RawDb writes to the database directly, both to plant a
 * value that is not text and to act as a second connection.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/testing/matchers.h"
#include "store/testing/store_fixture.h"

namespace vorn::store {
namespace {

using testing::RawDb;
using testing::StoreTest;
using vorn::testing::HasErrorKind;
using vorn::testing::IsOk;

using ReadsTest = StoreTest;

TEST_F(ReadsTest, AnEmptyStoreReadsAsEmpty) {
  EXPECT_EQ(folders_with_counts(store()), std::vector<FolderRow>{});
  EXPECT_EQ(section_counts(store()), std::vector<SectionCount>{});
  EXPECT_EQ(trash_count(store()), 0);
  EXPECT_TRUE(pinned_ids(store()).empty());
  EXPECT_EQ(last_item_id(store()), std::nullopt);
  EXPECT_EQ(last_item_text(store()), std::nullopt);
  EXPECT_EQ(last_item_id_checked(store()).value(), std::nullopt);
}

TEST_F(ReadsTest, FoldersComeFirstThenCategoriesOfLiveNotes) {
  add("a", "reading");  // 1
  add("b", "recipes");  // 2
  add("c", "reading");  // 3
  add("d", "gone");     // 4, trashed: its category vanishes
  ASSERT_THAT(set_done(store(), 3, true), IsOk());
  ASSERT_THAT(trash_item(store(), 4), IsOk());
  ASSERT_THAT(upsert_folder(store(), "work", "briefcase"), IsOk());
  ASSERT_THAT(upsert_folder(store(), "recipes", "fork"), IsOk());
  // Worked: work has no notes, recipes holds open note 2, reading holds open note 1 and done note
  // 3, and gone is absent because its only note is trashed.
  EXPECT_EQ(folders_with_counts(store()), (std::vector<FolderRow>{{"work", "briefcase", 0, 0},
                                                                  {"recipes", "fork", 1, 0},
                                                                  {"reading", "folder", 1, 1}}));
  // Saving a folder again moves it behind the others.
  ASSERT_THAT(upsert_folder(store(), "work", "bag"), IsOk());
  // work now sits after recipes, with its new icon.
  EXPECT_EQ(folders_with_counts(store())->at(1), (FolderRow{"work", "bag", 0, 0}));
}

// Counted in two id ranges and merged, the categories are those of one count,
// wherever the ranges meet.
TEST_F(ReadsTest, TalliesOfTwoIdRangesMergeIntoTheCategories) {
  const char* sections[] = {"reading", "recipes", "reading", "work", "x", "recipes", "y"};
  for (const char* section : sections) add(section, section);
  ASSERT_THAT(set_done(store(), 3, true), IsOk());
  ASSERT_THAT(trash_item(store(), 5), IsOk());
  ASSERT_THAT(upsert_folder(store(), "work", "briefcase"), IsOk());
  const auto whole = folders_with_counts(store());
  ASSERT_THAT(whole, IsOk());
  // Splits after every id from 0 to 7, including splits that leave one range empty; note 5 in x is
  // trashed, so x appears in neither half.
  for (int64_t middle = 0; middle <= 7; ++middle) {
    auto older = tally_sections(store(), INT64_MIN, middle);
    auto newer = tally_sections(store(), middle + 1, INT64_MAX);
    ASSERT_THAT(older, IsOk());
    ASSERT_THAT(newer, IsOk());
    const std::vector<SectionTally> halves[] = {*older, *newer};
    EXPECT_EQ(folders_with_counts(store(), halves), whole) << "split after " << middle;
  }
}

TEST_F(ReadsTest, TrashedNotesCountInSectionsAndTrashButNotInFolders) {
  add("a", "x");
  add("b", "y");
  add("c", "x");
  ASSERT_THAT(trash_item(store(), 3), IsOk());
  // section_counts includes the trashed note 3; folders_with_counts counts only live note 1 in x.
  EXPECT_EQ(section_counts(store()), (std::vector<SectionCount>{{"x", 2}, {"y", 1}}));
  EXPECT_EQ(trash_count(store()), 1);
  EXPECT_EQ(folders_with_counts(store())->at(0), (FolderRow{"x", "folder", 1, 0}));
}

TEST_F(ReadsTest, SingleNoteReadsTellMissingFromFailed) {
  add("typed");
  ASSERT_THAT(add_captured_item(store(), "captured", "clipped", "Mail", std::nullopt, "Inbox"),
              IsOk());
  EXPECT_EQ(item_text(store(), 1), "typed");
  // A typed note has every source field absent, while the capture's missing URL stays absent
  // between its app and title.
  EXPECT_EQ(item_source(store(), 1), ItemSource{});
  EXPECT_EQ(item_source(store(), 2), (ItemSource{"Mail", std::nullopt, "Inbox"}));
  EXPECT_EQ(item_text(store(), 42), std::nullopt);
  EXPECT_EQ(item_source(store(), 42), std::nullopt);
  // The checked read succeeds with an empty optional for a missing note.
  EXPECT_EQ(item_text_checked(store(), 42).value(), std::nullopt);

  RawDb db;
  db.exec("UPDATE items SET text = X'00' WHERE id = 1");  // a value that is not text
  // The unchecked read turns the failure into nullopt, like a missing note; only the checked read
  // reports it.
  EXPECT_EQ(item_text(store(), 1), std::nullopt);
  auto failed = item_text_checked(store(), 1);
  ASSERT_THAT(failed, HasErrorKind(ErrorKind::sqlite));
}

TEST_F(ReadsTest, PinnedIdsLeaveTrashedNotesOut) {
  for (int i = 0; i < 4; ++i) add("n");
  for (int64_t id : {1, 3, 4}) ASSERT_THAT(set_pinned(store(), id, true), IsOk());
  ASSERT_THAT(trash_item(store(), 3), IsOk());
  EXPECT_EQ(pinned_ids(store()), (std::vector<int64_t>{1, 4}));
}

TEST_F(ReadsTest, NewestNoteIncludesTheTrash) {
  add("older");
  add("newest");
  ASSERT_THAT(trash_item(store(), 2), IsOk());
  // last_item_id and last_item_text do not skip the trash.
  EXPECT_EQ(last_item_id(store()), 2);
  EXPECT_EQ(last_item_text(store()), "newest");
}

TEST_F(ReadsTest, CachedReadsSeeAnotherConnectionsCommit) {
  add("a", "x");
  EXPECT_EQ(section_counts(store())->size(), 1u);
  EXPECT_EQ(folders_with_counts(store())->size(), 1u);
  RawDb db;
  db.exec(
      "INSERT INTO items (text, section, created_at, pinned) "
      "VALUES ('b', 'y', '2026-01-01T00:00:00+00:00', 1);"
      "INSERT INTO folders (name) VALUES ('z');");
  EXPECT_EQ(section_counts(store())->size(), 2u);
  // Three rows: folder z from the table, then sections x and y.
  EXPECT_EQ(folders_with_counts(store())->size(), 3u);
  EXPECT_EQ(pinned_ids(store()), std::vector<int64_t>{2});
}

}  // namespace
}  // namespace vorn::store
