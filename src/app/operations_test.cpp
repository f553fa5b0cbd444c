/*
 * Exercises the note operations of Vorn through the app fixture: creating, opening, saving and
 * closing notes, autosave timing, inline edits, trash, restore and delete, done, pin and move,
 * search, the board, and key bindings. OperationsTest wraps fixture calls so each operation runs
 * inside with_vorn with the live window and context, then reads results back from the view (open
 * note, listed ids, focus) and from the database through the raw handle db_. Some tests install
 * SQL triggers on items to count text updates or to refuse inserts. Timing is driven by the
 * fixture clock through t.advance, and deferred work is flushed with run_until_parked. KeysTest
 * registers the app actions and key bindings in SetUp before any key is pressed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/testing/test_env.h"
#include "drawer/drawer.h"
#include "pin/pin.h"
#include "store/testing/store_fixture.h"

namespace vorn::app {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OperationsTest : public testing::AppFixture {
 protected:
  using Cx = Vorn::Context;
  using Op = void (Vorn::*)(ui::Window&, Cx&);

  void run(Op op) {
    // The member is called through the pointer inside with_vorn, so the operation sees the same
    // window and context a real call would.
    with_vorn([op](Vorn& v, ui::Window& w, Cx& cx) { (v.*op)(w, cx); });
  }
  void open_note(std::int64_t id) {
    with_vorn([id](Vorn& v, ui::Window& w, Cx& cx) { v.open_note(id, w, cx); });
  }
  std::optional<std::int64_t> open_id() {
    // Returns nullopt when nothing is open, so tests can both assert that a note is open and
    // compare its id.
    return vorn().open ? std::optional(vorn().open->id) : std::nullopt;
  }
  // Dereferences open without a check, so callers must have a note open first.
  const ui::Entity<input::TextInput>& editor() { return vorn().open->editor; }
  std::optional<ui::FocusId> focused() { return main_window().focused(); }
  ui::FocusId focus_of(const ui::Entity<input::TextInput>& field) {
    return input(field).focus_handle.id();
  }
  // Copies ids in the view's list order, which the tests expect to be newest first.
  std::vector<std::int64_t> listed() {
    std::vector<std::int64_t> ids;
    for (const auto& row : vorn().list.notes) ids.push_back(row.id);
    return ids;
  }
  bool trashed(std::int64_t id) {
    // The SQL boolean comes back as text, so a trashed row reads "1".
    return db_.value("SELECT deleted_at IS NOT NULL FROM items WHERE id = " + std::to_string(id)) ==
           "1";
  }
  std::string column(std::int64_t id, const std::string& name) {
    // The column name is spliced into the SQL as given; tests pass only fixed column names.
    return db_.value("SELECT " + name + " FROM items WHERE id = " + std::to_string(id));
  }
  // Every later change of a note's text leaves a row in `writes`.
  void count_writes() {
    db_.exec(
        "CREATE TABLE writes (id INTEGER);"
        "CREATE TRIGGER count_writes AFTER UPDATE OF text ON items "
        "BEGIN INSERT INTO writes VALUES (new.id); END;");
  }
  // Counts rows the trigger inserted, so note creations are not counted, only text updates made
  // after count_writes ran.
  int writes() { return std::stoi(db_.value("SELECT count(*) FROM writes")); }
  void refuse_inserts() {
    // Aborts every insert into items, which lets a test see how an operation behaves when its
    // insert fails.
    db_.exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON items "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  }
  void attach_row(std::int64_t id, const std::string& path) {
    auto s = store();
    // Adds the attachment through a store session and asserts the store call succeeds.
    ASSERT_TRUE(store::add_attachment(s, id, path));
  }
  const store::ItemRow* row(std::int64_t id) {
    // The pointer refers into vorn().list.notes, so it must be used before that list is changed.
    for (const auto& r : vorn().list.notes) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  void submit(const ui::Entity<input::TextInput>& field) {
    // Runs the input's own submit inside an app update, the same path a confirming key takes;
    // cancel below does likewise for the cancelling path.
    t.app().update(field, [](input::TextInput& in, input::TextInput::Context& c) { in.submit(c); });
  }
  void cancel(const ui::Entity<input::TextInput>& field) {
    t.app().update(field, [](input::TextInput& in, input::TextInput::Context& c) { in.cancel(c); });
  }

  // Raw SQL access to the database the store reads and writes, used for checks and triggers that
  // bypass the store.
  store::testing::RawDb db_;
};

// --- Creating ------------------------------------------------------------------------------

TEST_F(OperationsTest, NewNoteGoesIntoTheChosenCategoryOrClippedAndOpensItsOwnRow) {
  open_main();
  // With a category filter set, the new note is filed into that category.
  with_vorn([](Vorn& v, ui::Window&, Cx&) { v.list.category_filter = "work"; });
  run(&Vorn::new_note);
  ASSERT_TRUE(open_id());
  const std::int64_t in_work = *open_id();
  EXPECT_EQ(column(in_work, "section"), "work");
  // A new note moves the focus into its editor.
  EXPECT_EQ(focused(), focus_of(editor()));

  // Another writer's row lands right after ours: the editor still names ours.
  db_.exec(
      "CREATE TRIGGER other_writer AFTER INSERT ON items WHEN new.text = '' "
      "BEGIN INSERT INTO items (text, section, created_at) VALUES ('other', 'x', 'now'); END;");
  // The trigger fires only on the new note's empty-text insert and adds a second row straight
  // after it. With no filter the note goes to "clipped".
  with_vorn([](Vorn& v, ui::Window&, Cx&) { v.list.category_filter.reset(); });
  run(&Vorn::new_note);
  ASSERT_TRUE(open_id());
  EXPECT_EQ(column(*open_id(), "section"), "clipped");
  EXPECT_EQ(column(*open_id(), "text"), "");
  // If our row got id N, the trigger's row is N+1, so the editor must keep the id of its own
  // insert and not the latest row.
  EXPECT_EQ(store::last_item_id(store()), *open_id() + 1);
}

TEST_F(OperationsTest, NewNoteInTheCompactPanelOnlyFocusesTheComposer) {
  // The panel is made compact before the window opens, so the operation takes its compact branch.
  store::update_settings([](store::Settings& s) { s.expanded = false; });
  open_main();
  run(&Vorn::new_note_or_focus_capture);
  EXPECT_FALSE(open_id());
  EXPECT_EQ(focused(), focus_of(vorn().capture_input));
  // No row exists at all, so nothing was inserted.
  EXPECT_EQ(store::last_item_id(store()), std::nullopt);
}

TEST_F(OperationsTest, TheComposerFilesByPrefixAndKeepsItsTextWhenTheInsertFails) {
  open_main();
  const auto& composer = vorn().capture_input;
  struct Case {
    const char* typed;
    const char* text;
    const char* section;
  };
  // "  #work buy milk \n" trims to "#work buy milk", and the prefix moves the note to "work" and
  // is stripped, leaving "buy milk". "#work" alone keeps its text and goes to "clipped". Plain
  // text is trimmed and goes to "clipped".
  for (const Case& c :
       {Case{"  #work buy milk \n", "buy milk", "work"}, Case{"#work", "#work", "clipped"},
        Case{"\n plain \n", "plain", "clipped"}}) {
    type_into(composer, c.typed);
    submit(composer);
    const auto id = store::last_item_id(store());
    ASSERT_TRUE(id) << c.typed;
    EXPECT_EQ(column(*id, "text"), c.text);
    EXPECT_EQ(column(*id, "section"), c.section);
    // A successful insert empties the composer and puts the placeholder back.
    EXPECT_EQ(input(composer).content.view(), "");
    EXPECT_EQ(input(composer).placeholder.view(), capture_placeholder());
    // The list is reloaded, and the newest row leads it.
    EXPECT_EQ(listed().front(), *id);  // reloaded
  }
  type_into(composer, "   ");
  submit(composer);
  // Whitespace alone inserts nothing, so the last id stays at 3 from the three cases above.
  EXPECT_EQ(store::last_item_id(store()), 3);

  refuse_inserts();
  type_into(composer, "lost?");
  submit(composer);
  // The refused insert leaves the typed text in the composer, and no row is added.
  EXPECT_EQ(input(composer).content.view(), "lost?");
  EXPECT_EQ(store::last_item_id(store()), 3);
}

TEST_F(OperationsTest, EscapeInTheComposerClearsTextThenTheSelection) {
  const std::int64_t a = add_note("a");
  open_main();
  const auto& composer = vorn().capture_input;
  with_vorn([a](Vorn& v, ui::Window&, Cx&) { v.list.selection = {a}; });
  type_into(composer, "draft");
  // The first cancel only clears the draft; the selection survives it.
  cancel(composer);
  EXPECT_EQ(input(composer).content.view(), "");
  EXPECT_THAT(vorn().list.selection, ElementsAre(a));
  // With the composer already empty, a second cancel clears the selection.
  cancel(composer);
  EXPECT_THAT(vorn().list.selection, IsEmpty());
}

// --- Opening, saving, closing ----------------------------------------------------------------

TEST_F(OperationsTest, OpeningAnotherNoteStoresTheTrimmedTextOfTheFirst) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  open_note(a);
  // Padding and newlines are trimmed when the note is stored on the switch, leaving "word".
  type_into(editor(), " \n word \n ");
  open_note(b);
  EXPECT_EQ(stored(a), "word");
  EXPECT_EQ(open_id(), b);
  EXPECT_EQ(input(editor()).content.view(), "b");
  EXPECT_EQ(focused(), focus_of(editor()));
  // Id 999 has no row, so opening fails and the current editor is kept.
  open_note(999);  // unreadable: the editor stays
  EXPECT_EQ(open_id(), b);
}

TEST_F(OperationsTest, AnEmptiedNoteGoesToTheTrashOnCloseUnlessItHasAttachments) {
  const std::int64_t plain = add_note("plain");
  const std::int64_t with_file = add_note("with file");
  attach_row(with_file, "/x.png");
  open_main();
  for (const std::int64_t id : {plain, with_file}) {
    open_note(id);
    type_into(editor(), "  ");
    // Autosave never trashes a blank note; only closing does.
    with_vorn([](Vorn& v, ui::Window&, Cx& cx) { v.autosave_open_note(cx); });  // never a trash
    EXPECT_FALSE(trashed(id));
    run(&Vorn::close_note);
    EXPECT_FALSE(open_id());
  }
  EXPECT_TRUE(trashed(plain));
  // The note with an attachment is kept, and its blank text is not written over the old text.
  EXPECT_FALSE(trashed(with_file));
  EXPECT_EQ(stored(with_file), "with file");
}

TEST_F(OperationsTest, NextAndPreviousStopAtTheEndsAndStartAtThemWithNothingOpen) {
  const std::int64_t oldest = add_note("1");
  const std::int64_t middle = add_note("2");
  const std::int64_t newest = add_note("3");
  open_main();
  ASSERT_THAT(listed(), ElementsAre(newest, middle, oldest));
  // With nothing open, next opens the first listed note, the newest.
  run(&Vorn::open_next_note);
  EXPECT_EQ(open_id(), newest);
  // Previous at the top of the list stays on the newest.
  run(&Vorn::open_previous_note);
  EXPECT_EQ(open_id(), newest);
  run(&Vorn::open_next_note);
  run(&Vorn::open_next_note);
  run(&Vorn::open_next_note);
  // Three more nexts walk past middle and stop at oldest instead of wrapping.
  EXPECT_EQ(open_id(), oldest);
  run(&Vorn::close_note);
  run(&Vorn::open_previous_note);
  // After a close, previous starts from the bottom end, the oldest.
  EXPECT_EQ(open_id(), oldest);
}

TEST_F(OperationsTest, EscapeClosesMenusThenTheSelectionThenTheNote) {
  const std::int64_t a = add_note("a");
  open_main();
  open_note(a);
  type_into(editor(), "a edited");
  with_vorn([a](Vorn& v, ui::Window& w, Cx& cx) {
    v.header_menu_anchor = ui::Point{10, 10};
    v.list.selection = {a};
    v.open_drawer(a, w, cx);
  });
  // Each close_note removes one layer: the open menu first, then the selection, then the note
  // together with its board.
  run(&Vorn::close_note);
  EXPECT_FALSE(vorn().header_menu_anchor);
  EXPECT_THAT(vorn().list.selection, ElementsAre(a));
  run(&Vorn::close_note);
  EXPECT_THAT(vorn().list.selection, IsEmpty());
  EXPECT_TRUE(open_id());
  run(&Vorn::close_note);
  EXPECT_FALSE(open_id());
  EXPECT_FALSE(vorn().embedded_drawer);
  // Closing the note stores the edit and returns focus to the main focus handle.
  EXPECT_EQ(stored(a), "a edited");
  EXPECT_EQ(focused(), vorn().main_focus.id());
  // With nothing left, the call is a no-op.
  run(&Vorn::close_note);  // nothing left to close
}

TEST_F(OperationsTest, CloseDetailSavesAndKeepsTheBoard) {
  const std::int64_t a = add_note("a");
  open_main();
  open_note(a);
  type_into(editor(), "a2");
  with_vorn([a](Vorn& v, ui::Window& w, Cx& cx) {
    v.paragraph_menu_open = true;
    v.open_drawer(a, w, cx);
  });
  // close_detail saves the text and closes the note and its paragraph menu, but leaves the board
  // open.
  run(&Vorn::close_detail);
  EXPECT_EQ(stored(a), "a2");
  EXPECT_FALSE(open_id());
  EXPECT_FALSE(vorn().paragraph_menu_open);
  EXPECT_TRUE(vorn().embedded_drawer);
}

// --- Autosave ---------------------------------------------------------------------------------

TEST_F(OperationsTest, TypingIsSavedOnce400msAfterTheLastKey) {
  const std::int64_t a = add_note("start");
  count_writes();
  open_main();
  open_note(a);
  std::string typed = "start";
  // Each key comes 100ms after the last, which is under the 400ms pause, so the save timer keeps
  // restarting and never fires.
  for (int i = 0; i < 20; ++i) {  // two seconds of typing
    typed += 'x';
    type_into(editor(), typed);
    t.advance(100ms);
  }
  // The last iteration has already waited 100ms since the final key.
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(vorn().list.notes.front().preview(), "start");
  // 100 + 290 = 390ms since the last key, still under 400.
  t.advance(290ms);
  EXPECT_EQ(writes(), 0);
  // 390 + 20 = 410ms, past the pause, so exactly one write lands.
  t.advance(20ms);
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(stored(a), typed);
  // The list preview changes only once the write has happened and the list is reloaded.
  EXPECT_EQ(vorn().list.notes.front().preview(), typed);  // reloaded after the write
  t.advance(2s);
  // With no new typing, no second write follows.
  EXPECT_EQ(writes(), 1);
}

TEST_F(OperationsTest, ACharacterTypedAndDeletedOrAnEmptiedEditorWritesNothing) {
  const std::int64_t a = add_note("same");
  count_writes();
  open_main();
  open_note(a);
  type_into(editor(), "samex");
  t.advance(100ms);
  // The text is back to its stored value when the timer fires, so nothing is written.
  type_into(editor(), "same");
  t.advance(1s);
  // An emptied editor is neither written nor trashed by autosave.
  type_into(editor(), "");
  t.advance(1s);
  EXPECT_EQ(writes(), 0);
  EXPECT_FALSE(trashed(a));
}

TEST_F(OperationsTest, AutosaveEndsQuietlyWhenTheViewIsGone) {
  const std::int64_t a = add_note("a");
  count_writes();
  open_main();
  open_note(a);
  type_into(editor(), "a!");
  // Removing the window flushes the pending edit at once.
  main_window().remove_window();
  t.run_until_parked();
  // Advancing past the pause shows that no second, late save happens.
  t.advance(1s);
  EXPECT_EQ(stored(a), "a!");  // the flush as the view went, not a late pause
  EXPECT_EQ(writes(), 1);
}

// --- Editing in place -------------------------------------------------------------------------

TEST_F(OperationsTest, InlineEditSavesOnEnterAndASecondEditKeepsTheFirst) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  with_vorn([a](Vorn& v, ui::Window& w, Cx& cx) { v.begin_edit_note(a, w, cx); });
  ASSERT_TRUE(vorn().inline_edit);
  EXPECT_EQ(focused(), focus_of(vorn().inline_edit->field));
  type_into(vorn().inline_edit->field, " a typed ");
  // Starting a second edit first stores the first field's trimmed text, then loads the new note
  // into the same field.
  with_vorn([b](Vorn& v, ui::Window& w, Cx& cx) { v.begin_edit_note(b, w, cx); });
  EXPECT_EQ(stored(a), "a typed");
  EXPECT_EQ(vorn().inline_edit->id, b);
  EXPECT_EQ(input(vorn().inline_edit->field).content.view(), "b");

  type_into(vorn().inline_edit->field, "b typed");
  // Submitting saves, ends the inline edit and moves focus to the composer.
  submit(vorn().inline_edit->field);
  EXPECT_EQ(stored(b), "b typed");
  EXPECT_FALSE(vorn().inline_edit);
  EXPECT_EQ(focused(), focus_of(vorn().capture_input));

  with_vorn([a](Vorn& v, ui::Window& w, Cx& cx) { v.begin_edit_note(a, w, cx); });
  type_into(vorn().inline_edit->field, "thrown away");
  // Cancelling discards the typed text and keeps the stored one.
  cancel(vorn().inline_edit->field);
  EXPECT_FALSE(vorn().inline_edit);
  EXPECT_EQ(stored(a), "a typed");
  with_vorn([a](Vorn& v, ui::Window& w, Cx& cx) { v.begin_edit_note(a, w, cx); });
  type_into(vorn().inline_edit->field, "");
  submit(vorn().inline_edit->field);  // an emptied field writes nothing
  EXPECT_EQ(stored(a), "a typed");
}

// --- Trash, restore, delete ---------------------------------------------------------------------

TEST_F(OperationsTest, TrashNoteTakesTheSelectionElseTheOpenNote) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  const std::int64_t open = add_note("open");
  open_main();
  // With no selection and no open note, trash_note does nothing.
  run(&Vorn::trash_note);  // neither: nothing
  EXPECT_EQ(vorn().list.trash_count, 0);

  open_note(open);
  type_into(editor(), "open, typed");
  // The selection takes precedence over the open note.
  with_vorn([a, b](Vorn& v, ui::Window&, Cx&) { v.list.selection = {b, a}; });
  run(&Vorn::trash_note);
  EXPECT_TRUE(trashed(a));
  EXPECT_TRUE(trashed(b));
  EXPECT_FALSE(trashed(open));
  // The open note's typed text is flushed before its editor closes, even though that note is not
  // trashed.
  EXPECT_EQ(stored(open), "open, typed");  // flushed before the editor went
  EXPECT_FALSE(open_id());
  EXPECT_THAT(vorn().list.selection, IsEmpty());
  // Trashed rows leave the normal list.
  EXPECT_THAT(listed(), ElementsAre(open));

  open_note(open);
  type_into(editor(), "not kept");
  // With no selection, the open note itself is trashed, and its unsaved typing is dropped.
  run(&Vorn::trash_note);
  EXPECT_TRUE(trashed(open));
  EXPECT_EQ(stored(open), "open, typed");
  // Three notes are trashed in all: a, b and open.
  EXPECT_EQ(vorn().list.trash_count, 3);
}

TEST_F(OperationsTest, ItemActionsApplyToTheSelectionOnlyWhenItHoldsTheNote) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  const std::int64_t c = add_note("c");
  open_main();
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    v.list.selection = {a, b};
    // b is in the selection, so the whole selection is trashed.
    v.trash_targets(b, w, cx);
  });
  EXPECT_TRUE(trashed(a));
  EXPECT_TRUE(trashed(b));
  EXPECT_FALSE(trashed(c));

  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    v.list.trash_view = true;
    // The reload after setting trash_view lists trashed notes so that restore can find them.
    v.reload(cx);
    v.list.selection = {a};
    v.item_menu = ItemMenuState{.note = b};
    // The selection {a} does not hold b, so only b is restored.
    v.restore_targets(b, w, cx);  // outside the selection: b alone
  });
  EXPECT_FALSE(trashed(b));
  EXPECT_TRUE(trashed(a));
  // Restoring also closes the item menu, clears the selection and focuses the composer.
  EXPECT_FALSE(vorn().item_menu);
  EXPECT_THAT(vorn().list.selection, IsEmpty());
  EXPECT_EQ(focused(), focus_of(vorn().capture_input));
}

TEST_F(OperationsTest, DeletingTheOpenNoteForeverClosesItsEditorAndBoard) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  open_note(a);
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    v.open_drawer(a, w, cx);
    // Deleting another note forever leaves the open editor and its board alone.
    v.delete_targets_forever(b, w, cx);
  });
  EXPECT_EQ(open_id(), a);  // another note: the editor stays
  EXPECT_TRUE(vorn().embedded_drawer);
  // Deleting the open note removes its row and closes both the editor and the board.
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) { v.delete_targets_forever(a, w, cx); });
  EXPECT_FALSE(open_id());
  EXPECT_FALSE(vorn().embedded_drawer);
  EXPECT_EQ(stored(a), std::nullopt);
  EXPECT_THAT(listed(), IsEmpty());
}

// --- Done, pin, move --------------------------------------------------------------------------

TEST_F(OperationsTest, DoneTogglesEachListedTargetOnItsOwn) {
  const std::int64_t done = add_note("done");
  const std::int64_t open1 = add_note("open 1");
  const std::int64_t open2 = add_note("open 2");
  const std::int64_t hidden = add_note("hidden", "elsewhere");
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, done, true));
  }
  open_main();
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    // Either lists done and not-done rows, and the "clipped" filter hides the note in "elsewhere".
    v.list.done_filter = DoneFilter::Either;
    v.list.category_filter = "clipped";
    v.reload(cx);
    v.list.selection = {done, open1, open2, hidden};
    // open1 is selected, so every listed target flips on its own: done goes from 1 to 0, and both
    // open notes go from 0 to 1.
    v.toggle_done_targets(open1, w, cx);
  });
  EXPECT_EQ(column(done, "done"), "0");
  EXPECT_EQ(column(open1, "done"), "1");
  EXPECT_EQ(column(open2, "done"), "1");
  // The hidden note is in the selection but not listed, so it is skipped.
  EXPECT_EQ(column(hidden, "done"), "0");  // not listed: skipped
  EXPECT_THAT(vorn().list.selection, IsEmpty());
}

TEST_F(OperationsTest, PinOpensItsWindowAfterTheUpdateAndUnpinsOnlyAListedPinnedRow) {
  const std::int64_t listed_note = add_note("listed");
  const std::int64_t unlisted = add_note("unlisted", "elsewhere");
  open_main();
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    v.list.selection = {listed_note, unlisted};
    v.toggle_pin(listed_note, w, cx);
    // The pin window is not open yet inside the same update; it appears only after the update
    // ends.
    EXPECT_FALSE(pin::pin_window_for(cx.app(), listed_note));  // not inside the update
  });
  EXPECT_EQ(column(listed_note, "pinned"), "1");
  // Pinning ignores the selection and acts on the given note alone.
  EXPECT_EQ(column(unlisted, "pinned"), "0");  // the note alone, never the selection
  EXPECT_TRUE(pin::pin_window_for(t.app(), listed_note));
  ASSERT_TRUE(row(listed_note));
  EXPECT_TRUE(row(listed_note)->pinned);  // reloaded

  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) { v.toggle_pin(listed_note, w, cx); });
  // Parking lets the pin window close after the unpin.
  t.run_until_parked();
  EXPECT_EQ(column(listed_note, "pinned"), "0");
  EXPECT_FALSE(pin::pin_window_for(t.app(), listed_note));

  // Filtered out of the list: always pins, even when it is pinned already.
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    v.list.category_filter = "clipped";
    v.reload(cx);
    v.toggle_pin(unlisted, w, cx);
    // An unlisted note has no row whose state can be read, so each toggle pins and two toggles
    // still leave it pinned.
    v.toggle_pin(unlisted, w, cx);
  });
  EXPECT_EQ(column(unlisted, "pinned"), "1");
}

TEST_F(OperationsTest, MoveTakesTheTargetsToTheCategory) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  const std::int64_t c = add_note("c");
  open_main();
  with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) {
    v.list.selection = {a, c};
    // c is in the selection, so both a and c move; b stays in "clipped".
    v.move_targets_to_section(c, "work", w, cx);
  });
  EXPECT_EQ(column(a, "section"), "work");
  EXPECT_EQ(column(b, "section"), "clipped");
  EXPECT_EQ(column(c, "section"), "work");
  EXPECT_THAT(vorn().list.selection, IsEmpty());
}

// --- Search -----------------------------------------------------------------------------------

TEST_F(OperationsTest, SearchOpensRequeriesAndClosesOnTheSecondEscape) {
  const std::int64_t milk = add_note("buy milk");
  const std::int64_t bread = add_note("bread");
  open_main();
  // The first call opens search, bumps the counter to 1 and focuses the search field.
  run(&Vorn::focus_or_open_search);
  EXPECT_TRUE(vorn().search_open);
  EXPECT_EQ(vorn().search_counter, 1u);
  EXPECT_EQ(focused(), focus_of(vorn().search_input));
  // The counter stays at 1 because an open search is only refocused.
  run(&Vorn::focus_or_open_search);  // already open: the focus only
  EXPECT_EQ(vorn().search_counter, 1u);

  const auto& search = vorn().search_input;
  type_into(search, "milk");
  // Typing re-runs the query at once.
  EXPECT_THAT(listed(), ElementsAre(milk));
  // The first cancel clears the query and restores the full list, but keeps search open.
  cancel(search);
  EXPECT_EQ(input(search).content.view(), "");
  EXPECT_THAT(listed(), ElementsAre(bread, milk));
  EXPECT_TRUE(vorn().search_open);
  // The second cancel closes search and sends focus to the composer.
  cancel(search);
  EXPECT_FALSE(vorn().search_open);
  EXPECT_EQ(focused(), focus_of(vorn().capture_input));
}

// --- The board --------------------------------------------------------------------------------

TEST_F(OperationsTest, TheBoardTogglesAndGoesWhenItIsDone) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  auto toggle = [&](std::int64_t id) {
    with_vorn([id](Vorn& v, ui::Window& w, Cx& cx) { v.open_drawer(id, w, cx); });
  };
  toggle(a);
  ASSERT_TRUE(vorn().embedded_drawer);
  // open_drawer toggles, so an open board closes even when it is asked for a different note.
  toggle(b);  // a board for another note also just closes
  EXPECT_FALSE(vorn().embedded_drawer);
  toggle(b);
  ASSERT_TRUE(vorn().embedded_drawer);
  // The list learns of a clip at once.
  attach_row(b, "/clip.png");
  // Emitting DrawerDone stands for the board finishing, which closes it and reloads the list.
  t.app().update(*vorn().embedded_drawer, [](drawer::Drawer&, ui::Context<drawer::Drawer>& c) {
    c.emit(drawer::DrawerDone{});
  });
  // The emitted event is handled only once pending work runs.
  t.run_until_parked();
  EXPECT_FALSE(vorn().embedded_drawer);
  ASSERT_TRUE(row(b));
  EXPECT_THAT(row(b)->attachments(), ElementsAre("/clip.png"));
}

// --- Keys ---------------------------------------------------------------------------------------

class KeysTest : public OperationsTest {
 protected:
  void SetUp() override {
    // Actions are registered and keys bound before each test, so press can match the bindings.
    ASSERT_TRUE(register_app_actions());
    ASSERT_TRUE(t.app().bind_keys(app_bindings()));
  }
  void press(ui::AnyWindowHandle window, std::string_view keys) {
    // press asserts that the whole key sequence matched a binding.
    auto matched = t.press(window, keys);
    ASSERT_TRUE(matched) << keys;
  }
};

TEST_F(KeysTest, TheMainWindowsKeysReachTheRootListeners) {
  const std::int64_t older = add_note("older");
  const std::int64_t newer = add_note("newer");
  open_main();
  // Keys are sent from the main focus handle so they reach the root listeners and not a field.
  main_window().focus(vorn().main_focus);
  press(main, "cmd-alt-down");
  EXPECT_EQ(open_id(), newer);
  press(main, "cmd-alt-down");
  EXPECT_EQ(open_id(), older);
  press(main, "cmd-alt-up");
  EXPECT_EQ(open_id(), newer);
  // Opening a note moved focus into its editor, so focus is reset before escape.
  main_window().focus(vorn().main_focus);
  press(main, "escape");
  EXPECT_FALSE(open_id());

  press(main, "cmd-f");
  EXPECT_TRUE(vorn().search_open);
  main_window().focus(vorn().main_focus);
  press(main, "cmd-n");
  ASSERT_TRUE(open_id());
  EXPECT_EQ(column(*open_id(), "text"), "");
  // cmd-backspace trashes the open note, which is the fresh one from cmd-n.
  press(main, "cmd-backspace");
  EXPECT_FALSE(open_id());
  EXPECT_EQ(vorn().list.trash_count, 1);

  with_vorn([older](Vorn& v, ui::Window&, Cx&) { v.list.selection = {older}; });
  // Export of the selection asks for a save panel named from the note's text.
  press(main, "cmd-shift-e");
  ASSERT_EQ(d.fake.file_panels.save_requests.size(), 1u);
  EXPECT_EQ(d.fake.file_panels.save_requests[0].suggested_name, "older.md");
  press(main, "cmd-alt-s");
  // cmd-alt-s leaves settings.expanded false here.
  EXPECT_FALSE(vorn().settings.expanded);
}

TEST_F(KeysTest, FilesDroppedOnTheWindowBecomePending) {
  const auto file = vorn::testing::write_file(vorn::testing::test_home() / "dropped.txt", "x");
  open_main();
  // The same path dropped twice becomes one pending attachment.
  EXPECT_TRUE(t.drop_paths(main, {file.string(), file.string()}));
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(file.string()));
}

TEST_F(KeysTest, MainWindowKeysDoNothingInAPinnedOrABoardWindow) {
  const std::int64_t a = add_note("a");
  open_main();
  // A pin window and a board window are opened next to the main window.
  pin::open_pin_window_for(t.app(), services().pins, a);
  auto board = drawer::build_drawer_window(t.app(), ui::WindowOptions{.title = "Drawer"},
                                           std::nullopt, services().clip);
  ASSERT_TRUE(board);
  auto pinned = pin::pin_window_for(t.app(), a);
  ASSERT_TRUE(pinned);
  for (const ui::AnyWindowHandle w : t.app().windows()) {
    if (w == main) continue;
    (void)t.press(w, "cmd-n cmd-alt-down cmd-backspace cmd-f");
  }
  EXPECT_FALSE(open_id());
  EXPECT_FALSE(vorn().search_open);
  EXPECT_EQ(vorn().list.trash_count, 0);
  // None of the main window's actions ran: nothing opened, searched or trashed, and no row was
  // added after a.
  EXPECT_EQ(store::last_item_id(store()), a);
}

}  // namespace
}  // namespace vorn::app
