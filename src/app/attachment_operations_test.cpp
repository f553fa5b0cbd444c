/*
 * Drives the attachment operations of `Vorn` through a full app fixture with the main window open.
 * Files are dropped or picked into the composer's pending list, then copied under a note's id into
 * the data directory's attachments folder. Each test checks the stored rows, the copied bytes and
 * what happens to the source files.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/testing/test_env.h"
#include "store/data_dir.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::testing::make_temp_dir;
using vorn::testing::read_file;
using vorn::testing::write_file;

TEST(IsImagePath, ReadsTheLastExtensionOfAnOrdinaryName) {
  struct Case {
    const char* path;
    bool image;
  };
  // Only the last extension counts, and case is ignored. A name that starts with its only dot, a
  // name without a dot, "..", a trailing slash, an extension that is not UTF-8 and an empty
  // extension are never images.
  const Case cases[] = {
      {"/a/photo.JPG", true},  {"/a/b.tar.png", true}, {"x.HeIc", true},    {"/a/notes.pdf", false},
      {"/a/.png", false},      {"/a/png", false},      {"/a/..", false},    {"/a.png/", false},
      {"/a/b.pn\xffg", false}, {"/a/b.", false},       {"/a/b.webp", true}, {"/a/b.jpeg", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_image_path(c.path), c.image) << c.path;
}

class AttachmentOperationsTest : public testing::AppFixture {
 protected:
  using Cx = Vorn::Context;

  void SetUp() override { open_main(); }

  template <class F>
  void act(F f) {
    // Runs `f` inside an update of the `Vorn` view, so the test can call its handlers with a
    // window and context.
    with_vorn([&](Vorn& v, ui::Window& w, Cx& cx) { f(v, w, cx); });
  }
  std::string file(const fs::path& path, const std::string& bytes = "bytes") {
    return write_file(path, bytes).string();
  }
  // Fails the test at once if the fake platform does not take the drop.
  void drop(std::vector<std::string> paths) { ASSERT_TRUE(t.drop_paths(main, std::move(paths))); }
  // Stores the composer's text with the pending files; the new note's id.
  std::int64_t compose(const std::string& text) {
    const auto& composer = vorn().capture_input;
    type_into(composer, text);
    t.app().update(composer,
                   [](input::TextInput& in, input::TextInput::Context& c) { in.submit(c); });
    // -1 when the store holds no item.
    return store::last_item_id(store()).value_or(-1);
  }
  std::vector<std::string> rows(std::int64_t id) { return store::attachments_for(store(), id); }
  fs::path attachments() { return store::data_dir() / "attachments"; }
  fs::path staging() { return store::data_dir() / "staging"; }

  fs::path dir_ = make_temp_dir("picked");
};

TEST_F(AttachmentOperationsTest, PendingTakesEachRegularFileOnce) {
  const std::string a = file(dir_ / "a.txt");
  fs::create_symlink(a, dir_ / "link.txt");
  fs::create_directories(dir_ / "folder");
  const std::string spelled = (dir_ / "." / "a.txt").string();
  // Four spellings of the same file collapse into the first one. The folder and the missing path
  // are skipped. The link stays under its own path, because paths are compared as written and
  // links are not resolved.
  drop({a, dir_.string() + "//./a.txt", spelled, (dir_ / "folder").string(),
        (dir_ / "link.txt").string(), (dir_ / "missing").string()});
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(a, (dir_ / "link.txt").string()));
}

TEST_F(AttachmentOperationsTest, TheComposedNoteGetsThePendingFilesUnderItsId) {
  const std::string a = file(dir_ / "a.txt", "first");
  const std::string same_name = file(dir_ / "other" / "a.txt", "second");
  const std::string odd = file(dir_ / "odd\xff.bin", "odd");
  // The second "a.txt" gets "-2" before its extension. The name that is not UTF-8 falls back to
  // "image" when the note is composed.
  drop({a, same_name, odd});
  const std::int64_t id = compose("note with files");
  const fs::path folder = attachments();
  const std::string prefix = std::to_string(id) + "-";
  EXPECT_THAT(rows(id), ElementsAre((folder / (prefix + "a.txt")).string(),
                                    (folder / (prefix + "a-2.txt")).string(),
                                    (folder / (prefix + "image")).string()));
  EXPECT_EQ(read_file(folder / (prefix + "a.txt")), "first");
  EXPECT_EQ(read_file(folder / (prefix + "a-2.txt")), "second");
  EXPECT_EQ(read_file(folder / (prefix + "image")), "odd");
  EXPECT_THAT(vorn().pending_attachments, IsEmpty());
  EXPECT_TRUE(fs::exists(a));  // the user's own files stay

  // Attaching later never overwrites either.
  act([&](Vorn& v, ui::Window&, Cx& cx) { v.attach_files_to_note(id, {a, odd}, cx); });
  EXPECT_EQ(rows(id).size(), 5u);
  EXPECT_EQ(rows(id)[3], (folder / (prefix + "a-3.txt")).string());
  EXPECT_EQ(rows(id)[4], (folder / (prefix + "file")).string());
  EXPECT_EQ(read_file(folder / (prefix + "a.txt")), "first");
}

TEST_F(AttachmentOperationsTest, OnlyADrawingInTheStagingFolderIsDeletedAndOnlyOnceCopied) {
  const std::string drawing = file(staging() / "sketch-1.png");
  // Only the data directory's own staging folder counts as staged. The lookalike path in another
  // folder named "staging" stays.
  const std::string lookalike = file(vorn::testing::test_home() / "x/Vorn/staging/mine.png");
  drop({drawing, lookalike});
  compose("drawn");
  EXPECT_FALSE(fs::exists(drawing));
  EXPECT_TRUE(fs::exists(lookalike));

  // No attachments folder can be made: the copy fails and the drawing stays.
  fs::remove_all(attachments());
  // A regular file now sits where the attachments folder should be, so creating the folder fails
  // and every copy into it fails.
  file(attachments(), "a file where the folder goes");
  const std::string kept = file(staging() / "sketch-2.png");
  drop({kept});
  const std::int64_t id = compose("not copied");
  EXPECT_THAT(rows(id), IsEmpty());
  EXPECT_TRUE(fs::exists(kept));
  // Pending files are cleared even when none were copied.
  EXPECT_THAT(vorn().pending_attachments, IsEmpty());
}

TEST_F(AttachmentOperationsTest, AttachingToANoteTakesOnlyRegularFilesInOrder) {
  const std::int64_t id = add_note("note");
  const std::string first = file(dir_ / "first.png");
  const std::string second = file(dir_ / "second.pdf");
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // reading it would wait for a writer
  act([&](Vorn& v, ui::Window&, Cx& cx) {
    // The FIFO and the missing path are skipped. The two regular files keep their order.
    v.attach_files_to_note(id, {first, fifo.string(), (dir_ / "gone").string(), second}, cx);
  });
  const std::string prefix = std::to_string(id) + "-";
  EXPECT_THAT(rows(id), ElementsAre((attachments() / (prefix + "first.png")).string(),
                                    (attachments() / (prefix + "second.pdf")).string()));
  EXPECT_FALSE(fs::exists(attachments() / (prefix + "pipe")));
  EXPECT_EQ(vorn().list.notes.front().attachments().size(), 2u);  // reloaded
}

TEST_F(AttachmentOperationsTest, RemoveBadgesTakeExactlyTheirEntry) {
  const std::string a = file(dir_ / "a");
  const std::string b = file(dir_ / "b");
  const std::string c = file(dir_ / "c");
  drop({a, b, c});
  act([](Vorn& v, ui::Window& w, Cx& cx) {
    // Index 1 removes the second badge. Index 7 is past the end and changes nothing.
    v.on_pending_attachment_remove(1, w, cx);
    v.on_pending_attachment_remove(7, w, cx);
  });
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(a, c));
  EXPECT_EQ(main_window().focused(), input(vorn().capture_input).focus_handle.id());

  const std::int64_t id = add_note("note");
  act([&](Vorn& v, ui::Window&, Cx& cx) { v.attach_files_to_note(id, {a}, cx); });
  const std::string copy = rows(id).at(0);
  // The test expects removal to delete the copy in the attachments folder but never the user's
  // source file.
  act([&](Vorn& v, ui::Window& w, Cx& cx) { v.on_note_attachment_remove(id, copy, w, cx); });
  EXPECT_THAT(rows(id), IsEmpty());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(AttachmentOperationsTest, TheOpenPanelsAnswerIntoTheComposerOrTheNote) {
  const std::int64_t id = add_note("note");
  const std::string a = file(dir_ / "a.png");
  auto& panels = d.fake.file_panels;
  // Three panels are queued and answered later in request order: a doubled pick for the composer,
  // one pick for the note, and a cancel.
  act([](Vorn& v, ui::Window&, Cx& cx) { v.prompt_attach_compose(cx); });
  act([id](Vorn& v, ui::Window&, Cx& cx) { v.prompt_attach_note(id, cx); });
  act([](Vorn& v, ui::Window&, Cx& cx) { v.prompt_attach_compose(cx); });
  ASSERT_EQ(panels.open_requests.size(), 3u);
  panels.open_requests[0](std::vector<fs::path>{a, a});
  panels.open_requests[1](std::vector<fs::path>{a});
  panels.open_requests[2](std::nullopt);  // cancelled
  // Runs queued work so the panel answers reach `Vorn` before the checks.
  t.run_until_parked();
  // The doubled pick enters once, and the cancel adds nothing.
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(a));
  EXPECT_EQ(rows(id).size(), 1u);
}

TEST_F(AttachmentOperationsTest, TheBoardWindowOpensOnItsOwn) {
  act([](Vorn& v, ui::Window& w, Cx& cx) {
    v.plus_menu_open = true;
    v.open_drawer_window(w, cx);
  });
  t.run_until_parked();
  EXPECT_FALSE(vorn().plus_menu_open);
  ASSERT_EQ(t.app().windows().size(), 2u);
  // The board is the second window recorded by the app.
  const ui::WindowRecord& board = t.record(1);
  EXPECT_EQ(board.options.title, "Drawer");
  EXPECT_EQ(board.options.size, (ui::Size{860, 600}));
  ASSERT_TRUE(board.options.titlebar);
  EXPECT_EQ(board.options.titlebar->traffic_light_position, (ui::Point{12, 14}));
}

}  // namespace
}  // namespace vorn::app
