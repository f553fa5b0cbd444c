/*
 * Checks which size set each welcomed and expanded pair picks, and how main_window_options turns a
 * set into window options, including the shrink on a small display.
 */
#include "app/window_sizes.h"

#include <gtest/gtest.h>

namespace vorn::app {
namespace {

TEST(SizeSet, WelcomedAndExpandedChooseTheSet) {
  struct Case {
    bool welcomed;
    bool expanded;
    WindowSizeSet want;
  };
  // The two rows that are not welcomed show that the expanded flag has no effect before the
  // welcome page.
  const Case cases[] = {
      {false, true, {{720, 660}, false, {620, 560}, std::nullopt}},
      {false, false, {{720, 660}, false, {620, 560}, std::nullopt}},
      {true, false, {{380, 720}, false, {320, 480}, SizeLimits{320, 320, 480}}},
      {true, true, {{1160, 780}, true, {820, 520}, SizeLimits{820, 520, 100000}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(size_set_for(c.welcomed, c.expanded), c.want) << c.welcomed << c.expanded;
  }
}

TEST(MainWindowOptions, OpensTheSetCentredWithTheMainWindowsLook) {
  const ui::Bounds display{{0, 0}, {1440, 900}};
  auto notes = main_window_options(size_set_for(true, true), display);
  EXPECT_EQ(notes.size, (ui::Size{1160, 780}));
  EXPECT_EQ(notes.state, ui::WindowState::zoomed);
  EXPECT_EQ(notes.min_size, (ui::Size{820, 520}));
  // main_window_options sets no origin, so the window is left to be centred.
  EXPECT_FALSE(notes.origin);  // centred
  EXPECT_EQ(notes.kind, ui::WindowKind::normal);
  ASSERT_TRUE(notes.titlebar);
  EXPECT_TRUE(notes.titlebar->transparent);
  EXPECT_TRUE(notes.titlebar->full_size_content);
  EXPECT_EQ(notes.titlebar->traffic_light_position, (ui::Point{12, 12}));
  EXPECT_TRUE(notes.title.empty());
  // None of these are set by main_window_options, so they check the defaults of WindowOptions.
  EXPECT_TRUE(notes.focus && notes.show && notes.movable && notes.resizable && notes.minimizable);
  EXPECT_EQ(notes.background, ui::WindowBackground::blurred);
  EXPECT_EQ(notes.app_id, "vorn");
  EXPECT_EQ(main_window_options(size_set_for(true, false), display).state,
            ui::WindowState::windowed);
}

TEST(MainWindowOptions, ASetBiggerThanTheScreenOpensFullyVisible) {
  struct Case {
    ui::Size usable;
    bool welcomed;
    bool expanded;
    ui::Size open;
    ui::Size minimum;
  };
  // On 1366x700 the compact panel's 380x720 becomes 380x700, and its 320x480 minimum still fits.
  // On 640x600 the first-run 720x660 becomes 640x600, and its 620x560 minimum stays.
  const Case cases[] = {
      {{1366, 700}, true, false, {380, 700}, {320, 480}},
      {{640, 600}, false, false, {640, 600}, {620, 560}},
      {{600, 500}, false, false, {600, 500}, {600, 500}},
      {{1440, 900}, false, true, {720, 660}, {620, 560}},  // fits: unchanged
  };
  for (const auto& c : cases) {
    auto options =
        main_window_options(size_set_for(c.welcomed, c.expanded), ui::Bounds{{0, 0}, c.usable});
    EXPECT_EQ(options.size, c.open) << c.usable.width << "x" << c.usable.height;
    EXPECT_EQ(options.min_size, c.minimum) << c.usable.width << "x" << c.usable.height;
  }
}

}  // namespace
}  // namespace vorn::app
