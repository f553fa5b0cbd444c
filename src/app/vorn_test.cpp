#include "app/vorn.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/testing/app_fixture.h"
#include "base/process_values.h"
#include "base/testing/test_env.h"

namespace vorn::app {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

class VornTest : public testing::AppFixture {
 protected:
  void toggle_mode() {
    with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.toggle_mode(w, cx); });
  }
  std::vector<std::int64_t> note_ids() {
    std::vector<std::int64_t> ids;
    for (const auto& row : vorn().list.notes) ids.push_back(row.id);
    return ids;
  }
};

TEST_F(VornTest, AFreshHomeShowsTheWelcomePageWithEmptyListsAndTheFocusInTheComposer) {
  open_main(/*welcome=*/true);
  const Vorn& v = vorn();
  EXPECT_TRUE(v.welcome_shown);
  EXPECT_THAT(v.list.notes, IsEmpty());
  EXPECT_THAT(v.list.folders, IsEmpty());
  EXPECT_EQ(v.list.trash_count, 0);
  EXPECT_EQ(main_window().focused(), input(v.capture_input).focus_handle.id());
}

// The compact panel from the notes window and back: the window calls in
// order, only `expanded` saved, and each layout's list.
TEST_F(VornTest, ToggleModeSwitchesTheWindowAndTheListBothWays) {
  const std::int64_t older = add_note("older");
  const std::int64_t newer = add_note("newer");
  const std::int64_t elsewhere = add_note("elsewhere", "work");
  open_main();
  EXPECT_THAT(note_ids(), ElementsAre(elsewhere, newer, older));  // newest first, every category
  main_record().calls.clear();
  toggle_mode();
  EXPECT_THAT(main_record().calls,
              ElementsAre("set_content_size 380x720", "set_buttons_hidden false",
                          "set_buttons_hidden false", "set_buttons_hidden true",
                          "set_content_size_limits 320x320 none",
                          "set_content_size_limits 320x320 480x100000", "set_always_on_top false"));
  EXPECT_FALSE(store::load_settings().expanded);
  EXPECT_FALSE(vorn().settings.expanded);
  EXPECT_THAT(note_ids(), ElementsAre(older, newer));  // oldest first, "clipped" only

  main_record().calls.clear();
  toggle_mode();
  EXPECT_THAT(
      main_record().calls,
      ElementsAre("toggle_zoom", "set_buttons_hidden false", "set_buttons_hidden false",
                  "set_buttons_hidden false", "set_content_size_limits 820x520 480x100000",
                  "set_content_size_limits 820x520 100000x100000", "set_always_on_top false"));
  EXPECT_TRUE(main_record().zoomed);
  EXPECT_TRUE(store::load_settings().expanded);
  EXPECT_THAT(note_ids(), ElementsAre(elsewhere, newer, older));
}

// The bare frame through the real painter in both themes; VORN_APP_PNG_DIR keeps them.
TEST_F(VornTest, PictureOfTheBareFrameInBothThemes) {
  use_picture_fonts();
  open_main(/*welcome=*/false, {380, 720});
  save_pictures("main-frame");
}

// The first list is the layout's own, and the trash count is right from the start.
TEST_F(VornTest, TheFirstListFollowsTheLayout) {
  const std::int64_t a = add_note("a");
  const std::int64_t b = add_note("b");
  const std::int64_t work = add_note("work", "work");
  const std::int64_t done = add_note("done");
  const std::int64_t gone = add_note("gone");
  {
    auto s = store();
    ASSERT_TRUE(store::set_done(s, done, true).has_value());
    ASSERT_TRUE(store::trash_item(s, gone).has_value());
  }
  struct Case {
    bool expanded;
    std::vector<std::int64_t> ids;
  };
  for (const Case& c : {Case{true, {work, b, a}}, Case{false, {a, b}}}) {
    SCOPED_TRACE(c.expanded ? "notes window" : "compact panel");
    store::update_settings([&](store::Settings& s) { s.expanded = c.expanded; });
    open_main();
    EXPECT_EQ(note_ids(), c.ids);
    EXPECT_EQ(vorn().list.trash_count, 1);
    main_window().remove_window();
    t.run_until_parked();
  }
}

TEST_F(VornTest, AStoreThatCannotOpenStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fail_open = true;
  EXPECT_EXIT(open_main(), ::testing::ExitedWithCode(1), "failed to open local store");
}

// A half-edited settings page is not saved by a layout switch: only
// `expanded` reaches the file, the copy and the page's snapshot.
TEST_F(VornTest, ToggleModeWritesOnlyTheLayout) {
  open_main();
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) {
    v.settings_snapshot = v.settings;
    v.settings.appearance = "light";  // edited on the page, not saved
  });
  std::optional<bool> expanded_at_resize;
  main_record().on_call = [&](std::string_view call) {
    if (call.starts_with("set_content_size ")) expanded_at_resize = store::load_settings().expanded;
  };
  toggle_mode();
  main_record().on_call = nullptr;
  EXPECT_EQ(expanded_at_resize, false);  // written before the window shrank
  const store::Settings file = store::load_settings();
  EXPECT_FALSE(file.expanded);
  EXPECT_EQ(file.appearance, "dark");
  EXPECT_TRUE(file.welcomed);
  EXPECT_EQ(vorn().settings.appearance, "light");
  ASSERT_TRUE(vorn().settings_snapshot.has_value());
  EXPECT_FALSE(vorn().settings_snapshot->expanded);
  EXPECT_EQ(vorn().settings_snapshot->appearance, "dark");
}

// Zoom only when it is needed, both ways.
TEST_F(VornTest, ToggleModeZoomsOnlyWhatIsNotZoomedAlready) {
  open_main();
  main_window().zoom();  // the notes window, zoomed
  main_record().calls.clear();
  toggle_mode();
  EXPECT_THAT(main_record().calls, Contains("toggle_zoom"));
  EXPECT_FALSE(main_record().zoomed);
  EXPECT_EQ(main_record().bounds.size, (ui::Size{380, 720}));

  main_window().zoom();  // the compact panel, zoomed by the user
  main_record().calls.clear();
  toggle_mode();
  EXPECT_THAT(main_record().calls, Not(Contains("toggle_zoom")));
  EXPECT_TRUE(main_record().zoomed);
}

TEST_F(VornTest, FloatingOnTopOnlyInTheCompactPanel) {
  store::update_settings([](store::Settings& s) { s.expanded = false; });
  open_main();
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.float_on_top = true; });
  toggle_mode();
  EXPECT_FALSE(main_record().always_on_top);
  toggle_mode();
  EXPECT_TRUE(main_record().always_on_top);
}

TEST_F(VornTest, ToggleModeDropsTheEditorOnTheWayToTheCompactPanelOnly) {
  const std::int64_t id = add_note("note");
  open_main();
  (void)open_in_editor(id);
  toggle_mode();
  EXPECT_FALSE(vorn().open.has_value());
  toggle_mode();
  EXPECT_FALSE(vorn().open.has_value());  // stays closed
  (void)open_in_editor(id);
  toggle_mode();
  toggle_mode();
  EXPECT_FALSE(vorn().open.has_value());
}

// What the editor holds when the view goes: written when changed and not
// empty; never an emptied text, never to a note that is gone.
TEST_F(VornTest, ClosingTheWindowStoresWhatTheEditorHolds) {
  struct Case {
    const char* typed;
    bool delete_note;
    std::optional<std::string> stored;
  };
  for (const Case& c : {Case{"  edited \n", false, "edited"}, Case{"", false, "note"},
                        Case{"edited", true, std::nullopt}}) {
    SCOPED_TRACE(c.typed);
    const std::int64_t id = add_note("note");
    open_main();
    type_into(open_in_editor(id), c.typed);
    if (c.delete_note) {
      auto s = store();
      ASSERT_TRUE(store::delete_item_forever(s, id).has_value());
    }
    t.advance(100ms);
    main_window().remove_window();
    t.run_until_parked();
    EXPECT_FALSE(main_window_handle().has_value());
    EXPECT_EQ(stored(id), c.stored);
  }
}

// A note filed by another connection shows within one poll; only the
// compact panel scrolls to it.
TEST_F(VornTest, ThePollReloadsAfterAWriteElsewhere) {
  for (const bool expanded : {true, false}) {
    SCOPED_TRACE(expanded ? "notes window" : "compact panel");
    store::update_settings([&](store::Settings& s) { s.expanded = expanded; });
    // More cards than the compact panel shows, so following the newest one moves the list.
    for (int i = 0; i < 30; ++i) (void)add_note("note " + std::to_string(i));
    open_main();
    t.run_until_parked();
    const std::size_t before = vorn().list.notes.size();
    const float offset_before = vorn().list.compact_scroll.offset();
    (void)add_note("filed elsewhere");
    set_reload_flag();
    t.advance(799ms);
    EXPECT_EQ(vorn().list.notes.size(), before);
    t.advance(1ms);
    t.run_until_parked();
    EXPECT_EQ(vorn().list.notes.size(), before + 1);
    // Only the compact panel follows the new note.
    const ui::ScrollHandle::State& scroll = vorn().list.compact_scroll.state();
    const bool followed = scroll.scroll_to.has_value() || scroll.to_bottom ||
                          vorn().list.compact_scroll.offset() > offset_before;
    EXPECT_EQ(followed, !expanded);
    main_window().remove_window();
    t.run_until_parked();
  }
}

TEST_F(VornTest, ThePollTakesTheStagedDrawingsThatAreFilesAndNotPendingYet) {
  const auto dir = vorn::testing::make_temp_dir("staging");
  const std::string drawn = vorn::testing::write_file(dir / "drawn.png", "png");
  const std::string pending = vorn::testing::write_file(dir / "pending.png", "png");
  open_main();
  with_vorn([&](Vorn& v, ui::Window&, Vorn::Context&) { v.pending_attachments = {pending}; });
  stage_image((dir / "missing.png").string());
  stage_image(dir.string());
  stage_image(pending);
  stage_image(drawn);
  t.advance(800ms);
  EXPECT_THAT(vorn().pending_attachments, ElementsAre(pending, drawn));
  EXPECT_THAT(take_staged_images(), IsEmpty());
}

TEST_F(VornTest, PermissionsArePolledOnlyWhileTheWelcomePageShows) {
  open_main(/*welcome=*/true);
  ASSERT_TRUE(vorn().permissions.screen_capture);
  d.fake.permissions.screen_capture = false;
  t.advance(800ms);
  EXPECT_FALSE(vorn().permissions.screen_capture);
  EXPECT_TRUE(main_window().is_dirty() || main_window().frame_count() > 1);

  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.welcome_shown = false; });
  d.fake.permissions.screen_capture = true;
  t.advance(800ms);
  EXPECT_FALSE(vorn().permissions.screen_capture);
}

TEST_F(VornTest, ThePollEndsWithTheView) {
  open_main();
  main_window().remove_window();
  t.run_until_parked();
  set_reload_flag();
  t.advance(1600ms);
  EXPECT_TRUE(take_reload_flag());  // nobody took it
}

}  // namespace
}  // namespace vorn::app
