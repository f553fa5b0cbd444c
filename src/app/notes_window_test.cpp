/*
 * Tests for the notes window, from the pure column and row helpers up to whole-window behaviour.
 * The fixtures build on AppFixture and chain as follows: NotesWindowTest, then NoteAttachmentTest,
 * SidebarTest (which ColumnDragTest extends), NoteRowTest and NotesPictureTest. Most tests follow
 * the same pattern: seed the store, open the main window, act through clicks or `change`, then
 * check element bounds, painted text, store rows or files on disk. `change` notifies and draws
 * before it returns, so each assertion sees the frame that follows the state it set.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/palette.h"
#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/env.h"
#include "drawer/drawer.h"
#include "input/theme.h"
#include "store/data_dir.h"
#include "store/testing/store_fixture.h"
#include "ui/paint/renderer.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace pal = palette;

// --- Pure helpers -------------------------------------------------------------------------

TEST(FitColumns, SqueezesTheStoredWidthsOnlyWhileANoteIsOpen) {
  // One row of the table: the window width, whether the sidebar is collapsed, whether a note is
  // open, and the two column widths expected back.
  struct Case {
    float width;
    bool collapsed;
    bool open;
    ColumnWidths fitted;
  };
  // With the stored widths 264 and 300, the first row fits the two columns into 260 + 220 = 480
  // instead of 564. The last row shows that with no note open the stored pair comes back unchanged
  // whatever the width.
  const Case cases[] = {
      {900, false, true, {260, 220}},   // available 480: the list first, then the sidebar
      {900, true, true, {264, 300}},    // no sidebar to make room for: both kept
      {400, false, true, {0, 220}},     // nothing available: the list keeps its minimum
      {400, false, false, {264, 300}},  // no detail pane: the stored widths
  };
  // Every case passes the same stored sidebar width (264) and list width (300). The streamed
  // values name the failing case in the test output.
  for (const Case& c : cases) {
    // Comparing whole ColumnWidths values checks both columns at once.
    EXPECT_EQ(fit_columns(c.width, 264, 300, c.collapsed, c.open), c.fitted)
        << c.width << " collapsed " << c.collapsed << " open " << c.open;
  }
}

// Whitespace-only text gives an empty title and an empty snippet, not a line of spaces.
TEST(RowLines, SplitsTheFirstLineFromTheRest) {
  EXPECT_EQ(row_lines(""), (RowLines{"", ""}));
  EXPECT_EQ(row_lines("  \n\t "), (RowLines{"", ""}));
  // The lines after the first are joined with single spaces into one snippet line.
  EXPECT_EQ(row_lines("Groceries\nmilk\neggs"), (RowLines{"Groceries", "milk eggs"}));
  // Surrounding spaces and the bold markers are dropped from the title, and a trailing newline
  // adds nothing to the snippet.
  EXPECT_EQ(row_lines("  **Plan**  \n  then more\n"), (RowLines{"Plan", "then more"}));
}

// --- The notes window ------------------------------------------------------------------------

class NotesWindowTest : public testing::AppFixture {
 protected:
  // Reports presence only, so it also works for elements that the current frame does not build.
  bool has(const ui::ElementId& id) { return main_window().find_element(id) != nullptr; }
  // Reads the element's record, with its bounds and style, from the last drawn frame of the main
  // window.
  const ui::ElementRecord& at(const ui::ElementId& id) { return t.element(main, id); }
  ui::Bounds box(const ui::ElementId& id) { return at(id).bounds; }
  // Use this for any state change a later assertion depends on.
  template <class F>
  void change(F f) {
    // Runs `f` with the view, its window and its context. It then notifies, so the change is drawn
    // on the following `draw()` instead of waiting for another event.
    with_vorn([&](Vorn& v, ui::Window& w, Vorn::Context& cx) {
      f(v, w, cx);
      cx.notify();
    });
    draw();
  }
  // Shows note `id` in the detail pane as opening it would (the editor holds its text).
  void show_note(std::int64_t id) {
    change([&](Vorn& v, ui::Window&, Vorn::Context& cx) {
      // A note with no stored text opens with an empty editor instead of failing the setup.
      const std::string text = store::item_text(v.store, id).value_or("");
      // The editor is built with rendering off (`false`), so its content is the raw stored text,
      // for example "## Plan".
      v.open = OpenNote{id, cx.app().make<input::TextInput>([&](input::TextInput::Context& c) {
                          return new_note_editor(c, text, false);
                        })};
    });
  }
  // Re-runs the list query for the current filters. Tests call it after writing to the store
  // behind the view's back.
  void reload_list() {
    change([](Vorn& v, ui::Window&, Vorn::Context& cx) { v.reload(cx); });
  }
  // Returns the ids in the order the list holds them, so ElementsAre also checks the ordering.
  std::vector<std::int64_t> listed() {
    std::vector<std::int64_t> ids;
    for (const auto& row : vorn().list.notes) ids.push_back(row.id);
    return ids;
  }
  // The runs of the painted text that reads exactly `text`.
  std::vector<ui::TextRun> painted_runs(std::string_view text) {
    // The first painted line whose text matches wins, so the tests use texts that appear once.
    for (const ui::Primitive& p : main_window().scene().primitives()) {
      if (const auto* painted = std::get_if<ui::PaintText>(&p);
          painted && painted->line->line.text == text)
        return painted->line->line.runs;
    }
    // Reports the failure and returns no runs. A caller's size assertion then fails instead of
    // reading past an empty vector.
    ADD_FAILURE() << "no painted text " << text;
    return {};
  }
  std::string toast_text() {
    // The toast text is read from the fake toast surface. When no toast window exists the result
    // is the empty string.
    auto* window = d.fake.toast_surface.window;
    return window ? window->text : std::string();
  }
};

// The expected values assume a 1160-wide window, which is the width the menu-placement test also
// assumes.
TEST_F(NotesWindowTest, WithoutAnOpenNoteThereIsNoDetailPaneAndTheListFillsTheRest) {
  add_note("one");
  open_main();
  EXPECT_FALSE(has("detail"));
  EXPECT_FALSE(has("div-list"));
  ASSERT_TRUE(has("div-sidebar"));
  // The list pane's right edge sits 12 in from the window's right edge.
  EXPECT_EQ(box("notes").right(), 1160 - 12);  // the list pane grows to the window's edge
  // The sidebar divider starts 3 before the stored sidebar width of 264.
  EXPECT_EQ(box("div-sidebar").origin.x, 264 - 3);
}

TEST_F(NotesWindowTest, AnOpenNoteAddsTheDividerAndTheDetailPaneAtTheFittedWidths) {
  const std::int64_t id = add_note("one");
  // A 900-wide window matches the first fit_columns case, giving a sidebar of 260 and a list of
  // 220.
  open_main(false, {900, 780});
  show_note(id);
  ASSERT_TRUE(has("detail"));
  // The list divider starts 3 before the column boundary at 480, and the detail pane starts 1
  // after it.
  EXPECT_EQ(box("div-list").origin.x, 260 + 220 - 3);
  EXPECT_EQ(box("detail").origin.x, 260 + 220 + 1);
  // The stored widths stay what they were.
  EXPECT_EQ(vorn().settings.sidebar_width, 264);
  EXPECT_EQ(vorn().settings.list_width, 300);
}

// The 250 ms advances let the sidebar slide run to its end before the layout is measured.
TEST_F(NotesWindowTest, CollapsingHidesTheSidebarAndMakesRoomForTheWindowButtons) {
  open_main();
  EXPECT_FALSE(has("sidebar-expand"));
  t.click(main, "sidebar-collapse");
  t.advance(std::chrono::milliseconds(250));
  draw();
  EXPECT_TRUE(vorn().sidebar_collapsed);
  EXPECT_FALSE(has("div-sidebar"));
  ASSERT_TRUE(has("sidebar-expand"));
  // When collapsed, the expand button sits at x 78 instead of at the window's left edge.
  EXPECT_EQ(box("sidebar-expand").origin.x, 78);

  t.click(main, "sidebar-expand");
  EXPECT_FALSE(vorn().sidebar_collapsed);
  // The counter reads 2 after the collapse and the expand.
  EXPECT_EQ(vorn().sidebar_counter, 2u);
  t.advance(std::chrono::milliseconds(100));
  draw();
  // Halfway through the slide the sidebar column is partly open.
  const float mid = box("notes").origin.x - 12;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 264);
  t.advance(std::chrono::milliseconds(150));
  draw();
  EXPECT_EQ(box("notes").origin.x - 12, 264);
}

// The note is trashed in the store before the window opens, so the trash view lists it.
TEST_F(NotesWindowTest, TheTrashHeaderComesBeforeTheSelectionBarAndBothBeforeTheList) {
  const std::int64_t id = add_note("gone");
  {
    auto s = store();
    ASSERT_TRUE(store::trash_item(s, id).has_value());
  }
  open_main();
  // The row with id 9000 is the trash.
  t.click(main, ui::ElementId("folder", 9000));
  // The selection is set directly, so the selection bar appears without clicking a row.
  change([&](Vorn& v, ui::Window&, Vorn::Context&) { v.list.selection = {id}; });
  EXPECT_LT(box("trash-header").bottom(), box("selection-bar").origin.y);
  EXPECT_LT(box("selection-bar").bottom(), box("notes").origin.y);
  ASSERT_EQ(main_window().find_text("1 selected").size(), 1u);

  // Emptying the trash leaves both the listed rows and the trash count at zero.
  t.click(main, "trash-empty");
  EXPECT_THAT(listed(), IsEmpty());
  EXPECT_EQ(vorn().list.trash_count, 0);
}

// The cases run in order on the same editor: each case's `before` is the result of the previous
// case.
TEST_F(NotesWindowTest, ParagraphStylesReplaceTheLinesPrefixAndGiveTheFocusBack) {
  const std::int64_t id = add_note("## Plan");
  open_main();
  show_note(id);
  struct Case {
    const char* row;
    const char* before;
    const char* after;
  };
  // "aa-body" strips the heading prefix, and "aa-check" then adds a checkbox prefix to the now
  // plain line.
  const Case cases[] = {{"aa-body", "## Plan", "Plan"}, {"aa-check", "Plan", "- [ ] Plan"}};
  for (const Case& c : cases) {
    ASSERT_EQ(input(vorn().open->editor).content.str(), c.before);
    t.click(main, "detail-aa");
    ASSERT_TRUE(has(c.row));
    t.click(main, c.row);
    EXPECT_EQ(input(vorn().open->editor).content.str(), c.after) << c.row;
    EXPECT_FALSE(vorn().paragraph_menu_open);
    // After picking a style, the editor must hold the focus again, not the menu.
    EXPECT_EQ(main_window().focused(), input(vorn().open->editor).focus_handle.id());
  }
  // Pressing "Aa" again closes the menu instead of reopening it.
  t.click(main, "detail-aa");
  t.click(main, "detail-aa");
  EXPECT_FALSE(vorn().paragraph_menu_open);
  // With the editor gone, only the menu closes.
  t.click(main, "detail-aa");
  change([](Vorn& v, ui::Window& w, Vorn::Context& cx) {
    v.open.reset();
    v.apply_paragraph_style("# ", w, cx);
  });
  EXPECT_FALSE(vorn().paragraph_menu_open);
}

TEST_F(NotesWindowTest, TheSourceLineFollowsWhatTheCaptureKnew) {
  struct Case {
    // What the capture recorded: any of the application name, the address and the page title may
    // be absent.
    std::optional<std::string> app, url, title;
    std::optional<std::string> label;  // none: no line
  };
  // A title alone shows no line. An application and a title give "application — title". An address
  // alone gives a line with an empty label that can still be clicked.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Page", std::nullopt},
      {"Browser", std::nullopt, "Page", "Browser — Page"},
      {std::nullopt, "https://example.org/a", std::nullopt, ""},
  };
  open_main();
  for (const Case& c : cases) {
    {
      auto s = store();
      // Each case adds a new captured item in the "clipped" section, and the next line opens it by
      // taking the last item id.
      ASSERT_TRUE(store::add_captured_item(s, "captured", "clipped", c.app, c.url, c.title));
    }
    show_note(*store::last_item_id(store()));
    if (!c.label) {
      EXPECT_FALSE(has("source-line"));
      continue;
    }
    ASSERT_TRUE(has("source-line"));
    const auto& line = at("source-line");
    // Only a line with an address gets a cursor style, that is, only such a line looks clickable.
    EXPECT_EQ(line.style.cursor.has_value(), c.url.has_value()) << *c.label;
    if (!c.label->empty()) {
      EXPECT_EQ(main_window().find_text(*c.label).size(), 1u);
    }
    // Clearing the recorded addresses first means the expectation below counts only this click.
    d.fake.workspace.opened_urls.clear();
    t.click(main, "source-line");
    // Clicking the line opens exactly the captured address, or nothing when the capture had no
    // address.
    EXPECT_EQ(d.fake.workspace.opened_urls,
              c.url ? std::vector<std::string>{*c.url} : std::vector<std::string>{});
  }
}

// Only web addresses leave the program, whatever another application put in its window.
TEST_F(NotesWindowTest, TheSourceLineOpensOnlyWebAddresses) {
  // The file and script addresses must be dropped without being opened, and only the https one
  // reaches the workspace.
  open_main();
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "https://example.org"}) {
    with_vorn([&](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.open_source_url(url, w, cx); });
  }
  EXPECT_THAT(d.fake.workspace.opened_urls, ElementsAre("https://example.org"));
}

// Once a board is embedded, the note's body and editor elements are gone, but the attach and "Aa"
// buttons still work.
TEST_F(NotesWindowTest, TheEmbeddedBoardTakesTheBodysPlaceAndTheToolbarStays) {
  const std::int64_t id = add_note("sketch here");
  open_main();
  show_note(id);
  ASSERT_TRUE(has("detail-body"));
  change([&](Vorn& v, ui::Window&, Vorn::Context& cx) {
    // The board is built directly and bound to this note's id and the clipboard service.
    v.embedded_drawer = drawer::new_embedded_drawer(cx.app(), id, v.services.clip);
  });
  EXPECT_FALSE(has("detail-body"));
  EXPECT_FALSE(has("detail-editor"));
  EXPECT_TRUE(has("detail-attach"));
  t.click(main, "detail-aa");
  EXPECT_TRUE(vorn().paragraph_menu_open);
}

// --- Attachments ------------------------------------------------------------------------------

class NoteAttachmentTest : public NotesWindowTest {
 protected:
  // Writes a blank PNG of the given size under HOME, or under /tmp when HOME is unset, and returns
  // the path.
  std::string write_png(const std::string& name, int w, int h) {
    const auto path = (std::filesystem::path(env_get("HOME").value_or("/tmp")) / name).string();
    auto bytes = ui::Image(w, h).encode_png();
    EXPECT_TRUE(bytes.has_value());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()),
               static_cast<std::streamsize>(bytes->size()));
    return path;
  }
  // Writes `bytes` as the file's contents in text mode. Used for non-pictures and for a file that
  // only claims to be a PNG.
  std::string write_file(const std::string& name, std::string_view bytes) {
    const auto path = std::filesystem::path(env_get("HOME").value_or("/tmp")) / name;
    std::ofstream(path) << bytes;
    return path.string();
  }
};

TEST_F(NoteAttachmentTest, PicturesKeepTheirShapeUnder360AndOtherFilesAreChips) {
  // The test is skipped, not failed, when ".png" paths are not treated as pictures.
  if (!is_image_path("a.png")) GTEST_SKIP() << "needs the attachments' image test";
  const std::int64_t id = add_note("with files");
  // At 720×360 the picture must shrink to 360×180, keeping its 2:1 shape. At 100×50 it is already
  // under 360 and keeps its size.
  const std::string wide = write_png("wide.png", 720, 360);
  // The upper-case extension still counts as a picture.
  const std::string small = write_png("small.PNG", 100, 50);
  const std::string pdf = write_file("notes.pdf", "%PDF");
  // A ".png" file that cannot be decoded falls back to a chip showing its name.
  const std::string broken = write_file("broken.png", "not a picture");
  {
    auto s = store();
    for (const auto& p : {wide, small, pdf, broken}) ASSERT_TRUE(store::add_attachment(s, id, p));
  }
  open_main();
  show_note(id);
  const auto& pictures = main_window().scene().primitives();
  std::vector<ui::Size> sizes;
  for (const ui::Primitive& p : pictures) {
    if (const auto* image = std::get_if<ui::PaintImage>(&p)) sizes.push_back(image->bounds.size);
  }
  // Only the two decodable pictures produce painted images, in attachment order.
  EXPECT_THAT(sizes, ElementsAre(ui::Size{360, 180}, ui::Size{100, 50}));
  // Chips and remove badges are keyed by the attachment's index: the pdf and the broken file are
  // indices 2 and 3, and every one of the four gets a badge.
  ASSERT_TRUE(has(ui::ElementId("att-chip", 2)));
  ASSERT_TRUE(has(ui::ElementId("att-chip", 3)));
  EXPECT_EQ(main_window().find_text("notes.pdf").size(), 1u);
  EXPECT_EQ(main_window().find_text("broken.png").size(), 1u);
  for (std::int64_t i = 0; i < 4; ++i) EXPECT_TRUE(has(ui::ElementId("att-x", i)));
}

TEST_F(NoteAttachmentTest, OtherFilesAreChipsWithTheirNameOrFile) {
  const std::int64_t id = add_note("with files");
  const std::string pdf = write_file("notes.pdf", "%PDF");
  {
    auto s = store();
    ASSERT_TRUE(store::add_attachment(s, id, pdf));
    // A path that ends in ".." has no file name, so its chip reads "file".
    ASSERT_TRUE(store::add_attachment(s, id, "/somewhere/.."));
  }
  open_main();
  show_note(id);
  // Chips are 28 high.
  EXPECT_EQ(box(ui::ElementId("att-chip", 0)).size.height, 28);
  EXPECT_EQ(main_window().find_text("notes.pdf").size(), 1u);
  EXPECT_EQ(main_window().find_text("file").size(), 1u);
  // The badge sits over the chip's top right corner.
  const ui::Bounds chip = box(ui::ElementId("att-chip", 0));
  const ui::Bounds badge = box(ui::ElementId("att-x", 0));
  // The remove badge overhangs the chip by 7 to the right and 7 above.
  EXPECT_EQ(badge.right(), chip.right() + 7);
  EXPECT_EQ(badge.top(), chip.top() - 7);
}

TEST_F(NoteAttachmentTest, RemovingAnAttachmentDropsItsRowAndCopyButNotTheUsersFile) {
  const std::int64_t id = add_note("with a file");
  const std::string mine = write_file("report.pdf", "%PDF");
  open_main();
  with_vorn(
      [&](Vorn& v, ui::Window&, Vorn::Context& cx) { v.attach_files_to_note(id, {mine}, cx); });
  const auto rows = store::attachments_for(store(), id);
  ASSERT_EQ(rows.size(), 1u);
  const std::string copy = rows[0];
  ASSERT_NE(copy, mine);
  ASSERT_TRUE(std::filesystem::exists(copy));
  show_note(id);
  // Clicking the badge must delete the copied file but leave the original in place.
  t.click(main, ui::ElementId("att-x", 0));
  EXPECT_THAT(store::attachments_for(store(), id), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_FALSE(has(ui::ElementId("att-x", 0)));
}

// The 200×100 size is read first, so that a cached size must be replaced by the second read.
TEST_F(NoteAttachmentTest, APictureReplacedOnDiskIsMeasuredAgain) {
  const std::int64_t id = add_note("with a picture");
  const std::string path = write_png("shot.png", 200, 100);
  {
    auto s = store();
    ASSERT_TRUE(store::add_attachment(s, id, path));
  }
  open_main();
  show_note(id);
  EXPECT_EQ(t.app().image_file_size(path), (ui::Size{200, 100}));
  (void)write_png("shot.png", 100, 100);
  // The modification time is moved 5 seconds on, so the replacement is noticed even if the rewrite
  // lands within the same timestamp.
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_EQ(t.app().image_file_size(path), (ui::Size{100, 100}));
  std::filesystem::remove(path);
  // Once the file is removed, no size is reported.
  EXPECT_EQ(t.app().image_file_size(path), std::nullopt);
}

// --- The sidebar --------------------------------------------------------------------------------

class SidebarTest : public NotesWindowTest {
 protected:
  // A row counts as selected when its background is the raised fill.
  bool selected(const ui::ElementId& id) { return at(id).style.background == pal::raised_fill(); }
  // Types the name, emits Submit on the field as pressing Enter would, and waits for pending work
  // before drawing.
  void submit_category(std::string_view name) {
    const auto field = vorn().new_category_form->name;
    type_into(field, name);
    t.app().update(field, [](input::TextInput&, input::TextInput::Context& cx) {
      cx.emit(input::TextInputEvent::Submit);
    });
    t.run_until_parked();
    draw();
  }
  // A press and a release on `id` (the release lands wherever the press left things).
  void press_at(const ui::ElementId& id) {
    const ui::Point at = t.centre_of(main, id);
    t.mouse_down(main, at);
    t.mouse_up(main, at);
  }
  // Pairs of category name and icon, in sidebar order.
  std::vector<std::pair<std::string, std::string>> folders() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : vorn().list.folders) out.emplace_back(f.name, f.icon);
    return out;
  }
};

TEST_F(SidebarTest, AnEmptyStoreShowsAllNotesTheHeaderAndTheTrash) {
  open_main();
  ASSERT_TRUE(has(ui::ElementId("folder", 0)));
  EXPECT_EQ(main_window().find_text("All Notes").size(), 1u);
  EXPECT_EQ(main_window().find_text("FOLDERS").size(), 1u);
  EXPECT_EQ(main_window().find_text("Trash").size(), 1u);
  // Two "0" texts: the counts of All Notes and of Trash.
  EXPECT_EQ(main_window().find_text("0").size(), 2u);  // All Notes and Trash
  EXPECT_TRUE(has(ui::ElementId("folder", 9000)));
  // An empty store has no category rows, so there is no row with id 1.
  EXPECT_FALSE(has(ui::ElementId("folder", 1)));
}

TEST_F(SidebarTest, TheChoicesSelectTheirRowsAndFilterTheList) {
  const std::int64_t open_note = add_note("open", "work");
  const std::int64_t done_note = add_note("done", "work");
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, done_note, true));
  }
  open_main();
  // Row 1 is the first category, "work". The leaf rows under an expanded category are 0 for not
  // done and 1 for done.
  const ui::ElementId all("folder", 0), work("folder", 1), trash("folder", 9000);
  const ui::ElementId undone("leaf", 0), done("leaf", 1);

  // Only the not-done note is listed, so choosing a category filters out done notes.
  t.click(main, work);
  EXPECT_TRUE(selected(work));
  EXPECT_FALSE(selected(all));
  EXPECT_THAT(listed(), ElementsAre(open_note));

  // The chevron shows the sub-rows and never reloads: a note added meanwhile stays unlisted.
  const std::int64_t later = add_note("later", "work");
  t.click(main, ui::ElementId("chev", 0));
  EXPECT_THAT(listed(), ElementsAre(open_note));
  EXPECT_TRUE(selected(work));
  EXPECT_TRUE(selected(undone));
  EXPECT_FALSE(selected(done));

  t.click(main, done);
  EXPECT_FALSE(selected(work));
  EXPECT_TRUE(selected(done));
  EXPECT_THAT(listed(), ElementsAre(done_note));

  t.click(main, ui::ElementId("chev", 0));
  EXPECT_FALSE(has(done));
  EXPECT_TRUE(selected(work));

  // Choosing the trash also marks All Notes, clears the category, and sets the done filter to
  // Either.
  t.click(main, trash);
  EXPECT_TRUE(selected(trash));
  EXPECT_TRUE(selected(all));
  EXPECT_FALSE(selected(work));
  EXPECT_EQ(vorn().list.done_filter, DoneFilter::Either);

  t.click(main, all);
  EXPECT_FALSE(selected(trash));
  // Going back to All Notes reloads the list, so the note added earlier now appears, listed ahead
  // of `open_note`.
  EXPECT_THAT(listed(), ElementsAre(later, open_note));
}

TEST_F(SidebarTest, NewCategoriesAreTrimmedLowerCasedAndMovedLastWhenNamedAgain) {
  open_main();
  t.click(main, "add-folder");
  ASSERT_TRUE(vorn().new_category_form.has_value());
  // Opening the form moves focus into its name field.
  EXPECT_EQ(main_window().focused(), input(vorn().new_category_form->name).focus_handle.id());
  t.click(main, "pick-star");
  // The leading and trailing spaces are trimmed and the name is lower-cased to "work ideas". The
  // star chosen above becomes its icon.
  submit_category("  Work Ideas ");
  EXPECT_FALSE(vorn().new_category_form.has_value());
  t.click(main, "add-folder");
  // With no icon picked, the category gets "folder".
  submit_category("later");
  EXPECT_THAT(folders(), ElementsAre(std::pair<std::string, std::string>{"work ideas", "star"},
                                     std::pair<std::string, std::string>{"later", "folder"}));

  t.click(main, "add-folder");
  t.click(main, "pick-tag");
  // Naming an existing category in another case updates its icon and moves it to the end, instead
  // of adding a second row.
  submit_category("WORK IDEAS");
  EXPECT_THAT(folders(), ElementsAre(std::pair<std::string, std::string>{"later", "folder"},
                                     std::pair<std::string, std::string>{"work ideas", "tag"}));

  // An empty name creates nothing and still closes the form.
  t.click(main, "add-folder");
  submit_category("   ");
  EXPECT_FALSE(vorn().new_category_form.has_value());
  EXPECT_EQ(folders().size(), 2u);
}

// The press closes the half-filled form; the release then opens a fresh form, with a new field
// entity, the default icon and empty text.
TEST_F(SidebarTest, AddFolderWhileTheFormIsOpenClosesItOnThePressAndOpensAFreshOne) {
  open_main();
  t.click(main, "add-folder");
  t.click(main, "pick-star");
  const auto first = vorn().new_category_form->name;
  type_into(first, "half");
  const ui::Point at_button = t.centre_of(main, "add-folder");
  t.mouse_down(main, at_button);
  EXPECT_FALSE(vorn().new_category_form.has_value());
  t.mouse_up(main, at_button);
  ASSERT_TRUE(vorn().new_category_form.has_value());
  EXPECT_NE(vorn().new_category_form->name.id(), first.id());
  EXPECT_EQ(vorn().new_category_form->icon, "folder");
  EXPECT_EQ(input(vorn().new_category_form->name).content.str(), "");
}

TEST_F(SidebarTest, BuiltInCategoriesCannotBeDeleted) {
  add_note("a", "notes");
  add_note("b", "clipped");
  open_main();
  // Rows 1 and 2 are the built-in "notes" and "clipped" categories. For each, the confirmation
  // says it cannot be deleted, and pressing the button only closes the menu.
  for (std::int64_t row : {1, 2}) {
    t.click(main, ui::ElementId("folder", row), ui::MouseButton::right);
    ASSERT_TRUE(vorn().pending_category_delete.has_value());
    EXPECT_EQ(main_window().find_text("Built in, cannot be deleted").size(), 1u);
    press_at("folder-delete");
    EXPECT_FALSE(vorn().pending_category_delete.has_value());
  }
  EXPECT_EQ(vorn().list.folders.size(), 2u);
}

TEST_F(SidebarTest, DeletingACategoryMovesEveryNoteOfItToNotes) {
  std::vector<std::int64_t> ids;
  // Six notes in "work": two of them are marked done below and one is trashed.
  for (int i = 0; i < 6; ++i) ids.push_back(add_note("n" + std::to_string(i), "work"));
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, ids[3], true));
    ASSERT_TRUE(store::set_done(s, ids[4], true));
    ASSERT_TRUE(store::trash_item(s, ids[5]));
  }
  open_main();
  t.click(main, ui::ElementId("folder", 1));
  // The chevron is expanded so the test can check that deleting clears the expanded set.
  t.click(main, ui::ElementId("chev", 0));
  t.click(main, ui::ElementId("folder", 1), ui::MouseButton::right);
  // The confirmation counts 5 notes, leaving out the trashed one, while the toast afterwards
  // counts all 6.
  EXPECT_EQ(main_window().find_text("Delete category (5 notes move to notes)").size(), 1u);
  press_at("folder-delete");
  EXPECT_EQ(toast_text(), "Category deleted, 6 notes kept");
  EXPECT_FALSE(vorn().list.category_filter.has_value());
  EXPECT_THAT(vorn().expanded_categories, IsEmpty());
  // Every note, the trashed one included, is checked in the raw database to now be in the "notes"
  // section.
  for (std::int64_t id : ids) {
    store::testing::RawDb db;
    EXPECT_EQ(db.value("SELECT section FROM items WHERE id = " + std::to_string(id)), "notes");
  }
}

// A refused delete is not reported as done, and the list stays on the category.
TEST_F(SidebarTest, AFailedDeleteSaysSoAndKeepsTheFilter) {
  add_note("kept", "work");
  open_main();
  store::testing::RawDb db;
  // The trigger makes the database refuse any delete from the folders table.
  db.exec("CREATE TRIGGER keep BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'keep'); END;");
  {
    auto s = store();
    // Writes "work" as a folder row, and the reload shows it in the sidebar.
    ASSERT_TRUE(store::upsert_folder(s, "work", "star"));
  }
  reload_list();
  t.click(main, ui::ElementId("folder", 1));
  t.click(main, ui::ElementId("folder", 1), ui::MouseButton::right);
  EXPECT_EQ(main_window().find_text("Delete category (1 notes move to notes)").size(), 1u);
  press_at("folder-delete");
  EXPECT_EQ(toast_text(), "Delete failed");
  EXPECT_EQ(vorn().list.category_filter, "work");
}

// The request is anchored at (1100, 770), close to the bottom right corner of the 1160×780 window.
TEST_F(SidebarTest, TheDeleteConfirmationStaysInsideTheWindow) {
  add_note("a", "work");
  open_main();
  change([](Vorn& v, ui::Window& w, Vorn::Context& cx) {
    v.ask_delete_category("work", {1100, 770}, w, cx);
  });
  const ui::Bounds menu = box("folder-delete-menu");
  // The 260-wide menu is pushed back so that it ends 8 inside the right edge and 8 inside the
  // bottom edge.
  EXPECT_EQ(menu.size.width, 260);
  EXPECT_EQ(menu.right(), 1160 - 8);
  EXPECT_EQ(menu.bottom(), 780 - 8);
  // A press outside the menu dismisses it on the press itself, before any release.
  t.mouse_down(main, {600, 300});
  EXPECT_FALSE(vorn().pending_category_delete.has_value());
  t.mouse_up(main, {600, 300});
}

// --- Column drags ----------------------------------------------------------------------------

class ColumnDragTest : public SidebarTest {
 protected:
  // The file the column widths are saved to.
  std::filesystem::path settings_file() { return store::data_dir() / "settings.json"; }
  // Presses on `divider`, moves to each x with the button held, releases at the last.
  void drag(const ui::ElementId& divider, std::vector<float> xs) {
    // The update check the window starts writes the file when it ends; on a
    // loaded machine that could fall inside the drag.
    ASSERT_TRUE(t.wait_for_background());
    // The settings file is removed after the press, so any write seen during the moves comes from
    // the drag.
    t.mouse_down(main, t.centre_of(main, divider));
    std::filesystem::remove(settings_file());
    // Moves are made at y 300 with the button held, and the file must not exist after each one.
    for (float x : xs) {
      t.mouse_move(main, {x, 300});
      EXPECT_FALSE(std::filesystem::exists(settings_file())) << "written during the drag";
    }
    // The release happens at the last x, and that release is where the single write is expected.
    t.mouse_up(main, {xs.back(), 300});
  }
};

TEST_F(ColumnDragTest, TheSidebarStaysWithinItsLimits) {
  struct Case {
    float window;
    float x;
    float width;
  };
  // At x 100 the width stops at its minimum of 170, and at x 500 it stops at its maximum of 380.
  // In an 820-wide window the same x of 300 gives only 170.
  const Case cases[] = {{1160, 100, 170}, {1160, 300, 300}, {1160, 500, 380}, {820, 300, 170}};
  for (const Case& c : cases) {
    open_main(false, {c.window, 780});
    drag("div-sidebar", {c.x});
    EXPECT_EQ(vorn().settings.sidebar_width, c.width) << c.window << " at " << c.x;
    // The saved file matches the view's width, and the list width stays at its stored 300.
    EXPECT_EQ(store::load_settings().sidebar_width, c.width);
    EXPECT_EQ(store::load_settings().list_width, 300);
    // The stored width is reset to 264 so that each case starts from the same file.
    store::update_settings([](store::Settings& s) { s.sidebar_width = 264; });
  }
}

// The sidebar is collapsed and its slide run to the end before the drag starts.
TEST_F(ColumnDragTest, TheListDividerCountsFromTheCollapsedSidebarsEdge) {
  const std::int64_t id = add_note("open me");
  open_main();
  show_note(id);
  t.click(main, "sidebar-collapse");
  t.advance(std::chrono::milliseconds(250));
  draw();
  // After passing through x 400, the release at x 250 stores a list width of exactly 250.
  drag("div-list", {400, 250});
  EXPECT_EQ(vorn().settings.list_width, 250);
  EXPECT_EQ(store::load_settings().list_width, 250);
}

TEST_F(ColumnDragTest, OneWritePerDragOfOnlyTheWidthsAndNoneForAClick) {
  open_main();
  // An unsaved change in the copy (a half-edited settings page) stays out of the file.
  change([](Vorn& v, ui::Window&, Vorn::Context&) { v.settings.toast_on_copy = false; });
  drag("div-sidebar", {200, 220, 240});
  ASSERT_TRUE(std::filesystem::exists(settings_file()));
  EXPECT_EQ(store::load_settings().sidebar_width, 240);
  EXPECT_TRUE(store::load_settings().toast_on_copy);

  std::filesystem::remove(settings_file());
  // A click that is not on a divider writes no file.
  t.click_at(main, {700, 400});
  EXPECT_FALSE(std::filesystem::exists(settings_file()));

  // A release the root never saw: the next move without the button ends the drag.
  t.mouse_down(main, t.centre_of(main, "div-sidebar"));
  // The press on the divider starts a drag. The width set in memory is what the ending move must
  // save.
  change([](Vorn& v, ui::Window&, Vorn::Context&) { v.settings.sidebar_width = 250; });
  with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) {
    // This move carries no held button, which ends the drag and saves the current width.
    v.drag_column(ui::MouseMoveEvent{{260, 300}, std::nullopt, {}}, w, cx);
  });
  EXPECT_EQ(vorn().column_drag, ColumnDrag::None);
  EXPECT_EQ(store::load_settings().sidebar_width, 250);
}

// --- Rows --------------------------------------------------------------------------------------

class NoteRowTest : public NotesWindowTest {
 protected:
  // Ids of a row and of its pick check, both keyed by the note id.
  ui::ElementId row(std::int64_t id) { return ui::ElementId("note", id); }
  ui::ElementId pick(std::int64_t id) { return ui::ElementId("note-pick", id); }
  std::vector<std::int64_t> selection() { return vorn().list.selection; }
};

TEST_F(NoteRowTest, TitlesAndSnippetsFollowThePreview) {
  const std::int64_t empty = add_note("   ");
  const std::int64_t lines = add_note("Groceries\nmilk\neggs");
  open_main();
  // A blank note's title reads "Untitled" and may wrap to 2 lines. A real title is held to 1 line.
  ASSERT_EQ(main_window().find_text("Untitled").size(), 1u);
  EXPECT_EQ(main_window().find_text("Untitled")[0]->text_style.line_clamp, 2u);
  ASSERT_EQ(main_window().find_text("Groceries").size(), 1u);
  EXPECT_EQ(main_window().find_text("Groceries")[0]->text_style.line_clamp, 1u);
  EXPECT_EQ(main_window().find_text("milk eggs").size(), 1u);
  // Both rows are 74 high, whether or not they have a snippet.
  EXPECT_EQ(box(row(empty)).size.height, 74);
  EXPECT_EQ(box(row(lines)).size.height, 74);
}

TEST_F(NoteRowTest, PicksSelectWithoutOpeningAndThenShowOnEveryRow) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  // The pick check on an unselected row is hidden until any row is selected.
  EXPECT_EQ(at(pick(b)).style.opacity, 0);
  t.click(main, pick(a));
  EXPECT_THAT(selection(), ElementsAre(a));
  EXPECT_FALSE(vorn().open.has_value());
  EXPECT_EQ(at(pick(b)).style.opacity, 1);
  // A selected row gets the accent border.
  EXPECT_EQ(at(row(a)).style.border_colour, pal::accent());
}

TEST_F(NoteRowTest, PlainClicksToggleWhileAnythingIsSelected) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  // Ctrl held at release picks even with nothing picked.
  t.click(main, row(a), ui::MouseButton::left, ui::Modifiers{.cmd = true});
  EXPECT_THAT(selection(), ElementsAre(a));
  // Once anything is selected, plain clicks add or remove rows, and removing the last one empties
  // the selection.
  t.click(main, row(b));
  EXPECT_THAT(selection(), ElementsAre(a, b));
  t.click(main, row(a));
  EXPECT_THAT(selection(), ElementsAre(b));
  t.click(main, row(b));
  EXPECT_THAT(selection(), IsEmpty());
  // Nothing picked: a plain click opens the note instead.
  t.click(main, row(a));
  EXPECT_THAT(selection(), IsEmpty());
  ASSERT_TRUE(vorn().open.has_value());
  EXPECT_EQ(vorn().open->id, a);
}

TEST_F(NoteRowTest, TheOpenRowKeepsItsFillWhenSelectedAndDoneTitlesAreStruckThrough) {
  const std::int64_t a = add_note("Finished\nthe rest");
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, a, true));
  }
  open_main();
  show_note(a);
  // The done filter is widened so that the done note stays listed after the reload.
  change([&](Vorn& v, ui::Window&, Vorn::Context& cx) {
    v.list.done_filter = DoneFilter::Either;
    v.reload(cx);
    v.list.selection = {a};
  });
  // Hovering must not replace the open row's fill, even when the row is also selected.
  t.hover(main, row(a));
  EXPECT_EQ(at(row(a)).style.background, pal::open_row_fill());
  EXPECT_EQ(at(row(a)).style.border_widths, ui::all_edges(1.0f));
  const auto& title = *main_window().find_text("Finished")[0];
  // A done note's title is struck through and drawn in the secondary colour, but its snippet is
  // not.
  EXPECT_TRUE(title.text_style.strikethrough.has_value());
  EXPECT_EQ(title.text_style.colour, input::secondary_text_colour());
  EXPECT_FALSE(main_window().find_text("the rest")[0]->text_style.strikethrough.has_value());
}

TEST_F(NoteRowTest, SearchMatchesGetABackgroundAndNothingElse) {
  add_note("Milk run\nbuy milk and bread");
  open_main();
  // These runs are kept before searching, so the highlighted run can be compared with the
  // unhighlighted colour.
  const auto plain_title = painted_runs("Milk run");
  change([&](Vorn& v, ui::Window&, Vorn::Context&) { type_into(v.search_input, "milk a"); });
  const auto title = painted_runs("Milk run");
  // "Milk" is matched regardless of case. The title splits into the 4-character match and the
  // rest, and only the match gets a background.
  ASSERT_EQ(title.size(), 2u);
  EXPECT_EQ(title[0].len, 4u);
  EXPECT_EQ(title[0].background, input::mark_highlight_colour());
  EXPECT_EQ(title[0].colour, plain_title[0].colour);
  EXPECT_EQ(title[1].background, std::nullopt);
  // "a" is too short to count; only "milk" is marked in the snippet.
  const auto snippet = painted_runs("buy milk and bread");
  // The snippet splits into "buy ", "milk" and " and bread".
  ASSERT_EQ(snippet.size(), 3u);
  EXPECT_EQ(snippet[1].len, 4u);
  EXPECT_EQ(snippet[1].background, input::mark_highlight_colour());
  EXPECT_EQ(snippet[2].background, std::nullopt);
}

TEST_F(NoteRowTest, ARightPressChangesNeitherSelectionNorOpenNote) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  open_main();
  show_note(b);
  change([&](Vorn& v, ui::Window&, Vorn::Context&) { v.list.selection = {b}; });
  // A right press and release on another row must leave both the selection and the open note as
  // they were.
  t.mouse_down(main, t.centre_of(main, row(a)), ui::MouseButton::right);
  t.mouse_up(main, t.centre_of(main, row(a)), ui::MouseButton::right);
  EXPECT_THAT(selection(), ElementsAre(b));
  EXPECT_EQ(vorn().open->id, b);
}

// --- Pictures
// -------------------------------------------------------------------------------------

class NotesPictureTest : public NotesWindowTest {
 protected:
  // The items get ids 1 to 4 in the order they are added, and the calls below rely on that: item 2
  // is pinned and item 4 is done.
  void SetUp() override {
    use_picture_fonts();
    auto s = store();
    ASSERT_TRUE(store::upsert_folder(s, "work", "star"));
    ASSERT_TRUE(store::upsert_folder(s, "reading", "document"));
    ASSERT_TRUE(store::add_item(s, "Groceries\nmilk\neggs\nbread", "notes"));
    ASSERT_TRUE(store::add_item(s, "## Quarterly plan\nShip the notes window", "work"));
    ASSERT_TRUE(store::add_captured_item(s, "The article on layout engines", "clipped", "Browser",
                                         "https://example.org/layout", "Layout"));
    ASSERT_TRUE(store::add_item(s, "Call the bank about the card", "work"));
    ASSERT_TRUE(store::set_pinned(s, 2, true));
    ASSERT_TRUE(store::set_done(s, 4, true));
  }
};

TEST_F(NotesPictureTest, ListOnly) {
  open_main();
  draw();
  save_pictures("notes-list");
}

TEST_F(NotesPictureTest, WithANoteOpen) {
  {
    auto s = store();
    // The captured item 3 gets an attachment at a path that does not exist, so it shows as a chip.
    ASSERT_TRUE(store::add_attachment(s, 3, "/home/someone/Documents/layout-notes.pdf"));
  }
  open_main();
  show_note(3);
  change([](Vorn& v, ui::Window&, Vorn::Context&) {
    // Two notes are selected and the paragraph menu is open, so the picture shows both.
    v.list.selection = {3, 2};
    v.paragraph_menu_open = true;
  });
  save_pictures("notes-open");
}

TEST_F(NotesPictureTest, TheTrash) {
  {
    auto s = store();
    // Item 1 is trashed before the window opens, so the trash view lists it.
    ASSERT_TRUE(store::trash_item(s, 1));
  }
  open_main();
  t.click(main, ui::ElementId("folder", 9000));
  save_pictures("notes-trash");
}

TEST_F(NotesPictureTest, SidebarCollapsed) {
  open_main();
  t.click(main, "sidebar-collapse");
  t.advance(std::chrono::milliseconds(250));
  draw();
  save_pictures("notes-collapsed");
}

TEST_F(NotesPictureTest, DeleteConfirmationAndNewCategoryForm) {
  open_main();
  // The category is expanded and its delete confirmation opened, then the new-category form is
  // opened on top of it.
  t.click(main, ui::ElementId("chev", 0));
  t.click(main, ui::ElementId("folder", 1), ui::MouseButton::right);
  change([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.toggle_new_category_form(w, cx); });
  save_pictures("notes-delete-category");
}

}  // namespace
}  // namespace vorn::app
