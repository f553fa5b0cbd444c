// The frame both layouts share: the search area with its two animations, the
// header buttons, the window drag areas and the small button builders.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "app/palette.h"
#include "app/vorn.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;
using std::chrono::milliseconds;

// The bar's share of the search area at progress t: an overshooting ease-out
// whose overshoot the clamp cuts.
float search_bar_fraction(float t) {
  // Eases with overshoot. At t = 0, u = -1 and e = 1 - 2.70158 + 1.70158 = 0, so the bar starts at
  // 0.14 of the area. At t = 1, e = 1 and the bar ends at 0.82 + 0.14 = 0.96.
  const float u = t - 1;
  const float e = 1 + 2.70158f * u * u * u + 1.70158f * u * u;
  // e exceeds 1 for t above about 0.37. At t = 0.5, e ≈ 1.088 gives 1.032, which the clamp holds
  // at 1.0. So the bar reaches the full width mid-way and settles back to 0.96 by the end.
  return std::clamp(e * 0.82f + 0.14f, 0.14f, 1.0f);
}

// The field stays hidden for the first 45 % and is fully shown at 85 %.
float search_text_opacity(float t) {
  // Maps t linearly from 0.45..0.85 onto 0..1, so t = 0.65 gives 0.2 / 0.4 = 0.5. On the 420 ms
  // text clock the field starts showing at about 189 ms and is opaque at 357 ms.
  return std::clamp((t - 0.45f) / 0.4f, 0.0f, 1.0f);
}

// A fixed-size header button with content centred, in the layout's shape:
// square-cornered in the notes window, a round chip in the compact panel.
ui::Div header_button(ui::ElementId id, bool notes_layout, float compact_size) {
  // The id, pointer cursor and secondary text colour are common to both shapes. Only size,
  // corners, background and hover style differ below.
  ui::Div button = ui::div()
                       .id(std::move(id))
                       .flex_none()
                       .center()
                       .text_colour(input::secondary_text_colour())
                       .cursor_pointer();
  // In the notes layout the size is always 26, so the compact_size argument has no effect there.
  if (notes_layout) {
    return std::move(input::hover_fill_text_style(button.size(26).rounded(6)));
  }
  // The compact chip takes the caller's size (34 for search, 30 for the mode and menu buttons) and
  // a chip-filled background that the notes shape lacks.
  return std::move(
      input::hover_text_style(button.size(compact_size).rounded_full().bg(palette::chip_fill())));
}

}  // namespace

ui::AnyElement Vorn::render_search_area(ui::Window&, Context& cx) {
  // Renders one of two states keyed on search_open: a single magnifier button whose click calls
  // focus_search, or the animated bar holding the search input. Both animations carry
  // search_counter in their ids, so each counter value names its own run of them.
  ui::Div area = ui::div().id("search-area").flex_1().flex_row().items_center().justify_end();
  // justify_end keeps the content against the area's right edge, so the bar widens leftwards as
  // its width fraction grows.
  if (!search_open) {
    return std::move(area).child(
        header_button("search-button", settings.expanded, 34)
            .child(ui::svg("icons/magnifer.svg").size(16))
            .on_click(cx.listener<ui::ClickEvent>([](Vorn& v, const ui::ClickEvent&, ui::Window& w,
                                                     Cx& c) { v.focus_search(w, c); })));
  }
  // The input view is not faded itself. It is wrapped in a div whose opacity comes from
  // search_text_opacity on a 420 ms clock, which runs 40 ms longer than the bar's 380 ms.
  ui::AnyElement field = ui::view(search_input);
  ui::AnyElement fading_field = ui::with_animation(
      {"search-text", static_cast<std::int64_t>(search_counter)},
      {.duration = milliseconds(420), .easing = ui::linear()},
      [field = std::make_shared<ui::AnyElement>(std::move(field))](float t) -> ui::AnyElement {
        return ui::div().opacity(search_text_opacity(t)).child(std::move(*field));
      });
  // Everything but the width is set once here, and the animation callback below sets only w() each
  // frame. A press anywhere outside the bar and a click on its magnifier both call close_search.
  auto bar = std::make_shared<ui::Div>(std::move(
      ui::div()
          .id("search-bar")
          .flex_none()
          // The bar starts narrower than its content, which it clips.
          .min_w(0)
          .overflow_hidden()
          .h(34)
          .rounded(17)
          .bg(palette::chip_fill())
          .flex_row()
          .items_center()
          .gap(8)
          .padding_x(12)
          .text_size(13)
          .text_colour(palette::primary_text())
          .on_mouse_down_out(
              cx.listener<ui::MouseDownEvent>([](Vorn& v, const ui::MouseDownEvent&, ui::Window& w,
                                                 Cx& c) { v.close_search(w, c); }))
          .child(input::hover_text_style(ui::div()
                                             .id("search-collapse")
                                             .flex_none()
                                             .text_colour(input::secondary_text_colour())
                                             .cursor_pointer()
                                             .child(ui::svg("icons/magnifer.svg").size(15))
                                             .on_click(cx.listener<ui::ClickEvent>(
                                                 [](Vorn& v, const ui::ClickEvent&, ui::Window& w,
                                                    Cx& c) { v.close_search(w, c); }))))
          .child(ui::div().flex_1().min_w(0).child(std::move(fading_field)))));
  // Both animations use linear easing, so all of the shaping comes from search_bar_fraction and
  // search_text_opacity applied to the raw progress.
  return std::move(area).child(ui::with_animation(
      {"search-open", static_cast<std::int64_t>(search_counter)},
      {.duration = milliseconds(380), .easing = ui::linear()}, [bar](float t) -> ui::AnyElement {
        // The width is a fraction of the search area: 0.14 at the start, clamped at 1.0 mid-way,
        // and 0.96 at the end.
        return std::move(bar->w(ui::fraction(search_bar_fraction(t))));
      }));
}

// The icon is picked by layout: sidebar-right in the notes window, expand in the compact panel.
// Either way the click calls toggle_mode.
ui::AnyElement Vorn::render_mode_button(ui::Window&, Context& cx) {
  const bool notes = settings.expanded;
  return header_button("mode-button", notes, 30)
      .child(ui::svg(notes ? "icons/sidebar-right.svg" : "icons/expand.svg").size(16))
      .on_click(cx.listener<ui::ClickEvent>(
          [](Vorn& v, const ui::ClickEvent&, ui::Window& w, Cx& c) { v.toggle_mode(w, c); }));
}

// Always passes true, so this button has the 26 px square-cornered notes shape in either layout,
// and its 26 is never used.
ui::AnyElement Vorn::render_feedback_button(ui::Window&, Context& cx) {
  return header_button("feedback-button", true, 26)
      .child(ui::svg("icons/feedback.svg").size(16))
      .on_click(cx.listener<ui::ClickEvent>([](Vorn& v, const ui::ClickEvent&, ui::Window& w,
                                               Cx& c) { v.open_feedback_form(w, c); }));
}

// The click event is passed on because toggle_header_menu anchors the menu at the button when the
// click came from the keyboard, and at the event's position otherwise.
ui::AnyElement Vorn::render_menu_button(ui::Window&, Context& cx) {
  return header_button("menu-button", settings.expanded, 30)
      .text_size(15)
      .child("⋯")
      .on_click(cx.listener<ui::ClickEvent>([](Vorn& v, const ui::ClickEvent& e, ui::Window& w,
                                               Cx& c) { v.toggle_header_menu(e, w, c); }));
}

// Adds drag-to-move and double-click handling to an existing div. A left press only arms the drag;
// the first move made with the left button still held starts the window move. A release or a press
// outside disarms it, so a press and release with no move never moves the window.
ui::Div Vorn::window_drag_area(ui::ElementId id, ui::Div element, Context& cx) {
  // Nothing draws the armed flag, so none of these redraws.
  return std::move(
      element.id(std::move(id))
          .on_mouse_down(
              ui::MouseButton::left,
              cx.listener<ui::MouseDownEvent>([](Vorn& v, const ui::MouseDownEvent&, ui::Window&,
                                                 Cx&) { v.window_drag_armed = true; }))
          .on_mouse_move(cx.listener<ui::MouseMoveEvent>(
              [](Vorn& v, const ui::MouseMoveEvent& e, ui::Window& w, Cx&) {
                // A move without an armed press, or with any button other than the left held, is
                // ignored.
                if (!v.window_drag_armed || e.pressed_button != ui::MouseButton::left) return;
                // Disarming before the move starts means one press starts at most one window move,
                // however many move events follow.
                v.window_drag_armed = false;
                w.start_window_move();
              }))
          .on_mouse_up(ui::MouseButton::left, cx.listener<ui::MouseUpEvent>(
                                                  [](Vorn& v, const ui::MouseUpEvent&, ui::Window&,
                                                     Cx&) { v.window_drag_armed = false; }))
          .on_mouse_down_out(
              cx.listener<ui::MouseDownEvent>([](Vorn& v, const ui::MouseDownEvent&, ui::Window&,
                                                 Cx&) { v.window_drag_armed = false; }))
          .on_click(
              cx.listener<ui::ClickEvent>([](Vorn&, const ui::ClickEvent& e, ui::Window& w, Cx&) {
                // Only a click count of exactly 2 is handed to the window's titlebar double-click
                // handling; every other click count does nothing here.
                if (e.click_count() == 2) w.titlebar_double_click();
              })));
}

// A small label pill with 3×8 padding and 11.5 pt text, given its hover look by
// hover_fill_text_style.
ui::Div selection_bar_button(ui::ElementId id, std::string label) {
  return std::move(input::hover_fill_text_style(ui::div()
                                                    .id(std::move(id))
                                                    .padding_y(3)
                                                    .padding_x(8)
                                                    .rounded(6)
                                                    .text_size(11.5f)
                                                    .text_colour(input::secondary_text_colour())
                                                    .cursor_pointer()
                                                    .child(std::move(label))));
}

// Like selection_bar_button but with 4×10 padding and 12 pt text, and styled by
// hover_text_fill_style instead.
ui::Div toolbar_text_button(ui::ElementId id, std::string label) {
  return std::move(input::hover_text_fill_style(ui::div()
                                                    .id(std::move(id))
                                                    .padding_y(4)
                                                    .padding_x(10)
                                                    .rounded(6)
                                                    .text_size(12)
                                                    .text_colour(input::secondary_text_colour())
                                                    .cursor_pointer()
                                                    .child(std::move(label))));
}

}  // namespace vorn::app
