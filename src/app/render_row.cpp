// One row of the notes window's list: the category, flags and age above a
// title and a one-line snippet, with the open and selected marks, the search
// highlights, and the clicks that select, open and ask for the item menu.

#include <algorithm>
#include <string>
#include <vector>

#include "app/palette.h"
#include "app/vorn.h"
#include "base/unicode.h"
#include "input/theme.h"
#include "markdown/markdown.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;
namespace pal = palette;

// Every row card has this height and hides what overflows, so long text can never make one row
// taller than another.
constexpr float kRowHeight = 74;

// The search matches of `shown` as background runs; nothing else of the style changes.
std::vector<ui::TextHighlight> search_highlights(std::string_view shown,
                                                 std::span<const std::string> terms) {
  // With no terms, the function returns at once with no runs. Otherwise each range from
  // highlight_ranges becomes one run that sets only the background.
  std::vector<ui::TextHighlight> out;
  if (terms.empty()) return out;
  const ui::Hsla mark = input::mark_highlight_colour();
  for (const Range& r : highlight_ranges(shown, terms)) {
    out.push_back(ui::TextHighlight{r.start, r.end, ui::HighlightStyle{.background = mark}});
  }
  return out;
}

// The pick's id carries the note id, so each row's control is distinct.
ui::Div pick_control(std::int64_t id, bool selected, bool any_selected, Cx& cx) {
  ui::Div pick = ui::div();
  pick.id(ui::ElementId("note-pick", id))
      .size(13)
      .rounded(4)
      .border(1)
      .flex_none()
      .cursor_pointer();
  pick.on_click(
      cx.listener<ui::ClickEvent>([id](Vorn& v, const ui::ClickEvent&, ui::Window& w, Cx& c) {
        // Stopping propagation keeps the card's own click handler, which opens or toggles, from
        // running as well.
        w.stop_propagation();
        v.toggle_note_selection(id, w, c);
      }));
  if (selected) {
    pick.border_colour(pal::accent())
        .bg(pal::accent())
        .flex()
        .center()
        .child(ui::svg("icons/check.svg").size(9).text_colour(ui::white()));
  } else {
    pick.border_colour(pal::pick_border());
  }
  // Picks stay hidden until hovered only while nothing at all is picked.
  if (!any_selected && !selected) {
    // Opacity 0 plus the "noterow" group reveal shows the pick only while the pointer is over its
    // card.
    pick.opacity(0);
    input::group_hover_reveal_style(pick, "noterow");
  }
  return pick;
}

ui::AnyElement flag_icon(const char* path) {
  return ui::svg(path).size(11).flex_none().text_colour(pal::tertiary_text());
}

}  // namespace

// The markdown is stripped first. Up to the first newline is the title, and the rest, trimmed,
// with its newlines turned into spaces, is the snippet. For example, plain text "Plan\nbuy
// milk\neggs" gives the title "Plan" and the snippet "buy milk eggs". With no newline, everything
// is the title and the snippet is empty.
RowLines row_lines(std::string_view preview) {
  const std::string plain = markdown::strip_markdown(preview).text;
  const std::size_t feed = plain.find('\n');
  if (feed == std::string::npos) return RowLines{std::string(trim_white_space(plain)), {}};
  std::string snippet(trim_white_space(std::string_view(plain).substr(feed + 1)));
  std::ranges::replace(snippet, '\n', ' ');
  return RowLines{std::string(trim_white_space(std::string_view(plain).substr(0, feed))),
                  std::move(snippet)};
}

ui::AnyElement Vorn::render_note_row(const store::ItemRow& row, const RowInputs& inputs,
                                     ui::Window&, Context& cx) {
  const std::int64_t id = row.id;
  // When no note is open, the comparison of the empty optional with the id is false.
  const bool is_open = inputs.open_note == id;
  const bool selected = std::ranges::find(inputs.selection, id) != inputs.selection.end();
  const bool any_selected = !inputs.selection.empty();
  RowLines lines = row_lines(row.preview());
  // A note whose first line is blank or empty shows as "Untitled"; the search highlights then run
  // against that word.
  if (lines.title.empty()) lines.title = "Untitled";

  ui::Div top = ui::div();
  top.flex_row().items_center().gap(6).text_size(10.5f).text_colour(pal::tertiary_text());
  top.child(pick_control(id, selected, any_selected, cx))
      .child(ui::div().flex_1().min_w(0).text_ellipsis().child(std::string(row.section())));
  if (row.pinned) top.child(flag_icon("icons/pin.svg"));
  if (!row.attachments().empty()) top.child(flag_icon("icons/paperclip.svg"));
  top.child(ui::div().flex_none().child(std::string(row.age_label())));

  ui::Div title = ui::div();
  // A row with no snippet lets its title take two lines, so the card's fixed height is still used.
  title.text_size(13)
      .font_weight(500)
      .line_height(17)
      .line_clamp(lines.snippet.empty() ? 2 : 1)
      .overflow_hidden();
  if (row.done) {
    title.text_colour(input::secondary_text_colour()).strikethrough(1);
  } else {
    title.text_colour(pal::primary_text());
  }
  // The highlights are computed before the title is moved into the styled text.
  auto title_marks = search_highlights(lines.title, inputs.terms);
  title.child(ui::styled_text(std::move(lines.title), std::move(title_marks)));

  ui::Div card = ui::div();
  // The "noterow" group name is what the pick control's hover reveal keys on.
  card.id(ui::ElementId("note", id))
      .group("noterow")
      .w_full()
      .h(kRowHeight)
      .flex_none()
      .pt(9)
      .pr(12)
      .pb(9)
      .pl(12)
      .flex_col()
      .gap(2)
      .rounded(9)
      .overflow_hidden()
      .cursor_pointer()
      .on_click(cx.listener<ui::ClickEvent>([id](Vorn& v, const ui::ClickEvent& e, ui::Window& w,
                                                 Cx& c) { v.on_note_row_click(id, e, w, c); }))
      .on_mouse_down(ui::MouseButton::right,
                     cx.listener<ui::MouseDownEvent>(
                         [id](Vorn& v, const ui::MouseDownEvent& e, ui::Window& w, Cx& c) {
                           // A right press opens the item menu at the pointer position, without
                           // changing the selection or the open note.
                           v.open_item_menu_at(id, e.position, w, c);
                         }));
  // The open row has a steady fill instead of a hover fill; a selected row adds an accent border,
  // so a row can show both.
  if (is_open) {
    card.bg(pal::open_row_fill());
  } else {
    input::hover_light_fill_style(card);
  }
  if (selected) card.border(1).border_colour(pal::accent());
  card.child(std::move(top)).child(std::move(title));
  if (!lines.snippet.empty()) {
    auto marks = search_highlights(lines.snippet, inputs.terms);
    card.child(ui::div()
                   .text_size(11.5f)
                   .text_colour(input::secondary_text_colour())
                   .text_ellipsis()
                   .child(ui::styled_text(std::move(lines.snippet), std::move(marks))));
  }
  return card;
}

void Vorn::toggle_note_selection(std::int64_t id, ui::Window&, Context& cx) {
  auto& selection = list.selection;
  // Toggling is membership by id: an id already present is removed, and a new one is added at the
  // end, so the selection keeps the order of picking.
  if (auto at = std::ranges::find(selection, id); at != selection.end()) {
    selection.erase(at);
  } else {
    selection.push_back(id);
  }
  cx.notify();
}

void Vorn::on_note_row_click(std::int64_t id, const ui::ClickEvent& event, ui::Window& w,
                             Context& cx) {
  // Ctrl (the binding's "cmd") held at release, or picking already under way, toggles.
  const bool toggles = (!event.from_keyboard && event.modifiers().cmd) || !list.selection.empty();
  if (toggles) {
    toggle_note_selection(id, w, cx);
  } else {
    open_note(id, w, cx);
  }
}

}  // namespace vorn::app
