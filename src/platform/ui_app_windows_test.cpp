/*
 * Exercises UiAppWindows over a headless TestApp, checking both what it reports and what reaches
 * each window's record: stickiness, hidden buttons, size limits, always on top, visibility and the
 * calls made. The fixture keeps the handles in opening order, so an index from open maps to a
 * window ref through ref. open_main and open_pin build the two shapes the adapter tells apart. The
 * second test drives the adapter through the system helpers, as the rest of the program uses it.
 */
#include "platform/ui_app_windows.h"

#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/system_helpers.h"
#include "ui/headless/test_app.h"
#include "ui/testing/scratch_view.h"

namespace vorn::platform {
namespace {

using ::testing::ElementsAre;

class UiAppWindowsTest : public ::testing::Test {
 protected:
  // Opens a window and returns the index of its record.
  std::size_t open(ui::WindowOptions options) {
    auto opened = t.open_window(std::move(options), [](ui::Window&, ui::App& app) {
      // Each window shows a scratch view that renders an empty div; its content plays no part in
      // these tests.
      return ui::AnyView(app.make<ui::ScratchView>([](ui::Context<ui::ScratchView>&) {
        return ui::ScratchView{[](ui::Window&, auto&) -> ui::AnyElement { return ui::div(); }};
      }));
    });
    EXPECT_TRUE(opened.has_value());
    // A failed open fails the test but still pushes a default handle, so later indices keep
    // matching their open calls.
    handles.push_back(opened.value_or(ui::AnyWindowHandle()));
    return handles.size() - 1;
  }
  std::size_t open_main() { return open({.title = "vorn", .size = {720, 640}}); }
  // The one shape has_title_bar treats as untitled: a floating panel whose title bar is
  // transparent with full-size content. Its min_size of 200x120 is what limits_of seeds.
  std::size_t open_pin() {
    return open({.title = "Pinned 1",
                 .size = {300, 240},
                 .kind = ui::WindowKind::floating_panel,
                 .min_size = ui::Size{200, 120},
                 .titlebar = ui::TitlebarOptions{.transparent = true, .full_size_content = true}});
  }
  os::WindowRef ref(std::size_t i) { return handles[i].id().value; }

  ui::TestApp t;
  // Declared after t, so it is built after the App it refers to and destroyed before it.
  UiAppWindows windows{t.app()};
  std::vector<ui::AnyWindowHandle> handles;
};

TEST_F(UiAppWindowsTest, DescribesTheAppsWindows) {
  const std::size_t main = open_main();
  const std::size_t pin = open_pin();
  EXPECT_EQ(windows.style_mask(ref(main)), 15u);
  // The pin has no title bar, so its mask is 0.
  EXPECT_EQ(windows.style_mask(ref(pin)), 0u);
  // Drawing under a transparent title bar keeps an ordinary window titled.
  const std::size_t glass =
      open({.title = "",
            .titlebar = ui::TitlebarOptions{.transparent = true, .full_size_content = true}});
  EXPECT_EQ(windows.style_mask(ref(glass)), 15u);
  EXPECT_FALSE(windows.is_panel(ref(main)));
  EXPECT_TRUE(windows.is_panel(ref(pin)));
  EXPECT_EQ(windows.content_view_size(ref(main)), (os::Size{720, 640}));
  EXPECT_THAT(windows.windows(), ElementsAre(ref(main), ref(pin), ref(glass)));
  // The glass window opened last and took the focus, so it is the first active window found.
  EXPECT_EQ(windows.key_window(), ref(glass));  // the last opened took the focus
  EXPECT_TRUE(windows.is_active());

  // A window that is gone is none of these, and asking it changes nothing.
  const os::WindowRef gone = ref(pin) + 100;
  EXPECT_FALSE(windows.is_visible(gone));
  EXPECT_EQ(windows.content_view_size(gone), std::nullopt);
  // False, because no window is found, and no button set is recorded for it.
  EXPECT_FALSE(windows.set_button_hidden(gone, os::WindowButton::zoom, true));
}

TEST_F(UiAppWindowsTest, PinPanelsAreSettledAndOrdinaryWindowsLeftAlone) {
  const std::size_t main = open_main();
  const std::size_t pin = open_pin();
  configure_pin_panels(windows);
  // p refers to the live record, so the later checks on p see every change made after this line.
  const ui::WindowRecord& p = t.record(pin);
  EXPECT_TRUE(p.sticky);
  EXPECT_TRUE(p.buttons_hidden);
  // The panel keeps the minimum it opened with.
  EXPECT_EQ(p.min_size, (ui::Size{200, 120}));
  EXPECT_EQ(p.max_size, (ui::Size{100000, 100000}));
  EXPECT_FALSE(t.record(main).sticky);
  EXPECT_FALSE(t.record(main).buttons_hidden);
  EXPECT_EQ(t.record(main).min_size, std::nullopt);

  set_window_size_limits(windows, 380, 600, 720);
  set_float_on_top(windows, true);
  EXPECT_EQ(t.record(main).min_size, (ui::Size{380, 600}));
  EXPECT_EQ(t.record(main).max_size, (ui::Size{720, 100000}));
  EXPECT_TRUE(t.record(main).always_on_top);
  // Setting the main window's limits leaves the pin's untouched.
  EXPECT_EQ(p.min_size, (ui::Size{200, 120}));
  EXPECT_EQ(p.max_size, (ui::Size{100000, 100000}));

  set_float_on_top(windows, false);
  EXPECT_FALSE(t.record(main).always_on_top);
  EXPECT_TRUE(p.always_on_top);  // a panel floats whatever the setting
  set_window_buttons_visible(windows, false);
  EXPECT_TRUE(t.record(main).buttons_hidden);
  set_window_buttons_visible(windows, true);
  EXPECT_FALSE(t.record(main).buttons_hidden);
  EXPECT_TRUE(p.buttons_hidden);
}

TEST_F(UiAppWindowsTest, HidingTheAppAndBringingBackAMinimisedWindow) {
  const std::size_t main = open_main();
  const std::size_t pin = open_pin();
  // Hidden before hide_app, so it never enters hidden_by_app_ and unhide_app leaves it hidden.
  t.window(handles[pin]).hide();  // already off the screen: unhiding leaves it so
  windows.hide_app();
  EXPECT_FALSE(t.record(main).visible);
  EXPECT_FALSE(windows.is_visible(ref(main)));
  EXPECT_FALSE(windows.is_active());
  windows.unhide_app();
  EXPECT_TRUE(windows.is_visible(ref(main)));
  EXPECT_FALSE(windows.is_visible(ref(pin)));

  // Set straight on the record, as if the system had minimized the window.
  t.record(main).minimized = true;
  EXPECT_TRUE(windows.is_miniaturized(ref(main)));
  windows.deminiaturize(ref(main));
  EXPECT_FALSE(windows.is_miniaturized(ref(main)));
  windows.make_key_and_order_front(ref(main));
  EXPECT_EQ(windows.key_window(), ref(main));
  windows.activate_ignoring_other_apps();
  EXPECT_EQ(t.platform().activations(), 1);
  // Order-free: the record must hold at least these three calls among any others.
  EXPECT_THAT(t.record(main).calls, ::testing::IsSupersetOf({"hide", "show", "restore"}));
}

}  // namespace
}  // namespace vorn::platform
