/*
 * Tests the pure copy and export text helpers directly, then drives the Vorn view through the
 * fixture and reads back what lands on the fake clipboard, toast window, share picker and save
 * panels. Every helper runs its step inside with_vorn, so actions go through the same view, window
 * and context the app uses. Save panels stay pending until answer_save replies and runs the app
 * until it parks, which lets a test change notes while a panel is open or remove the window first.
 * TearDown puts HOME back whenever unset_home removed it, so later tests see the same home
 * directory.
 */
#include "app/copy_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/testing/test_env.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_view_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::testing::read_file;
using vorn::testing::test_home;
using vorn::testing::write_file;
using Format = ui::ClipboardImage::Format;

// Builds n copies of piece; with a two-byte character such as "Ж" the result has twice as many
// bytes as characters, which the name cases use to show the 48 limit counts characters.
std::string repeated(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ExportFileName, FollowsTheFirstLine) {
  struct Case {
    std::string text;
    std::string name;
  };
  // Worked case: "## Plan: Q3 > Q4" loses its heading marks, ':' and '>' become '-' giving "Plan-
  // Q3 - Q4", then spaces turn into '-' and it is lower-cased to "plan--q3---q4".
  const Case cases[] = {
      {"# Meeting notes 3/4\nbody", "meeting-notes-3-4.md"},
      {"## Plan: Q3 > Q4", "plan--q3---q4.md"},
      {"Hello, World!\r\nsecond", "hello--world-.md"},
      {"     ", "note.md"},
      {"", "note.md"},
      {"\nsecond line", "note.md"},
      {"--> > quoted", "quoted.md"},
      {"\tTabbed", "-tabbed.md"},  // only blanks and marks are skipped
      // 48 characters: the cut lands on a space, which is trimmed away.
      {"abcdefghij abcdefghij abcdefghij abcdefghij abc defg",
       "abcdefghij-abcdefghij-abcdefghij-abcdefghij-abc.md"},
      {"Привет Мир", "привет-мир.md"},
      {repeated("Ж", 50), repeated("ж", 48) + ".md"},  // cut by characters, not bytes
  };
  // Streaming c.text names the failing input in the test output.
  for (const Case& c : cases) EXPECT_EQ(export_file_name(c.text), c.name) << c.text;
}

TEST(ListText, NumbersEveryTextAndIndentsFurtherLines) {
  EXPECT_EQ(
      list_text(std::vector<std::string>{"Buy milk", "Call Ann\n  about Friday\n\nbring notes"}),
      "1. Buy milk\n2. Call Ann\n     about Friday\n\n   bring notes");
  // The blank second note still takes number 2, so "c" is numbered 3; trailing spaces, the "\r"
  // and the tab are trimmed from each line.
  EXPECT_EQ(list_text(std::vector<std::string>{"a", " \n ", "c  \r\nd\t"}), "1. a\n3. c\n   d");
  // A list of only blank notes yields an empty string, not a bare number.
  EXPECT_EQ(list_text(std::vector<std::string>{"  "}), "");
}

TEST(ImageFormatOf, ReadsTheSignature) {
  EXPECT_EQ(image_format_of("\x89PNG\r\n\x1a\nrest"), Format::png);
  EXPECT_EQ(image_format_of("\xFF\xD8\xFF\xE0"), Format::jpeg);
  EXPECT_EQ(image_format_of("GIF89a.."), Format::gif);
  EXPECT_EQ(image_format_of("BM...."), Format::bmp);
  // The sv literals keep the embedded NUL bytes, which a plain C string would stop at; WebP needs
  // "RIFF" plus "WEBP" eight bytes in, and the next case shows "RIFF" with another tag is no
  // image.
  EXPECT_EQ(image_format_of("RIFF\x10\0\0\0WEBPVP8 "sv), Format::webp);
  EXPECT_EQ(image_format_of("RIFF\x10\0\0\0WAVE"sv), std::nullopt);
  EXPECT_EQ(image_format_of("II*\0"sv), std::nullopt);  // TIFF: converted, not passed on
}

class CopyExportTest : public testing::AppFixture {
 protected:
  using Cx = Vorn::Context;

  void SetUp() override { open_main(); }
  void TearDown() override {
    // HOME is restored only when unset_home saved it.
    if (home_) setenv("HOME", home_->c_str(), 1);
  }

  template <class F>
  void act(F f) {
    with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) { f(v, w, cx); });
  }
  void copy_note(std::int64_t id) {
    act([id](Vorn& v, ui::Window& w, Cx& cx) { v.copy_note(id, w, cx); });
  }
  void copy_selected(std::int64_t id) {
    act([id](Vorn& v, ui::Window& w, Cx& cx) { v.copy_selected_notes(id, w, cx); });
  }
  void select(std::vector<std::int64_t> ids) {
    // The selection is stored in the order given, and copy and export keep that order, as the
    // "c\n\na\n\nb" copy below shows.
    act([&](Vorn& v, ui::Window&, Cx&) { v.list.selection = ids; });
  }
  void attach_row(std::int64_t id, const std::string& path) {
    auto s = store();
    ASSERT_TRUE(store::add_attachment(s, id, path));
  }
  std::optional<std::string> clipboard_text() {
    auto item = t.app().clipboard().read();
    // None when the clipboard is empty; an image item yields whatever ui::clipboard_text returns
    // for it.
    return item ? ui::clipboard_text(*item) : std::nullopt;
  }
  std::optional<ui::ClipboardImage> clipboard_image() {
    auto item = t.app().clipboard().read();
    // None also when the clipboard holds text rather than an image.
    if (!item || !std::holds_alternative<ui::ClipboardImage>(*item)) return std::nullopt;
    return std::get<ui::ClipboardImage>(*item);
  }
  // The toast shown since the last call; empty when none.
  std::string take_toast() {
    auto* window = d.fake.toast_surface.window;
    if (!window || !window->visible) return "";
    std::string text = window->text;
    // Hiding the window is what lets the next call tell a fresh toast from the old one.
    window->visible = false;
    return text;
  }
  void export_notes(std::int64_t id) {
    act([id](Vorn& v, ui::Window& w, Cx& cx) { v.export_notes(id, w, cx); });
  }
  std::vector<os::fake::FakeFilePanels::SaveRequest>& saves() {
    return d.fake.file_panels.save_requests;
  }
  // Answers the last save panel with `chosen`, as the desktop would.
  void answer_save(std::optional<fs::path> chosen) {
    // Answers the most recent request; running until parked lets the write and its toast finish
    // before the test asserts.
    saves().back().answer(std::move(chosen));
    t.run_until_parked();
  }
  void unset_home() {
    // The home path is saved first so TearDown can set HOME again.
    home_ = test_home().string();
    unsetenv("HOME");
  }

  std::optional<std::string> home_;
};

// --- Copy -------------------------------------------------------------------------------------

TEST_F(CopyExportTest, ANoteCopiesWithItsAttachmentPathsAndMarksItsCard) {
  const std::int64_t two = add_note("two files");
  attach_row(two, "/a/first.png");
  attach_row(two, "/a/second.pdf");
  // An empty note still contributes its (empty) first line, so its copy starts with a newline
  // before the path.
  const std::int64_t empty = add_note("");
  attach_row(empty, "/a/only.png");

  copy_note(two);
  EXPECT_EQ(clipboard_text(), "two files\n/a/first.png\n/a/second.pdf");
  EXPECT_EQ(take_toast(), "Copied");
  EXPECT_EQ(vorn().copied_note, two);
  copy_note(empty);
  EXPECT_EQ(clipboard_text(), "\n/a/only.png");

  // An id with no note leaves the clipboard, the toast and the copied mark exactly as the previous
  // copy left them.
  copy_note(999);  // unreadable: nothing at all
  EXPECT_EQ(clipboard_text(), "\n/a/only.png");
  EXPECT_EQ(take_toast(), "Copied");  // only the one before
  EXPECT_EQ(vorn().copied_note, empty);
}

TEST_F(CopyExportTest, TheCopiedMarkLasts1200msAfterTheLastCopy) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  copy_note(a);
  t.advance(500ms);
  copy_note(b);
  EXPECT_EQ(vorn().copied_note, b);
  // At 1500 ms the reset from a's copy (due at 1200 ms) must not clear b's mark; b's own reset
  // falls at 1700 ms, passed by the next 250 ms.
  t.advance(1000ms);  // the first copy's reset has passed
  EXPECT_EQ(vorn().copied_note, b);
  t.advance(250ms);
  EXPECT_EQ(vorn().copied_note, std::nullopt);
}

TEST_F(CopyExportTest, CopyTakesTheSelectionWhenItHoldsTheNote) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  const std::int64_t c = add_note("c");
  const std::int64_t outside = add_note("outside");
  attach_row(outside, "/o.png");
  select({c, a, b});
  // The selection holds a, so all three notes are copied in selection order, joined by a blank
  // line, and no single card is marked.
  copy_selected(a);
  EXPECT_EQ(clipboard_text(), "c\n\na\n\nb");
  EXPECT_EQ(take_toast(), "Copied 3 notes");
  EXPECT_EQ(vorn().copied_note, std::nullopt);

  // A note outside the selection is copied alone, with its attachment path, and gets the mark.
  copy_selected(outside);
  EXPECT_EQ(clipboard_text(), "outside\n/o.png");
  EXPECT_EQ(take_toast(), "Copied");
  EXPECT_EQ(vorn().copied_note, outside);

  // A selection of just the note behaves like a single copy, mark included.
  select({b});
  copy_selected(b);
  EXPECT_EQ(clipboard_text(), "b");
  EXPECT_EQ(vorn().copied_note, b);
}

TEST_F(CopyExportTest, AListCopyNumbersBlankNotesToo) {
  const std::int64_t a = add_note("Buy milk");
  const std::int64_t blank = add_note("  ");
  const std::int64_t c = add_note("Call Ann\n  about Friday");
  select({a, blank, c});
  // Number 2 goes to the blank note and is left out, so Call Ann is 3 with its further line
  // indented.
  act([c](Vorn& v, ui::Window& w, Cx& cx) { v.copy_as_list(c, w, cx); });
  EXPECT_EQ(clipboard_text(), "1. Buy milk\n3. Call Ann\n     about Friday");
  EXPECT_EQ(take_toast(), "List copied");
}

TEST_F(CopyExportTest, WithoutCopyToastsOnlyTheExportSpeaks) {
  // Both the stored settings and the view's own copy are switched off, so the running view sees
  // the change.
  store::update_settings([](store::Settings& s) { s.toast_on_copy = false; });
  act([](Vorn& v, ui::Window&, Cx&) { v.settings.toast_on_copy = false; });
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  copy_note(a);
  select({a, b});
  copy_selected(a);
  act([a](Vorn& v, ui::Window& w, Cx& cx) { v.copy_as_list(a, w, cx); });
  EXPECT_EQ(clipboard_text(), "1. a\n2. b");
  // None of the three copies showed a toast, while the export below still does.
  EXPECT_EQ(take_toast(), "");
  export_notes(a);
  answer_save(test_home() / "out.md");
  EXPECT_EQ(take_toast(), "Exported");
}

// --- Images -------------------------------------------------------------------------------------

TEST_F(CopyExportTest, AnImageIsCopiedUnderTheTypeItsBytesShow) {
  const std::string png("\x89PNG\r\n\x1a\n-png-bytes", 18);
  const std::string jpeg("\xFF\xD8\xFF\xE0-jpeg", 9);
  const fs::path dir = vorn::testing::make_temp_dir("images");
  struct Case {
    std::string name;
    std::string bytes;
    Format format;
  };
  // The format follows the bytes, not the name: a ".jpg" holding PNG bytes and a file with no
  // extension both go out as PNG, with the bytes unchanged.
  for (const Case& c : {Case{"photo.JPG", jpeg, Format::jpeg}, Case{"named.jpg", png, Format::png},
                        Case{"no-extension", png, Format::png}}) {
    const fs::path file = write_file(dir / c.name, c.bytes);
    act([&](Vorn& v, ui::Window& w, Cx& cx) {
      // An item menu is opened first so the test can see the copy close it.
      v.item_menu = ItemMenuState{.note = 1};
      v.copy_attachment_image(file.string(), w, cx);
    });
    auto image = clipboard_image();
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->format, c.format) << c.name;
    EXPECT_EQ(std::string(image->bytes.begin(), image->bytes.end()), c.bytes) << c.name;
    EXPECT_EQ(take_toast(), "Image copied");
    EXPECT_FALSE(vorn().item_menu);
  }

  // Another format the image loader reads becomes PNG.
  const fs::path pixmap =
      write_file(dir / "scan.ppm", std::string("P6\n2 1\n255\n\xff\0\0\0\xff\0", 17));
  // The PPM bytes carry no signature image_format_of knows, so what reaches the clipboard is the
  // converted image.
  act([&](Vorn& v, ui::Window& w, Cx& cx) { v.copy_attachment_image(pixmap.string(), w, cx); });
  auto converted = clipboard_image();
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->format, Format::png);
  // The bytes themselves are checked for a PNG signature, not only the reported format.
  EXPECT_EQ(image_format_of(std::string(converted->bytes.begin(), converted->bytes.end())),
            Format::png);
  EXPECT_EQ(take_toast(), "Image copied");

  // Unreadable, or not a picture: nothing copied, no toast, the menu closed.
  ASSERT_TRUE(t.app().clipboard().write(std::string("kept")));
  // A missing file, a text file named ".png", and a directory are each rejected.
  for (const fs::path& bad :
       {dir / "missing.png", write_file(dir / "notes.png", "plain text"), dir}) {
    act([&](Vorn& v, ui::Window& w, Cx& cx) {
      v.item_menu = ItemMenuState{.note = 1};
      v.copy_attachment_image(bad.string(), w, cx);
    });
    EXPECT_EQ(clipboard_text(), "kept") << bad;
    EXPECT_EQ(take_toast(), "") << bad;
    EXPECT_FALSE(vorn().item_menu);
  }
}

// --- Share --------------------------------------------------------------------------------------

TEST_F(CopyExportTest, ShareHandsTheTextsToThePicker) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  select({a, b});
  act([a, b](Vorn& v, ui::Window& w, Cx& cx) {
    v.item_menu = ItemMenuState{.note = b};
    // Started from b while a and b are selected, the share carries both texts joined by a blank
    // line; a then shares alone, and id 999 shows nothing, hence two entries.
    v.share_targets(b, w, cx);
    v.share_open_note(a, w, cx);
    v.share_open_note(999, w, cx);
  });
  EXPECT_FALSE(vorn().item_menu);
  std::vector<std::string> shown;
  for (const auto& s : d.fake.sharing.shown) shown.push_back(s.text);
  EXPECT_THAT(shown, ElementsAre("a\n\nb", "a"));
}

// --- Export
// ---------------------------------------------------------------------------------------

TEST_F(CopyExportTest, ExportWritesTheSelectionNamedAfterItsFirstNote) {
  // The first line with its "\r\n" and trailing spaces names the file "plan.md", while the content
  // keeps the text exactly as stored.
  const std::int64_t first = add_note("# Plan\r\nline  ");
  const std::int64_t second = add_note("second");
  fs::create_directories(test_home() / "Documents");
  select({first, second});
  export_notes(second);
  ASSERT_EQ(saves().size(), 1u);
  EXPECT_EQ(saves()[0].folder, test_home() / "Documents");
  EXPECT_EQ(saves()[0].suggested_name, "plan.md");

  // Changes while the panel is open are not in the file.
  act([first](Vorn& v, ui::Window&, Cx&) { (void)store::update_text(v.store, first, "changed"); });
  // An existing, longer file at the target must be replaced whole, with none of its old tail left.
  const fs::path target = write_file(test_home() / "Documents" / "plan.md", "older and longer");
  answer_save(target);
  // Two notes are joined by "\n\n---\n\n".
  EXPECT_EQ(read_file(target), "# Plan\r\nline  \n\n---\n\nsecond");
  EXPECT_EQ(take_toast(), "Exported");

  // No readable note means no save panel, so the count stays at one.
  export_notes(999);  // nothing readable: no panel
  EXPECT_EQ(saves().size(), 1u);
}

TEST_F(CopyExportTest, ExportOpensWhereDocumentsWouldBeAndACancelDoesNothing) {
  const std::int64_t a = add_note("a");
  // With no Documents folder under HOME the panel opens in HOME itself, and cancelling it shows no
  // toast.
  export_notes(a);  // no Documents folder: HOME itself
  EXPECT_EQ(saves().back().folder, test_home());
  answer_save(std::nullopt);
  EXPECT_EQ(take_toast(), "");

  unset_home();
  export_notes(a);
  // With HOME unset the panel falls back to "/Documents" when that exists, otherwise "/".
  const fs::path expected = fs::is_directory("/Documents") ? "/Documents" : "/";
  EXPECT_EQ(saves().back().folder, expected);
}

TEST_F(CopyExportTest, AWriteThatCannotHappenSaysExportFailed) {
  const std::int64_t a = add_note("a");
  const fs::path file = write_file(test_home() / "plain-file", "x");
  export_notes(a);
  // A path below a regular file cannot be created, so the write fails and the file keeps its "x".
  answer_save(file / "inside.md");  // a path below a regular file
  EXPECT_EQ(take_toast(), "Export failed");
  EXPECT_EQ(read_file(file), "x");
}

TEST_F(CopyExportTest, APanelAnsweringAfterTheViewIsGoneIsDropped) {
  const std::int64_t a = add_note("a");
  export_notes(a);
  // The view is removed before the panel answers, so the late answer must write nothing.
  main_window().remove_window();
  t.run_until_parked();
  answer_save(test_home() / "late.md");
  EXPECT_FALSE(fs::exists(test_home() / "late.md"));
}

}  // namespace
}  // namespace vorn::app
