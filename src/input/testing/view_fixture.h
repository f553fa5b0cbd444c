#pragma once
// Test support: TextInputs shown in a headless window, a column of them with
// 14 px text in 18 px rows (the fixed-advance shaper: 7 px per character),
// with the text field's actions and keys installed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/process_values.h"
#include "input/actions.h"
#include "input/testing/input_fixture.h"
#include "input/text_element.h"
#include "input/text_input.h"
#include "input/text_input_bindings.h"
#include "ui/headless/test_app.h"
#include "ui/testing/scratch_view.h"

namespace vorn::input::testing {

class ViewFixture : public ::testing::Test {
 public:
  using Cx = TextInput::Context;

  ViewFixture() {
    EXPECT_TRUE(register_text_input_actions());
    EXPECT_TRUE(t.app().bind_keys(text_input_bindings()));
  }
  ~ViewFixture() override { set_light_theme(false); }

  // Adds an input with `marked` as its text and selection (before open).
  void add(std::string_view marked, Config config = {}, std::optional<float> max_height = {}) {
    const Marked m = parse_marked(marked);
    ui::Entity<TextInput> in = t.app().make<TextInput>([&](Cx& cx) {
      TextInput input("Write…", cx);
      input.multiline = config.multiline;
      input.formatting = config.formatting;
      input.newline_on_enter = config.newline_on_enter;
      input.max_height = max_height;
      input.set_rendered_markdown(config.rendered);
      input.set_text(m.text, cx);
      input.selection = m.selection;
      input.selection_reversed = m.reversed;
      return input;
    });
    if (inputs.empty()) {
      events_ = t.app().subscribe<TextInputEvent>(
          in, [this](const TextInputEvent& e, ui::App&) { events.push_back(e); });
    }
    inputs.push_back(in);
  }

  // Opens the window: the inputs in a column `width` wide, `top` px down.
  // The column counts the wheel events that reach it.
  void open(float width = 200, float top = 0, ui::Size window = {400, 300}) {
    auto handle = t.open_window(ui::WindowOptions{.size = window}, [&](ui::Window&, ui::App& app) {
      host_ = app.make<ui::ScratchView>([&](ui::Context<ui::ScratchView>&) {
        return ui::ScratchView{[this, width, top](ui::Window&, ui::Context<ui::ScratchView>&) {
          ui::Div column = ui::div();
          column.flex_col().w(width).text_size(text_px).line_height(ui::px(row_px));
          column.on_scroll_wheel(
              [this](const ui::ScrollWheelEvent&, ui::Window&, ui::App&) { ++host_wheels; });
          for (const auto& in : inputs) column.child(ui::view(ui::AnyView(in)));
          if (text_colour) column.text_colour(*text_colour);
          ui::Div root = ui::div();
          root.size_full().pt(top).pl(left).child(std::move(column));
          if (background) root.bg(*background);
          return ui::AnyElement(std::move(root));
        }};
      });
      return ui::AnyView(*host_);
    });
    ASSERT_TRUE(handle);
    win = *handle;
  }

  void focus(std::size_t i = 0) {
    window().focus(in(i).focus_handle);
    t.draw(win);
  }
  template <class F>
  void edit(std::size_t i, F&& f) {
    t.app().update(inputs[i], std::forward<F>(f));
    t.run_until_parked();
  }
  const TextInput& in(std::size_t i = 0) { return t.app().read(inputs[i]); }
  std::string shown(std::size_t i = 0) {
    const TextInput& input = in(i);
    return show_marked(input.content.view(), input.selection, input.selection_reversed);
  }
  ui::Window& window() { return t.window(win); }
  // The window point of a source offset in a painted multi-line input, mid-row.
  ui::Point point_of(std::size_t offset, std::size_t i = 0) {
    const TextInput& input = in(i);
    const ui::Point p = input.position_for_index(offset).value_or(ui::Point{});
    return {input.bounds->left() + p.x, input.bounds->top() + p.y - input.scroll_offset + 9};
  }

  // What the last frame painted.
  std::vector<ui::PaintQuad> quads(ui::Hsla colour) {
    std::vector<ui::PaintQuad> out;
    for (const ui::Primitive& p : window().scene().primitives()) {
      if (const auto* q = std::get_if<ui::PaintQuad>(&p); q && q->background == colour)
        out.push_back(*q);
    }
    return out;
  }
  std::vector<ui::PaintQuad> carets() { return quads(caret_colour()); }
  std::vector<ui::PaintText> texts() {
    std::vector<ui::PaintText> out;
    for (const ui::Primitive& p : window().scene().primitives()) {
      if (const auto* text = std::get_if<ui::PaintText>(&p)) out.push_back(*text);
    }
    return out;
  }
  // How many elements of the last frame have `id`.
  std::size_t count(const ui::ElementId& id) {
    std::size_t n = 0;
    for (const ui::ElementRecord& r : window().element_records()) n += r.id == id;
    return n;
  }

  float text_px = 14;
  float row_px = 18;
  float left = 0;  // the column's distance from the window's left edge
  std::optional<ui::Hsla> background, text_colour;
  ui::TestApp t;
  ui::AnyWindowHandle win;
  std::vector<ui::Entity<TextInput>> inputs;
  std::vector<TextInputEvent> events;  // of the first input
  int host_wheels = 0;

 private:
  std::optional<ui::Entity<ui::ScratchView>> host_;
  ui::Subscription events_;
};

}  // namespace vorn::input::testing
