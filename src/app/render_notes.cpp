// The notes window: the sidebar column sliding open and shut, the list pane
// with its header, trash header, selection bar and virtualised rows, and,
// while a note is open, the detail pane with its toolbar, the "Aa" menu, the
// source line and the note body (editor and attachments, or the drawing board).

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/palette.h"
#include "app/vorn.h"
#include "base/utf8.h"
#include "input/theme.h"
#include "platform/system_helpers.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;
namespace pal = palette;

// Width held back for the detail pane while a note is open; fit_columns subtracts it from the
// content width before it fits the sidebar and the list into what is left.
constexpr float kDetailRoom = 420;
// The list is never squeezed below this width by fit_columns, even when that leaves less than the
// detail room; in that case the sidebar gives way instead.
constexpr float kListMin = 220;

// One entry of the "Aa" menu. The prefix is handed to apply_paragraph_style, and the weight and
// size style the menu row itself, so each row previews the paragraph style it applies.
struct ParagraphStyle {
  const char* id;
  const char* label;
  const char* prefix;
  float weight;
  float size;
};
// The array order is the order of the rows in the menu. "Body" has an empty prefix.
constexpr std::array<ParagraphStyle, 8> kParagraphStyles = {{
    {"aa-title", "Title", "# ", 700, 16},
    {"aa-heading", "Heading", "## ", 600, 14},
    {"aa-sub", "Subheading", "### ", 600, 13},
    {"aa-body", "Body", "", 400, 12.5f},
    {"aa-bullet", "• Bulleted list", "- ", 400, 12.5f},
    {"aa-number", "1. Numbered list", "1. ", 400, 12.5f},
    {"aa-check", "☑ Checklist", "- [ ] ", 400, 12.5f},
    {"aa-quote", "▏ Block quote", "> ", 400, 12.5f},
}};

// Turns an `op(view, window, cx)` into a click listener that ignores the event. The op is copied
// into the listener, so whatever it captured (a note id, a path) is fixed when the element is
// built.
template <class Op>
ui::ClickListener on_click_run(Cx& cx, Op op) {
  return cx.listener<ui::ClickEvent>(
      [op](Vorn& v, const ui::ClickEvent&, ui::Window& w, Cx& c) { op(v, w, c); });
}

// A 26-pixel square icon button with no click handler; callers chain their own on_click. The id
// has to be unique in the window, because the same builder makes several toolbar buttons.
ui::Div square_icon_button(ui::ElementId id, const char* icon, float icon_size) {
  ui::Div button = ui::div();
  button.id(std::move(id))
      .size(26)
      .flex_none()
      .rounded(6)
      .flex()
      .center()
      .cursor_pointer()
      .text_colour(input::secondary_text_colour())
      .child(ui::svg(icon).size(icon_size));  // the button's colour, hover included
  input::hover_fill_style(button);
  return button;
}

// A framed strip above the list (the trash header, the selection bar).
ui::Div list_banner(float gap) {
  // Callers add the id and the children; `gap` is the spacing between those children.
  return ui::div()
      .flex_none()
      .flex_row()
      .items_center()
      .gap(gap)
      .margin_x(12)
      .mb(6)
      .padding_y(5)
      .padding_x(10)
      .rounded(8)
      .bg(pal::raised_fill())
      .border(1)
      .border_colour(input::toolbar_border_colour());
}

// The last path component as shown on a chip; "file" when there is no
// ordinary one that is valid UTF-8.
std::string chip_name(std::string_view path) {
  // Takes everything after the last '/', or the whole path when there is none. For example,
  // "a/b/c.png" gives "c.png", and "dir/" gives an empty name, which shows as "file".
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return "file";
  return std::string(name);
}

// The source line's label; none when the note has no line to show.
std::optional<std::string> source_label(const store::ItemSource& source) {
  // Only an app or a URL makes a line; a title alone gives none. With a URL but no app and no
  // title, the label is an empty string, so the line still shows its icon and still opens the URL.
  if (!source.source_app && !source.source_url) return std::nullopt;
  if (source.source_app && source.source_title)
    return *source.source_app + " — " + *source.source_title;
  if (source.source_app) return *source.source_app;
  if (source.source_title) return *source.source_title;
  return std::string();
}

}  // namespace

// With no note open, the stored widths come back unchanged. Otherwise the list shrinks first and
// the sidebar second. For example, with content 1000, sidebar 200 and list 400, the room is 580
// and the list becomes 380. With content 700, the room is 280, the list floors at 220 and the
// sidebar drops to 60. The result is only for this render and is never written back to the
// settings.
ColumnWidths fit_columns(float content_width, float sidebar_width, float list_width,
                         bool sidebar_collapsed, bool note_open) {
  ColumnWidths out{sidebar_width, list_width};
  if (!note_open) return out;
  const float available = std::max(content_width - kDetailRoom, 0.0f);
  const float s = sidebar_collapsed ? 0.0f : sidebar_width;
  if (out.list + s > available) out.list = std::max(available - s, kListMin);
  if (s + out.list > available) out.sidebar = std::max(available - out.list, 0.0f);
  return out;
}

// The hit area is 7 pixels wide, and its margins of -3 on each side leave it taking about 1 pixel
// of layout while it overlaps both neighbours. A left press hands `which` to begin_column_drag.
// The "divider" group makes hovering anywhere on the wide area light the thin line.
ui::AnyElement Vorn::column_divider(ColumnDrag which, ui::ElementId id, ui::Window&, Context& cx) {
  ui::Div line = ui::div();
  line.w(1).h_full().bg(input::toolbar_border_colour());
  // The line's fill is its background, which the group style turns to the accent.
  input::group_hover_accent_style(line, "divider");
  return ui::div()
      .id(std::move(id))
      .w(7)
      .h_full()
      .ml(-3)
      .mr(-3)
      .flex_none()
      .flex()
      .center()
      .cursor(ui::CursorStyle::resize_left_right)
      .group("divider")
      .on_mouse_down(
          ui::MouseButton::left,
          cx.listener<ui::MouseDownEvent>([which](Vorn& v, const ui::MouseDownEvent&, ui::Window& w,
                                                  Cx& c) { v.begin_column_drag(which, w, c); }))
      .child(std::move(line));
}

// Lays out the sidebar column and the list pane in a row. When a note is open, it adds a divider
// and the detail pane. The widths are recomputed by fit_columns on every render from the saved
// widths and the current window size.
ui::AnyElement Vorn::render_notes_window(ui::Window& w, Context& cx) {
  const bool note_open = open.has_value();
  const ColumnWidths widths = fit_columns(w.content_size().width, settings.sidebar_width,
                                          settings.list_width, sidebar_collapsed, note_open);

  // --- Sidebar column ---
  ui::Div panel = ui::div();
  // The panel always has the full sidebar width, even when collapsed. The outer column, which
  // hides overflow, clips it to 0, to the full width or to the animated width.
  panel.w(widths.sidebar)
      .h_full()
      .flex_none()
      .flex_row()
      .child(render_sidebar(widths.sidebar, w, cx));
  // The divider is left out while collapsed, so a hidden column cannot be dragged.
  if (!sidebar_collapsed) panel.child(column_divider(ColumnDrag::Sidebar, "div-sidebar", w, cx));
  // Wraps content in a fixed-width box that hides whatever does not fit; both the static and the
  // sliding paths use it.
  auto column = [](float width, ui::AnyElement content) -> ui::AnyElement {
    return ui::div().w(width).h_full().flex_none().overflow_hidden().child(std::move(content));
  };
  ui::AnyElement sidebar_column;
  // A counter of zero means expand_sidebar has never run, so the column is drawn at its final
  // width without a slide.
  if (sidebar_counter == 0) {
    sidebar_column = column(sidebar_collapsed ? 0 : widths.sidebar, std::move(panel));
  } else {
    // A collapsed sidebar slides from full width to 0, and an expanded one from 0 to full. For
    // example, at 220 wide and t = 0.5, the column is 110 wide. Because the animation id carries
    // the counter, each increment starts a fresh 200 ms slide.
    const float from = sidebar_collapsed ? widths.sidebar : 0;
    const float to = sidebar_collapsed ? 0 : widths.sidebar;
    // The panel sits behind a shared pointer so the copyable animation callback can carry it; each
    // call moves the element out of it.
    auto held = std::make_shared<ui::AnyElement>(std::move(panel));
    sidebar_column = ui::with_animation(
        ui::ElementId("sidebar-slide", static_cast<std::int64_t>(sidebar_counter)),
        ui::Animation{std::chrono::milliseconds(200), ui::ease_out_cubic()},
        [held, from, to, column](float t) {
          return column(from + (to - from) * t, std::move(*held));
        });
  }

  // --- List pane ---
  ui::Div header = ui::div();
  // The header has a fixed height of 38 pixels. The detail toolbar uses the same height, so the
  // two line up.
  header.h(38).flex_none().flex_row().items_center().gap(6).padding_x(10);
  // The expand button exists only while the sidebar is collapsed, and the 78-pixel left padding
  // applies only then.
  if (sidebar_collapsed) {
    // The window's own buttons sit at the top left while the sidebar is away.
    header.pl(78).child(square_icon_button("sidebar-expand", "icons/sidebar-left.svg", 16)
                            .on_click(on_click_run(cx, [](Vorn& v, ui::Window& win, Cx& c) {
                              v.expand_sidebar(win, c);
                            })));
  }
  ui::Div new_note_top = square_icon_button("new-note-top", "icons/new-note.svg", 16);
  input::hover_fill_text_style(new_note_top);
  // The flexible drag area takes all the space left of the search field, so that empty part of the
  // header moves the window.
  header.child(window_drag_area("list-header-drag", ui::div().flex_1().h_full(), cx))
      .child(render_search_area(w, cx))
      .child(std::move(new_note_top)
                 .on_click(
                     on_click_run(cx, [](Vorn& v, ui::Window& win, Cx& c) { v.new_note(win, c); })))
      .child(render_feedback_button(w, cx))
      .child(render_mode_button(w, cx))
      .child(render_menu_button(w, cx));

  ui::Div body = ui::div();
  body.flex_1().min_h(0).flex_col();
  // The trash banner appears only in the trash view. Its "Empty trash" action ignores the store's
  // result and then reloads, so the list shows whatever the store now holds.
  if (list.trash_view) {
    ui::Div empty = ui::div();
    empty.id("trash-empty")
        .padding_y(3)
        .padding_x(8)
        .rounded(6)
        .text_size(11.5f)
        .text_colour(pal::danger_red())
        .cursor_pointer()
        .child("Empty trash")
        .on_click(on_click_run(cx, [](Vorn& v, ui::Window&, Cx& c) {
          (void)store::empty_trash(v.store);
          // Reloading before notify keeps the next render from drawing rows that were just
          // deleted.
          v.reload(c);
          c.notify();
        }));
    input::hover_fill_style(empty);
    body.child(list_banner(6)
                   .id("trash-header")
                   .child(ui::div()
                              .flex_1()
                              .text_size(11)
                              .text_colour(input::secondary_text_colour())
                              .child("Notes are kept for 30 days"))
                   .child(std::move(empty)));
  }
  // The bar is shown only while something is selected, and its count comes from the selection's
  // length.
  if (!list.selection.empty()) {
    // Adapts a Vorn member that takes a note id so that it gets the first selected id. The
    // emptiness check runs at click time, because the selection may have been cleared after this
    // render.
    auto first_selected = [](auto op) {
      return [op](Vorn& v, ui::Window& win, Cx& c) {
        if (!v.list.selection.empty()) (v.*op)(v.list.selection.front(), win, c);
      };
    };
    body.child(
        list_banner(4)
            .id("selection-bar")
            .child(ui::div()
                       .flex_1()
                       .text_size(11.5f)
                       .text_colour(pal::primary_text())
                       .child(std::to_string(list.selection.size()) + " selected"))
            .child(selection_bar_button("sel-copy", "Copy")
                       .on_click(on_click_run(cx, first_selected(&Vorn::copy_selected_notes))))
            .child(selection_bar_button("sel-list", "Copy as List")
                       .on_click(on_click_run(cx, first_selected(&Vorn::copy_as_list))))
            .child(selection_bar_button("sel-export", "Export")
                       .on_click(on_click_run(cx, first_selected(&Vorn::export_notes))))
            .child(selection_bar_button("sel-done", "Done")
                       .on_click(on_click_run(cx, first_selected(&Vorn::toggle_done_targets))))
            .child(selection_bar_button("sel-clear", "Clear")
                       .on_click(on_click_run(cx, [](Vorn& v, ui::Window&, Cx& c) {
                         // Clearing the selection also ends toggle mode for row clicks, so plain
                         // clicks open notes again.
                         v.list.selection.clear();
                         c.notify();
                       }))));
  }

  // What every visible row shares, taken once for this render.
  struct Shared {
    std::optional<std::int64_t> open_note;
    std::vector<std::int64_t> selection;
    std::vector<std::string> terms;
  };
  // A snapshot taken at render time, so rows built later by the lazy list all see the same open
  // note, selection and search terms. The selection vector is copied in.
  auto shared = std::make_shared<Shared>(
      Shared{open ? std::optional<std::int64_t>(open->id) : std::nullopt, list.selection,
             search_terms(cx.app().read(search_input).content.view())});
  // The list calls this for the visible index range [begin, end). It reaches the view through a
  // weak handle and clamps `end` to the current number of notes, because the list may have changed
  // since the count was given.
  auto rows = [weak = cx.weak(), shared](std::size_t begin, std::size_t end, ui::Window& win,
                                         ui::App& app) {
    std::vector<ui::AnyElement> built;
    weak.update(app, [&](Vorn& v, Cx& c) {
      const RowInputs inputs{shared->open_note, shared->selection, shared->terms};
      for (std::size_t i = begin; i < std::min(end, v.list.notes.size()); ++i)
        built.push_back(v.render_note_row(v.list.notes[i], inputs, win, c));
    });
    return built;
  };
  // The item count is taken now, while the rows are built later in the callback. Every row card
  // has the same fixed height.
  body.child(ui::div().flex_1().min_h(0).padding_x(12).flex_col().child(
      ui::uniform_list("notes", list.notes.size(), std::move(rows)).flex_1().min_h(0)));

  ui::Div list_pane = ui::div();
  list_pane.h_full().flex_col();
  // With a note open, the list has the fitted fixed width. Otherwise it takes all the remaining
  // space, and min_w(0) lets it shrink below its content.
  if (note_open) {
    list_pane.w(widths.list).flex_none();
  } else {
    list_pane.flex_1().min_w(0);
  }
  list_pane.child(std::move(header)).child(std::move(body));

  ui::Div layout = ui::div();
  layout.flex_1().min_h(0).flex_row().child(std::move(sidebar_column)).child(std::move(list_pane));
  // With no note open, the layout has no second divider and no detail pane.
  if (!note_open) return layout;

  // --- Detail pane ---
  const std::int64_t note = open->id;
  // Reads of the source and the attachments are cached by note id, and the store is queried again
  // only when a different note is open.
  if (!list.open_note_reads || list.open_note_reads->id != note) {
    list.open_note_reads =
        OpenNoteReads{note, store::item_source(store, note), store::attachments_for(store, note)};
  }
  const OpenNoteReads& reads = *list.open_note_reads;

  ui::Div aa = ui::div();
  aa.id("detail-aa")
      .h(26)
      .padding_x(8)
      .rounded(6)
      .flex()
      .items_center()
      .cursor_pointer()
      .font_weight(500)
      .text_size(13)
      .text_colour(input::secondary_text_colour())
      .child("Aa")
      .on_click(on_click_run(
          cx, [](Vorn& v, ui::Window& win, Cx& c) { v.toggle_paragraph_menu(win, c); }));
  input::hover_fill_text_style(aa);
  // The toolbar has a drag area, "Aa", attach, draw, a separator, then Copy, Share and Close. Each
  // action captures `note` by value, so it acts on the note that was open when the toolbar was
  // built.
  ui::Div toolbar = ui::div();
  toolbar.h(38)
      .flex_none()
      .flex_row()
      .items_center()
      .gap(2)
      .padding_x(12)
      .border_b(1)
      .border_colour(input::toolbar_border_colour())
      .child(window_drag_area("detail-header-drag", ui::div().flex_1().h_full(), cx))
      .child(std::move(aa))
      .child(square_icon_button("detail-attach", "icons/paperclip.svg", 15)
                 .on_click(on_click_run(
                     cx, [note](Vorn& v, ui::Window&, Cx& c) { v.prompt_attach_note(note, c); })))
      .child(square_icon_button("detail-draw", "icons/pen.svg", 15)
                 .on_click(on_click_run(
                     cx, [note](Vorn& v, ui::Window& win, Cx& c) { v.open_drawer(note, win, c); })))
      .child(ui::div().w(1).h(16).margin_x(4).flex_none().bg(input::toolbar_border_colour()))
      .child(toolbar_text_button("detail-copy", "Copy")
                 .on_click(on_click_run(
                     cx, [note](Vorn& v, ui::Window& win, Cx& c) { v.copy_note(note, win, c); })))
      .child(toolbar_text_button("detail-share", "Share…")
                 .on_click(on_click_run(cx, [note](Vorn& v, ui::Window& win,
                                                   Cx& c) { v.share_open_note(note, win, c); })))
      .child(toolbar_text_button("detail-close", "Close")
                 .on_click(on_click_run(
                     cx, [](Vorn& v, ui::Window& win, Cx& c) { v.close_detail(win, c); })));

  ui::Div detail = ui::div();
  // The relative position makes this pane the frame for the absolutely placed "Aa" menu.
  detail.id("detail").relative().flex_1().min_w(0).h_full().flex_col().child(std::move(toolbar));

  if (paragraph_menu_open) {
    ui::Div menu = pal::popup_box(190);
    // The menu sits 42 pixels down, just under the 38-pixel toolbar. block_mouse keeps presses on
    // it from reaching the editor beneath. A press anywhere else closes it.
    menu.id("aa-menu").absolute().top(42).right(120).block_mouse().on_mouse_down_out(
        cx.listener<ui::MouseDownEvent>(
            [](Vorn& v, const ui::MouseDownEvent& e, ui::Window& win, Cx& c) {
              // A press on "Aa" itself is left to its click, which closes the menu.
              const ui::ElementRecord* toggle = win.find_element("detail-aa");
              if (toggle && toggle->bounds.contains(e.position)) return;
              v.paragraph_menu_open = false;
              c.notify();
            }));
    // Each row captures only its style's prefix, which points into the static table, so it stays
    // valid for the life of the program.
    for (const ParagraphStyle& style : kParagraphStyles) {
      ui::Div row = ui::div();
      row.id(style.id)
          .padding_y(5)
          .padding_x(12)
          .rounded(6)
          .text_size(style.size)
          .font_weight(style.weight)
          .text_colour(pal::primary_text())
          .cursor_pointer()
          .child(style.label)
          .on_click(on_click_run(cx, [prefix = style.prefix](Vorn& v, ui::Window& win, Cx& c) {
            v.apply_paragraph_style(prefix, win, c);
          }));
      input::hover_fill_style(row);
      menu.child(std::move(row));
    }
    detail.child(std::move(menu));
  }

  // The line is shown only when the note has a source record and source_label gives a label for
  // it.
  if (reads.source) {
    if (auto label = source_label(*reads.source)) {
      ui::Div text = ui::div();
      text.id("source-line").flex_1().min_w(0).text_ellipsis().child(std::move(*label));
      // The label is clickable and gets a hover style only when a URL is present; an app or a
      // title alone gives plain text.
      if (const auto& url = reads.source->source_url) {
        text.cursor_pointer().on_click(on_click_run(
            cx, [url = *url](Vorn& v, ui::Window& win, Cx& c) { v.open_source_url(url, win, c); }));
        input::hover_text_style(text);
      }
      detail.child(ui::div()
                       .flex_none()
                       .flex_row()
                       .items_center()
                       .gap(6)
                       .pt(8)
                       .padding_x(18)
                       .text_size(11)
                       .text_colour(pal::tertiary_text())
                       .child(ui::svg("icons/global.svg")
                                  .size(12)
                                  .flex_none()
                                  .text_colour(pal::tertiary_text()))
                       .child(std::move(text)));
    }
  }

  // An embedded drawing board takes the place of the whole body, so attachments and the editor are
  // not shown while it is up.
  if (embedded_drawer) {
    detail.child(
        ui::div().flex_1().min_h(0).flex_col().child(ui::view(ui::AnyView(*embedded_drawer))));
  } else {
    ui::Div note_body = ui::div();
    // The body scrolls on its own, below the toolbar and the source line, which stay fixed.
    note_body.id("detail-body")
        .flex_1()
        .min_h(0)
        .overflow_y_scroll()
        .flex_col()
        .gap(10)
        .padding_x(18)
        .pb(18);
    // Each attachment's index goes to render_note_attachment, which uses it in its element ids, so
    // the ids stay distinct within the row.
    if (!reads.attachments.empty()) {
      ui::Div row = ui::div();
      row.flex_row().flex_wrap().items_start().gap(14).pt(8).pr(8);  // pictures keep their height
      for (std::size_t i = 0; i < reads.attachments.size(); ++i)
        row.child(render_note_attachment(i, reads.attachments[i], note, w, cx));
      note_body.child(std::move(row));
    }
    // The editor is capped at 720 pixels wide, however wide the pane grows.
    note_body.child(ui::div()
                        .id("detail-editor")
                        .w_full()
                        .max_w(720)
                        .text_size(14.5f)
                        .line_height(23)
                        .text_colour(pal::primary_text())
                        .child(ui::view(ui::AnyView(open->editor))));
    detail.child(std::move(note_body));
  }

  // This divider drags the list's width, and it exists only while the detail pane is shown.
  layout.child(column_divider(ColumnDrag::List, "div-list", w, cx)).child(std::move(detail));
  return layout;
}

ui::AnyElement Vorn::render_note_attachment(std::size_t index, const std::string& path,
                                            std::int64_t note, ui::Window&, Context& cx) {
  ui::Div holder = ui::div();
  holder.relative().flex_none();
  // A picture that cannot be read shows as a chip, so its "×" stays reachable.
  if (is_image_path(path) && cx.app().image_file_size(path)) {
    // A picture that can be read is shown capped at 360 pixels wide.
    holder.child(ui::img_file(path).max_w(360).rounded(8));
  } else {
    // Any path that is not a readable picture becomes a chip showing chip_name of the path; the
    // chip's id carries the index.
    holder.child(ui::div()
                     .id(ui::ElementId("att-chip", static_cast<std::int64_t>(index)))
                     .h(28)
                     .padding_x(10)
                     .rounded(7)
                     .bg(pal::chip_fill())
                     .flex_row()
                     .items_center()
                     .text_size(11)
                     .text_colour(input::secondary_text_colour())
                     .child(chip_name(path)));
  }
  ui::Div badge = ui::div();
  // The absolute position with negative offsets puts the badge across the top-right corner of the
  // relative holder, half outside it.
  badge.id(ui::ElementId("att-x", static_cast<std::int64_t>(index)))
      .absolute()
      .top(-7)
      .right(-7)
      .size(20)
      .rounded_full()
      .bg(input::toolbar_background_colour())
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .flex()
      .center()
      .text_size(11)
      .text_colour(input::secondary_text_colour())
      .cursor_pointer()
      .child("×")
      .on_click(on_click_run(cx, [note, path](Vorn& v, ui::Window& win, Cx& c) {
        // The path is copied into the listener, so removal still names the right file if the list
        // of attachments changes before the click.
        v.on_note_attachment_remove(note, path, win, c);
      }));
  input::hover_tint_style(badge);
  // The badge is added last, so it is drawn over the picture or the chip.
  return std::move(holder).child(std::move(badge));
}

// Bumping the counter gives the next render a new animation id, which starts the slide open.
void Vorn::expand_sidebar(ui::Window&, Context& cx) {
  sidebar_collapsed = false;
  ++sidebar_counter;
  cx.notify();
}

void Vorn::toggle_paragraph_menu(ui::Window&, Context& cx) {
  paragraph_menu_open = !paragraph_menu_open;
  cx.notify();
}

// Does nothing to the text when no note is open, but the menu closes either way. After the editor
// sets the block prefix, the focus goes back to the editor, because clicking the menu took it
// away.
void Vorn::apply_paragraph_style(std::string_view prefix, ui::Window& w, Context& cx) {
  if (open) {
    const ui::Entity<input::TextInput> editor = open->editor;
    cx.app().update(editor, [&](input::TextInput& in, input::TextInput::Context& c) {
      in.set_block_prefix(prefix, c);
    });
    cx.app().read(editor).focus_handle.focus(w);
  }
  paragraph_menu_open = false;
  cx.notify();
}

void Vorn::open_source_url(std::string url, ui::Window&, Context&) {
  // The URL was read from another application's window: only http and https are opened.
  (void)platform::open_url(services.integration.desktop().workspace, url);
}

}  // namespace vorn::app
