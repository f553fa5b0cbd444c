/*
 * Drives the header and item menus through a full app fixture. Each test opens a layout and opens
 * a menu by calling Vorn's own methods, then draws. It then presses elements by id or sends keys,
 * and checks Vorn's fields, the store and the fake platform's records. Rows are found by their
 * labels, since menu entries use the label as element id. ItemMenuTest seeds four notes in the
 * notes layout, one in the "work" category. Between steps, a press at a point away from the open
 * menu closes it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/process_values.h"
#include "base/testing/matchers.h"
#include "store/testing/store_fixture.h"

namespace vorn::app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::testing::IsOkAnd;

class MenusTest : public testing::AppFixture {
 protected:
  MenusTest() {
    // Registering the actions and binding the keys lets the item-menu tests dispatch real
    // keystrokes.
    EXPECT_TRUE(register_app_actions());
    EXPECT_TRUE(t.app().bind_keys(app_bindings()));
  }
  // set_dictation_running is not a fixture member, so its flag is reset here to keep a test that
  // sets it from leaking into the next.
  ~MenusTest() override { set_dictation_running(false); }

  void open_layout(bool expanded) {
    // The setting is written before open_main so the window opens in that layout.
    store::update_settings([expanded](store::Settings& s) { s.expanded = expanded; });
    open_main();
  }
  void open_header_menu(ui::Point at = {40, 40}) {
    with_vorn([at](Vorn& v, ui::Window& w, Vorn::Context& cx) {
      // A click built with no keyboard origin, so the menu anchors at `at`.
      v.toggle_header_menu(ui::ClickEvent{.down = {.position = at}, .up = {.position = at}}, w, cx);
    });
    draw();
  }
  void open_item_menu(std::int64_t id, ui::Point at = {60, 60}) {
    with_vorn(
        [&](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.open_item_menu_at(id, at, w, cx); });
    draw();
  }
  // A left press and release on the element, as a user picks an entry.
  void press(const ui::ElementId& id) {
    // Menu entries act on the mouse-down; the release follows so the sequence matches a full
    // click.
    ASSERT_TRUE(shows(id)) << id.name;
    const ui::Point at = t.centre_of(main, id);
    t.mouse_down(main, at);
    t.mouse_up(main, at);
    draw();
  }
  bool shows(const ui::ElementId& id) {
    draw();
    return main_window().has_element(id);
  }
  // Which of `labels` the last frame shows.
  std::vector<std::string> shown(const std::vector<std::string>& labels) {
    // The result keeps the order of `labels`, not the menu's order. So ElementsAre checks which
    // rows are present, listed in the caller's order.
    draw();
    std::vector<std::string> out;
    for (const auto& label : labels) {
      if (main_window().has_element(label)) out.push_back(label);
    }
    return out;
  }
  void set_list(const std::function<void(ListState&)>& change) {
    with_vorn([&](Vorn& v, ui::Window&, Vorn::Context& cx) {
      change(v.list);
      v.reload(cx);
      cx.notify();
    });
    draw();
  }
  std::string toast() {
    // What the toast window shows; nothing while it is hidden.
    auto* window = d.fake.toast_surface.window;
    return window && window->visible ? window->text : "";
  }
  // Searches the main window's recorded platform calls. Tests clear that record before the press
  // they check.
  bool called(std::string_view call) {
    const auto& calls = main_record().calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  // Every label the header menu can show in either state of each row; shown() picks out those
  // present.
  const std::vector<std::string> header_rows_ = {
      "Show completed",  "Hide completed",          "Clear completed",
      "Float on top",    "Stop floating on top",    "Expand to notes app",
      "Compact panel",   "Transcribe conversation", "Stop transcribing",
      "Study mode: off", "Study mode: on",          "Import from Apple Notes…",
      "Importing…"};
};

// --- The header menu ---------------------------------------------------------------

TEST_F(MenusTest, TheHeaderMenuHasSixRowsInTheNotesWindowAndSevenInTheCompactPanel) {
  // In the notes layout the menu has no floating row.
  open_layout(/*expanded=*/true);
  open_header_menu();
  EXPECT_THAT(shown(header_rows_), ElementsAre("Show completed", "Clear completed", "Compact panel",
                                               "Transcribe conversation", "Study mode: off",
                                               "Import from Apple Notes…"));
  // The row switches the layout, and the menu closes with it. Reopened in the compact panel, Float
  // on top appears as the seventh row.
  press("Compact panel");
  EXPECT_FALSE(vorn().settings.expanded);
  EXPECT_FALSE(vorn().header_menu_anchor);

  open_header_menu();
  EXPECT_THAT(shown(header_rows_), ElementsAre("Show completed", "Clear completed", "Float on top",
                                               "Expand to notes app", "Transcribe conversation",
                                               "Study mode: off", "Import from Apple Notes…"));
}

TEST_F(MenusTest, CompletedRowsShowAndClearDoneNotes) {
  open_layout(/*expanded=*/false);
  const std::int64_t done = add_note("finished");
  const std::int64_t open = add_note("open");
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, done, true));
  }
  // A no-op change only reloads, so the new notes are listed. With completed notes hidden, only
  // the open one shows until Show completed is pressed.
  set_list([](ListState&) {});
  open_header_menu();
  press("Show completed");
  EXPECT_TRUE(vorn().list.show_completed);
  EXPECT_FALSE(vorn().header_menu_anchor);
  EXPECT_EQ(vorn().list.notes.size(), 2u);

  open_header_menu();
  press("Hide completed");
  EXPECT_FALSE(vorn().list.show_completed);

  open_header_menu();
  // Clear completed trashes the one done note, and the reload leaves only the open note listed.
  press("Clear completed");
  EXPECT_EQ(store::trash_count(store()), 1);
  ASSERT_EQ(vorn().list.notes.size(), 1u);
  EXPECT_EQ(vorn().list.notes[0].id, open);
}

TEST_F(MenusTest, FloatingOnTopIsSetAndLoweredAtOnce) {
  open_layout(/*expanded=*/false);
  open_header_menu();
  // Calls are cleared before each press so the check sees only what that press caused.
  main_record().calls.clear();
  press("Float on top");
  EXPECT_TRUE(called("set_always_on_top true"));
  open_header_menu();
  main_record().calls.clear();
  press("Stop floating on top");
  EXPECT_TRUE(called("set_always_on_top false"));
  EXPECT_FALSE(vorn().float_on_top);
}

TEST_F(MenusTest, TheTranscriptionRowFollowsTheRunningDictation) {
  open_layout(/*expanded=*/true);
  // The flag is set before the menu opens, and the label reads it when the menu renders.
  set_dictation_running(true);
  open_header_menu();
  EXPECT_TRUE(shows("Stop transcribing"));
  EXPECT_FALSE(shows("Transcribe conversation"));
}

TEST_F(MenusTest, StudyModeWithoutTrustOnlyAsksForIt) {
  // With accessibility untrusted, the press prompts once and returns early. It saves nothing and
  // shows no toast.
  d.fake.accessibility.trusted = false;
  open_layout(/*expanded=*/true);
  open_header_menu();
  press("Study mode: off");
  EXPECT_EQ(d.fake.accessibility.prompts, 1);
  EXPECT_FALSE(vorn().settings.study_mode);
  EXPECT_FALSE(store::load_settings().study_mode);
  EXPECT_EQ(toast(), "");
  open_header_menu();
  EXPECT_TRUE(shows("Study mode: off"));
}

TEST_F(MenusTest, StudyModeTurnsOnAndOffAndSavesOnlyWhatHappened) {
  open_layout(/*expanded=*/true);
  // A failing event tap makes set_study_mode(true) fail, so nothing is saved and no toast appears.
  // Once taps succeed, the same row turns the mode on.
  d.fake.event_taps.fail_create = true;
  open_header_menu();
  press("Study mode: off");
  EXPECT_FALSE(store::load_settings().study_mode);
  EXPECT_EQ(toast(), "");

  d.fake.event_taps.fail_create = false;
  open_header_menu();
  press("Study mode: off");
  EXPECT_TRUE(study_mode_flag());
  EXPECT_TRUE(store::load_settings().study_mode);
  EXPECT_EQ(toast(), "Study mode on");

  open_header_menu();
  press("Study mode: on");
  EXPECT_FALSE(study_mode_flag());
  EXPECT_FALSE(store::load_settings().study_mode);
  EXPECT_EQ(toast(), "Study mode off");
}

TEST_F(MenusTest, ARunningImportKeepsTheMenuOpen) {
  open_layout(/*expanded=*/true);
  // Set directly so the inert Importing row renders in place of the import entry.
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.importing_notes = true; });
  open_header_menu();
  press("Importing…");
  EXPECT_TRUE(vorn().header_menu_anchor);
}

TEST_F(MenusTest, APressOutsideClosesTheHeaderMenu) {
  open_layout(/*expanded=*/true);
  open_header_menu({40, 40});
  // The press lands far from the menu opened at 40,40, whose 190 px width cannot reach x = 900.
  t.mouse_down(main, {900, 700});
  EXPECT_FALSE(vorn().header_menu_anchor);
  EXPECT_FALSE(shows("header-menu"));
}

// Anchored near the bottom right corner, the menu moves back inside with 8 px to spare.
TEST_F(MenusTest, MenusAreSnappedInsideTheWindow) {
  open_layout(/*expanded=*/true);
  // Anchored at 1150,770 in a 1160×780 window the menu would overflow, so anchored() moves it
  // until right = 1152 and bottom = 772.
  open_header_menu({1150, 770});
  auto header = t.bounds_of(main, "header-menu");
  ASSERT_TRUE(header);
  EXPECT_FLOAT_EQ(header->right(), 1160 - 8);
  EXPECT_FLOAT_EQ(header->bottom(), 780 - 8);
  EXPECT_FLOAT_EQ(header->size.width, 190);

  // A press away from the header menu closes it before the item menu opens.
  t.mouse_down(main, {10, 10});
  const std::int64_t id = add_note("n");
  set_list([](ListState&) {});
  // y = 5 is inside the 8 px margin, so the top is pushed down to 8.
  open_item_menu(id, {1150, 5});
  auto item = t.bounds_of(main, "item-menu");
  ASSERT_TRUE(item);
  EXPECT_FLOAT_EQ(item->right(), 1160 - 8);
  EXPECT_FLOAT_EQ(item->top(), 8);
  EXPECT_FLOAT_EQ(item->size.width, 210);
}

// --- The item menu -------------------------------------------------------------------

class ItemMenuTest : public MenusTest {
 protected:
  // The notes layout opens first, and set_list then reloads so all four notes are listed.
  void SetUp() override {
    open_layout(/*expanded=*/true);
    a_ = add_note("alpha");
    b_ = add_note("beta", "work");
    c_ = add_note("gamma");
    lone_ = add_note("lone");
    set_list([](ListState&) {});
  }
  std::int64_t a_ = 0, b_ = 0, c_ = 0, lone_ = 0;
  // The counted and bare forms of each counted entry; shown() reports which of them appear.
  const std::vector<std::string> counted_ = {
      "Copy",         "Copy (3)",         "Copy as List", "Copy as List (3)",
      "Mark as Done", "Mark as Done (3)", "Delete",       "Delete (3)"};
};

TEST_F(ItemMenuTest, CountsTheSelectionOnlyWhenItHoldsTheMenusNote) {
  // b_ is in the selection, so each counted entry shows 3. lone_ is not, so its entries act on it
  // alone and show no count.
  set_list([&](ListState& l) { l.selection = {a_, b_, c_}; });
  open_item_menu(b_);
  EXPECT_THAT(shown(counted_),
              ElementsAre("Copy (3)", "Copy as List (3)", "Mark as Done (3)", "Delete (3)"));
  // Closes the first menu before the next opens.
  t.mouse_down(main, {1000, 700});
  open_item_menu(lone_);
  EXPECT_THAT(shown(counted_), ElementsAre("Copy", "Copy as List", "Mark as Done", "Delete"));
}

TEST_F(ItemMenuTest, DoneAndPinLabelsFollowTheMenusOwnNote) {
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, b_, true));
    ASSERT_TRUE(store::set_pinned(s, b_, true));
  }
  set_list([&](ListState& l) {
    // DoneFilter::Either keeps the done b_ listed. A note missing from the list would be shown as
    // not done and unpinned.
    l.done_filter = DoneFilter::Either;
    l.selection = {a_, b_, c_};
  });
  open_item_menu(b_);
  EXPECT_TRUE(shows("Mark as not done (3)"));
  EXPECT_TRUE(shows("Unpin"));
  t.mouse_down(main, {1000, 700});
  // a_ shares the 3-note selection, but its own flags decide the Done and Pin labels.
  open_item_menu(a_);
  EXPECT_TRUE(shows("Mark as Done (3)"));
  EXPECT_TRUE(shows("Pin to screen"));
}

TEST_F(ItemMenuTest, MoveToListsEveryOtherCategoryEvenOneOnlyInTheTrash) {
  // A category whose only note is trashed still comes from section_counts, so it appears under
  // MOVE TO, while a_'s own category is left out.
  const std::int64_t old = add_note("old", "archive");
  {
    auto s = store();
    ASSERT_TRUE(store::trash_item(s, old));
  }
  set_list([](ListState&) {});
  open_item_menu(a_);
  EXPECT_THAT(shown({"MOVE TO", "clipped", "work", "archive"}), ElementsAre("work", "archive"));
  // The heading has no id, so its presence is checked by its text.
  EXPECT_FALSE(main_window().find_text("MOVE TO").empty());
}

TEST_F(MenusTest, TheOnlyCategoryGivesNoMoveTo) {
  open_layout(/*expanded=*/true);
  const std::int64_t id = add_note("only");
  set_list([](ListState&) {});
  // A single note means no other category exists, so neither the heading nor its separator is
  // added.
  open_item_menu(id);
  EXPECT_TRUE(shows("Delete"));
  EXPECT_TRUE(main_window().find_text("MOVE TO").empty());
  EXPECT_FALSE(shows("clipped"));
}

TEST_F(ItemMenuTest, TheTrashViewAddsRestoreAndDeleteForeverToTheOrdinaryEntries) {
  // Restore comes first only because shown() follows this vector's order; on screen it sits below
  // Copy.
  const std::vector<std::string> rows = {"Restore", "Delete forever", "Copy", "Edit", "Delete"};
  open_item_menu(a_);
  EXPECT_THAT(shown(rows), ElementsAre("Copy", "Edit", "Delete"));
  t.mouse_down(main, {1000, 700});
  set_list([](ListState& l) { l.trash_view = true; });
  open_item_menu(a_);
  EXPECT_THAT(shown(rows), ElementsAre("Restore", "Delete forever", "Copy", "Edit", "Delete"));
}

TEST_F(ItemMenuTest, CopyImageOnlyForANoteWithAnAttachment) {
  open_item_menu(a_);
  EXPECT_FALSE(shows("Copy image"));
  t.mouse_down(main, {1000, 700});
  {
    auto s = store();
    ASSERT_TRUE(store::add_attachment(s, a_, "/tmp/picture.png"));
  }
  // The attachment was added while the menu was closed. Reopening rebuilds the entries and
  // includes Copy image.
  open_item_menu(a_);
  EXPECT_TRUE(shows("Copy image"));
}

TEST_F(ItemMenuTest, APressOutsideClosesTheMenuAndItsKeysWithIt) {
  open_item_menu(a_);
  // open_item_menu_at focuses the menu, putting ItemMenu on the key context path under Vorn.
  EXPECT_TRUE(main_window().focused() == vorn().item_menu_focus.id());
  EXPECT_THAT(main_window().key_context_path(), ElementsAre("Vorn", "ItemMenu"));
  // A right-button press closes the menu too, because its press-outside listener is not limited to
  // the left button.
  t.mouse_down(main, {1000, 700}, ui::MouseButton::right);
  EXPECT_FALSE(vorn().item_menu);
  EXPECT_FALSE(shows("item-menu"));
  EXPECT_THAT(main_window().key_context_path(), Not(Contains("ItemMenu")));
  // The menu's keys are gone with it: space trashes or completes nothing now.
  (void)t.press(main, "space");
  // No item has done = 1, so the Space press reached no item-menu action.
  EXPECT_EQ(store::testing::RawDb().value("SELECT count(*) FROM items WHERE done = 1"), "0");
}

// Each key of the "ItemMenu" context, pressed as the user would, acts on the
// menu's note and closes the menu.
TEST_F(ItemMenuTest, EveryItemMenuKeyActsOnTheMenusNote) {
  // Reads one column of one item straight from the database, as text.
  auto stored_row = [&](std::int64_t id, const std::string& column) {
    return store::testing::RawDb().value("SELECT " + column +
                                         " FROM items WHERE id = " + std::to_string(id));
  };
  // Each step reopens the menu on the given note, sends the keys, and expects the menu to be
  // closed afterwards.
  auto press_in_menu = [&](std::int64_t id, std::string_view keys) {
    open_item_menu(id);
    ASSERT_THAT(t.press(main, keys), IsOkAnd(1u)) << keys;
    draw();
    EXPECT_FALSE(vorn().item_menu) << keys;
  };

  press_in_menu(a_, "space");
  EXPECT_EQ(stored_row(a_, "done"), "1");

  press_in_menu(b_, "backspace");
  EXPECT_EQ(store::trash_count(store()), 1);

  // Copies are detected by the fake pasteboard's change count rising.
  auto changes = d.fake.pasteboard.change_count();
  press_in_menu(c_, "cmd-c");
  EXPECT_GT(d.fake.pasteboard.change_count(), changes);
  changes = d.fake.pasteboard.change_count();
  press_in_menu(c_, "shift-cmd-c");
  EXPECT_GT(d.fake.pasteboard.change_count(), changes);

  // Escape closes the menu without acting, and focus returns to the capture input.
  press_in_menu(lone_, "escape");
  EXPECT_EQ(main_window().focused(), input(vorn().capture_input).focus_handle.id());

  // The notes window has no in-place field: Enter opens the detail editor.
  press_in_menu(lone_, "enter");
  ASSERT_TRUE(vorn().open);
  EXPECT_EQ(vorn().open->id, lone_);
  EXPECT_FALSE(vorn().inline_edit);
}

TEST_F(ItemMenuTest, EditInTheCompactPanelEditsInPlace) {
  // The fixture opened the notes layout, so toggling switches to the compact panel, where Edit
  // edits in place.
  with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.toggle_mode(w, cx); });
  set_list([](ListState&) {});
  open_item_menu(a_);
  // Edit drops the menu and starts inline_edit on the note, leaving the detail editor closed.
  press("Edit");
  EXPECT_FALSE(vorn().item_menu);
  ASSERT_TRUE(vorn().inline_edit);
  EXPECT_EQ(vorn().inline_edit->id, a_);
  EXPECT_FALSE(vorn().open);
}

TEST_F(MenusTest, PicturesOfBothMenus) {
  use_picture_fonts();
  store::update_settings([](store::Settings& s) { s.expanded = false; });
  const std::int64_t id = add_note("pick up the prints");
  add_note("ideas", "work");
  add_note("call back", "home");
  open_main(/*welcome=*/false, {380, 720});
  // A one-note selection keeps the item menu's labels uncounted in the picture.
  set_list([id](ListState& l) { l.selection = {id}; });
  open_header_menu({200, 44});
  save_pictures("header-menu");
  t.mouse_down(main, {10, 700});
  {
    auto s = store();
    // The attachment is added after the header-menu picture is saved, so the item-menu picture
    // includes Copy image.
    ASSERT_TRUE(store::add_attachment(s, id, "/tmp/picture.png"));
  }
  open_item_menu(id, {40, 120});
  save_pictures("item-menu");
}

}  // namespace
}  // namespace vorn::app
