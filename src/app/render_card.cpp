// The compact panel's note card: its preview with headline, emphasis and
// links, its attachment strip and controls, the swipe that toggles done and
// the click rules; and the composer's pending-attachment tiles.

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "app/card_text.h"
#include "app/palette.h"
#include "app/vorn.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "platform/system_helpers.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// Past this drag to the left a release toggles done.
constexpr float kSwipeToggle = -70;
// swipe_offset is clamped to this range. A card only ever moves left, because rendering uses
// min(offset, 0). A rightward drag of up to 8 is still recorded, and past kSwipeMoved it swallows
// the click.
constexpr float kSwipeMin = -120, kSwipeMax = 8;
// A drag longer than this swallows the click that ends it.
constexpr float kSwipeMoved = 5;
// Sentence ends after this byte give no headline.
constexpr std::size_t kHeadlineLimit = 120;

bool is_link_tail(char c) {
  return c == ',' || c == '.' || c == ')' || c == ';';
}
// Bare domains also shed '!' and '?', so "visit example.com!" yields "example.com".
bool is_word_tail(char c) {
  return is_link_tail(c) || c == '!' || c == '?';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `word` (trimmed) is a bare domain with a known ending.
bool is_bare_domain(std::string_view word) {
  // "x.io" is the shortest form accepted. Words with a scheme are left to the explicit pass, and
  // words with '@' are rejected.
  if (word.size() < 4 || word.find("://") != std::string_view::npos ||
      word.find('@') != std::string_view::npos) {
    return false;
  }
  // With no '/', find gives npos and the whole word is the host. A port such as "a.com:80" leaves
  // the ending "com:80", which is not in the list.
  const std::string_view host = word.substr(0, word.find('/'));
  const std::size_t dot = host.rfind('.');
  // The ending is everything after the last dot. A dot at the start or end of the host leaves no
  // name or an empty ending.
  if (dot == std::string_view::npos || dot == 0 || host.front() == '.') return false;
  const std::string_view name = host.substr(0, dot);
  bool letter = false;
  for (char c : name) {
    const bool digit = c >= '0' && c <= '9';
    if (!is_ascii_letter(c) && !digit && c != '-' && c != '.') return false;
    letter = letter || is_ascii_letter(c);
  }
  if (!letter) return false;
  static constexpr std::array<std::string_view, 14> kEndings = {
      "io", "sh", "ai", "co", "me", "gg", "tv", "com", "org", "net", "dev", "app", "xyz", "site"};
  // The comparison is exact and case-sensitive, so "EXAMPLE.COM" is not a link.
  return std::ranges::find(kEndings, host.substr(dot + 1)) != kEndings.end();
}

// The end of the text's first character that is white space at or after `from`.
std::size_t white_space_at_or_after(std::string_view text, std::size_t from) {
  // decode_next moves i past one code point. The byte offset where it began is returned, so
  // multi-byte white space is handled.
  std::size_t i = from;
  while (i < text.size()) {
    const std::size_t at = i;
    if (is_white_space(decode_next(text, i))) return at;
  }
  return text.size();
}

// The last component of `path` when it is an ordinary name in valid UTF-8, else "file".
std::string attachment_label(const std::string& path) {
  // A path ending in a separator has an empty filename and is shown as "file".
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "file";
  return name;
}

// A file attachment shown by its name, cut with an ellipsis.
ui::Div file_chip(const std::string& path, float height, float max_width) {
  // The name is cut with an ellipsis once the chip reaches max_width.
  return ui::div()
      .h(height)
      .max_w(max_width)
      .padding_x(8)
      .rounded(6)
      .bg(palette::chip_fill())
      .flex_row()
      .items_center()
      .text_size(10.5f)
      .text_colour(input::secondary_text_colour())
      .text_ellipsis()
      .child(attachment_label(path));
}

ui::AnyElement image_thumbnail(const std::string& path) {
  // A 44-point square that crops the image to fill it.
  return ui::img_file(path).size(44).rounded(6).object_fit(ui::ObjectFit::cover);
}

// One of the card's small text buttons at the end of its row.
ui::Div card_control(ui::ElementId id, float text_size, std::string label) {
  // hover_text_style works on the built div, which is then moved out as the return value.
  return std::move(input::hover_text_style(ui::div()
                                               .id(std::move(id))
                                               .flex_none()
                                               .padding_x(4)
                                               .text_size(text_size)
                                               .text_colour(palette::tertiary_text())
                                               .child(std::move(label))));
}

// Adds the id if absent, removes it if present. The other ids keep their order.
void toggle_in_selection(std::vector<std::int64_t>& selection, std::int64_t id) {
  if (auto it = std::ranges::find(selection, id); it != selection.end()) {
    selection.erase(it);
  } else {
    selection.push_back(id);
  }
}

// Half-open byte ranges. [0,5) and [5,9) touch but do not overlap.
bool overlaps(std::size_t start, std::size_t end, std::size_t other_start, std::size_t other_end) {
  return start < other_end && other_start < end;
}

}  // namespace

// Explicit http(s) addresses come first, then bare domains from words that touch no explicit link.
// Spans are byte ranges in text. The result is ordered by start.
std::vector<DetectedLink> detect_links(std::string_view text) {
  std::vector<DetectedLink> links;
  // Explicit addresses.
  std::size_t previous_end = 0;
  // The search resumes four bytes on, past this "http", whether or not it started a link.
  for (std::size_t at = text.find("http"); at != std::string_view::npos;
       at = text.find("http", at + 4)) {
    const std::string_view rest = text.substr(at);
    if (!rest.starts_with("http://") && !rest.starts_with("https://")) continue;
    if (at < previous_end) continue;
    std::size_t end = white_space_at_or_after(text, at);
    while (end > at && is_link_tail(text[end - 1])) --end;
    if (end - at < 9) continue;
    links.push_back({at, end, std::string(text.substr(at, end - at))});
    previous_end = end;
  }
  // Bare domains.
  const std::size_t explicit_count = links.size();
  // Each word is a view into text, so its offset comes from the pointer difference.
  for (std::string_view word : split_white_space(text)) {
    const auto start = static_cast<std::size_t>(word.data() - text.data());
    const std::size_t end = start + word.size();
    // Only explicit links are checked. Bare domains come from distinct words, so they cannot
    // overlap each other.
    const bool taken =
        std::any_of(links.begin(), links.begin() + explicit_count,
                    [&](const DetectedLink& l) { return overlaps(start, end, l.start, l.end); });
    if (taken) continue;
    // Trailing punctuation is trimmed, then leading '('. "(example.com)." gives "example.com", and
    // the span covers just that.
    std::size_t first = start, last = end;
    while (last > first && is_word_tail(text[last - 1])) --last;
    while (first < last && text[first] == '(') ++first;
    const std::string_view trimmed = text.substr(first, last - first);
    if (!is_bare_domain(trimmed)) continue;
    links.push_back({first, last, "https://" + std::string(trimmed)});
  }
  // Stable, so ties keep their push order.
  std::ranges::stable_sort(links, {}, &DetectedLink::start);
  return links;
}

// Returns the byte end of the first line or sentence, which becomes the bold headline. If none
// ends by byte 120, there is none.
std::optional<std::size_t> headline_end(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = i;
    // A break starting at byte 120 still counts. Anything that starts later gives no headline.
    if (at > kHeadlineLimit) return std::nullopt;
    const char32_t c = decode_next(text, i);
    if (c == '\n') {
      // The headline stops before the newline. A leading newline, or nothing but blank text after
      // it, gives no headline.
      if (at == 0 || is_blank(text.substr(at))) return std::nullopt;
      return at;
    }
    // A sentence ends after '.', '?' or '!' followed by white space and more text. "Buy milk. Then
    // eggs" returns 9, just past the '.'. "Buy milk." alone returns nothing.
    if (c != '.' && c != '?' && c != '!') continue;
    if (i >= text.size()) continue;
    std::size_t next = i;
    if (is_white_space(decode_next(text, next)) && !is_blank(text.substr(i))) return i;
  }
  return std::nullopt;
}

// Turns the stripped text's markdown runs, detected links and optional headline into highlight
// spans ordered by start.
std::vector<ui::TextHighlight> card_highlights(const markdown::PlainText& plain, bool done) {
  const std::vector<DetectedLink> links = detect_links(plain.text);
  std::vector<ui::TextHighlight> runs;
  // Done notes get no headline, and the headline is dropped when a link or style run starts inside
  // it. "Read **this** first. Later" stays unbolded.
  if (auto end = headline_end(plain.text); end && !done) {
    const auto before_end = [&](std::size_t start) { return start < *end; };
    const bool styled_before =
        std::ranges::any_of(links, before_end, &DetectedLink::start) ||
        std::ranges::any_of(plain.runs, before_end, &markdown::StyleRun::start);
    if (!styled_before) {
      runs.push_back({0, *end, {.font_weight = ui::FontWeight{600}}});
    }
  }
  for (const markdown::StyleRun& run : plain.runs) {
    ui::HighlightStyle style;
    switch (run.style) {
      case markdown::InlineStyle::Bold:
        style.font_weight = ui::FontWeight{700};
        break;
      case markdown::InlineStyle::Italic:
        style.italic = true;
        break;
      case markdown::InlineStyle::Code:
        style.colour = input::violet_accent_colour();
        style.background = palette::code_fill();
        break;
      case markdown::InlineStyle::Mark:
        style.background = input::mark_highlight_colour();
        break;
      case markdown::InlineStyle::Strike:
        style.strikethrough = ui::Decoration{1};
        break;
    }
    // Each markdown run keeps its own byte range.
    runs.push_back({run.start, run.end, style});
  }
  for (const DetectedLink& link : links) {
    const bool in_run = std::ranges::any_of(plain.runs, [&](const markdown::StyleRun& r) {
      return overlaps(link.start, link.end, r.start, r.end);
    });
    // A link inside any markdown run gets no underline, so code spans are not also underlined.
    if (!in_run) runs.push_back({link.start, link.end, {.underline = ui::Decoration{1}}});
  }
  std::ranges::stable_sort(runs, {}, &ui::TextHighlight::start);
  return runs;
}

ui::AnyElement Vorn::render_note_card(const store::ItemRow& row, ui::Window& w, Context& cx) {
  const std::int64_t id = row.id;
  // The note being edited inline is drawn as its text field. A press outside it saves the edit.
  if (inline_edit && inline_edit->id == id) {
    return ui::div()
        .id({"item-edit", id})
        .flex_row()
        .items_start()
        .gap(10)
        .padding_y(11)
        .padding_x(14)
        .rounded(12)
        .bg(palette::raised_fill())
        .border(1)
        .border_colour(palette::accent())
        .text_size(13)
        .line_height(18)
        .text_colour(palette::primary_text())
        .on_mouse_down_out(
            cx.listener<ui::MouseDownEvent>([](Vorn& v, const ui::MouseDownEvent&, ui::Window& win,
                                               Cx& c) { v.save_edit_note(win, c); }))
        .child(ui::div().flex_1().child(ui::view(inline_edit->field)));
  }

  // Links are detected on the stripped text, the same text the highlights index. The first link
  // feeds the ↗ control below.
  const markdown::PlainText plain = markdown::strip_markdown(row.preview());
  const std::vector<DetectedLink> links = detect_links(plain.text);
  const bool selected = std::ranges::find(list.selection, id) != list.selection.end();
  // Only the card whose swipe is being tracked moves. past_toggle shows that releasing now would
  // toggle done.
  const bool tracked = swipe_tracking && swipe_tracking->note == id;
  const float offset = tracked ? std::min(swipe_offset, 0.0f) : 0.0f;
  const bool past_toggle = offset < kSwipeToggle;

  // min_w(0) lets the body shrink below its content, so the three-line clamp and the chip ellipsis
  // take effect.
  ui::Div body = ui::div().flex_1().min_w(0).flex_col().gap(6);
  if (!row.attachments().empty()) {
    ui::Div strip = ui::div().flex_row().flex_wrap().gap(6);
    for (std::string_view path : row.attachments())
      strip.child(render_card_attachment(std::string(path), w, cx));
    body.child(std::move(strip));
  }
  ui::Div preview = ui::div().text_size(13).line_height(18).line_clamp(3).overflow_hidden();
  if (row.done) {
    preview.text_colour(input::secondary_text_colour()).strikethrough(1);
  } else {
    preview.text_colour(palette::primary_text());
  }
  // The highlight ranges are byte offsets into plain.text, the same string drawn here.
  preview.child(ui::styled_text(plain.text, card_highlights(plain, row.done)));
  body.child(std::move(preview));

  // The border is always 1 and only its colour changes with selection, so selecting keeps the
  // layout steady. left(offset) shifts the card over the swipe label.
  ui::Div card = ui::div()
                     .id({"item", id})
                     .group("card")
                     .flex_row()
                     .items_start()
                     .gap(10)
                     .padding_y(11)
                     .padding_x(14)
                     .rounded(12)
                     .border(1)
                     .border_colour(selected ? palette::accent() : ui::transparent())
                     .cursor_pointer()
                     .relative()
                     .left(offset);
  // Past the toggle point the green wash replaces the fill and its hover look.
  if (past_toggle) {
    card.bg(ui::fade(palette::success_green(), 0.18f));
  } else {
    input::hover_bright_fill_style(card.bg(palette::raised_fill()));
  }
  card.on_mouse_down(ui::MouseButton::left,
                     cx.listener<ui::MouseDownEvent>(
                         [id](Vorn& v, const ui::MouseDownEvent& e, ui::Window&, Cx& c) {
                           // A left press starts tracking from this x and clears the offset and
                           // the moved flag. This card gets highlighted even if no drag follows.
                           v.swipe_tracking = SwipeTracking{id, e.position.x};
                           v.swipe_offset = 0;
                           v.swipe_moved = false;
                           c.notify();
                         }))
      .on_mouse_down(ui::MouseButton::right,
                     cx.listener<ui::MouseDownEvent>(
                         [id](Vorn& v, const ui::MouseDownEvent& e, ui::Window& win, Cx& c) {
                           // A right press opens the item menu at the pointer.
                           v.open_item_menu_at(id, e.position, win, c);
                         }))
      .on_mouse_move(cx.listener<ui::MouseMoveEvent>(
          [id](Vorn& v, const ui::MouseMoveEvent& e, ui::Window& win, Cx& c) {
            v.on_card_mouse_move(id, e, win, c);
          }));
  // The same handler runs for a release inside or outside the card, so a swipe dragged off the
  // card still ends.
  auto mouse_up = [id](Vorn& v, const ui::MouseUpEvent& e, ui::Window& win, Cx& c) {
    v.on_card_mouse_up(id, e, win, c);
  };
  card.on_mouse_up(ui::MouseButton::left, cx.listener<ui::MouseUpEvent>(mouse_up))
      .on_mouse_up_out(ui::MouseButton::left, cx.listener<ui::MouseUpEvent>(mouse_up))
      .on_click(cx.listener<ui::ClickEvent>([id](Vorn& v, const ui::ClickEvent& e, ui::Window& win,
                                                 Cx& c) { v.on_card_click(id, e, win, c); }));
  card.child(std::move(body));

  // Only the earliest link by start gets a button. Stopping propagation keeps the card click from
  // also copying or opening the note.
  if (!links.empty()) {
    card.child(
        card_control({"link", id}, 12, "↗")
            .on_click(cx.listener<ui::ClickEvent>(
                [url = links.front().url](Vorn& v, const ui::ClickEvent&, ui::Window& win, Cx&) {
                  win.stop_propagation();
                  (void)platform::open_url(v.services.integration.desktop().workspace, url);
                })));
  }

  ui::Div select = ui::div()
                       .id({"select", id})
                       .size(16)
                       .flex_none()
                       .mt(2)
                       .rounded(5)
                       .border(1)
                       .cursor_pointer()
                       .on_click(cx.listener<ui::ClickEvent>(
                           [id](Vorn& v, const ui::ClickEvent&, ui::Window& win, Cx& c) {
                             win.stop_propagation();
                             // Toggling here works with or without an existing selection, unlike a
                             // plain card click.
                             toggle_in_selection(v.list.selection, id);
                             c.notify();
                           }));
  if (selected) {
    select.border_colour(palette::accent())
        .bg(palette::accent())
        .center()
        .text_size(10)
        .text_colour(ui::white())
        .child("✓");
  } else {
    select.border_colour(palette::pick_border());
  }
  // With nothing selected, each checkbox stays hidden until its card is hovered. Once anything is
  // selected, all of them show.
  if (list.selection.empty()) input::group_hover_reveal_style(select.opacity(0), "card");
  card.child(std::move(select));

  // While this note is marked copied, "Copied" replaces the delete control.
  if (copied_note == id) {
    card.child(ui::div()
                   .id({"copied", id})
                   .flex_none()
                   .text_size(10.5f)
                   .text_colour(palette::success_green())
                   .child("Copied"));
  } else {
    card.child(card_control({"delete", id}, 13, "×")
                   .on_click(cx.listener<ui::ClickEvent>(
                       [id](Vorn& v, const ui::ClickEvent&, ui::Window& win, Cx& c) {
                         win.stop_propagation();
                         (void)store::trash_item(v.store, id);
                         // The note is moved to trash and the list reloaded. The trash result is
                         // ignored.
                         v.reload(c);
                         c.notify();
                       })));
  }

  // The wrapper is relative so the absolute label fills it. The card is added last, so it covers
  // the label until it slides left.
  ui::Div wrap = ui::div().id({"item-wrap", id}).relative().flex_col();
  // The label appears after more than 2 points of leftward drag and turns green past the toggle
  // point. Its wording follows the note's current done state.
  if (tracked && offset < -2) {
    wrap.child(ui::div()
                   .id({"swipe-label", id})
                   .absolute()
                   .inset(0)
                   .rounded(12)
                   .flex_row()
                   .items_center()
                   .justify_end()
                   .pr(16)
                   .text_size(12)
                   .font_weight(500)
                   .text_colour(past_toggle ? palette::success_green() : palette::tertiary_text())
                   .child(row.done ? "Mark as not done" : "Mark as done"));
  }
  wrap.child(std::move(card));
  return wrap;
}

ui::AnyElement Vorn::render_card_attachment(const std::string& path, ui::Window&, Context&) {
  if (is_image_path(path)) return image_thumbnail(path);
  // File chips on cards are 24 high and at most 140 wide.
  return file_chip(path, 24, 140);
}

// index is the position in pending_attachments and keys the remove button's id. Removing one
// shifts the others' indices on the next render.
ui::AnyElement Vorn::render_pending_attachment(std::size_t index, const std::string& path,
                                               ui::Window&, Context& cx) {
  ui::Div tile = ui::div().relative().flex_none();
  // A 44-high chip matches the 44-point thumbnails.
  tile.child(is_image_path(path) ? image_thumbnail(path) : file_chip(path, 44, 120));
  const auto i = static_cast<std::int64_t>(index);
  tile.child(input::hover_text_style(
      ui::div()
          .id({"pending-x", i})
          .absolute()
          .top(-5)
          .right(-5)
          .size(16)
          .rounded_full()
          .bg(input::toolbar_background_colour())
          .border(1)
          .border_colour(input::toolbar_border_colour())
          .center()
          .text_size(10)
          .text_colour(input::secondary_text_colour())
          .cursor_pointer()
          .child("×")
          // The press would otherwise reach the elements below, and the
          // window would give the focus away from the composer.
          .on_mouse_down(ui::MouseButton::left, [](const ui::MouseDownEvent&, ui::Window& win,
                                                   ui::App&) { win.stop_propagation(); })
          .on_click(cx.listener<ui::ClickEvent>(
              [index](Vorn& v, const ui::ClickEvent&, ui::Window& win, Cx& c) {
                win.stop_propagation();
                // The removal goes through on_pending_attachment_remove with the index captured at
                // render time.
                v.on_pending_attachment_remove(index, win, c);
              }))));
  return tile;
}

// Moves only the tracked card, and only while the left button is held.
void Vorn::on_card_mouse_move(std::int64_t id, const ui::MouseMoveEvent& event, ui::Window&,
                              Context& cx) {
  if (!swipe_tracking || swipe_tracking->note != id) return;
  if (event.pressed_button != ui::MouseButton::left) return;
  const float dx = event.position.x - swipe_tracking->start_x;
  // Changes of half a point or less are ignored to spare a redraw.
  if (std::abs(dx - swipe_offset) <= 0.5f) return;
  // The drag is measured from the press x. Pressing at 300 and moving to 150 gives -150, clamped
  // to -120.
  swipe_offset = std::clamp(dx, kSwipeMin, kSwipeMax);
  cx.notify();
}

// The id is unused. Any release ends whatever swipe is tracked, and both fields are reset before
// acting.
void Vorn::on_card_mouse_up(std::int64_t, const ui::MouseUpEvent&, ui::Window&, Context& cx) {
  if (!swipe_tracking) return;
  const std::int64_t note = std::exchange(swipe_tracking, std::nullopt)->note;
  const float offset = std::exchange(swipe_offset, 0.0f);
  // Set here and cleared only by the next card click or press, so the click ending a real drag
  // does nothing.
  if (std::abs(offset) > kSwipeMoved) swipe_moved = true;
  // Releasing left of -70 flips done on the note's row in list.notes. If the row is no longer
  // listed, nothing is changed.
  if (offset < kSwipeToggle) {
    auto row = std::ranges::find(list.notes, note, &store::ItemRow::id);
    if (row != list.notes.end()) {
      (void)store::set_done(store, note, !row->done);
      reload(cx);
    }
  }
  cx.notify();
}

// The rules are checked in order: a click that ends a swipe is swallowed, then the selection
// gesture, then double-click to edit, then open or copy.
void Vorn::on_card_click(std::int64_t id, const ui::ClickEvent& event, ui::Window& w, Context& cx) {
  if (swipe_moved) {
    swipe_moved = false;
    return;
  }
  const bool keyboard = event.from_keyboard;
  // Cmd-click starts a selection. While any note is selected, every click toggles instead of
  // opening. A keyboard click ignores cmd.
  if ((!keyboard && event.modifiers().cmd) || !list.selection.empty()) {
    toggle_in_selection(list.selection, id);
    cx.notify();
    return;
  }
  // Keyboard clicks never count as double clicks.
  if (!keyboard && event.click_count() >= 2) {
    begin_edit_note(id, w, cx);
    return;
  }
  // When settings.expanded is set, a click opens the note. Otherwise it copies it.
  if (settings.expanded) {
    open_note(id, w, cx);
  } else {
    copy_note(id, w, cx);
  }
}

}  // namespace vorn::app
