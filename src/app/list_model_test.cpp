/*
 * Checks the list model against a fixture store: query building per layout, reloads and their
 * order, grouping, compact scroll positions, action targets, search terms, highlight ranges and
 * category prefixes. Several tests rely on a fresh fixture store handing out ids 1, 2, 3 and so on
 * in the order notes are added. ListModelTest holds one compact and one notes-window settings
 * value that single tests change as they go. One test also compares the startup reads with a
 * reload of the same store.
 */
#include "app/list_model.h"

#include <algorithm>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/startup_reads.h"
#include "store/testing/store_fixture.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case gives the inputs and the query's expected done, section and trash; the search is set
// afterwards for every case and must come back untrimmed.
TEST(BuildQuery, FiltersPerLayout) {
  struct Case {
    const char* name;
    QueryInputs in;
    std::optional<bool> done;
    std::optional<std::string> section;
    bool trash;
  };
  const Case cases[] = {
      {"notes open only", {.expanded = true, .category_filter = "work"}, false, "work", false},
      {"notes done only", {.expanded = true, .done_filter = DoneFilter::DoneOnly}, true, {}, false},
      {"notes either, trash",
       {.expanded = true, .done_filter = DoneFilter::Either, .trash_view = true},
       {},
       {},
       true},
      // The notes window's filters play no part in the compact panel.
      {"compact defaults",
       {.expanded = false,
        .category_filter = "work",
        .done_filter = DoneFilter::DoneOnly,
        .trash_view = true},
       false,
       "clipped",
       false},
      {"compact every category, done too",
       {.expanded = false, .compact_clipped_only = false, .show_completed = true},
       {},
       {},
       false},
  };
  for (const auto& c : cases) {
    auto in = c.in;
    in.search = "  milk ";
    auto query = build_query(in);
    EXPECT_EQ(query.search, "  milk ") << c.name;
    EXPECT_EQ(query.done, c.done) << c.name;
    EXPECT_EQ(query.section, c.section) << c.name;
    EXPECT_EQ(query.trash, c.trash) << c.name;
  }
}

class ListModelTest : public store::testing::StoreTest {
 protected:
  // Reduces rows to their ids so orders can be compared.
  static std::vector<int64_t> ids(std::span<const store::ItemRow> rows) {
    std::vector<int64_t> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  }
  store::Settings compact_{.expanded = false};
  store::Settings notes_{.expanded = true};
};

// The reads begun at start give the first view what its own reload would,
// for the layout in the settings file, and nothing for another layout; the
// notes window gets its newest rows first and the rest when it asks.
TEST_F(ListModelTest, StartupReadsGiveWhatAReloadGives) {
  // Every third note goes to "work", and 300 of them make the notes window's first newest batch
  // shorter than the full list.
  for (int i = 0; i < 300; ++i) add("note " + std::to_string(i), i % 3 ? "clipped" : "work");
  const int64_t pinned = add("pinned", "clipped");
  ASSERT_TRUE(store::set_pinned(store(), pinned, true));
  ASSERT_TRUE(store::trash_item(store(), add("trashed", "clipped")));
  using Filled = StartupReads::Filled;
  // Each layout is saved to the settings file first, since the startup reads follow the saved
  // layout.
  for (const bool expanded : {true, false}) {
    store::Settings settings = store::load_settings();
    settings.expanded = expanded;
    store::save_settings(settings);
    auto reads = StartupReads::start(clock_);
    ListState other_layout;
    store::Settings other = settings;
    other.expanded = !expanded;
    // Asking with the other layout gives nothing and does not use up the reads, as the fill below
    // still succeeds.
    EXPECT_EQ(reads->fill(other_layout, other), Filled::no) << expanded;

    ListState started, reloaded;
    reload(reloaded, store(), settings, "");
    const std::vector<int64_t> all = ids(reloaded.notes);
    const Filled filled = reads->fill(started, settings);
    // The reads can be taken only once.
    EXPECT_EQ(reads->fill(started, settings), Filled::no) << "taken once";
    if (expanded) {
      ASSERT_EQ(filled, Filled::newest_only);
      const std::vector<int64_t> first = ids(started.notes);
      ASSERT_LT(first.size(), all.size());
      // The first batch is a prefix of the reloaded order; complete then fills in the rest.
      EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
      ASSERT_TRUE(reads->complete(started));
    } else {
      ASSERT_EQ(filled, Filled::whole);
    }
    EXPECT_EQ(ids(started.notes), all) << expanded;
    EXPECT_EQ(started.folders, reloaded.folders);
    // Only the one trashed note counts.
    EXPECT_EQ(started.trash_count, 1);
    EXPECT_THAT(reads->take_pinned_ids().value_or(std::vector<int64_t>{}), ElementsAre(pinned));
    // The pinned ids can also be taken only once.
    EXPECT_FALSE(reads->take_pinned_ids());
  }
}

TEST_F(ListModelTest, ReloadOrdersPerLayoutAndKeepsTheSelection) {
  int64_t a = add("first", "clipped");
  int64_t b = add("second", "work");
  int64_t c = add("third", "clipped");
  int64_t d = add("done", "clipped");
  ASSERT_TRUE(store::set_done(store(), d, true));
  int64_t t = add("trashed", "clipped");
  ASSERT_TRUE(store::trash_item(store(), t));

  ListState list;
  // 999 is no note; the last check shows reload leaves even such ids in the selection.
  list.selection = {b, 999};
  reload(list, store(), compact_, "");
  // The compact default lists open "clipped" notes oldest first, so b ("work"), d (done) and t
  // (trashed) are left out.
  EXPECT_THAT(ids(list.notes), ElementsAre(a, c));
  EXPECT_EQ(list.trash_count, 1);
  EXPECT_FALSE(list.folders.empty());

  compact_.compact_clipped_only = false;
  reload(list, store(), compact_, "");
  EXPECT_THAT(ids(list.notes), ElementsAre(a, b, c));

  reload(list, store(), notes_, "");
  // Newest first; d stays hidden because the notes window's done filter starts at OpenOnly.
  EXPECT_THAT(ids(list.notes), ElementsAre(c, b, a));
  list.trash_view = true;
  reload(list, store(), notes_, "");
  EXPECT_THAT(ids(list.notes), ElementsAre(t));
  list.trash_view = false;

  // A blank search is no search; a word narrows the list.
  reload(list, store(), notes_, "   ");
  EXPECT_THAT(ids(list.notes), ElementsAre(c, b, a));
  reload(list, store(), notes_, "seco");
  // "seco" matches part of "second".
  EXPECT_THAT(ids(list.notes), ElementsAre(b));
  EXPECT_THAT(list.selection, ElementsAre(b, 999));
}

TEST_F(ListModelTest, GroupsInFirstSeenOrder) {
  add("1", "work");
  add("2", "clipped");
  add("3", "Work");
  add("4", "work");
  ListState list;
  compact_.compact_clipped_only = false;
  reload(list, store(), compact_, "");
  auto groups = group_items(list.notes);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].section, "work");
  // "Work" differs in case, so it gets a third group of its own, ordered by its first row, and the
  // two "work" notes, ids 1 and 4, share the first.
  EXPECT_THAT(ids(groups[0].rows), ElementsAre(1, 4));
  EXPECT_EQ(groups[1].section, "clipped");
  EXPECT_EQ(groups[2].section, "Work");
  EXPECT_THAT(group_items({}), IsEmpty());
}

TEST_F(ListModelTest, ScrollsToTheNewestCardCountingHeadings) {
  add("1", "clipped");
  add("2", "work");
  add("3", "clipped");
  add("4", "home");
  add("5", "work");  // groups: clipped[1,3], work[2,5] (+heading), home[4] (+heading)
  ListState list;
  compact_.compact_clipped_only = false;
  reload(list, store(), compact_, "");
  EXPECT_EQ(compact_position_of(list.notes, 1), 0u);
  // Note 4 is the only card of "home", the third group, after two "clipped" cards, the "work"
  // heading and two "work" cards.
  EXPECT_EQ(compact_position_of(list.notes, 4), 6u);
  scroll_to_newest(list, store());
  // The newest note, 5, is the second "work" card at position 4.
  EXPECT_EQ(list.compact_scroll.state().scroll_to, 4u);
  EXPECT_FALSE(list.compact_scroll.state().to_bottom);

  // The newest note filtered out: the bottom.
  compact_.compact_clipped_only = true;
  reload(list, store(), compact_, "");
  ListState fresh;
  fresh.notes = list.notes;
  // With only "clipped" listed, note 5 is missing; a fresh ListState gives a scroll handle with no
  // earlier request.
  scroll_to_newest(fresh, store());
  EXPECT_TRUE(fresh.compact_scroll.state().to_bottom);
  EXPECT_FALSE(fresh.compact_scroll.state().scroll_to);
}

TEST_F(ListModelTest, ScrollsToTheBottomOfAnEmptyStore) {
  ListState list;
  scroll_to_newest(list, store());
  EXPECT_TRUE(list.compact_scroll.state().to_bottom);
}

TEST_F(ListModelTest, AnOutsideWriteShowsAndScrollsInTheCompactPanelOnly) {
  add("mine", "clipped");
  ListState compact, notes;
  reload(compact, store(), compact_, "");
  reload(notes, store(), notes_, "");
  {
    // The second handle is closed at the end of this block, before either list refreshes.
    auto other = store::store_open(clock_);
    ASSERT_TRUE(other);
    ASSERT_TRUE(store::add_item(*other, "captured", "clipped"));
  }
  refresh_after_outside_change(compact, store(), compact_, "");
  refresh_after_outside_change(notes, store(), notes_, "");
  EXPECT_EQ(compact.notes.size(), 2u);
  // Both notes are in "clipped", which has no heading, so the new card is at position 1.
  EXPECT_EQ(compact.compact_scroll.state().scroll_to, 1u);
  EXPECT_EQ(notes.notes.size(), 2u);
  EXPECT_FALSE(notes.compact_scroll.state().scroll_to);
  // The notes window's scroll handle gets no request at all.
  EXPECT_FALSE(notes.compact_scroll.state().to_bottom);
}

TEST(TargetsFor, TheSelectionOnlyWhenItHoldsTheNote) {
  ListState list;
  list.selection = {7, 3, 5};
  EXPECT_THAT(targets_for(list, 3), ElementsAre(7, 3, 5));
  EXPECT_THAT(targets_for(list, 4), ElementsAre(4));
  list.selection.clear();
  EXPECT_THAT(targets_for(list, 4), ElementsAre(4));
}

TEST(SearchTerms, WordsOfTwoBytesLowered) {
  EXPECT_THAT(search_terms("a bb Cc"), ElementsAre("bb", "cc"));
  EXPECT_THAT(search_terms("é x"), ElementsAre("é"));
  // A no-break space and an em space split words like a tab; 'ß' stays as it is.
  EXPECT_THAT(search_terms("\u00a0ÉCOLE\u2003Straße\t"), ElementsAre("école", "straße"));
  EXPECT_THAT(search_terms("  a  "), IsEmpty());
  // Lowered per character, as the highlighted text is: a final capital sigma
  // stays a plain sigma, so the term still matches.
  EXPECT_THAT(search_terms("ΟΔΟΣ"), ElementsAre("οδοσ"));
}

TEST(HighlightRanges, MatchesMappedBackToTheText) {
  struct Case {
    std::string text;
    std::vector<std::string> terms;
    std::vector<Range> want;
  };
  const Case cases[] = {
      {"Hello World", {"lo", "wor"}, {{3, 5}, {6, 9}}},
      {"Hello World", {"hel", "ell"}, {{0, 4}}},
      {"ÉCOLE", {"école"}, {{0, 6}}},
      {"abab", {"ab"}, {{0, 4}}},  // touching matches merge
      {"aaaa", {"aa"}, {{0, 4}}},  // one term's matches do not overlap
      {"aaa", {"aa"}, {{0, 2}}},
      {"ab ab", {"ab"}, {{0, 2}, {3, 5}}},
      {"x İy", {"i"}, {}},  // İ lowers to i + combining dot: part of one character
      {"x İy", {"i̇y"}, {{2, 5}}},
      {"Ångström ÅNGSTRÖM", {"ström"}, {{4, 10}, {15, 21}}},
      {"ΟΔΟΣ", search_terms("ΟΔΟΣ"), {{0, 8}}},
      {"", {"a"}, {}},
      {"text", {}, {}},
      {"text", {""}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(highlight_ranges(c.text, c.terms), c.want) << c.text;
  }
}

TEST(SplitCategoryPrefix, LeadingWordBecomesTheSection) {
  struct Case {
    const char* text;
    const char* section;
    const char* body;
  };
  const Case cases[] = {
      {"#work buy milk", "work", "buy milk"},
      {"##work buy milk", "#work", "buy milk"},
      {"#Work   Buy milk", "work", "Buy milk"},
      {"#ÉTÉ\u00a0plage", "été", "plage"},
      {"#", "clipped", "#"},
      {"# heading", "clipped", "# heading"},
      {"#work", "clipped", "#work"},
      {"plain #work text", "clipped", "plain #work text"},
      {"", "clipped", ""},
  };
  for (const auto& c : cases) {
    auto [section, body] = split_category_prefix(c.text, kDefaultSection);
    EXPECT_EQ(section, c.section) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

TEST(CapturePlaceholder, EndsWithOneEllipsis) {
  EXPECT_EQ(capture_placeholder(), "Type Something\u2026");
}

TEST_F(ListModelTest, TextsForIdsSkipsNotesThatAreGone) {
  int64_t a = add("alpha");
  int64_t b = add("beta");
  int64_t c = add("gamma");
  ASSERT_TRUE(store::delete_item_forever(store(), b));
  const int64_t wanted[] = {c, b, a, 404};
  // b is deleted for good and 404 never existed; the rest keep the order of wanted, not of
  // insertion.
  EXPECT_THAT(texts_for_ids(store(), wanted), ElementsAre("gamma", "alpha"));
}

}  // namespace
}  // namespace vorn::app
