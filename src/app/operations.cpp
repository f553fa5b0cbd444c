// What the main view does to notes: creating, opening, saving, closing,
// editing in place, the trash, done marks, pins, categories, the search and
// the subscribers of its inputs. Store errors are dropped: the operation goes
// on with its remaining steps.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/attachments.h"
#include "app/vorn.h"
#include "base/unicode.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;
using input::TextInputEvent;

// The time without further edits before an autosave runs.
constexpr std::chrono::milliseconds kAutosavePause{400};

// The trimmed text of `field`.
std::string trimmed_content(Cx& cx, const ui::Entity<input::TextInput>& field) {
  // Copies the trimmed text, so the result does not depend on the field's buffer afterwards.
  return std::string(trim_white_space(cx.app().read(field).content.view()));
}

void focus_input(Cx& cx, ui::Window& w, const ui::Entity<input::TextInput>& field) {
  cx.app().read(field).focus_handle.focus(w);
}

void clear_input(Cx& cx, const ui::Entity<input::TextInput>& field) {
  cx.app().update(field, [](input::TextInput& in, input::TextInput::Context& c) { in.clear(c); });
}

bool holds_text(Cx& cx, const ui::Entity<input::TextInput>& field) {
  return !cx.app().read(field).content.view().empty();
}

// The pointer points into `list.notes` and goes stale at the next reload. The result is null when
// the id is not listed.
const store::ItemRow* listed_row(const ListState& list, std::int64_t id) {
  auto found = std::ranges::find(list.notes, id, &store::ItemRow::id);
  return found == list.notes.end() ? nullptr : &*found;
}

// The list for the current filters, drawn again.
void reload_and_redraw(Vorn& v, Cx& cx) {
  v.reload(cx);
  cx.notify();
}

// A root listener running `method` on the view in its window.
template <class A>
void listen(ui::Div& root, Cx& cx, void (Vorn::*method)(ui::Window&, Cx&)) {
  // Binds one member function to one action. The action's payload is ignored.
  root.on_action<A>(
      cx.listener<A>([method](Vorn& v, const A&, ui::Window& w, Cx& c) { (v.*method)(w, c); }));
}

}  // namespace

// --- Root listeners --------------------------------------------------------------------

void Vorn::attach_root_listeners(ui::Div& root, Context& cx) {
  listen<vorn_app::NewNote>(root, cx, &Vorn::new_note_or_focus_capture);
  listen<vorn_app::FocusSearch>(root, cx, &Vorn::focus_or_open_search);
  listen<vorn_app::TrashNote>(root, cx, &Vorn::trash_note);
  listen<vorn_app::CloseNote>(root, cx, &Vorn::close_note);
  listen<vorn_app::NextNote>(root, cx, &Vorn::open_next_note);
  listen<vorn_app::PrevNote>(root, cx, &Vorn::open_previous_note);
  listen<vorn_app::ToggleMode>(root, cx, &Vorn::toggle_mode);
  // The first selected note takes precedence over the open note. With neither, the action does
  // nothing.
  root.on_action<vorn_app::ExportNote>(cx.listener<vorn_app::ExportNote>(
      [](Vorn& v, const vorn_app::ExportNote&, ui::Window& w, Cx& c) {
        if (!v.list.selection.empty()) {
          v.export_notes(v.list.selection.front(), w, c);
        } else if (v.open) {
          v.export_notes(v.open->id, w, c);
        }
      }));
  // Dropped files go to on_paths_dropped.
  root.on_drop(cx.listener<ui::FileDropEvent>([](Vorn& v, const ui::FileDropEvent& e, ui::Window& w,
                                                 Cx& c) { v.on_paths_dropped(e, w, c); }));
}

// --- Creating notes ----------------------------------------------------------------------

void Vorn::new_note(ui::Window& w, Context& cx) {
  // The new note goes into the category being viewed, or into the default section when no category
  // is chosen.
  const std::string section = list.category_filter.value_or(default_section);
  // The id of this insert: another window may have inserted since.
  auto id = store::add_item_returning_id(store, "", section);
  // If the insert fails, nothing is reloaded and nothing opens.
  if (!id) return;
  // The list is reloaded before opening, so the new note's row is already listed when its editor
  // takes the focus.
  reload(cx);
  open_note(*id, w, cx);
}

void Vorn::new_note_or_focus_capture(ui::Window& w, Context& cx) {
  // Whether the window is expanded decides between a new note and focusing the capture field.
  if (settings.expanded) {
    new_note(w, cx);
  } else {
    focus_input(cx, w, capture_input);
  }
}

void Vorn::submit_capture_input(const TextInputEvent& event, ui::Window&, Context& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      return;
    case TextInputEvent::Submit: {
      const std::string text = trimmed_content(cx, capture_input);
      // Blank or whitespace-only text adds nothing and leaves the field as it is.
      if (text.empty()) return;
      // A leading category prefix picks the section, and the rest becomes the body. Without a
      // prefix, the note goes into the default section.
      auto [section, body] = split_category_prefix(text, default_section);
      auto id = store::add_item_returning_id(store, body, section);
      if (!id) return;  // the text stays in the composer
      // Attachments are copied only after the insert has produced the note's id.
      copy_attachments(*id, cx);
      // The field is cleared and its placeholder reset only after a successful insert.
      cx.app().update(capture_input, [](input::TextInput& in, input::TextInput::Context& c) {
        in.set_placeholder(capture_placeholder(), c);
        in.clear(c);
      });
      reload_and_redraw(*this, cx);
      return;
    }
    case TextInputEvent::Cancel:
      // Cancel works in two stages: an empty field with a selection clears the selection only;
      // otherwise the field's text is cleared and the selection stays.
      if (!holds_text(cx, capture_input) && !list.selection.empty()) {
        list.selection.clear();
        cx.notify();
        return;
      }
      clear_input(cx, capture_input);
      return;
  }
}

// --- Opening, saving, closing ---------------------------------------------------------

void Vorn::open_note(std::int64_t id, ui::Window& w, Context& cx) {
  // The current note is saved first, so switching notes keeps what was typed and trashes a note
  // that was emptied.
  save_open_note(cx);
  auto text = store::item_text(store, id);
  // If the text cannot be read, the earlier note is saved but stays open.
  if (!text) return;
  // Markdown is rendered in the editor only when the syntax is set to be hidden.
  const bool rendered = !settings.show_markdown_syntax;
  auto editor = cx.app().make<input::TextInput>(
      [&](input::TextInput::Context& c) { return new_note_editor(c, std::move(*text), rendered); });
  subscribe_in_window(cx, editor, &Vorn::on_note_editor_event);
  focus_input(cx, w, editor);
  // Replacing `open` drops the previous editor.
  open = OpenNote{.id = id, .editor = std::move(editor)};
  cx.notify();
}

// If no note is open, or the open note is not listed, the first note opens.
void Vorn::open_next_note(ui::Window& w, Context& cx) {
  const std::size_t n = list.notes.size();
  if (n == 0) return;
  std::size_t next = 0;
  if (open) {
    auto found = std::ranges::find(list.notes, open->id, &store::ItemRow::id);
    if (found != list.notes.end()) {
      // The result is clamped at the last row: with 3 notes and index 2 open, min(3, 2) = 2, so
      // the last note is reopened.
      next = std::min(static_cast<std::size_t>(found - list.notes.begin()) + 1, n - 1);
    }
  }
  open_note(list.notes[next].id, w, cx);
}

void Vorn::open_previous_note(ui::Window& w, Context& cx) {
  const std::size_t n = list.notes.size();
  if (n == 0) return;
  // If no note is open, or the open note is not listed, the last note opens.
  std::size_t previous = n - 1;
  if (open) {
    auto found = std::ranges::find(list.notes, open->id, &store::ItemRow::id);
    if (found != list.notes.end()) {
      const auto i = static_cast<std::size_t>(found - list.notes.begin());
      // At the first row, the same note is reopened instead of wrapping around.
      previous = i == 0 ? 0 : i - 1;
    }
  }
  open_note(list.notes[previous].id, w, cx);
}

void Vorn::save_open_note(Context& cx) {
  if (!open) return;
  const std::string text = trimmed_content(cx, open->editor);
  if (!text.empty()) {
    // The store is written only when the text differs from what is stored.
    if (store::item_text(store, open->id) != text) (void)store::update_text(store, open->id, text);
    return;
  }
  // An emptied note goes, unless files hang on it.
  if (store::attachments_for(store, open->id).empty()) (void)store::trash_item(store, open->id);
}

// Differs from save_open_note in that it never trashes an emptied note, and it reloads the list
// only after it has written.
void Vorn::autosave_open_note(Context& cx) {
  if (!open) return;
  const std::string text = trimmed_content(cx, open->editor);
  if (text.empty()) return;  // never a trash while typing
  if (store::item_text(store, open->id) == text) return;
  (void)store::update_text(store, open->id, text);
  reload_and_redraw(*this, cx);
}

void Vorn::on_note_editor_event(const TextInputEvent& event, ui::Window&, Context& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      // Each change bumps the counter and schedules a check. Only the check that carries the
      // latest count writes.
      ++edit_counter;
      task_autosave_debounce(edit_counter, cx);
      return;
    // Submit saves at once, whether or not a pause has passed.
    case TextInputEvent::Submit:
      save_open_note(cx);
      reload_and_redraw(*this, cx);
      return;
    case TextInputEvent::Cancel:
      return;
  }
}

void Vorn::task_autosave_debounce(std::uint64_t counter, Context& cx) {
  // Never cancelled: a later edit's pause finds the counter moved on.
  cx.after(kAutosavePause, [counter](Vorn& v, Cx& c) {
      // The counter is captured by value, so each pause carries the count from the moment it was
      // scheduled.
      v.autosave_if_current(counter, c);
    }).detach();
}

void Vorn::autosave_if_current(std::uint64_t counter, Context& cx) {
  // For example, edits 5 and 6 made within 400 ms: the pause for 5 finds the counter at 6 and does
  // nothing, and only the pause for 6 saves.
  if (edit_counter == counter) autosave_open_note(cx);
}

void Vorn::close_note(ui::Window& w, Context& cx) {
  // Each call undoes one layer: first any open menu, then the selection, and only then the open
  // note.
  if (header_menu_anchor || item_menu || paragraph_menu_open) {
    header_menu_anchor.reset();
    item_menu.reset();
    paragraph_menu_open = false;
    cx.notify();
    return;
  }
  if (!list.selection.empty()) {
    list.selection.clear();
    cx.notify();
    return;
  }
  if (!open) return;
  // The note is saved before the editor is dropped, and an emptied note is trashed.
  save_open_note(cx);
  open.reset();
  // The board, the focus and the list go with the note: focus returns to the main view and the
  // list reloads.
  embedded_drawer.reset();
  main_focus.focus(w);
  reload_and_redraw(*this, cx);
}

// Saves and closes the note and the paragraph menu, but does not touch the board or the focus.
void Vorn::close_detail(ui::Window&, Context& cx) {
  save_open_note(cx);
  open.reset();
  paragraph_menu_open = false;
  reload_and_redraw(*this, cx);
}

// --- Editing in place ----------------------------------------------------------------------

void Vorn::begin_edit_note(std::int64_t id, ui::Window& w, Context& cx) {
  // A field that gives way to another keeps what was typed into it.
  if (inline_edit) {
    const std::string earlier = trimmed_content(cx, inline_edit->field);
    // An empty earlier field leaves its stored text unchanged.
    if (!earlier.empty()) (void)store::update_text(store, inline_edit->id, earlier);
  }
  auto text = store::item_text(store, id);
  // If the text cannot be read, the earlier field is still replaced below.
  if (!text) return;
  const bool rendered = !settings.show_markdown_syntax;
  auto field = cx.app().make<input::TextInput>([&](input::TextInput::Context& c) {
    return new_edit_note_input(c, std::move(*text), rendered);
  });
  subscribe_in_window(cx, field, &Vorn::on_edit_field_event);
  focus_input(cx, w, field);
  inline_edit = InlineEdit{.id = id, .field = std::move(field)};
  cx.notify();
}

void Vorn::on_edit_field_event(const TextInputEvent& event, ui::Window& w, Context& cx) {
  switch (event) {
    case TextInputEvent::Submit:
      save_edit_note(w, cx);
      return;
    case TextInputEvent::Cancel:
      // Cancel drops the field without saving what was typed.
      inline_edit.reset();
      focus_input(cx, w, capture_input);
      cx.notify();
      return;
    case TextInputEvent::Changed:
      return;
  }
}

void Vorn::save_edit_note(ui::Window& w, Context& cx) {
  // The edit is taken out first, so a second Submit finds nothing and returns.
  std::optional<InlineEdit> edit = std::exchange(inline_edit, std::nullopt);
  if (!edit) return;
  const std::string text = trimmed_content(cx, edit->field);
  // An emptied field writes nothing and keeps the stored text.
  if (!text.empty()) (void)store::update_text(store, edit->id, text);
  focus_input(cx, w, capture_input);
  reload_and_redraw(*this, cx);
}

// --- Trash, restore, delete ----------------------------------------------------------------

void Vorn::trash_note(ui::Window&, Context& cx) {
  // The selection is the target when there is one; otherwise the open note is, and with neither
  // the call does nothing.
  std::vector<std::int64_t> ids = list.selection;
  if (ids.empty()) {
    if (!open) return;
    ids.push_back(open->id);
  }
  // The editor goes below; typing in a note that stays must not go with it.
  if (open && std::ranges::find(ids, open->id) == ids.end()) (void)flush_open_note(cx.app());
  // Each id is trashed on its own, and a failure does not stop the rest.
  for (const std::int64_t id : ids) (void)store::trash_item(store, id);
  list.selection.clear();
  // The open note is closed even when it was not trashed, which is why it was saved first.
  open.reset();
  reload_and_redraw(*this, cx);
}

void Vorn::trash_targets(std::int64_t id, ui::Window&, Context& cx) {
  // Unlike trash_note, this leaves the open note and its editor in place.
  for (const std::int64_t target : targets_for(list, id)) (void)store::trash_item(store, target);
  list.selection.clear();
  reload_and_redraw(*this, cx);
}

void Vorn::restore_targets(std::int64_t id, ui::Window& w, Context& cx) {
  for (const std::int64_t target : targets_for(list, id)) {
    (void)store::restore_item(store, target);
  }
  list.selection.clear();
  close_item_menu(w, cx);
  reload_and_redraw(*this, cx);
}

void Vorn::delete_targets_forever(std::int64_t id, ui::Window& w, Context& cx) {
  const std::vector<std::int64_t> targets = targets_for(list, id);
  for (const std::int64_t target : targets) (void)store::delete_item_forever(store, target);
  // Nothing may keep writing into a note that no longer exists.
  if (open && std::ranges::find(targets, open->id) != targets.end()) {
    open.reset();
    embedded_drawer.reset();
  }
  list.selection.clear();
  close_item_menu(w, cx);
  reload_and_redraw(*this, cx);
}

// --- Done, pin, move -------------------------------------------------------------------------

void Vorn::toggle_done_targets(std::int64_t id, ui::Window&, Context& cx) {
  for (const std::int64_t target : targets_for(list, id)) {
    // Only listed notes are toggled, because their done state is read from the list. A target that
    // is not listed is skipped.
    if (const store::ItemRow* row = listed_row(list, target)) {
      (void)store::set_done(store, target, !row->done);
    }
  }
  list.selection.clear();
  reload_and_redraw(*this, cx);
}

void Vorn::toggle_pin(std::int64_t id, ui::Window&, Context& cx) {
  const store::ItemRow* row = listed_row(list, id);
  // A note that is not listed counts as unpinned, so toggling it pins it.
  const bool pinned = !(row && row->pinned);
  (void)store::set_pinned(store, id, pinned);
  // Pinned windows are views of their own: made and dropped outside this update.
  cx.app().defer([pins = services.pins, id, pinned](ui::App& app) {
    if (pinned) {
      pin::open_pin_window_for(app, pins, id);
    } else {
      pin::close_pin_windows_for(app, id);
    }
  });
  reload_and_redraw(*this, cx);
}

void Vorn::move_targets_to_section(std::int64_t id, std::string section, ui::Window&, Context& cx) {
  for (const std::int64_t target : targets_for(list, id)) {
    (void)store::move_to_section(store, target, section);
  }
  list.selection.clear();
  reload_and_redraw(*this, cx);
}

// --- Search ------------------------------------------------------------------------------------

void Vorn::focus_search(ui::Window& w, Context& cx) {
  // The counter rises each time search is opened.
  search_open = true;
  ++search_counter;
  focus_input(cx, w, search_input);
  cx.notify();
}

void Vorn::focus_or_open_search(ui::Window& w, Context& cx) {
  if (search_open) {
    focus_input(cx, w, search_input);
  } else {
    focus_search(w, cx);
  }
}

void Vorn::close_search(ui::Window& w, Context& cx) {
  search_open = false;
  // Clearing the query before the reload lets the list return to the plain filters.
  clear_input(cx, search_input);
  focus_input(cx, w, capture_input);
  reload_and_redraw(*this, cx);
}

void Vorn::on_search_input_event(const TextInputEvent& event, ui::Window& w, Context& cx) {
  switch (event) {
    case TextInputEvent::Changed:
      // Every change to the query reloads the list, with no pause.
      reload_and_redraw(*this, cx);
      return;
    case TextInputEvent::Submit:
      return;
    case TextInputEvent::Cancel:
      // Cancel works in two stages: the first clears the query, and the second closes the search.
      if (holds_text(cx, search_input)) {
        clear_input(cx, search_input);
      } else {
        close_search(w, cx);
      }
      return;
  }
}

// --- Menus and the embedded board ----------------------------------------------------------

void Vorn::close_item_menu(ui::Window& w, Context& cx) {
  item_menu.reset();
  // Focus returns to the capture field when the menu closes.
  focus_input(cx, w, capture_input);
  cx.notify();
}

void Vorn::on_drawer_event(const drawer::DrawerDone&, ui::Window&, Context& cx) {
  // When the board reports that it is done, it is dropped and the list is reloaded.
  embedded_drawer.reset();
  reload_and_redraw(*this, cx);
}

}  // namespace vorn::app
