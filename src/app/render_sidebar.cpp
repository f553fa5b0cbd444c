// The notes window's sidebar: what the list shows (all notes, a category, its
// open or done notes, the trash) with their counts, the new-category form,
// the category delete confirmation, and the dragging of the column dividers.

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <utility>

#include "app/palette.h"
#include "app/vorn.h"
#include "base/unicode.h"
#include "input/theme.h"
#include "platform/toast.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;
namespace pal = palette;

// Icon names offered by the new-category form's picker. Each becomes an svg path through icon_path
// and an element id "pick-<name>"; "folder" is the form's starting choice.
constexpr std::array<const char*, 12> kFolderIcons = {
    "folder",    "folder-with-files", "star",        "tag",
    "checklist", "document",          "terminal",    "sparkles",
    "global",    "key-minimalistic",  "users-group", "chat-round-line"};
// Element id index for the Trash row. All Notes uses 0 and each folder uses its position plus one,
// so Trash stays distinct while there are fewer than 8999 folders.
constexpr std::int64_t kTrashIndex = 9000;
// The detail pane keeps this much of the window whatever the dividers say.
constexpr float kDetailRoom = 420;
// Bounds for the sidebar width while dragging. drag_column clamps the pointer into this range and
// may lower the upper end when the window is narrow.
constexpr float kSidebarMin = 170, kSidebarMax = 380;
// Bounds for the note list width while dragging. These apply to the list alone, measured from the
// sidebar's right edge.
constexpr float kListMin = 220, kListMax = 560;

// Maps an icon name to its asset path, e.g. "star" becomes "icons/star.svg".
std::string icon_path(std::string_view name) {
  return "icons/" + std::string(name) + ".svg";
}

// These two categories cannot be removed. The confirmation menu shows them greyed out, and
// delete_category returns before touching the store. "notes" is also where a deleted category's
// notes are moved.
bool is_built_in_category(std::string_view name) {
  return name == "notes" || name == "clipped";
}

// A click on an element that runs `op` on the view.
template <class Op>
ui::ClickListener on_click_run(Cx& cx, Op op) {
  // Wraps `op` in a view listener that drops the click event itself. Handlers here only need the
  // view, window and context.
  return cx.listener<ui::ClickEvent>(
      [op](Vorn& v, const ui::ClickEvent&, ui::Window& w, Cx& c) { op(v, w, c); });
}

// Square clickable box with a centred svg of `icon_size`. The hover fill is added after the chain
// because the style helper takes the div by reference.
ui::Div icon_button(ui::ElementId id, float box, float radius, const char* icon, float icon_size,
                    ui::Hsla tint) {
  ui::Div button = ui::div();
  button.id(std::move(id))
      .size(box)
      .flex_none()
      .rounded(radius)
      .flex()
      .center()
      .cursor_pointer()
      .child(ui::svg(icon_path(icon)).size(icon_size).text_colour(tint));
  input::hover_fill_style(button);
  return button;
}

// The label and count after a row's icon, and the selected or hover look.
ui::Div with_label_and_count(ui::Div row, std::string label, std::int64_t count, bool selected) {
  // The label takes the free space with min_w(0), so a long name is cut with an ellipsis instead
  // of pushing the count off the row.
  row.child(ui::div().flex_1().min_w(0).text_ellipsis().child(std::move(label)))
      .child(ui::div()
                 .flex_none()
                 .text_size(10.5f)
                 .text_colour(pal::tertiary_text())
                 .child(std::to_string(count)));
  // A selected row gets the raised fill and no hover style, so hovering it does not change its
  // look.
  if (selected) {
    row.bg(pal::raised_fill()).text_colour(pal::primary_text());
  } else {
    row.text_colour(input::secondary_text_colour());
    input::hover_fill_style(row);
  }
  return row;
}

// Undone/Done row shown under an expanded category. pl(30) indents it past the parent's icon, and
// `leaf` must be unique across all folders because it forms the element id.
ui::Div sub_row(std::int64_t leaf, std::string label, const char* icon, std::int64_t count,
                bool selected) {
  ui::Div row = ui::div();
  row.id(ui::ElementId("leaf", leaf))
      .flex_row()
      .items_center()
      .gap(8)
      .padding_y(4)
      .pr(10)
      .pl(30)
      .rounded(7)
      .text_size(12)
      .cursor_pointer()
      .child(ui::svg(icon_path(icon)).size(13).flex_none().text_colour(pal::tertiary_text()));
  return with_label_and_count(std::move(row), std::move(label), count, selected);
}

}  // namespace

// `index` only feeds the element id. The sidebar passes 0 for All Notes, i+1 for folder i and
// kTrashIndex for Trash, so no two rows share an id.
ui::Div render_category_row(std::string_view label, std::string_view icon, std::int64_t count,
                            bool selected, std::size_t index) {
  ui::Div row = ui::div();
  row.id(ui::ElementId("folder", static_cast<std::int64_t>(index)))
      .flex_row()
      .items_center()
      .gap(8)
      .padding_y(6)
      .padding_x(10)
      .rounded(7)
      .text_size(12.5f)
      .cursor_pointer()
      .child(ui::svg(icon_path(icon))
                 .size(15)
                 .flex_none()
                 .text_colour(input::secondary_text_colour()));
  return with_label_and_count(std::move(row), std::string(label), count, selected);
}

// Builds the sidebar as a fixed-width column: a 38 px top bar with a drag area and collapse
// button, a scrolling list of categories, an optional new-category form, and a footer. Rows only
// call the select_* and form methods below, which change `list` and reload.
ui::AnyElement Vorn::render_sidebar(float width, ui::Window& w, Context& cx) {
  ui::Div top = ui::div();
  top.h(38)
      .flex_none()
      .flex_row()
      .items_center()
      .justify_end()
      .padding_x(10)
      .child(window_drag_area("sidebar-drag", ui::div().flex_1().h_full(), cx))
      .child(
          icon_button("sidebar-collapse", 26, 6, "sidebar-left", 16, input::secondary_text_colour())
              .on_click(on_click_run(
                  cx, [](Vorn& v, ui::Window& win, Cx& c) { v.collapse_sidebar(win, c); })));

  ui::Div folders = ui::div();
  folders.id("folders").flex_1().min_h(0).overflow_y_scroll().flex_col().padding_x(8).gap(1);

  // The All Notes count is the sum of open notes over the listed folders. For example, folders
  // with 3 and 5 open notes give 8.
  const std::int64_t open_total =
      std::accumulate(list.folders.begin(), list.folders.end(), std::int64_t{0},
                      [](std::int64_t sum, const store::FolderRow& f) { return sum + f.undone; });
  // All Notes shows as selected whenever no category filter is set.
  folders.child(render_category_row("All Notes", "document", open_total, !list.category_filter, 0)
                    .on_click(on_click_run(
                        cx, [](Vorn& v, ui::Window& win, Cx& c) { v.select_all_notes(win, c); })));
  folders.child(ui::div()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .pt(12)
                    .pr(10)
                    .pb(4)
                    .pl(10)
                    .child(ui::div()
                               .text_size(10)
                               .font_weight(500)
                               .text_colour(pal::tertiary_text())
                               .child("FOLDERS"))
                    .child(icon_button("add-folder", 18, 5, "plus", 12, pal::tertiary_text())
                               .on_click(on_click_run(cx, [](Vorn& v, ui::Window& win, Cx& c) {
                                 v.toggle_new_category_form(win, c);
                               }))));

  for (std::size_t i = 0; i < list.folders.size(); ++i) {
    const store::FolderRow& folder = list.folders[i];
    // Membership by name in expanded_categories decides whether this folder's Undone/Done rows are
    // drawn.
    const bool expanded = expanded_categories.contains(folder.name);
    const bool chosen = list.category_filter == folder.name;
    // A collapsed category highlights for any done filter on it. An expanded one highlights only
    // with OpenOnly, alongside its Undone row; with DoneOnly only the Done sub-row is highlighted.
    const bool row_selected = chosen && (!expanded || list.done_filter == DoneFilter::OpenOnly);
    const auto index = static_cast<std::int64_t>(i);
    ui::Div chevron =
        icon_button(ui::ElementId("chev", index), 16, 4,
                    expanded ? "alt-arrow-down" : "alt-arrow-right", 12, pal::tertiary_text());
    // Stops propagation so clicking the chevron only expands or collapses the category. Without it
    // the row's own click would also select the category.
    chevron.on_click(cx.listener<ui::ClickEvent>(
        [name = folder.name](Vorn& v, const ui::ClickEvent&, ui::Window& win, Cx& c) {
          win.stop_propagation();
          v.toggle_category_expanded(name, win, c);
        }));
    // The index is i+1 because 0 is taken by All Notes. The chevron is a child of the row, so its
    // click would otherwise also reach the row.
    folders.child(render_category_row(folder.name, folder.icon, folder.undone, row_selected, i + 1)
                      .on_click(on_click_run(cx,
                                             [name = folder.name](Vorn& v, ui::Window& win, Cx& c) {
                                               v.select_category(name, win, c);
                                             }))
                      .on_mouse_down(ui::MouseButton::right,
                                     cx.listener<ui::MouseDownEvent>(
                                         [name = folder.name](Vorn& v, const ui::MouseDownEvent& e,
                                                              ui::Window& win, Cx& c) {
                                           // A right press opens the delete confirmation, anchored
                                           // at the pointer position stored in
                                           // pending_category_delete.
                                           v.ask_delete_category(name, e.position, win, c);
                                         }))
                      .child(std::move(chevron)));
    // Collapsed categories show no sub-rows.
    if (!expanded) continue;
    // Each pair is the done filter a sub-row selects and the count it shows: open notes first,
    // then done notes.
    const std::pair<DoneFilter, std::int64_t> subs[] = {{DoneFilter::OpenOnly, folder.undone},
                                                        {DoneFilter::DoneOnly, folder.done}};
    for (std::int64_t k = 0; k < 2; ++k) {
      const auto [filter, count] = subs[k];
      // Leaf ids 2*index+k keep sub-rows unique across folders. For example, folder 3 gets 6 for
      // Undone and 7 for Done.
      folders.child(
          sub_row(2 * index + k, k == 0 ? "Undone" : "Done", k == 0 ? "checklist" : "check", count,
                  chosen && list.done_filter == filter)
              .on_click(on_click_run(
                  cx, [name = folder.name, filter = filter](Vorn& v, ui::Window& win, Cx& c) {
                    v.select_category_subfilter(name, filter, win, c);
                  })));
    }
  }
  // Trash is selected through list.trash_view rather than the category filter, and its count comes
  // from list.trash_count.
  folders.child(render_category_row("Trash", "trash-bin-minimalistic", list.trash_count,
                                    list.trash_view, kTrashIndex)
                    .on_click(on_click_run(
                        cx, [](Vorn& v, ui::Window& win, Cx& c) { v.select_trash(win, c); })));

  // The form exists only between toggle_new_category_form opening it and a submit, cancel or
  // outside press closing it.
  if (new_category_form) {
    ui::Div pickers = ui::div();
    pickers.flex_row().flex_wrap().gap(2);
    for (const char* name : kFolderIcons) {
      // The current choice is drawn white on the accent fill. Other icons get the hover style
      // instead.
      const bool chosen = new_category_form->icon == name;
      ui::Div pick = ui::div();
      pick.id("pick-" + std::string(name))
          .size(26)
          .rounded(6)
          .flex()
          .center()
          .cursor_pointer()
          .child(ui::svg(icon_path(name))
                     .size(15)
                     .text_colour(chosen ? ui::white() : input::secondary_text_colour()))
          .on_click(on_click_run(cx, [icon = std::string(name)](Vorn& v, ui::Window& win, Cx& c) {
            v.pick_category_icon(icon, win, c);
          }));
      if (chosen) {
        pick.bg(pal::accent());
      } else {
        input::hover_fill_style(pick);
      }
      pickers.child(std::move(pick));
    }
    // A mouse press anywhere outside the form closes it and discards the typed name without
    // saving.
    folders.child(ui::div()
                      .id("new-folder-form")
                      .mt(6)
                      .margin_x(2)
                      .p(8)
                      .rounded(9)
                      .bg(pal::raised_fill())
                      .border(1)
                      .border_colour(input::toolbar_border_colour())
                      .flex_col()
                      .gap(8)
                      .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
                          [](Vorn& v, const ui::MouseDownEvent&, ui::Window& win, Cx& c) {
                            v.close_new_category_form(win, c);
                          }))
                      .child(ui::div()
                                 .p(4)
                                 .rounded(6)
                                 .bg(pal::chip_fill())
                                 .text_size(12)
                                 .text_colour(pal::primary_text())
                                 .child(ui::view(ui::AnyView(new_category_form->name))))
                      .child(std::move(pickers)));
  }

  ui::Div footer = ui::div();
  footer.flex_none().relative().flex_row().items_center().p(8).gap(6);
  // The update chip is added only when render_update_chip returns something. It is placed
  // absolutely so it does not change the footer's height.
  if (ui::AnyElement chip = render_update_chip(w, cx); !chip.is_empty()) {
    // Floats just above the footer's buttons (the footer is 46 px high).
    footer.child(ui::div().absolute().left(8).right(8).bottom(46).child(std::move(chip)));
  }
  ui::Div settings_button = ui::div();
  settings_button.id("sidebar-settings")
      .size(30)
      .flex_none()
      .rounded(8)
      .bg(pal::chip_fill())
      .flex()
      .center()
      .cursor_pointer()
      .child(ui::svg(icon_path("settings")).size(16).text_colour(input::secondary_text_colour()))
      .on_click(on_click_run(cx, [](Vorn& v, ui::Window& win, Cx& c) { v.open_settings(win, c); }));
  // Both footer buttons use the lighter hover fill, since they already sit on the chip fill.
  input::hover_light_fill_style(settings_button);
  ui::Div new_button = ui::div();
  new_button.id("new-note")
      .flex_1()
      .h(30)
      .rounded(8)
      .bg(pal::chip_fill())
      .flex_row()
      .center()
      .gap(6)
      .text_size(12)
      .text_colour(pal::primary_text())
      .cursor_pointer()
      .child(ui::svg(icon_path("new-note")).size(15).text_colour(pal::primary_text()))
      .child("New note")
      .on_click(on_click_run(cx, [](Vorn& v, ui::Window& win, Cx& c) { v.new_note(win, c); }));
  input::hover_light_fill_style(new_button);
  footer.child(std::move(settings_button)).child(std::move(new_button));

  // The column never grows or shrinks (flex_none), so its width is always the `width` passed in.
  return ui::div()
      .w(width)
      .h_full()
      .flex_none()
      .flex_col()
      .bg(pal::sidebar_tint())
      .child(std::move(top))
      .child(std::move(folders))
      .child(std::move(footer));
}

// Returns an empty element when no delete is pending. Otherwise it returns a popup anchored where
// the right press happened.
ui::AnyElement Vorn::render_delete_category_confirmation(ui::Window&, Context& cx) {
  if (!pending_category_delete) return {};
  const std::string& name = pending_category_delete->name;
  std::int64_t count = 0;
  // Counts every note in the category, open and done, to warn how many will move. The count stays
  // 0 if the name is no longer listed.
  for (const store::FolderRow& f : list.folders) {
    if (f.name == name) count = f.undone + f.done;
  }
  ui::Div item = ui::div();
  item.id("folder-delete").padding_y(7).padding_x(12).rounded(7).text_size(12.5f);
  // Built-in categories still get the press handler below, but delete_category only closes the
  // menu for them.
  if (is_built_in_category(name)) {
    item.text_colour(pal::tertiary_text()).child("Built in, cannot be deleted");
  } else {
    item.text_colour(pal::danger_red())
        .cursor_pointer()
        .child(count > 0 ? "Delete category (" + std::to_string(count) + " notes move to notes)"
                         : std::string("Delete category"));
    input::hover_fill_style(item);
  }
  // The action fires on left press rather than click, and propagation is stopped so no other
  // handler sees the press.
  item.on_mouse_down(ui::MouseButton::left,
                     cx.listener<ui::MouseDownEvent>(
                         [](Vorn& v, const ui::MouseDownEvent&, ui::Window& win, Cx& c) {
                           win.stop_propagation();
                           v.delete_category(win, c);
                         }));
  // The popup stays at least 8 px inside the window. A press outside it dismisses the request
  // without deleting.
  return ui::anchored()
      .position(pending_category_delete->position)
      .window_margin(8)
      .child(pal::popup_box(260)
                 .id("folder-delete-menu")
                 .font_family("Geist")
                 .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
                     [](Vorn& v, const ui::MouseDownEvent&, ui::Window& win, Cx& c) {
                       v.dismiss_delete_category(win, c);
                     }))
                 .child(std::move(item)));
}

// --- Choosing what the list shows ------------------------------------------------------

void Vorn::select_all_notes(ui::Window&, Context& cx) {
  // Clears the category and trash selection and shows open notes. reload(cx) re-queries `list`
  // before notify redraws.
  list.category_filter.reset();
  list.done_filter = DoneFilter::OpenOnly;
  list.trash_view = false;
  reload(cx);
  cx.notify();
}

void Vorn::select_category(std::string name, ui::Window& w, Context& cx) {
  // Picking a category row always starts on its open notes.
  select_category_subfilter(std::move(name), DoneFilter::OpenOnly, w, cx);
}

void Vorn::select_category_subfilter(std::string name, DoneFilter filter, ui::Window&,
                                     Context& cx) {
  // Sets the category and done filter together and leaves the trash view, so the next reload
  // reflects both.
  list.category_filter = std::move(name);
  list.done_filter = filter;
  list.trash_view = false;
  reload(cx);
  cx.notify();
}

void Vorn::select_trash(ui::Window&, Context& cx) {
  list.trash_view = true;
  list.category_filter.reset();
  // Either is used so trashed notes show whether or not they were done.
  list.done_filter = DoneFilter::Either;
  reload(cx);
  cx.notify();
}

void Vorn::toggle_category_expanded(std::string name, ui::Window&, Context& cx) {
  // erase returns 0 when the name was absent, and only then is it inserted, so each call flips the
  // state.
  if (!expanded_categories.erase(name)) expanded_categories.insert(std::move(name));
  cx.notify();
}

// --- The new-category form ---------------------------------------------------------------

void Vorn::toggle_new_category_form(ui::Window& w, Context& cx) {
  // A second press on the + button discards the form and anything typed into it.
  if (new_category_form) {
    new_category_form.reset();
  } else {
    // Creates the name field and routes its events to on_new_folder_field_event. It then focuses
    // the field so typing starts at once, and the chosen icon starts as "folder".
    auto field = cx.app().make<input::TextInput>(new_category_name_input);
    subscribe_in_window(cx, field, &Vorn::on_new_folder_field_event);
    cx.app().read(field).focus_handle.focus(w);
    new_category_form = NewCategoryForm{std::move(field), "folder"};
  }
  cx.notify();
}

void Vorn::close_new_category_form(ui::Window&, Context& cx) {
  new_category_form.reset();
  cx.notify();
}

void Vorn::pick_category_icon(std::string icon, ui::Window&, Context& cx) {
  // An icon picked after the form has closed changes nothing but still triggers a redraw.
  if (new_category_form) new_category_form->icon = std::move(icon);
  cx.notify();
}

// Only Submit and Cancel act; Changed returns without redrawing. Events arriving after the form
// has closed are ignored.
void Vorn::on_new_folder_field_event(const input::TextInputEvent& event, ui::Window&, Context& cx) {
  if (!new_category_form) return;
  switch (event) {
    case input::TextInputEvent::Changed:
      return;
    case input::TextInputEvent::Submit: {
      const std::string name =
          to_lower_full(trim_white_space(cx.app().read(new_category_form->name).content.view()));
      if (!name.empty()) (void)store::upsert_folder(store, name, new_category_form->icon);
      new_category_form.reset();
      // Reloads so a newly stored folder appears in list.folders.
      reload(cx);
      break;
    }
    case input::TextInputEvent::Cancel:
      new_category_form.reset();
      break;
  }
  cx.notify();
}

void Vorn::collapse_sidebar(ui::Window&, Context& cx) {
  // Besides setting the flag, the counter is bumped on each collapse.
  sidebar_collapsed = true;
  ++sidebar_counter;
  cx.notify();
}

// --- Deleting a category ------------------------------------------------------------------

void Vorn::ask_delete_category(std::string name, ui::Point position, ui::Window&, Context& cx) {
  // Remembers which category and where the menu opens. render_delete_category_confirmation reads
  // both on the next render.
  pending_category_delete = PendingCategoryDelete{std::move(name), position};
  cx.notify();
}

void Vorn::dismiss_delete_category(ui::Window&, Context& cx) {
  pending_category_delete.reset();
  cx.notify();
}

void Vorn::delete_category(ui::Window&, Context& cx) {
  if (!pending_category_delete) return;
  // The request is taken and cleared before any store work, so the popup closes on every path,
  // including built-ins and failures.
  const std::string name = std::move(pending_category_delete->name);
  pending_category_delete.reset();
  if (is_built_in_category(name)) {
    cx.notify();
    return;
  }
  auto show = [this](std::string_view text) {
    services.integration.show_toast(text, platform::ToastStyle::plain,
                                    platform::ToastDismissal::automatic);
  };
  // A failed delete is told as such and leaves the filter on the category, which still exists.
  if (auto moved = store::delete_folder(store, name, "notes"); !moved) {
    show("Delete failed");
  } else {
    // If the list was showing the deleted category it falls back to all notes, and the name is
    // removed from the expanded set.
    if (list.category_filter == name) list.category_filter.reset();
    expanded_categories.erase(name);
    // For example, 4 moved notes give "Category deleted, 4 notes kept".
    show(*moved > 0 ? "Category deleted, " + std::to_string(*moved) + " notes kept"
                    : std::string("Category deleted"));
  }
  reload(cx);
  cx.notify();
}

// --- Column widths -------------------------------------------------------------------------

void Vorn::begin_column_drag(ColumnDrag which, ui::Window&, Context& cx) {
  // Records which divider is held. drag_column does nothing while this is None.
  column_drag = which;
  cx.notify();
}

namespace {

// Only the two widths reach the file: a half-edited settings page stays unsaved.
void persist_column_widths(Vorn& v) {
  // Copies the live widths first and saves only those two keys through persist_keys.
  const float side = v.settings.sidebar_width;
  const float list_w = v.settings.list_width;
  v.persist_keys([side, list_w](store::Settings& s) {
    s.sidebar_width = side;
    s.list_width = list_w;
  });
}

}  // namespace

void Vorn::drag_column(const ui::MouseMoveEvent& event, ui::Window& w, Context& cx) {
  if (column_drag == ColumnDrag::None) return;
  // A move with the left button up means the release was missed, so the drag ends and the widths
  // are saved here.
  if (event.pressed_button != ui::MouseButton::left) {
    // The release happened where the root could not see it.
    column_drag = ColumnDrag::None;
    persist_column_widths(*this);
    cx.notify();
    return;
  }
  // Width left for both columns after reserving the detail pane, never negative. A 1200 px window
  // gives 780.
  const float room = std::max(w.content_size().width - kDetailRoom, 0.0f);
  const float x = event.position.x;
  if (column_drag == ColumnDrag::Sidebar) {
    // The sidebar may grow only into space the list does not use, within its bounds. With room 780
    // and list 300, upper is min(380, 480) = 380, so x 400 gives 380. In a narrow window upper
    // becomes 170 and the sidebar stays fixed.
    const float upper = std::min(kSidebarMax, std::max(kSidebarMin, room - settings.list_width));
    settings.sidebar_width = std::clamp(x, kSidebarMin, upper);
  } else {
    // The pointer x is from the window's left edge, so the sidebar width (0 when collapsed) is
    // subtracted. With sidebar 200, x 520 and room 780, the width is 320 under an upper of 560.
    const float s = sidebar_collapsed ? 0.0f : settings.sidebar_width;
    const float upper = std::min(kListMax, std::max(kListMin, room - s));
    settings.list_width = std::clamp(x - s, kListMin, upper);
  }
  cx.notify();
}

void Vorn::end_column_drag(const ui::MouseUpEvent&, ui::Window&, Context& cx) {
  // The drag is ended in every case. Widths are saved only if a drag was actually running, so a
  // stray mouse-up writes nothing.
  if (std::exchange(column_drag, ColumnDrag::None) == ColumnDrag::None) return;
  persist_column_widths(*this);
  cx.notify();
}

}  // namespace vorn::app
