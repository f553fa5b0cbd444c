/*
 * Tests list_items and its helpers against a store built by the StoreTest fixture. The tests cover
 * filtering by done state, section and trash, full-text search and the expression built from it,
 * and preview truncation. They also cover how attachments are grouped, how long rows live, how
 * errors are reported and how ages are labelled. Each test adds notes through the fixture's add
 * helper, whose ids run from 1 in insertion order, then compares listings by id or by field. RawDb
 * writes to the database directly, either to plant values the store cannot read or to act as a
 * second connection.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/testing/matchers.h"
#include "store/testing/store_fixture.h"

namespace vorn::store {
namespace {

using testing::kNow;
using testing::RawDb;
using testing::StoreTest;
using vorn::testing::HasErrorKind;
using vorn::testing::IsOk;

// Keeps the listing's order, so the comparisons below also check that rows come back in ascending
// id order.
std::vector<int64_t> ids_of(const std::vector<ItemRow>& rows) {
  std::vector<int64_t> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// Copies the paths into owned strings so they compare with EXPECT_EQ as plain vectors.
std::vector<std::string> paths_of(const ItemRow& row) {
  return {row.attachments().begin(), row.attachments().end()};
}

// Adds a shared six-note fixture and an id-listing helper on top of StoreTest.
class ListItemsTest : public StoreTest {
 protected:
  // Ids 1..4 in "notes" (2 and 4 done, 4 trashed), 5..6 in "work" (6 done).
  void add_fixture() {
    // Every text contains the word note, which is why the filter test can repeat each case with
    // the search note and expect the same ids as with no search.
    for (int i = 1; i <= 6; ++i) add("note " + std::to_string(i), i <= 4 ? "notes" : "work");
    ASSERT_THAT(set_done(store(), 2, true), IsOk());
    ASSERT_THAT(set_done(store(), 4, true), IsOk());
    ASSERT_THAT(set_done(store(), 6, true), IsOk());
    // Note 4 is both done and trashed, so the trash case with done and section notes finds it,
    // while the trash with done=false finds nothing.
    ASSERT_THAT(trash_item(store(), 4), IsOk());
  }

  // Records a failed listing as a test failure but still returns an empty vector, so the calling
  // test goes on and reports every case.
  std::vector<int64_t> ids(const ListQuery& query) {
    auto rows = list_items(store(), query);
    EXPECT_THAT(rows, IsOk());
    return rows ? ids_of(*rows) : std::vector<int64_t>{};
  }
};

TEST_F(ListItemsTest, FiltersByDoneSectionAndTrash) {
  add_fixture();
  struct Case {
    std::optional<bool> done;
    std::optional<std::string> section;
    bool trash;
    std::vector<int64_t> expected;
  } cases[] = {
      {.trash = false, .expected = {1, 2, 3, 5, 6}},
      {.done = true, .trash = false, .expected = {2, 6}},
      {.done = false, .trash = false, .expected = {1, 3, 5}},
      {.done = false, .section = "notes", .trash = false, .expected = {1, 3}},
      {.section = "work", .trash = false, .expected = {5, 6}},
      {.trash = true, .expected = {4}},
      {.done = false, .trash = true, .expected = {}},
      {.done = true, .section = "notes", .trash = true, .expected = {4}},
      {.section = "nothing", .trash = false, .expected = {}},
  };
  // Each case runs twice, with an empty search and with note, showing that a search matching every
  // text filters exactly like no search.
  for (const auto& c : cases) {
    for (const char* search : {"", "note"}) {
      EXPECT_EQ(ids({.search = search, .done = c.done, .section = c.section, .trash = c.trash}),
                c.expected)
          << "done=" << (c.done ? int(*c.done) : -1) << " section=" << c.section.value_or("*")
          << " trash=" << c.trash << " search='" << search << "'";
    }
  }
}

// The newest rows of a listing are its last ones, alike in every field:
// for each filter and for counts below, at and above the listing's length.
TEST_F(ListItemsTest, TheNewestRowsAreTheListingsLastRowsAlike) {
  // Attachments and a pin make the compared fields differ between notes, so a newest row taken
  // from the wrong position or filled differently would show.
  add_fixture();
  ASSERT_THAT(add_attachment(store(), 3, "/a/three.png"), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, "/a/one.png"), IsOk());
  ASSERT_THAT(set_pinned(store(), 5, true), IsOk());
  // The empty query lists five live notes and the trash query lists only note 4, so counts 0, 1, 2
  // and 9 fall below, at and above a listing's length between them.
  const ListQuery queries[] = {{}, {.done = false}, {.section = "notes"}, {.trash = true}};
  for (const ListQuery& query : queries) {
    auto all = list_items(store(), query);
    ASSERT_THAT(all, IsOk());
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{9}}) {
      auto newest = list_newest_items(store(), query, count);
      ASSERT_THAT(newest, IsOk());
      // Worked: the empty query lists ids 1, 2, 3, 5, 6, so count 2 gives n = 2 and must return
      // listing rows 3 and 4, ids 5 and 6 in that order; count 9 returns all five.
      const std::size_t n = std::min(count, all->size());
      ASSERT_EQ(newest->size(), n) << count;
      for (std::size_t i = 0; i < n; ++i) {
        const ItemRow& a = (*all)[all->size() - n + i];
        const ItemRow& b = (*newest)[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.done, b.done);
        EXPECT_EQ(a.pinned, b.pinned);
        EXPECT_EQ(a.preview(), b.preview());
        EXPECT_EQ(a.section(), b.section());
        EXPECT_EQ(a.age_label(), b.age_label());
        EXPECT_EQ(paths_of(a), paths_of(b)) << a.id;
      }
    }
  }
}

TEST_F(ListItemsTest, BlankSearchListsAndPunctuationSearchFindsNothing) {
  add_fixture();
  // A search of only blank characters lists what no search lists, while one of only punctuation
  // builds an empty expression and finds nothing.
  EXPECT_EQ(ids({.search = " \t\xC2\xA0 "}), ids({}));
  EXPECT_EQ(ids({.search = "!!! -- \"\""}), std::vector<int64_t>{});
}

TEST_F(ListItemsTest, SearchFindsWordsWithInnerPunctuation) {
  add("an x-ray of the arm");      // 1
  add("e-mail the list");          // 2
  add("A+ notes for the exam");    // 3
  add("un café noir");             // 4
  add("3.5 kg of flour");          // 5
  add("xray without a hyphen");    // 6
  add("she said \"hi\" to them");  // 7
  struct Case {
    const char* search;
    std::vector<int64_t> expected;
  } cases[] = {
      {"x-ray", {1}},
      {"e-mail list!", {2}},
      {"A+ notes", {3}},
      {"café", {4}},
      {"cafe", {4}},
      {"3.5", {5}},
      {"xray", {6}},
      {"\"hi\"", {7}},
      {"CAF", {4}},
      {"the", {1, 2, 3, 7}},
      {"- the -", {1, 2, 3, 7}},
  };
  // Worked: cafe and CAF both find café, so matching ignores case and accents and works on
  // prefixes; the finds note 7 only through the prefix of them; xray misses x-ray; the lone dashes
  // in - the - are dropped.
  for (const auto& c : cases) EXPECT_EQ(ids({.search = c.search}), c.expected) << c.search;
}

TEST_F(ListItemsTest, SearchCoversTheSourceOfACapture) {
  // The capture's source app, URL and title are searched along with its text, so each lowercase
  // search below finds note 1 and never note 2.
  ASSERT_TRUE(add_captured_item(store(), "plain words", "clipped", "Firefox",
                                "https://example.org/recipes", "Lemon Tart"));
  add("nothing else");
  EXPECT_EQ(ids({.search = "firefox"}), std::vector<int64_t>{1});
  EXPECT_EQ(ids({.search = "lemon"}), std::vector<int64_t>{1});
  EXPECT_EQ(ids({.search = "example"}), std::vector<int64_t>{1});
}

TEST(SearchExpression, QuotesEachPieceAsAPrefixTerm) {
  struct Case {
    const char* search;
    const char* expected;
  } cases[] = {
      {"x-ray list!", R"("x-ray"* AND "list!"*)"},
      {"A+ notes", R"("A+"* AND "notes"*)"},
      {"café", R"("café"*)"},
      {"  a   b ", R"("a"* AND "b"*)"},
      {"he said \"hi\"", R"("he"* AND "said"* AND "hi"*)"},
      {"snake_case", R"("snake_case"*)"},
      {"_", R"("_"*)"},
      {"!!! ... --", ""},
      {"", ""},
  };
  // Worked: x-ray list! splits on whitespace into two pieces, each quoted with its inner and
  // trailing punctuation kept, starred and joined by AND. Quote marks are removed, runs of spaces
  // make no empty pieces, and a search with no piece left yields an empty expression.
  for (const auto& c : cases) EXPECT_EQ(build_search_expression(c.search), c.expected) << c.search;
}

TEST_F(ListItemsTest, ResultsAreInIdOrderNotRank) {
  add("apple");
  add("apple apple apple apple");
  add("an apple");
  // Note 2 repeats the word four times yet stays between 1 and 3: rows keep id order whatever the
  // strength of the match.
  EXPECT_EQ(ids({.search = "apple"}), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(ListItemsTest, PreviewIsTheFirst240Characters) {
  std::string text;
  // Three hundred characters cycling through multi-byte and single-byte ones, so a cut after 240
  // bytes, or one inside a character, would not equal the 240-character expected string.
  for (int i = 0; i < 300; ++i)
    text += (i % 3 == 0) ? "\xF0\x9F\x98\x80" : (i % 3 == 1 ? "é" : "a");
  add(text);
  add("short");
  auto rows = list_items(store(), {});
  ASSERT_THAT(rows, IsOk());
  std::string expected;
  for (int i = 0; i < 240; ++i)
    expected += (i % 3 == 0) ? "\xF0\x9F\x98\x80" : (i % 3 == 1 ? "é" : "a");
  EXPECT_EQ((*rows)[0].preview(), expected);
  EXPECT_EQ((*rows)[1].preview(), "short");
}

TEST_F(ListItemsTest, AttachesPathsInAttachOrderAndSkipsOrphans) {
  add("one");
  add("two");
  ASSERT_THAT(add_attachment(store(), 2, "/a/first.png"), IsOk());
  ASSERT_THAT(add_attachment(store(), 1, "/a/other.png"), IsOk());
  ASSERT_THAT(add_attachment(store(), 2, "/a/second.png"), IsOk());
  // No note 99 exists, so this path belongs to no listed row and must appear nowhere.
  ASSERT_THAT(add_attachment(store(), 99, "/a/orphan.png"), IsOk());
  ASSERT_THAT(add_attachment(store(), 2, "/a/third.png"), IsOk());
  RawDb db;
  db.exec("INSERT INTO attachments (item_id, path) VALUES (2, X'00')");  // unreadable: skipped
  auto rows = list_items(store(), {});
  ASSERT_THAT(rows, IsOk());
  ASSERT_EQ(rows->size(), 2u);
  // Row 1 is note 2: its three readable paths come in attach order, with note 1's attachment in
  // between left out.
  EXPECT_EQ(paths_of((*rows)[1]),
            (std::vector<std::string>{"/a/first.png", "/a/second.png", "/a/third.png"}));
  EXPECT_EQ(paths_of((*rows)[0]), std::vector<std::string>{"/a/other.png"});
}

TEST_F(ListItemsTest, AttachmentsFindTheirNotesFarForwardAndBack) {
  for (int i = 1; i <= 100; ++i) add("note " + std::to_string(i));
  RawDb db;
  db.exec("DELETE FROM items WHERE id % 3 = 0");                  // gaps between the listed ids
  // Deleting ids divisible by three also removes note 99, so its attachment, like that of 3, must
  // be dropped.
  const int64_t order[] = {2, 100, 1, 50, 49, 51, 99, 50, 3, 2};  // 3 is gone
  // The order jumps between low and high ids and back and repeats 2 and 50, so attachments must
  // reach their notes whatever their order relative to the listing.
  for (int64_t id : order)
    ASSERT_THAT(add_attachment(store(), id, "/p/" + std::to_string(id)), IsOk());
  auto rows = list_items(store(), {});
  ASSERT_THAT(rows, IsOk());
  std::map<int64_t, std::vector<std::string>> attached;
  for (const auto& row : *rows) {
    if (!row.attachments().empty()) attached[row.id] = paths_of(row);
  }
  EXPECT_EQ(attached, (std::map<int64_t, std::vector<std::string>>{
                          {1, {"/p/1"}},
                          {2, {"/p/2", "/p/2"}},
                          {49, {"/p/49"}},
                          {50, {"/p/50", "/p/50"}},
                          {100, {"/p/100"}},
                      }));
}

TEST_F(ListItemsTest, ACopiedRowKeepsItsTextsAfterTheListing) {
  add("kept preview", "work");
  ASSERT_THAT(add_attachment(store(), 1, "/a/kept.png"), IsOk());
  ItemRow copy;
  // A default ItemRow reports an empty preview and no attachments.
  EXPECT_EQ(copy.preview(), "");
  EXPECT_TRUE(copy.attachments().empty());
  {
    auto rows = list_items(store(), {});
    ASSERT_THAT(rows, IsOk());
    // The copy is taken inside the block, so the listing it came from is destroyed before the
    // checks below.
    copy = rows->front();
  }
  EXPECT_EQ(copy.preview(), "kept preview");
  EXPECT_EQ(copy.section(), "work");
  // The fixture clock is not advanced, so the age is under a minute and labels as now.
  EXPECT_EQ(copy.age_label(), "now");
  EXPECT_EQ(paths_of(copy), std::vector<std::string>{"/a/kept.png"});
}

TEST_F(ListItemsTest, ALiveListingKeepsItsTextsWhileLaterOnesReuseTheBlocksOfDroppedOnes) {
  // Previews of several 64 KiB blocks, a text of its own for each note and listing.
  auto text_of = [](int i, char fill) { return std::to_string(i) + std::string(230, fill); };
  for (int i = 1; i <= 800; ++i) add(text_of(i, 'a'));
  auto kept = list_items(store(), {});
  ASSERT_THAT(kept, IsOk());
  for (const char fill : {'b', 'c'}) {
    {
      // Made and destroyed before the updates, so the fresh listing after them is built while kept
      // stays alive.
      auto dropped = list_items(store(), {});
      ASSERT_THAT(dropped, IsOk());
    }
    for (int i = 1; i <= 800; ++i) ASSERT_THAT(update_text(store(), i, text_of(i, fill)), IsOk());
    auto fresh = list_items(store(), {});
    ASSERT_THAT(fresh, IsOk());
    ASSERT_EQ(fresh->size(), 800u);
    for (int i = 1; i <= 800; ++i) {
      ASSERT_EQ((*fresh)[i - 1].preview(), text_of(i, fill).substr(0, 240)) << i;
      // kept must still show the a texts after two rounds of updates and new listings, so a live
      // listing's previews are never overwritten by later ones.
      ASSERT_EQ((*kept)[i - 1].preview(), text_of(i, 'a').substr(0, 240)) << i;
    }
  }
}

TEST_F(ListItemsTest, AnUnreadableRowFailsAListingButEmptiesASearch) {
  add("fine");
  add("broken");
  RawDb db;
  // A blob in created_at makes note 2 unreadable.
  db.exec("UPDATE items SET created_at = X'41' WHERE id = 2");
  auto plain = list_items(store(), {});
  // A plain listing fails as a whole with an sqlite error, while the search that would match that
  // row returns an empty success.
  ASSERT_THAT(plain, HasErrorKind(ErrorKind::sqlite));
  auto search = list_items(store(), {.search = "broken"});
  ASSERT_THAT(search, IsOk());
  EXPECT_TRUE(search->empty());
}

TEST_F(ListItemsTest, SeesWritesOfAnotherConnectionOnTheNextCall) {
  add("mine");
  EXPECT_EQ(ids({}).size(), 1u);
  RawDb db;
  // RawDb acts as a second connection; the store's very next listing, plain or searched, includes
  // its insert.
  db.exec("INSERT INTO items (text, created_at) VALUES ('theirs', '2026-03-07T09:00:00+00:00')");
  EXPECT_EQ(ids({}), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ids({.search = "theirs"}), std::vector<int64_t>{2});
}

TEST(RelativeAgeLabel, CountsWholeUnitsThenFallsBackToTheDate) {
  struct Case {
    int64_t age_seconds;
    const char* label;
  } cases[] = {
      {0, "now"},      {59, "now"},    {60, "1m"},      {3'599, "59m"}, {3'600, "1h"},
      {86'399, "23h"}, {86'400, "1d"}, {604'799, "6d"}, {-600, "now"},
  };
  // Worked: 3,599 s is 59 whole minutes, 86,399 s is 23 whole hours and 604,799 s is 6 whole days,
  // while a time in the future, as with -600, labels as now.
  for (const auto& c : cases) {
    EXPECT_EQ(relative_age_label(format_stored_time({kNow.seconds - c.age_seconds, 0}), kNow),
              c.label)
        << c.age_seconds;
  }
  // 604,800 s before 2026-03-07T09:05:00Z is 2026-02-28.
  EXPECT_EQ(relative_age_label(format_stored_time({kNow.seconds - 604'800, 0}), kNow), "2/28/26");
  // 59.9 s is still "now": the difference is truncated toward zero.
  EXPECT_EQ(relative_age_label(format_stored_time({kNow.seconds - 60, 100'000'000}), kNow), "now");
  // A date is shown in the time's own offset.
  EXPECT_EQ(relative_age_label("2025-12-31T23:30:00-05:00", kNow), "12/31/25");
  // The UTC form of a time labels the date of its own offset too.
  EXPECT_EQ(relative_age_label("2025-12-31T23:30:00Z", kNow), "12/31/25");
  // Text that is not a stored time gives an empty label.
  EXPECT_EQ(relative_age_label("last tuesday", kNow), "");
}

TEST_F(ListItemsTest, RowsCarryTheirFieldsAndAgeLabel) {
  add("hello");
  ASSERT_THAT(set_pinned(store(), 1, true), IsOk());
  // Five minutes on the fixture clock after adding give the label 5m, and a note added without a
  // section lands in notes.
  clock_.advance(std::chrono::minutes(5));
  auto rows = list_items(store(), {});
  ASSERT_THAT(rows, IsOk());
  ASSERT_EQ(rows->size(), 1u);
  const ItemRow& row = (*rows)[0];
  EXPECT_EQ(row.section(), "notes");
  EXPECT_FALSE(row.done);
  EXPECT_TRUE(row.pinned);
  EXPECT_EQ(row.age_label(), "5m");
}

}  // namespace
}  // namespace vorn::store
