#include "app/vorn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/testing/app_fixture.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

}  // namespace
}  // namespace vorn::app
