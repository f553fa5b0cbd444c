// The view of a TextInput: its element tree with the action and pointer
// listeners, the format toolbar, and the caret blink.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "input/actions.h"
#include "input/text_element.h"
#include "input/text_input.h"
#include "input/theme.h"
#include "ui/app.h"
#include "ui/window.h"

namespace vorn::input {

namespace {

using Cx = TextInput::Context;

// The toolbar stands this far above the top of the selection's first row.
constexpr float kToolbarLift = 40.0f;
constexpr float kToolbarWindowMargin = 8.0f;

// Listens for `A` by running `op` on the input.
template <class A>
void listen(ui::Div& root, Cx& cx, void (TextInput::*op)(Cx&)) {
  root.on_action<A>(
      cx.listener<A>([op](TextInput& in, const A&, ui::Window&, Cx& c) { (in.*op)(c); }));
}

template <class A>
void listen_wrap(ui::Div& root, Cx& cx, std::string_view marker) {
  root.on_action<A>(cx.listener<A>(
      [marker](TextInput& in, const A&, ui::Window&, Cx& c) { in.toggle_wrap(marker, c); }));
}

ui::Div toolbar_button(ui::ElementId id, std::string label, std::string_view marker, Cx& cx) {
  ui::Div button = format_button(std::move(id), std::move(label));
  button.on_mouse_down(
      ui::MouseButton::left,
      cx.listener<ui::MouseDownEvent>([marker](TextInput& in, const ui::MouseDownEvent&,
                                               ui::Window&, Cx& c) { in.toggle_wrap(marker, c); }));
  return button;
}

ui::AnyElement format_toolbar(ui::Point at, Cx& cx) {
  const ui::Hsla shade = ui::hsla(0, 0, 0, 0.1f);
  ui::Div row = ui::div();
  row.flex_row()
      .items_center()
      .p(3)
      .gap(2)
      .rounded(9)
      .bg(toolbar_background_colour())
      .border(1)
      .border_colour(toolbar_border_colour())
      .shadow({ui::BoxShadow{shade, {0, 10}, 15, -3}, ui::BoxShadow{shade, {0, 4}, 6, -4}})
      .font_family("Geist")
      // A press here must not reach the text beneath: the selection stays.
      .block_mouse()
      .child(toolbar_button("fmt-bold", "B", "**", cx).font_weight(700))
      .child(toolbar_button("fmt-italic", "I", "*", cx).italic())
      .child(toolbar_button("fmt-code", "</>", "`", cx).text_colour(violet_accent_colour()))
      .child(toolbar_button("fmt-mark", "H", "==", cx).bg(mark_highlight_colour()))
      .child(toolbar_button("fmt-strike", "S", "~~", cx).strikethrough(1.0f));
  return ui::anchored().position(at).window_margin(kToolbarWindowMargin).child(std::move(row));
}

}  // namespace

ui::AnyElement TextInput::render(ui::Window& window, Context& cx) {
  using namespace ::text_input;
  ui::Div root = ui::div();
  // A column: the text element's height is its own (measured), even where
  // the root is stretched across a row.
  root.w_full()
      .flex_col()
      .key_context("TextInput")
      .track_focus(focus_handle)
      .cursor(ui::CursorStyle::ibeam);

  listen<Backspace>(root, cx, &TextInput::backspace);
  listen<Delete>(root, cx, &TextInput::delete_forward);
  listen<Left>(root, cx, &TextInput::left);
  listen<Right>(root, cx, &TextInput::right);
  listen<SelectLeft>(root, cx, &TextInput::select_left);
  listen<SelectRight>(root, cx, &TextInput::select_right);
  listen<SelectAll>(root, cx, &TextInput::select_all);
  listen<Home>(root, cx, &TextInput::home);
  listen<End>(root, cx, &TextInput::end);
  // No system character palette here: the key does nothing and says nothing.
  root.on_action<ShowCharacterPalette>(
      cx.listener<ShowCharacterPalette>([](TextInput&, const ShowCharacterPalette&, ui::Window& w,
                                           Cx&) { (void)w.show_character_palette(); }));
  listen<Paste>(root, cx, &TextInput::paste);
  listen<Cut>(root, cx, &TextInput::cut);
  listen<Copy>(root, cx, &TextInput::copy);
  listen<Submit>(root, cx, &TextInput::submit);
  listen<InsertNewline>(root, cx, &TextInput::insert_newline);
  listen<Undo>(root, cx, &TextInput::undo);
  listen<Redo>(root, cx, &TextInput::redo);
  listen<Cancel>(root, cx, &TextInput::cancel);
  listen_wrap<Bold>(root, cx, "**");
  listen_wrap<Italic>(root, cx, "*");
  listen_wrap<CodeSpan>(root, cx, "`");
  listen_wrap<Mark>(root, cx, "==");
  listen_wrap<Strike>(root, cx, "~~");

  root.on_mouse_down(
      ui::MouseButton::left,
      cx.listener<ui::MouseDownEvent>([](TextInput& in, const ui::MouseDownEvent& e, ui::Window& w,
                                         Cx& c) { in.on_mouse_down(e, w, c); }));
  auto up = cx.listener<ui::MouseUpEvent>([](TextInput& in, const ui::MouseUpEvent& e,
                                             ui::Window& w, Cx& c) { in.on_mouse_up(e, w, c); });
  root.on_mouse_up(ui::MouseButton::left, up);
  root.on_mouse_up_out(ui::MouseButton::left, up);
  root.on_mouse_move(
      cx.listener<ui::MouseMoveEvent>([](TextInput& in, const ui::MouseMoveEvent& e, ui::Window& w,
                                         Cx& c) { in.on_mouse_move(e, w, c); }));
  root.on_scroll_wheel(
      cx.listener<ui::ScrollWheelEvent>([](TextInput& in, const ui::ScrollWheelEvent& e,
                                           ui::Window& w, Cx& c) { in.on_scroll_wheel(e, w, c); }));

  root.child(ui::AnyElement(TextElement(cx.entity())));

  const bool shows_toolbar = formatting && multiline && !selecting && !selection.empty() &&
                             !content.empty() && window.focused() == focus_handle.id() && bounds;
  if (shows_toolbar) {
    if (const std::optional<ui::Point> p = position_for_index(selection.start)) {
      root.child(format_toolbar(
          {bounds->left() + p->x, bounds->top() + p->y - scroll_offset - kToolbarLift}, cx));
    }
  }
  return root;
}

void TextInput::on_mouse_down(const ui::MouseDownEvent& event, ui::Window&, Context& cx) {
  selecting = true;
  // The click count is not consulted: double and triple clicks place the caret too.
  const std::size_t at = index_for_mouse_position(event.position);
  if (event.modifiers.shift) {
    select_to(at, cx);
  } else {
    move_to(at, cx);
  }
  cx.notify();
}

void TextInput::on_mouse_move(const ui::MouseMoveEvent& event, ui::Window&, Context& cx) {
  if (!selecting) return;
  select_to(index_for_mouse_position(event.position), cx);
}

void TextInput::on_mouse_up(const ui::MouseUpEvent&, ui::Window&, Context& cx) {
  selecting = false;
  cx.notify();
}

void TextInput::on_scroll_wheel(const ui::ScrollWheelEvent& event, ui::Window& window,
                                Context& cx) {
  if (!multiline || !bounds) return;
  const float largest = std::max(content_height - bounds->size.height, 0.0f);
  // Text that fits leaves the wheel to the views behind.
  if (largest == 0) return;
  scroll_offset = std::clamp(scroll_offset - event.pixel_delta_y(line_height), 0.0f, largest);
  follow_caret = false;
  window.stop_propagation();
  cx.notify();
}

bool TextInput::caret_visible(ui::Window& window, Context& cx) {
  if (window.focused() != focus_handle.id() || !window.is_active()) {
    blink_task.reset();  // dropping the task cancels it
    return false;
  }
  if (!blink_task) {
    // The ticks only repaint the caret; the phase comes from last_edit_at
    // each time it is asked.
    blink_task = cx.every(kBlinkInterval, [](TextInput&, Context& c) {
      c.notify_caret();
      return true;
    });
  }
  const std::chrono::nanoseconds now = cx.app().clock().monotonic();
  if (now < last_edit_at) return true;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_edit_at);
  return (elapsed / kBlinkInterval) % 2 == 0;
}

}  // namespace vorn::input
