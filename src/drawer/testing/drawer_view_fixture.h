#pragma once
// Test support: the drawing board's view on the headless app, in a window of
// its own (build_drawer_window) or embedded in a host view, with Clip it's
// services on the test's HOME and its toasts collected.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process_values.h"
#include "drawer/clip.h"
#include "drawer/drawer.h"
#include "input/theme.h"
#include "ui/assets/embedded_assets.h"
#include "ui/headless/test_app.h"
#include "ui/paint/pango_text_system.h"
#include "ui/testing/scratch_view.h"
#include "ui/testing/showcase_scene.h"

namespace vorn::drawer::testing {

class DrawerViewFixture : public ::testing::Test {
 protected:
  using Cx = Drawer::Context;

  DrawerViewFixture() {
    (void)take_staged_images();
    (void)take_reload_flag();
  }
  ~DrawerViewFixture() override { set_light_theme(false); }

  std::shared_ptr<const ClipServices> services() {
    return std::make_shared<const ClipServices>(default_clip_services(
        t.app(), [this](std::string_view text) { toasts.emplace_back(text); }));
  }

  // The board in a window of its own, drawn.
  void open_window(ui::Size size = {860, 600}) {
    auto opened = build_drawer_window(t.app(), ui::WindowOptions{.title = "Drawer", .size = size},
                                      std::nullopt, services());
    ASSERT_TRUE(opened.has_value());
    win = *opened;
    board = t.window(win).root()->downcast<Drawer>();
    ASSERT_TRUE(board.has_value());
    t.draw(win);
  }

  // The board embedded below a 40 px title row of a host window, drawn.
  void open_embedded(std::int64_t note = 1, ui::Size size = {860, 600}) {
    board = new_embedded_drawer(t.app(), note, services());
    done = t.app().subscribe<DrawerDone>(*board,
                                         [this](const DrawerDone&, ui::App&) { ++done_events; });
    auto opened = t.open_window(ui::WindowOptions{.size = size}, [&](ui::Window&, ui::App& app) {
      host = app.make<ui::ScratchView>([&](ui::Context<ui::ScratchView>&) {
        return ui::ScratchView{[this](ui::Window&, auto&) -> ui::AnyElement {
          return ui::div()
              .size_full()
              .flex_col()
              .bg(input::glass_background())
              .text_colour(input::themed_colour(rgba8(28, 28, 30), rgba8(237, 237, 237)))
              .child(ui::div().h(40).flex_none().padding_x(16).flex().items_center().child(
                  "Groceries"))
              .child(ui::div().flex_1().w_full().flex_col().child(ui::view(ui::AnyView(*board))));
        }};
      });
      return ui::AnyView(*host);
    });
    ASSERT_TRUE(opened.has_value());
    win = *opened;
    t.draw(win);
  }

  // Real fonts and the embedded icons, for pictures.
  void use_real_text() {
    auto system = ui::test_support::showcase_text_system();
    ASSERT_TRUE(system.has_value());
    t.platform().use_text_system(std::move(*system));
    t.app().set_assets(ui::embedded_assets());
  }

  const Drawer& d() { return t.app().read(*board); }
  const ui::ElementRecord& el(const ui::ElementId& id) { return t.element(win, id); }
  bool has(const ui::ElementId& id) { return t.bounds_of(win, id).has_value(); }
  void click(const ui::ElementId& id) { t.click(win, id); }
  // A press, moves through `through` and a release, as the pointer does.
  void drag(ui::Point from, std::vector<ui::Point> through) {
    t.mouse_down(win, from);
    for (ui::Point p : through) t.mouse_move(win, p);
    t.mouse_up(win, through.empty() ? from : through.back());
  }

  ui::TestApp t;
  ui::AnyWindowHandle win;
  std::optional<ui::Entity<Drawer>> board;
  std::optional<ui::Entity<ui::ScratchView>> host;
  ui::Subscription done;
  int done_events = 0;
  std::vector<std::string> toasts;

 private:
};

}  // namespace vorn::drawer::testing
