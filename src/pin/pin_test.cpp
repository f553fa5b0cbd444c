/*
 * Drives pinned-note windows through the headless app with PinFixture. Each test adds notes to a
 * real store and opens windows with open_pin_window_for or reopen_pinned_windows. It then steps
 * the 800 ms poll with poll() or t.advance and checks the store, the editor, the window records
 * and the toasts. The tests before Mends cover opening, the cascade, the editor–store sync,
 * closing, copying and the header drag. Those after it make the store refuse to open, write or
 * read, and check that nothing typed is lost; the last paints a pinned note in both themes.
 */
#include "pin/pin.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/env.h"
#include "base/process_values.h"
#include "base/testing/test_env.h"
#include "pin/testing/pin_fixture.h"
#include "store/data_dir.h"
#include "ui/assets/embedded_assets.h"
#include "ui/paint/pango_text_system.h"
#include "ui/testing/showcase_scene.h"

namespace vorn::pin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

class PinTest : public testing::PinFixture {};

TEST_F(PinTest, OpensAFloatingPanelAtTheCascadeWithTheNotesText) {
  open_main();
  const std::int64_t id = add_note("# Shopping\n- milk");
  open_pin(id);
  ASSERT_EQ(pin_windows(), 1u);
  // Record 0 is the main window opened above, so the pin's window is record 1.
  const ui::WindowRecord& r = t.record(1);
  EXPECT_EQ(r.title, "Pinned " + std::to_string(id));
  EXPECT_EQ(r.bounds, (ui::Bounds{{144, 144}, {300, 240}}));  // one other window
  EXPECT_EQ(r.options.kind, ui::WindowKind::floating_panel);
  EXPECT_EQ(r.options.app_id, "vorn");
  EXPECT_TRUE(r.active);
  // Settled as a panel: every workspace, 200 × 120 at least, no buttons.
  EXPECT_TRUE(r.sticky);
  EXPECT_TRUE(r.buttons_hidden);
  EXPECT_EQ(r.min_size, (ui::Size{200, 120}));

  EXPECT_EQ(editor_text(id), "# Shopping\n- milk");
  EXPECT_TRUE(editor(id).rendered_markdown);
  EXPECT_TRUE(editor(id).multiline && editor(id).newline_on_enter);
  EXPECT_EQ(editor(id).caret(), editor(id).content.size());
  EXPECT_EQ(t.window(window_of(id)).focused(), editor(id).focus_handle.id());
  EXPECT_TRUE(t.window(window_of(id)).has_element("pin-header"));

  open_pin(id);  // a second open does nothing
  EXPECT_EQ(pin_windows(), 1u);
  // Two records, the main window and the one pin window, so the second open created no window at
  // all.
  EXPECT_EQ(t.platform().window_records().size(), 2u);
}

TEST_F(PinTest, TheCascadeCountsEveryOpenWindowModuloSix) {
  open_main();
  std::vector<ui::Point> origins;
  for (int i = 0; i < 6; ++i) {
    const std::int64_t id = add_note("note " + std::to_string(i));
    open_pin(id);
    origins.push_back(t.app().window(window_of(id))->bounds().origin);
  }
  // Each pin opens beside the main window and the earlier pins. One other window gives 144, five
  // give 240, and six wrap back to 120: steps of 24 from 120, counted modulo six.
  EXPECT_EQ(origins[0], (ui::Point{144, 144}));
  EXPECT_EQ(origins[4], (ui::Point{240, 240}));
  EXPECT_EQ(origins[5], (ui::Point{120, 120}));  // six windows were open
}

TEST_F(PinTest, AStoredLineFeedNeitherResetsTheEditorNorRewritesTheNote) {
  const std::int64_t id = add_note("milk\n");
  open_pin(id);
  // Moving the caret to 0 makes a reset visible, since taking a text over would put the caret back
  // at the end.
  t.app().update(read(id).editor,
                 [](input::TextInput& in, input::TextInput::Context& cx) { in.move_to(0, cx); });
  // The store keeps the line feed while last_known is the trimmed "milk". The editor trims to the
  // same, so no poll saves. The stored text also trims to last_known, so no poll replaces the
  // editor.
  poll();
  poll();
  EXPECT_EQ(editor(id).caret(), 0u);
  EXPECT_EQ(stored(id), "milk\n");
  EXPECT_FALSE(take_reload_flag());
}

TEST_F(PinTest, EditsAndOutsideChangesMeetWithinOnePoll) {
  const std::int64_t id = add_note("milk");
  open_pin(id);

  type_over(id, "  milk and eggs \n");
  // One millisecond short of the interval, the poll has not run, so the edit is not stored yet.
  t.advance(799ms);
  EXPECT_EQ(stored(id), "milk");
  t.advance(1ms);
  EXPECT_EQ(stored(id), "milk and eggs");  // trimmed
  EXPECT_TRUE(take_reload_flag());

  // An outside change with an untouched editor is taken over; that is no save, so the reload flag
  // stays clear.
  store_text(id, "bread");
  poll();
  EXPECT_EQ(editor_text(id), "bread");
  EXPECT_EQ(read(id).last_known, "bread");
  EXPECT_FALSE(take_reload_flag());

  // Both in one interval: the window's text wins.
  type_over(id, "cheese");
  store_text(id, "butter");
  // The editor changed since the last poll, so its text overwrites the store's instead of being
  // replaced.
  poll();
  EXPECT_EQ(stored(id), "cheese");
  EXPECT_EQ(editor_text(id), "cheese");
}

TEST_F(PinTest, AnEmptiedEditorSavesNothingTakesNothingOverAndCloseOnlyUnpins) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  // type_over with empty text deletes everything. An empty editor is neither saved nor filled by
  // the later outside change.
  type_over(id, "");
  poll();
  EXPECT_EQ(stored(id), "milk");
  store_text(id, "bread");
  poll();
  EXPECT_EQ(editor_text(id), "");
  EXPECT_EQ(stored(id), "bread");

  // pin-close unpins. With an empty editor there is nothing to save, so it only clears the pin and
  // sets the reload flag, leaving "bread" stored.
  t.click(window_of(id), "pin-close");
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 0u);
  EXPECT_EQ(stored(id), "bread");
  EXPECT_FALSE(is_pinned(id));
  EXPECT_TRUE(take_reload_flag());
}

TEST_F(PinTest, CloseSavesAChangedTextThenUnpins) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  type_over(id, "milk, eggs");
  // pin-close saves the changed text before it clears the pin.
  t.click(window_of(id), "pin-close");
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 0u);
  EXPECT_EQ(stored(id), "milk, eggs");
  EXPECT_FALSE(is_pinned(id));
}

TEST_F(PinTest, ATrashedNoteKeepsItsWindowAndDeletingItForGoodClosesIt) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  {
    auto s = store();
    // A trashed note can still be read, so the poll keeps the window and goes on saving into it.
    ASSERT_TRUE(store::trash_item(s, id).has_value());
  }
  type_over(id, "milk!");
  poll();
  EXPECT_EQ(pin_windows(), 1u);
  EXPECT_EQ(stored(id), "milk!");  // saved to the trashed note

  {
    auto s = store();
    ASSERT_TRUE(store::delete_item_forever(s, id).has_value());
  }
  // Only a note deleted for good counts as gone. The window closes at the next poll boundary, not
  // before.
  t.advance(799ms);
  EXPECT_EQ(pin_windows(), 1u);
  t.advance(1ms);
  EXPECT_EQ(pin_windows(), 0u);
  // No main window was opened here, so record 0 is the pin's own window.
  EXPECT_TRUE(t.record(0).closed);
}

TEST_F(PinTest, CopyPutsTheTrimmedTextOnTheClipboardAndAnEmptyEditorCopiesNothing) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  type_over(id, "");
  // A value placed beforehand shows that copying an empty editor leaves the clipboard alone.
  t.clipboard().set_from_outside(ui::ClipboardItem(std::string("before")));
  t.click(window_of(id), "pin-copy");
  EXPECT_EQ(t.clipboard().read(), ui::ClipboardItem(std::string("before")));
  EXPECT_THAT(toasts, IsEmpty());

  type_over(id, "  eggs \n");
  t.click(window_of(id), "pin-copy");
  EXPECT_EQ(t.clipboard().read(), ui::ClipboardItem(std::string("eggs")));
  EXPECT_THAT(toasts, ElementsAre("Copied"));
  EXPECT_EQ(stored(id), "milk");  // the store is not touched
}

TEST_F(PinTest, TheHeaderStartsAMoveOnlyAfterAPressAndALeftButtonMove) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  const ui::AnyWindowHandle w = window_of(id);
  const ui::WindowRecord& r = t.record(0);
  const ui::Point on_header{60, 13};
  // Moves with no press at all request no window move.
  t.mouse_move(w, on_header);  // no press
  t.mouse_move(w, {70, 13});
  EXPECT_EQ(r.move_requests, 0);

  // A right-button press then a move does nothing: header_move needs the left button held.
  t.mouse_down(w, on_header, ui::MouseButton::right);
  t.mouse_move(w, {70, 13});
  EXPECT_EQ(r.move_requests, 0);
  t.mouse_up(w, {70, 13}, ui::MouseButton::right);

  // A left press and release clears header_pressed, so the later move does nothing.
  t.mouse_down(w, on_header);
  t.mouse_up(w, on_header);  // released: nothing pressed any more
  t.mouse_move(w, {70, 13});
  EXPECT_EQ(r.move_requests, 0);

  t.mouse_down(w, on_header);
  // The first move requests the window move and clears header_pressed, so the second move asks
  // nothing more.
  t.mouse_move(w, {80, 14});
  t.mouse_move(w, {90, 15});
  EXPECT_EQ(r.move_requests, 1);  // once: the window manager drags from there
  EXPECT_FALSE(read(id).header_pressed);
  t.mouse_up(w, {90, 15});

  t.mouse_down(w, on_header);
  t.mouse_down(w, {100, 150});  // a press in the body clears it
  t.mouse_move(w, {110, 150});
  EXPECT_FALSE(read(id).header_pressed);
  EXPECT_EQ(r.move_requests, 1);
}

TEST_F(PinTest, AnOpenDeferredFromAnotherViewsUpdateStillFindsTheWindow) {
  open_main();
  const std::int64_t id = add_note("milk");
  open_pin(id);
  const PinServices s = services();
  // The open runs deferred, after the main view's update ends. It must still find the pin already
  // open and add no window.
  t.app().update(*main_view, [&](ui::ScratchView&, ui::Context<ui::ScratchView>& cx) {
    cx.app().defer([&s, id](ui::App& app) { open_pin_window_for(app, s, id); });
  });
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 1u);
  EXPECT_EQ(t.platform().window_records().size(), 2u);
}

TEST_F(PinTest, ReopenOpensOneWindowPerPinnedNoteInIdOrder) {
  const std::int64_t a = add_note("a");
  const std::int64_t unpinned = add_note("b", false);
  const std::int64_t c = add_note("c");
  const std::int64_t trashed = add_note("d");
  {
    auto s = store();
    ASSERT_TRUE(store::trash_item(s, trashed).has_value());
  }
  // Only a and c qualify: b was never pinned and d is in the trash. With no main window, a is
  // record 0 and c cascades off one open window to 144.
  reopen_pinned_windows(t.app(), services());
  ASSERT_EQ(t.platform().window_records().size(), 2u);
  EXPECT_EQ(t.record(0).title, "Pinned " + std::to_string(a));
  EXPECT_EQ(t.record(1).title, "Pinned " + std::to_string(c));
  EXPECT_FALSE(pin(unpinned).has_value());
  EXPECT_EQ(t.record(1).bounds.origin, (ui::Point{144, 144}));

  // With the store refusing to open, closing still works, but reopening opens nothing.
  fail_open = true;
  close_pin_windows_for(t.app(), a);
  close_pin_windows_for(t.app(), c);
  t.run_until_parked();
  reopen_pinned_windows(t.app(), services());
  EXPECT_EQ(pin_windows(), 0u);
}

// --- Mends -----------------------------------------------------------------------

std::string capture_log_text() {
  // Failures of the pin windows are written to capture.log in the data directory, read here whole.
  return vorn::testing::read_file(store::data_dir() / "capture.log");
}

TEST_F(PinTest, AStoreThatDoesNotOpenOpensNoWindow) {
  const std::int64_t id = add_note("milk");
  // fail_open makes the services' open_store fail, so no window is created.
  fail_open = true;
  open_pin(id);
  EXPECT_EQ(t.platform().window_records().size(), 0u);
  EXPECT_THAT(capture_log_text(), HasSubstr("store did not open"));
}

TEST_F(PinTest, AFailedSaveKeepsTheEditAndIsTriedAgainAtTheNextPoll) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  // With updates refused, each poll's save fails: last_known and the reload flag stay as they
  // were, the editor keeps the edit, and the next poll tries again.
  fail_writes(true);
  type_over(id, "milk and eggs");
  poll();
  EXPECT_EQ(read(id).last_known, "milk");
  EXPECT_FALSE(take_reload_flag());
  poll();
  EXPECT_EQ(editor_text(id), "milk and eggs");  // never put back to the old text
  fail_writes(false);
  poll();
  EXPECT_EQ(stored(id), "milk and eggs");
  EXPECT_EQ(read(id).last_known, "milk and eggs");
  EXPECT_TRUE(take_reload_flag());
}

TEST_F(PinTest, AFailedReadKeepsTheWindowUntilTheNoteIsGone) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  type_over(id, "milk and eggs");
  // Moving the table away makes each poll's read fail while the window stays; once it is back, the
  // pending edit is saved.
  fail_reads(true);
  poll();
  poll();
  EXPECT_EQ(pin_windows(), 1u);
  fail_reads(false);
  poll();
  EXPECT_EQ(stored(id), "milk and eggs");
  EXPECT_THAT(capture_log_text(), HasSubstr("read failed"));
}

TEST_F(PinTest, ClosingForAnUnpinSavesFirstAndAFailedSaveKeepsTheWindow) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  type_over(id, "milk, eggs");
  fail_writes(true);
  // close_pin_windows_for saves first; the refused save keeps the window and toasts once.
  close_pin_windows_for(t.app(), id);
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 1u);
  EXPECT_THAT(toasts, ElementsAre("Save failed"));

  // pin-close also saves first, so it fails the same way, leaving both the window and the pin.
  t.click(window_of(id), "pin-close");
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 1u);
  EXPECT_TRUE(is_pinned(id));  // the pin stays with the window
  EXPECT_THAT(toasts, ElementsAre("Save failed", "Save failed"));

  fail_writes(false);
  // Closing without unpinning leaves the pin set.
  close_pin_windows_for(t.app(), id);
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 0u);
  EXPECT_EQ(stored(id), "milk, eggs");
  EXPECT_TRUE(is_pinned(id));  // only the window went
}

TEST_F(PinTest, AWindowClosedByTheWindowManagerSavesWhatWasTyped) {
  const std::int64_t id = add_note("milk");
  open_pin(id);
  type_over(id, "milk, eggs, bread");
  // A close from the window manager still saves, through the save run as the Pin goes.
  t.window(window_of(id)).remove_window();
  t.run_until_parked();
  EXPECT_EQ(pin_windows(), 0u);
  EXPECT_EQ(stored(id), "milk, eggs, bread");
  EXPECT_TRUE(is_pinned(id));  // it comes back at the next start
  EXPECT_TRUE(take_reload_flag());
}

// A pinned note through the real painter, in both themes; VORN_PIN_PNG_DIR keeps them.
TEST_F(PinTest, PictureOfAPinnedNoteInBothThemes) {
  // The real text system and embedded assets let the painter draw text and icons. The width
  // checked is the 300 a pin window opens with.
  auto system = ui::test_support::showcase_text_system();
  ASSERT_TRUE(system.has_value());
  t.platform().use_text_system(std::move(*system));
  t.app().set_assets(ui::embedded_assets());
  const std::int64_t id =
      add_note("# Groceries\n- [ ] milk\n- [x] **fresh** bread\n- eggs\n\nAsk ==Sam== about jam");
  for (bool light : {true, false}) {
    set_light_theme(light);
    open_pin(id);
    const ui::AnyWindowHandle w = window_of(id);
    // Hovering the copy button puts its hover state into the picture.
    t.hover(w, "pin-copy");
    const ui::Image image = t.render(w);
    EXPECT_EQ(image.width(), 300);
    if (auto dir = env_get("VORN_PIN_PNG_DIR")) {
      ASSERT_TRUE(t.save_png(w, std::filesystem::path(*dir) /
                                    (std::string("pin-") + (light ? "light" : "dark") + ".png"))
                      .has_value());
    }
    // Closing before the next theme makes open_pin open a fresh window, drawn in the new theme.
    close_pin_windows_for(t.app(), id);
    t.run_until_parked();
  }
}

}  // namespace
}  // namespace vorn::pin
