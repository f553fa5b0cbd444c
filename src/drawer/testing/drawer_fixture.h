#pragma once
// Test support: a drawing board on the headless app, in a window of its own,
// driven through its model operations (no view).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process_values.h"
#include "drawer/drawer.h"
#include "ui/headless/test_app.h"
#include "ui/testing/scratch_view.h"

namespace vorn::drawer::testing {

class DrawerFixture : public ::testing::Test {
 protected:
  using Cx = Drawer::Context;

  DrawerFixture() {
    // Values of the process other tests may have left behind.
    (void)take_staged_images();
    (void)take_reload_flag();
  }
  ~DrawerFixture() override { set_light_theme(false); }

  // Opens the board's window and makes a board for `target`.
  void make(std::optional<std::int64_t> target = std::nullopt, bool embedded = false) {
    auto opened =
        t.open_window(ui::WindowOptions{.size = {860, 600}}, [&](ui::Window&, ui::App& app) {
          root = app.make<ui::ScratchView>([](ui::Context<ui::ScratchView>&) {
            return ui::ScratchView{[](ui::Window&, auto&) -> ui::AnyElement { return ui::div(); }};
          });
          return ui::AnyView(*root);
        });
    ASSERT_TRUE(opened.has_value());
    win = *opened;
    board = t.app().make<Drawer>([&](Cx& cx) {
      Drawer d(target, win, cx);
      d.embedded = embedded;
      return d;
    });
    done_subscription = t.app().subscribe<DrawerDone>(
        *board, [this](const DrawerDone&, ui::App&) { ++done_events; });
  }

  template <class F>
  decltype(auto) edit(F&& f) {
    return t.app().update(*board, std::forward<F>(f));
  }
  const Drawer& d() { return t.app().read(*board); }
  const std::vector<DrawItem>& items() { return d().item_list(); }

  void down(float x, float y) {
    edit([&](Drawer& b, Cx& cx) { b.drawer_mouse_down({x, y}, cx); });
  }
  void move(float x, float y, std::optional<ui::MouseButton> button = ui::MouseButton::left) {
    edit([&](Drawer& b, Cx& cx) { b.drawer_mouse_move({x, y}, button, cx); });
  }
  void up() {
    edit([](Drawer& b, Cx& cx) { b.finish_stroke(cx); });
  }
  // A press at `from`, a move to each of `through`, and the release.
  void stroke(ui::Point from, std::vector<ui::Point> through) {
    down(from.x, from.y);
    for (ui::Point p : through) move(p.x, p.y);
    up();
  }
  void tool(void (Drawer::*control)(Cx&)) {
    edit([&](Drawer& b, Cx& cx) { (b.*control)(cx); });
  }

  // The open text field's input, typed into with `text` and then sent `op`.
  void field(const std::string& text, void (input::TextInput::*op)(input::TextInput::Context&)) {
    ASSERT_TRUE(d().text_field.has_value());
    auto input = d().text_field->input;
    t.app().update(input, [&](input::TextInput& in, input::TextInput::Context& cx) {
      in.set_text(text, cx);
      if (op) (in.*op)(cx);
    });
  }

  ui::TestApp t;
  ui::AnyWindowHandle win;
  std::optional<ui::Entity<ui::ScratchView>> root;
  std::optional<ui::Entity<Drawer>> board;
  ui::Subscription done_subscription;
  int done_events = 0;
};

}  // namespace vorn::drawer::testing
