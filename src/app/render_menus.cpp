/*
 * Builds the two popup menus and the state changes that open them: the header menu under the "⋯"
 * button and the per-note item menu. Each is an anchored popup at a stored point
 * (header_menu_anchor or item_menu->position) kept 8 px inside the window, so both render methods
 * must only run while that state is set. Entries act on a left mouse-down. The item menu also
 * takes focus through item_menu_focus, so its key context's actions reach the same command
 * functions its entries call. A press outside either popup clears its state. The study-mode toggle
 * offered by the header menu is defined here too.
 */
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/palette.h"
#include "app/vorn.h"
#include "base/process_values.h"
#include "base/strings.h"
#include "input/theme.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// Minimum gap between a popup and each window edge; anchored() shifts the popup to keep it, as the
// snapping test measures with 1160 - 8.
constexpr float kWindowMargin = 8;
// Fixed popup widths in px, which the snapping test checks as 190 and 210.
constexpr float kHeaderMenuWidth = 190;
constexpr float kItemMenuWidth = 210;

// The shared popup look, taking no press through to what lies beneath.
ui::Div popup(float width) {
  ui::Div menu = palette::popup_box(width);
  menu.font_family("Geist").block_mouse();
  return menu;
}

// A 1 px rule in the toolbar border colour, with 4 px above and below and inset 8 px from each
// side.
ui::Div separator() {
  return ui::div().h(1).mt(4).mb(4).ml(8).mr(8).bg(input::toolbar_border_colour());
}

// `label`, with " (n)" when the entry acts on more than one note.
std::string counted(std::string_view label, std::size_t n) {
  // n = 3 gives "Copy (3)". An n of 1 or 0 keeps the bare label, so a lone note reads "Copy".
  return n > 1 ? str_cat(label, " (", n, ")") : std::string(label);
}

// A left press on an entry runs `f(view, window, cx)`.
template <class F>
ui::MouseDownListener on_press(Cx& cx, F f) {
  // The event itself is dropped; entries need only the view, window and context.
  return cx.listener<ui::MouseDownEvent>(
      [f](Vorn& v, const ui::MouseDownEvent&, ui::Window& w, Cx& c) { f(v, w, c); });
}

// What the item menu shows of its note: a note no longer listed counts as
// not done, not pinned, in no category.
struct MenuNote {
  std::int64_t id = 0;
  bool done = false;
  bool pinned = false;
  std::string section;
};

// Scans list.notes linearly for the id, so only notes the current list shows are found. A done
// note filtered out of the list is therefore labelled not done and unpinned. Its section is empty,
// which keeps every non-empty category under MOVE TO.
MenuNote menu_note(const ListState& list, std::int64_t id) {
  for (const store::ItemRow& row : list.notes) {
    if (row.id == id) return {id, row.done, row.pinned, std::string(row.section())};
  }
  return {.id = id};
}

// The item menu's commands, shared by its entries and its key actions. Each
// closes the menu, except that Edit only drops it: the editor takes the focus.
void menu_copy(Vorn& v, std::int64_t id, ui::Window& w, Cx& cx) {
  v.copy_selected_notes(id, w, cx);
  v.close_item_menu(w, cx);
}
void menu_copy_list(Vorn& v, std::int64_t id, ui::Window& w, Cx& cx) {
  v.copy_as_list(id, w, cx);
  v.close_item_menu(w, cx);
}
void menu_toggle_done(Vorn& v, std::int64_t id, ui::Window& w, Cx& cx) {
  v.toggle_done_targets(id, w, cx);
  v.close_item_menu(w, cx);
}
void menu_edit(Vorn& v, std::int64_t id, ui::Window& w, Cx& cx) {
  // Resetting the member directly bypasses close_item_menu. The cx.notify() below marks the view
  // for redraw, since resetting the optional does not.
  v.item_menu.reset();
  // The notes window shows no in-place field: its detail pane is the editor.
  if (v.settings.expanded) {
    v.open_note(id, w, cx);
  } else {
    v.begin_edit_note(id, w, cx);
  }
  cx.notify();
}
void menu_delete(Vorn& v, std::int64_t id, ui::Window& w, Cx& cx) {
  v.trash_targets(id, w, cx);
  v.close_item_menu(w, cx);
}

// Runs `command` on the open item menu's note.
template <class A>
std::function<void(const A&, ui::Window&, ui::App&)> menu_action(
    Cx& cx, void (*command)(Vorn&, std::int64_t, ui::Window&, Cx&)) {
  // The note id is read from item_menu when the action fires. When no item menu is open the action
  // does nothing, so a key that still reaches this listener after the menu is gone has no effect.
  return cx.listener<A>([command](Vorn& v, const A&, ui::Window& w, Cx& c) {
    if (v.item_menu) command(v, v.item_menu->note, w, c);
  });
}

}  // namespace

// Requires header_menu_anchor to be set, because the popup is positioned at *header_menu_anchor.
ui::AnyElement Vorn::render_header_menu(ui::Window&, Context& cx) {
  ui::Div menu = popup(kHeaderMenuWidth);
  menu.id("header-menu")
      .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
          [](Vorn& v, const ui::MouseDownEvent& e, ui::Window& w, Cx& c) {
            // A press on the "⋯" button itself is its click's to close.
            const ui::ElementRecord* button = w.find_element("menu-button");
            // Without this return, the press would clear the anchor first. The button's click
            // would then find no menu and reopen it through toggle_header_menu.
            if (button && button->bounds.contains(e.position)) return;
            v.header_menu_anchor.reset();
            c.notify();
          }));
  // Every entry but a running import closes the menu as it acts.
  auto entry = [&](std::string label, auto act) {
    menu.child(menu_row(std::move(label), cx)
                   .on_mouse_down(ui::MouseButton::left,
                                  on_press(cx, [act](Vorn& v, ui::Window& w, Cx& c) {
                                    // The anchor is cleared before act runs, so the action already
                                    // sees the menu closed. notify follows so the popup disappears
                                    // even when act does not notify.
                                    v.header_menu_anchor.reset();
                                    act(v, w, c);
                                    c.notify();
                                  })));
  };
  // Flips the filter and reloads the list, so done notes appear or vanish at once.
  entry(list.show_completed ? "Hide completed" : "Show completed", [](Vorn& v, ui::Window&, Cx& c) {
    v.list.show_completed = !v.list.show_completed;
    v.reload(c);
  });
  entry("Clear completed", [](Vorn& v, ui::Window&, Cx& c) {
    (void)store::trash_done_items(v.store);
    v.reload(c);
  });
  // Floating is offered only in the compact panel. The platform call below also passes
  // float_on_top && !expanded, so the notes window is never asked to float.
  if (!settings.expanded) {
    entry(float_on_top ? "Stop floating on top" : "Float on top", [](Vorn& v, ui::Window&, Cx&) {
      v.float_on_top = !v.float_on_top;
      // The flag flips first and the platform call follows immediately, so the window level
      // changes in the same press; the test sees set_always_on_top true and then false.
      platform::set_float_on_top(v.services.integration.desktop().app_windows,
                                 v.float_on_top && !v.settings.expanded);
    });
  }
  entry(settings.expanded ? "Compact panel" : "Expand to notes app",
        [](Vorn& v, ui::Window& w, Cx& c) { v.toggle_mode(w, c); });
  // The label reads dictation_running() at render time and the action reads it again at press
  // time, so a press acts on the state current when it happens.
  entry(dictation_running() ? "Stop transcribing" : "Transcribe conversation",
        [](Vorn& v, ui::Window&, Cx&) {
          if (dictation_running()) {
            v.services.integration.stop_dictation();
          } else {
            v.services.integration.start_dictation("both");
          }
        });
  entry(settings.study_mode ? "Study mode: on" : "Study mode: off",
        [](Vorn& v, ui::Window& w, Cx& c) { v.toggle_study_mode(w, c); });
  // A running import shows an inert row with no press handler, so pressing it neither acts nor
  // clears the anchor.
  if (importing_notes) {
    menu.child(menu_row("Importing…", cx));  // does nothing, and the menu stays
  } else {
    entry("Import from Apple Notes…",
          [](Vorn& v, ui::Window& w, Cx& c) { v.start_notes_import(w, c); });
  }
  return ui::anchored()
      .position(*header_menu_anchor)
      .window_margin(kWindowMargin)
      .child(std::move(menu));
}

// Requires item_menu to be set, because its note and position are read unguarded. Every render
// recomputes the inputs: n from the targets for the note (the selection's size when it holds the
// note, else 1, as the tests show), the note's attachments, and the Move to categories taken from
// section_counts minus the note's own section.
ui::AnyElement Vorn::render_item_menu(ui::Window&, Context& cx) {
  const MenuNote note = menu_note(list, item_menu->note);
  const std::size_t n = targets_for(list, note.id).size();
  const std::vector<std::string> attachments = store::attachments_for(store, note.id);
  std::vector<std::string> categories;
  // A failed section_counts leaves categories empty, which hides the whole MOVE TO block.
  if (auto counts = store::section_counts(store)) {
    for (const store::SectionCount& c : *counts) {
      if (c.section != note.section) categories.push_back(c.section);
    }
  }

  ui::Div menu = popup(kItemMenuWidth);
  // The key context and focus tracking tie the ItemMenu key bindings to this popup.
  // open_item_menu_at focuses item_menu_focus so those actions dispatch here.
  menu.id("item-menu")
      .key_context(std::string(kItemMenuContext))
      .track_focus(item_menu_focus)
      .on_mouse_down_out(
          cx.listener<ui::MouseDownEvent>([](Vorn& v, const ui::MouseDownEvent&, ui::Window& w,
                                             Cx& c) { v.close_item_menu(w, c); }))
      .on_action<item_menu::MenuCopy>(menu_action<item_menu::MenuCopy>(cx, menu_copy))
      .on_action<item_menu::MenuCopyList>(menu_action<item_menu::MenuCopyList>(cx, menu_copy_list))
      .on_action<item_menu::MenuToggleDone>(
          menu_action<item_menu::MenuToggleDone>(cx, menu_toggle_done))
      .on_action<item_menu::MenuEdit>(menu_action<item_menu::MenuEdit>(cx, menu_edit))
      .on_action<item_menu::MenuDelete>(menu_action<item_menu::MenuDelete>(cx, menu_delete))
      .on_action<item_menu::MenuClose>(
          cx.listener<item_menu::MenuClose>([](Vorn& v, const item_menu::MenuClose&, ui::Window& w,
                                               Cx& c) { v.close_item_menu(w, c); }));

  // The id is copied into each entry's closure, so a press acts on the note this frame was built
  // for.
  const std::int64_t id = note.id;
  auto entry = [&](std::string label, std::optional<std::string> hint, bool danger, auto act) {
    menu.child(item_menu_entry(std::move(label), std::move(hint), danger, cx)
                   .on_mouse_down(ui::MouseButton::left,
                                  on_press(cx, [act, id](Vorn& v, ui::Window& w, Cx& c) {
                                    act(v, id, w, c);
                                  })));
  };
  // The commands that only close the menu after their work.
  auto closing = [](auto work) {
    return [work](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
      work(v, target, w, c);
      v.close_item_menu(w, c);
    };
  };

  // The hints are display text only; the keys themselves come from the bindings for the ItemMenu
  // context.
  entry(counted("Copy", n), "Ctrl+C", false, menu_copy);
  entry(counted("Copy as List", n), "⇧Ctrl+C", false, menu_copy_list);
  // Only the first attachment's path is captured, so a note with several attachments copies the
  // first.
  if (!attachments.empty()) {
    entry("Copy image", std::nullopt, false,
          closing([path = attachments.front()](Vorn& v, std::int64_t, ui::Window& w, Cx& c) {
            v.copy_attachment_image(path, w, c);
          }));
  }
  menu.child(separator());
  entry(counted(note.done ? "Mark as not done" : "Mark as Done", n), "Space", false,
        menu_toggle_done);
  // The trash view adds Restore and Delete forever to the ordinary entries, followed by a
  // separator of their own.
  if (list.trash_view) {
    entry("Restore", std::nullopt, false,
          closing([](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
            v.restore_targets(target, w, c);
          }));
    entry("Delete forever", std::nullopt, true,
          closing([](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
            v.delete_targets_forever(target, w, c);
          }));
    menu.child(separator());
  }
  // Export and share close the menu first: the save panel and the picker come next.
  entry("Export markdown…", std::nullopt, false,
        [](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
          v.close_item_menu(w, c);
          v.export_notes(target, w, c);
        });
  entry("Share…", std::nullopt, false, [](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
    v.close_item_menu(w, c);
    v.share_targets(target, w, c);
  });
  menu.child(separator());
  // Edit uses menu_edit directly rather than closing(), because it drops the menu without
  // close_item_menu.
  entry("Edit", "↩", false, menu_edit);
  entry(note.pinned ? "Unpin" : "Pin to screen", std::nullopt, false,
        closing([](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
          v.toggle_pin(target, w, c);
        }));
  if (!categories.empty()) {
    menu.child(separator());
    menu.child(ui::div()
                   .pt(6)
                   .pb(2)
                   .padding_x(12)
                   .text_size(10)
                   .text_colour(palette::tertiary_text())
                   .child("MOVE TO"));
    // Each entry's closure captures its own copy of the category name, so it stays valid after
    // this local vector is gone.
    for (std::string& category : categories) {
      entry(category, std::nullopt, false,
            closing([category](Vorn& v, std::int64_t target, ui::Window& w, Cx& c) {
              v.move_targets_to_section(target, category, w, c);
            }));
    }
  }
  menu.child(separator());
  entry(counted("Delete", n), "⌫", true, menu_delete);

  return ui::anchored()
      .position(item_menu->position)
      .window_margin(kWindowMargin)
      .child(std::move(menu));
}

// If the menu is open, any event closes it. Otherwise the menu opens at the button's bottom-left
// corner when the click came from the keyboard and the button can be found, so it drops below the
// button. In every other case it opens at the click's position.
void Vorn::toggle_header_menu(const ui::ClickEvent& event, ui::Window& w, Context& cx) {
  if (header_menu_anchor) {
    header_menu_anchor.reset();
  } else if (const ui::ElementRecord* button = w.find_element("menu-button");
             event.from_keyboard && button) {
    header_menu_anchor = ui::Point{button->bounds.left(), button->bounds.bottom()};
  } else {
    header_menu_anchor = event.position();
  }
  cx.notify();
}

void Vorn::open_item_menu_at(std::int64_t id, ui::Point position, ui::Window& w, Context& cx) {
  // Replaces any menu already open, so opening on another note moves the menu there.
  item_menu = ItemMenuState{.note = id, .position = position};
  // Focusing the menu activates its key context, so the Space, Backspace and copy keys act on this
  // note until the menu closes.
  item_menu_focus.focus(w);
  cx.notify();
}

// The label doubles as the element id, which is how rows are found by label. When a hint is given,
// justify_between pushes it to the far side of the row.
ui::Div Vorn::item_menu_entry(std::string label, std::optional<std::string> hint, bool danger,
                              Context&) {
  ui::Div row = ui::div();
  row.id(label)
      .flex_row()
      .items_center()
      .justify_between()
      .gap(16)
      .padding_y(6)
      .padding_x(12)
      .rounded(7)
      .text_size(12.5f)
      .text_colour(danger ? palette::danger_red() : palette::primary_text())
      .cursor_pointer()
      .child(ui::div().child(std::move(label)));
  if (hint) {
    row.child(
        ui::div().text_size(11).text_colour(palette::tertiary_text()).child(std::move(*hint)));
  }
  input::hover_fill_style(row);
  return row;
}

// Uses the same label-as-id scheme as item_menu_entry, with no hint and 7 px rather than 6 px of
// vertical padding.
ui::Div Vorn::menu_row(std::string label, Context&) {
  ui::Div row = ui::div();
  row.id(label)
      .padding_y(7)
      .padding_x(12)
      .rounded(7)
      .text_size(12.5f)
      .text_colour(palette::primary_text())
      .cursor_pointer()
      .child(std::move(label));
  input::hover_fill_style(row);
  return row;
}

// Turning the mode off ignores the platform call's result and saves false regardless, then shows a
// toast.
void Vorn::toggle_study_mode(ui::Window&, Context& cx) {
  platform::Integration& integration = services.integration;
  auto show = [&](std::string_view text) {
    integration.show_toast(text, platform::ToastStyle::plain, platform::ToastDismissal::automatic);
  };
  if (settings.study_mode) {
    (void)integration.set_study_mode(false);
    persist_keys([](store::Settings& s) { s.study_mode = false; });
    show("Study mode off");
    cx.notify();
    return;
  }
  // Without accessibility trust, the method only shows the system prompt and returns before
  // notify. Nothing is saved, so the row still reads off.
  if (!integration.desktop().accessibility.is_trusted()) {
    (void)platform::prompt_accessibility(integration.desktop().accessibility);
    return;
  }
  // Without the event tap study mode is not on: nothing is saved or said.
  if (integration.set_study_mode(true)) {
    persist_keys([](store::Settings& s) { s.study_mode = true; });
    show("Study mode on");
  }
  // notify runs whether or not the event tap started, so the row's label is redrawn either way.
  cx.notify();
}

}  // namespace vorn::app
