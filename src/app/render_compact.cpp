// The compact panel: drag strip, header, the card list with its group
// headings and card budget, and the composer with its pending files and "+"
// menu.

#include <algorithm>
#include <cstddef>
#include <string>

#include "app/palette.h"
#include "app/vorn.h"
#include "base/process_values.h"
#include "base/unicode.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// The list is an ordinary column, so it builds at most this many cards.
constexpr std::size_t kCardBudget = 200;

// The heading's id comes from the group index. The upper-cased section name is followed by a
// hairline filling the rest of the row.
ui::Div group_heading(std::size_t index, std::string_view section) {
  return ui::div()
      .id({"heading", static_cast<std::int64_t>(index)})
      .flex_row()
      .items_center()
      .gap(10)
      .mt(10)
      .padding_x(2)
      .children(ui::div()
                    .flex_none()
                    .text_size(10.5f)
                    .font_weight(500)
                    .text_colour(input::secondary_text_colour())
                    .child(to_upper_full(section)),
                ui::div().flex_1().h(1).bg(palette::hairline()));
}

// The drag-over look of the composer: the accent border on a blue wash, in both themes.
void composer_drag_over(ui::StyleRefinement& s) {
  // The accent border is themed, but the wash is the same fixed colour in both themes.
  s.border_colour(palette::accent()).bg(ui::hsla(0.608f, 0.915f, 0.584f, 0.251f));
}

}  // namespace

// Stacks a drag strip, the header, the scrolling card list and the composer in one column.
ui::AnyElement Vorn::render_compact_panel(ui::Window& w, Context& cx) {
  // The logo image follows the theme. The flexible drag area between it and the buttons lets the
  // header move the window.
  ui::Div header = ui::div().flex_row().items_center().gap(8).padding_x(16).children(
      ui::div().flex_none().size(26).child(
          ui::img_asset(light_theme() ? "icon/logo.png" : "icon/logo-dark.png").size(26)),
      window_drag_area("compact-header-drag", ui::div().h(34).flex_1(), cx),
      render_search_area(w, cx), render_mode_button(w, cx), render_menu_button(w, cx));

  // flex_1 with min_h(0) lets the list shrink and scroll instead of pushing the composer off. Its
  // scroll position is kept in list.compact_scroll.
  ui::Div cards = ui::div()
                      .id("list")
                      .flex_1()
                      .min_h(0)
                      .overflow_y_scroll()
                      .track_scroll(list.compact_scroll)
                      .flex_col()
                      .gap(8)
                      .pt(6)
                      .pb(10)
                      .padding_x(16);
  const std::vector<Group> groups = group_items(list.notes);
  if (groups.empty()) {
    // The empty message depends on whether the search field holds any non-blank text.
    const bool searching = !is_blank(cx.app().read(search_input).content.view());
    cards.child(ui::div()
                    .id("list-empty")
                    .flex_1()
                    .center()
                    .pt(60)
                    .text_size(12.5f)
                    .text_colour(input::secondary_text_colour())
                    .child(searching ? "Nothing matches" : "Capture something worth keeping"));
  }
  // The budget is spent across groups in order. total counts every row, even skipped ones, so the
  // notice reports the real count.
  std::size_t budget = kCardBudget;
  std::size_t total = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const Group& group = groups[g];
    total += group.rows.size();
    // Once the budget is spent, later groups get neither heading nor cards.
    if (budget == 0) continue;
    // The "clipped" group never gets a heading.
    if (group.section != "clipped") cards.child(group_heading(g, group.section));
    // Groups of 150, 80 and 30 show 150, then 50 under the second heading, then nothing. total is
    // 260, giving "Showing 200 of 260".
    const std::size_t shown = std::min(budget, group.rows.size());
    for (std::size_t i = 0; i < shown; ++i) cards.child(render_note_card(group.rows[i], w, cx));
    budget -= shown;
  }
  if (total > kCardBudget) {
    cards.child(ui::div()
                    .id("list-limit")
                    .padding_y(10)
                    .center()
                    .text_size(11)
                    .text_colour(palette::tertiary_text())
                    .child("Showing " + std::to_string(kCardBudget) + " of " +
                           std::to_string(total) + " — search to narrow, or switch to notes view"));
  }

  const auto focused = w.focused();
  // The composer's border turns accent only while the capture field holds window focus.
  const bool capture_focused =
      focused && *focused == cx.app().read(capture_input).focus_handle.id();
  ui::Div box = ui::div()
                    .id("composer")
                    .flex_col()
                    .gap(8)
                    .padding_y(12)
                    .padding_x(14)
                    .min_h(64)
                    .rounded(12)
                    .bg(palette::raised_fill())
                    .border(1)
                    .border_colour(capture_focused ? palette::accent() : ui::transparent())
                    .text_size(13)
                    .text_colour(palette::primary_text())
                    .drag_over(composer_drag_over)
                    .on_drop(cx.listener<ui::FileDropEvent>(
                        [](Vorn& v, const ui::FileDropEvent& e, ui::Window& win, Cx& c) {
                          // Files dropped anywhere on the composer go to on_paths_dropped.
                          v.on_paths_dropped(e, win, c);
                        }));
  // Pending files sit above the input row. While there are any, the "+" button is left out.
  if (!pending_attachments.empty()) {
    ui::Div pending = ui::div().id("pending-row").flex_row().flex_wrap().gap(8);
    for (std::size_t i = 0; i < pending_attachments.size(); ++i)
      pending.child(render_pending_attachment(i, pending_attachments[i], w, cx));
    box.child(std::move(pending));
  }
  ui::Div input_row = ui::div().flex_row().items_start().gap(10);
  if (pending_attachments.empty()) {
    input_row.child(
        input::hover_text_style(ui::div()
                                    .id("plus-button")
                                    .flex_none()
                                    .size(22)
                                    .mt(-1)
                                    .rounded_full()
                                    .bg(palette::chip_fill())
                                    .center()
                                    .text_size(14)
                                    .text_colour(input::secondary_text_colour())
                                    .cursor_pointer()
                                    .child("+")
                                    .on_click(cx.listener<ui::ClickEvent>(
                                        [](Vorn& v, const ui::ClickEvent&, ui::Window&, Cx& c) {
                                          // Each click on "+" toggles the menu.
                                          v.plus_menu_open = !v.plus_menu_open;
                                          c.notify();
                                        }))));
  }
  // min_w(0) lets the field narrow with the panel.
  input_row.child(ui::div().flex_1().min_w(0).child(ui::view(capture_input)));
  box.child(std::move(input_row));

  // The composer is relative so the absolute menu is placed against it.
  ui::Div composer =
      ui::div().relative().flex_col().pt(6).padding_x(16).pb(16).child(std::move(box));
  if (plus_menu_open) {
    // Menu actions run on mouse down, not click.
    auto row = [&](const char* id, const char* label, auto run) {
      return input::hover_fill_style(
          ui::div()
              .id(id)
              .padding_y(7)
              .padding_x(12)
              .rounded(7)
              .text_size(12.5f)
              .text_colour(palette::primary_text())
              .cursor_pointer()
              .child(label)
              .on_mouse_down(ui::MouseButton::left, cx.listener<ui::MouseDownEvent>(run)));
    };
    // bottom(100%) puts the menu's bottom at the composer's top, and mb(-10) lowers it 10 points
    // over the box. block_mouse keeps presses from reaching what lies beneath. The shadow uses the
    // same two layers as palette::popup_shadow.
    composer.child(
        ui::div()
            .id("plus-menu")
            .absolute()
            .bottom(ui::percent(100))
            .mb(-10)
            .left(16)
            .w(180)
            .p(4)
            .rounded(10)
            .bg(palette::card_fill())
            .border(1)
            .border_colour(palette::hairline())
            .shadow(
                {{.colour = ui::hsla(0, 0, 0, 0.1f), .offset = {0, 10}, .blur = 15, .spread = -3},
                 {.colour = ui::hsla(0, 0, 0, 0.1f), .offset = {0, 4}, .blur = 6, .spread = -4}})
            .block_mouse()
            .font_family("Geist")
            .flex_col()
            .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
                [](Vorn& v, const ui::MouseDownEvent&, ui::Window&, Cx& c) {
                  // Any press outside the menu closes it.
                  v.plus_menu_open = false;
                  c.notify();
                }))
            .children(row("plus-attach", "Attach file…",
                          [](Vorn& v, const ui::MouseDownEvent&, ui::Window&, Cx& c) {
                            // The menu is closed before the attach prompt is opened.
                            v.plus_menu_open = false;
                            v.prompt_attach_compose(c);
                            c.notify();
                          }),
                      row("plus-drawer", "Open drawer…",
                          [](Vorn& v, const ui::MouseDownEvent&, ui::Window& win, Cx& c) {
                            v.open_drawer_window(win, c);
                          })));
  }

  // The 20-point drag strip above the header gives another place to move the window.
  return ui::div().flex_1().min_h(0).flex_col().children(
      window_drag_area("compact-drag", ui::div().h(20).w_full().flex_none(), cx), std::move(header),
      std::move(cards), std::move(composer));
}

}  // namespace vorn::app
