/*
 * Tests clip_it, which renders the board's drawing, writes it as a file in the data directory's
 * staging folder and puts the same bytes on the clipboard. With no target it queues the file as a
 * staged image; with a target note it attaches the file and asks for a reload. It reports each
 * outcome as a toast. The fixture collects toasts in a vector, can swap the store opener for one
 * that fails, and pins a manual clock so file names are predictable. Each test builds a board with
 * make, draws, calls clip, then checks toasts, staged files, the clipboard, the reload flag and
 * done events.
 */
#include "drawer/clip.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/process_values.h"
#include "base/testing/test_env.h"
#include "drawer/testing/drawer_fixture.h"
#include "store/data_dir.h"
#include "store/testing/store_fixture.h"

namespace vorn::drawer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ui::Point;

class ClipTest : public testing::DrawerFixture {
 protected:
  // Store times and file names come from the same manual clock.
  ClipTest() { t.clock().set_now({1'772'874'300, 123'456'789}); }

  // Starts from the app's default services and routes every toast into `toasts`. When fail_open is
  // set, opening the store returns an io error instead, so the attach step fails after the file is
  // already staged.
  ClipServices services() {
    ClipServices s = default_clip_services(
        t.app(), [this](std::string_view text) { toasts.emplace_back(text); });
    if (fail_open) {
      s.open_store = [] { return Result<store::Store>(fail(ErrorKind::io, 13, "refused")); };
    }
    return s;
  }
  void clip() {
    // The services are built once, before the edit, so the clip sees the fail_open value that
    // holds at the moment clip() is called.
    const ClipServices s = services();
    edit([&](Drawer& b, Cx& cx) { clip_it(b, s, cx); });
  }
  // A note in the store, with its id.
  std::int64_t add_note() {
    // Opens the store on the test clock, adds one item and reads back its id; -1 comes back when
    // no last id can be read.
    auto opened = store::store_open(t.clock());
    EXPECT_TRUE(opened.has_value());
    EXPECT_TRUE(store::add_item(*opened, "note", "notes").has_value());
    return store::last_item_id(*opened).value_or(-1);
  }
  std::vector<std::string> attachments(std::int64_t id) {
    // A store that does not open reads as no attachments, which the failure tests compare with
    // IsEmpty.
    auto opened = store::store_open(t.clock());
    return opened ? store::attachments_for(*opened, id) : std::vector<std::string>{};
  }
  std::filesystem::path staging() { return store::data_dir() / "staging"; }
  // The names in the staging folder, sorted.
  std::vector<std::string> staged_files() {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a missing staging folder into an empty list instead of an
    // exception.
    for (const auto& e : std::filesystem::directory_iterator(staging(), ec))
      names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before tests compare them with a
    // fixed ordered list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::uint8_t> clipboard_png() {
    auto item = t.clipboard().read();
    // No clipboard item, or one that is not an image, reads as an empty vector, so comparing it
    // with file bytes fails plainly.
    if (!item || !std::holds_alternative<ui::ClipboardImage>(*item)) return {};
    return std::get<ui::ClipboardImage>(*item).bytes;
  }
  static std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
    const std::string s = vorn::testing::read_file(p);
    return {s.begin(), s.end()};
  }
  void draw_line() {
    // Gives the canvas bounds with origin (0, 44) and then draws one horizontal stroke at y 60.
    edit([](Drawer& b, Cx&) { b.canvas_bounds = ui::Bounds{{0, 44}, {200, 100}}; });
    stroke({10, 60}, {{100, 60}});
  }

  // Every toast clip_it reported, in order.
  std::vector<std::string> toasts;
  // Read by services(); set it before clip() to make the store opener fail.
  bool fail_open = false;
};

// The clock's 1'772'874'300 s and 123'456'789 ns give 1'772'874'300'123 ms, because the
// nanoseconds are cut down to whole milliseconds.
const std::string kFirstName = "sketch-1772874300123.png";

TEST_F(ClipTest, WithoutATargetTheSketchIsStagedAndOnTheClipboard) {
  make();
  draw_line();
  clip();
  EXPECT_THAT(toasts, ElementsAre("Clipped"));
  EXPECT_THAT(staged_files(), ElementsAre(kFirstName));  // no temporary file left
  const auto path = staging() / kFirstName;
  EXPECT_THAT(take_staged_images(), ElementsAre(path.string()));
  const auto bytes = bytes_of(path);
  // Asserted first so that an empty or truncated file stops the test here instead of matching an
  // empty clipboard.
  ASSERT_THAT(bytes, SizeIs(::testing::Gt(8u)));
  EXPECT_EQ(clipboard_png(), bytes);
  EXPECT_FALSE(take_reload_flag());
  EXPECT_THAT(items(), SizeIs(1));  // the board keeps its drawing, and undo works on it
  tool(&Drawer::t_undo);
  EXPECT_TRUE(items().empty());
}

// A target note receives the staged path as an attachment and a reload request, and nothing is
// queued as a staged image. The clipboard still gets the same bytes.
TEST_F(ClipTest, WithATargetTheSketchIsAttachedAndTheListReloaded) {
  const std::int64_t note = add_note();
  make(note);
  draw_line();
  clip();
  EXPECT_THAT(toasts, ElementsAre("Clipped to note"));
  EXPECT_THAT(attachments(note), ElementsAre((staging() / kFirstName).string()));
  EXPECT_TRUE(take_reload_flag());
  EXPECT_THAT(take_staged_images(), IsEmpty());
  EXPECT_EQ(clipboard_png(), bytes_of(staging() / kFirstName));
  EXPECT_EQ(done_events, 0);  // a board of its own stays open
}

// Only an embedded board emits DrawerDone after a successful clip into its note.
TEST_F(ClipTest, AnEmbeddedBoardIsDoneOnceClipped) {
  make(add_note(), /*embedded=*/true);
  draw_line();
  clip();
  EXPECT_THAT(toasts, ElementsAre("Clipped to note"));
  EXPECT_EQ(done_events, 1);
}

// A text field still open at clip time is committed first. A blank field commits nothing, so with
// no items the clip reports nothing to save and never creates the staging folder.
TEST_F(ClipTest, ThePendingLabelIsClippedAndBlanksAreNothing) {
  make();
  tool(&Drawer::t_text);
  down(20, 60);
  field("   ", nullptr);
  clip();
  EXPECT_THAT(toasts, ElementsAre("Nothing to save"));
  EXPECT_FALSE(std::filesystem::exists(staging()));

  // A new press opens a fresh field, and clip commits "word" before rendering.
  down(20, 60);
  field("word", nullptr);
  clip();
  EXPECT_THAT(toasts, ElementsAre("Nothing to save", "Clipped"));
  ASSERT_THAT(items(), SizeIs(1));
  EXPECT_EQ(items()[0].text, "word");
}

// A canvas of zero width makes rendering fail before any folder or file is created.
TEST_F(ClipTest, AFailedRenderWritesNothing) {
  make();
  stroke({10, 60}, {{100, 60}});
  edit([](Drawer& b, Cx&) { b.canvas_bounds = ui::Bounds{{0, 44}, {0, 100}}; });
  clip();
  EXPECT_THAT(toasts, ElementsAre("Render failed"));
  EXPECT_FALSE(std::filesystem::exists(staging()));
}

// With no canvas_bounds set, offset_item with (0, 44) maps the stroke's press point (10, 60) to
// (10, 16).
TEST_F(ClipTest, WithoutCanvasBoundsTheAreaBelowTheHeaderIsClipped) {
  make();
  stroke({10, 60}, {{100, 60}});
  clip();
  EXPECT_THAT(toasts, ElementsAre("Clipped"));
  EXPECT_EQ(offset_item(items()[0], {0, 44}).points[0], (Point{10, 16}));
}

// A regular file where the staging folder should be makes folder creation fail. The unchanged
// clipboard change count shows the clipboard was never written.
TEST_F(ClipTest, AStagingFolderThatCannotBeMadeFailsTheSave) {
  make();
  draw_line();
  vorn::testing::write_file(staging(), "a file where the folder goes");
  const auto changes = t.clipboard().change_count();
  clip();
  EXPECT_THAT(toasts, ElementsAre("Save failed"));
  EXPECT_THAT(take_staged_images(), IsEmpty());
  EXPECT_EQ(t.clipboard().change_count(), changes);
}

// The trigger aborts every insert into attachments, so the store write fails after staging. The
// file and the clipboard image stay, the note gets nothing, and the embedded board is not done.
TEST_F(ClipTest, AnAttachmentThatIsNotWrittenIsASaveFailure) {
  const std::int64_t note = add_note();
  store::testing::RawDb().exec(
      "CREATE TRIGGER no_files BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'x'); END;");
  make(note, /*embedded=*/true);
  draw_line();
  clip();
  EXPECT_THAT(toasts, ElementsAre("Save failed"));
  EXPECT_FALSE(take_reload_flag());
  EXPECT_EQ(done_events, 0);  // the board stays for another try
  EXPECT_THAT(staged_files(), ElementsAre(kFirstName));
  EXPECT_EQ(clipboard_png(), bytes_of(staging() / kFirstName));
  EXPECT_THAT(attachments(note), IsEmpty());
}

// The store opener fails, so note 7 is never looked up, yet the staged file and the clipboard
// image still exist.
TEST_F(ClipTest, AStoreThatDoesNotOpenIsASaveFailure) {
  make(7, /*embedded=*/true);
  draw_line();
  fail_open = true;
  clip();
  EXPECT_THAT(toasts, ElementsAre("Save failed"));
  EXPECT_FALSE(take_reload_flag());
  EXPECT_EQ(done_events, 0);
  EXPECT_THAT(staged_files(), ElementsAre(kFirstName));
  EXPECT_FALSE(clipboard_png().empty());
}

// A second clip in the same millisecond, and a third after the clock moves back, each take the
// next free number instead of reusing a name: 123, then 124, then 125.
TEST_F(ClipTest, ASketchNeverReplacesAnother) {
  make();
  draw_line();
  clip();
  stroke({10, 80}, {{100, 80}});
  clip();                                           // in the same millisecond
  t.clock().set_now({1'772'874'300, 123'000'000});  // set back onto the first one's name
  stroke({10, 100}, {{100, 100}});
  clip();
  EXPECT_THAT(toasts, ElementsAre("Clipped", "Clipped", "Clipped"));
  EXPECT_THAT(staged_files(),
              ElementsAre(kFirstName, "sketch-1772874300124.png", "sketch-1772874300125.png"));
  const auto staged = take_staged_images();
  ASSERT_THAT(staged, SizeIs(3));
  EXPECT_EQ(staged[2], (staging() / "sketch-1772874300125.png").string());
  // Each file holds its own picture: the first was not written over.
  EXPECT_NE(bytes_of(staged[0]), bytes_of(staged[1]));
  EXPECT_NE(bytes_of(staged[1]), bytes_of(staged[2]));
}

// epoch_millis clamps its result: a negative time gives 0, and a product too large for the type
// gives the largest uint64. The nanoseconds are truncated, so 999'999'999 ns adds 999 ms.
TEST(SketchNames, MillisecondsSinceTheEpoch) {
  EXPECT_EQ(epoch_millis({1'772'874'300, 999'999'999}), 1'772'874'300'999u);
  EXPECT_EQ(epoch_millis({-5, 0}), 0u);
  EXPECT_EQ(epoch_millis({std::numeric_limits<std::int64_t>::max(), 0}),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(sketch_file_name(0), "sketch-0.png");
}

}  // namespace
}  // namespace vorn::drawer
