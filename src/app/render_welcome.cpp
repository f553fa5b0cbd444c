/*
 * Builds the first-run welcome page: a column with the logo, an intro, three permission rows, a
 * Start button and a link to the system privacy settings, laid over a window drag area. Each row
 * shows a Granted label or an Allow button. Pressing Allow makes a platform request through the
 * desktop, then reads the whole permission state back into `permissions` and redraws, so a row
 * flips only once the desktop reports the new answer. Start runs finish_welcome, which clears the
 * page flag, saves the welcomed setting and fits the window to the saved layout.
 */
#include <utility>

#include "app/palette.h"
#include "app/vorn.h"
#include "app/window_sizes.h"
#include "base/process_values.h"
#include "input/theme.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// Fill of the round tick mark on a granted row, chosen by input::themed_colour from the two colour
// quadruples; the tick itself is drawn white over it.
ui::Hsla granted_mark_fill() {
  return input::themed_colour({0.557, 0.557, 0.576, 1}, {1, 1, 1, 0.549});
}

// A click handler that runs `f(view, window, cx)` and redraws.
template <class F>
ui::ClickListener redrawing_click(Cx& cx, F f) {
  // The handler gets the view, window and context the listener passes at click time, not the `cx`
  // given here; `f` is copied into the closure so it outlives this call. notify runs after `f` so
  // any change `f` made is drawn.
  return cx.listener<ui::ClickEvent>([f](Vorn& v, const ui::ClickEvent&, ui::Window& w, Cx& c) {
    f(v, w, c);
    c.notify();
  });
}

// A request button of the page: asks, then reads the bits again.
template <class Ask>
ui::ClickListener grant_click(Cx& cx, Ask ask) {
  // The state is read right after `ask` returns. If the system prompt is still open, the read
  // gives the old answer and the row keeps its Allow button until a later read; the tests rely on
  // exactly this.
  return redrawing_click(cx, [ask](Vorn& v, ui::Window&, Cx&) {
    const os::Desktop& desktop = v.services.integration.desktop();
    ask(desktop);
    v.permissions = platform::permission_state(desktop);
  });
}

}  // namespace

// Rebuilt from scratch on each render from `permissions` and the current theme, so a fresh
// permission read or a theme change shows at the next redraw; the window argument is unused.
ui::AnyElement Vorn::render_welcome_page(ui::Window&, Context& cx) {
  ui::Div column = ui::div();
  column.w(460).flex_col();
  // The logo path is chosen per render from light_theme(), which is what the logo test switches.
  column.child(ui::img_asset(light_theme() ? "icon/logo.png" : "icon/logo-dark.png").size(46));
  column.child(ui::div().mt(14).text_size(19).font_weight(600).child("Welcome to Vorn"));
  column.child(ui::div()
                   .mt(6)
                   .text_size(12.5f)
                   .line_height(ui::px(18))
                   .text_colour(input::secondary_text_colour())
                   .child("Your notes live in a file on this computer. No account, no sync, "
                          "nothing leaves your computer."));
  column.child(ui::div()
                   .mt(24)
                   .mb(8)
                   .text_size(10.5f)
                   .text_colour(palette::tertiary_text())
                   .child("WHAT YOUR DESKTOP MAY ASK FOR"));

  // Each row gets two ids: one for its Granted label and one for its Allow button. Only one of the
  // two is ever drawn, which lets the tests read a row's state by which id exists.
  ui::Div rows = ui::div();
  rows.flex_col().gap(8);
  // The prompt's result is discarded because grant_click reads the accessibility state again
  // anyway.
  rows.child(permission_row(
      "Capture what you highlight",
      "Lets the hotkey read text you select in any app — a browser, a PDF, a reader.", "welcome-ax",
      permissions.accessibility,
      grant_button("grant-ax", cx)
          .on_click(grant_click(
              cx,
              [](const os::Desktop& d) { (void)platform::prompt_accessibility(d.accessibility); })),
      cx));
  rows.child(permission_row(
      "Dictation", "Turns what you say into notes. Transcribed on this computer, nothing is sent.",
      "welcome-mic", permissions.microphone,
      grant_button("grant-mic", cx)
          .on_click(grant_click(
              cx,
              [](const os::Desktop& d) { platform::request_microphone_access(d.permissions); })),
      cx));
  rows.child(permission_row(
      "Hear this computer",
      "Transcribes a call or anything playing. Sound capture comes with screen capture.",
      "welcome-screen", permissions.screen_capture,
      grant_button("grant-screen", cx)
          .on_click(grant_click(cx,
                                [](const os::Desktop& d) {
                                  platform::request_screen_capture_access(d.permissions);
                                })),
      cx));
  column.child(std::move(rows));

  // Start notifies twice, once inside finish_welcome and once from redrawing_click; both only ask
  // for a redraw.
  ui::Div start = ui::div();
  start.id("welcome-start")
      .flex_none()
      .padding_y(7)
      .padding_x(18)
      .rounded(8)
      .bg(palette::raised_fill())
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .text_size(12.5f)
      .font_weight(500)
      .cursor_pointer()
      .child("Start")
      .on_click(redrawing_click(cx, [](Vorn& v, ui::Window& w, Cx& c) { v.finish_welcome(w, c); }));
  // The hover style is applied to the finished div, after all builder calls.
  input::hover_bright_fill_style(start);
  column.child(ui::div()
                   .mt(14)
                   .flex_row()
                   .items_center()
                   .justify_between()
                   .child(ui::div()
                              .flex_1()
                              .mr(12)
                              .text_size(11)
                              .line_height(ui::px(16))
                              .text_colour(palette::tertiary_text())
                              .child("All optional — Vorn works without them, and Settings can "
                                     "change your mind later."))
                   .child(std::move(start)));

  // This link changes no view state, so it uses a plain listener with no redraw. It opens the
  // accessibility pane directly, because the system prompt only appears once.
  ui::Div link = ui::div();
  link.id("welcome-settings")
      .mt(10)
      .text_size(11)
      .text_colour(palette::tertiary_text())
      .cursor_pointer()
      .child("A prompt only appears once. Open the system settings →")
      .on_click(cx.listener<ui::ClickEvent>([](Vorn& v, const ui::ClickEvent&, ui::Window&, Cx&) {
        platform::open_privacy_settings(v.services.integration.desktop().workspace,
                                        "Privacy_Accessibility");
      }));
  input::hover_muted_text_style(link);
  column.child(std::move(link));

  // The drag area is added before the column, so the column draws above it and keeps its own
  // clicks.
  ui::Div page = ui::div();
  page.id("welcome-page")
      .relative()
      .size_full()
      .flex_col()
      .center()
      .bg(input::glass_background())
      .text_colour(palette::primary_text())
      .font_family("Geist");
  // Behind the content, so any empty part of the page moves the window.
  page.child(window_drag_area("welcome-drag", ui::div().absolute().top(0).left(0).size_full(), cx));
  page.child(std::move(column));
  return page;
}

// `request` is moved into the row only when the permission is not granted; otherwise it is
// dropped. `granted_id` goes on the Granted label.
ui::AnyElement Vorn::permission_row(std::string title, std::string description,
                                    ui::ElementId granted_id, bool granted, ui::AnyElement request,
                                    Context&) {
  // A granted row gets a filled circle with a tick; a pending row gets an empty outlined circle of
  // the same size.
  ui::Div mark = ui::div();
  mark.size(16).mt(2).flex_none().rounded_full().flex_row().center();
  if (granted) {
    mark.bg(granted_mark_fill())
        .text_colour(input::to_hsla({1, 1, 1, 1}))
        .child(ui::svg("icons/check.svg").size(9));
  } else {
    mark.border(1).border_colour(palette::pick_border());
  }
  // min_w(0) on the text column lets it shrink below its content width, so a long description
  // wraps instead of pushing the button or label out of the row.
  ui::Div row = ui::div();
  row.flex_row()
      .items_start()
      .gap(12)
      .p(14)
      .rounded(10)
      .bg(palette::raised_fill())
      .child(std::move(mark))
      .child(ui::div()
                 .flex_col()
                 .flex_1()
                 .min_w(0)
                 .child(ui::div().text_size(13).font_weight(500).child(std::move(title)))
                 .child(ui::div()
                            .mt(2)
                            .text_size(11.5f)
                            .line_height(ui::px(16))
                            .text_colour(input::secondary_text_colour())
                            .child(std::move(description))));
  if (granted) {
    row.child(ui::div()
                  .id(std::move(granted_id))
                  .flex_none()
                  .text_size(11.5f)
                  .text_colour(palette::tertiary_text())
                  .child("Granted"));
  } else {
    row.child(std::move(request));
  }
  return row;
}

// Returns a Div rather than an AnyElement, so the caller can still attach on_click before the row
// takes it.
ui::Div Vorn::grant_button(ui::ElementId id, Context&) {
  ui::Div button = ui::div();
  button.id(std::move(id))
      .flex_none()
      .padding_y(5)
      .padding_x(12)
      .rounded(7)
      .bg(palette::chip_fill())
      .text_size(12)
      .cursor_pointer()
      .child("Allow");
  input::hover_bright_fill_style(button);
  return button;
}

// The flag is cleared and saved before the window is resized. The saved `welcomed` flag is what
// keeps the page away on the next open. The expanded layout gets the notes size limits and is
// zoomed, but only if it is not zoomed yet. The compact layout gets the compact limits and a fixed
// content size.
void Vorn::finish_welcome(ui::Window& w, Context& cx) {
  welcome_shown = false;
  settings.welcomed = true;
  store::save_settings(settings);
  os::AppWindows& windows = services.integration.desktop().app_windows;
  if (settings.expanded) {
    platform::set_window_size_limits(windows, kNotesMinWidth, kNotesMinHeight, kNotesMaxWidth);
    if (!w.is_zoomed()) w.zoom();
  } else {
    platform::set_window_size_limits(windows, kCompactMinWidth, kCompactMinHeight,
                                     kCompactMaxWidth);
    w.set_content_size(kCompactSize);
  }
  cx.notify();
}

}  // namespace vorn::app
