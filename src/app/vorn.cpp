/*
 * Builds the main view, draws its root element, switches between its two layouts, and writes note
 * text and settings keys to the store. The constructor opens the store and fills the note list,
 * either from reads begun at startup or by a full reload. It then subscribes the search and
 * capture inputs, focuses the capture input and starts the check and poll tasks. Render shows
 * either the welcome page or the layout, then stacks whichever overlays are set. Flushing the
 * editor is tied to the view's release, so changed editor text is written when the view ends.
 */
#include "app/vorn.h"

#include <atomic>
#include <utility>

#include "app/actions.h"
#include "app/startup_reads.h"
#include "app/window_sizes.h"
#include "base/fatal.h"
#include "base/unicode.h"
#include "input/theme.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// A store that fails to open ends the program, so every Vorn holds an open store. The member
// initializer depends on `services` being declared, and so built, before `store`.
store::Store open_or_stop(const platform::StoreOpener& open_store) {
  auto opened = open_store();
  if (!opened) fatal("failed to open local store");
  return std::move(*opened);
}

template <class Build>
ui::Entity<input::TextInput> make_input(Cx& cx, Build build) {
  // Creates the input entity in the app from a builder function such as new_search_input.
  return cx.app().make<input::TextInput>(std::move(build));
}

}  // namespace

Vorn::Vorn(ui::Window& view_window, Context& cx, VornServices view_services)
    : services(std::move(view_services)),
      store(open_or_stop(services.open_store)),
      // One read serves every step that reads the file at construction.
      settings(store::load_settings()),
      window(view_window.handle()),
      search_input(make_input(cx, new_search_input)),
      capture_input(make_input(cx, new_capture_input)),
      download_progress(std::make_shared<std::atomic<std::uint8_t>>(0)),
      main_focus(cx.focus_handle()),
      item_menu_focus(cx.focus_handle()) {
  using Filled = StartupReads::Filled;
  StartupReads* reads = services.startup_reads;
  const Filled filled = reads ? reads->fill(list, settings) : Filled::no;
  // With no startup reads, or none that filled the list, the list is loaded from the store with an
  // empty search text, since the search input starts empty.
  if (filled == Filled::no) app::reload(list, store, settings, "");
  if (filled == Filled::newest_only) {
    // The rest of the list before the window takes any input.
    cx.app().after_next_frame([weak = cx.weak(), reads](ui::App& app) {
      // The weak handle skips the update if the view is already gone. If `complete` fails, a full
      // reload replaces the partial list, and `notify` redraws in either case.
      weak.update(app, [reads](Vorn& view, Context& c) {
        if (!reads->complete(view.list)) app::reload(view.list, view.store, view.settings, "");
        c.notify();
      });
    });
  }
  subscribe_in_window(cx, search_input, &Vorn::on_search_input_event);
  subscribe_in_window(cx, capture_input, &Vorn::submit_capture_input);
  cx.app().read(capture_input).focus_handle.focus(view_window);
  task_startup_check(cx);
  task_periodic_check(cx);
  task_main_poll(cx);
  welcome_shown = !settings.welcomed;
  offered_version = settings.update_available;
  permissions = platform::permission_state(services.integration.desktop());
  // Typing is never lost when the window goes, whoever closes it.
  cx.app()
      .observe_release(cx.entity(),
                       ui::UniqueFunction<void(Vorn&, ui::App&)>(
                           [](Vorn& view, ui::App& app) { (void)view.flush_open_note(app); }))
      .detach();
}

ui::AnyElement Vorn::render(ui::Window& w, Context& cx) {
  // The welcome page replaces the whole layout, so the root listeners and overlays are not
  // attached while it shows.
  if (welcome_shown) return render_welcome_page(w, cx);
  ui::Div root = ui::div();
  root.relative()
      .size_full()
      .flex_col()
      .bg(input::glass_background())
      .font_family("Geist")
      .track_focus(main_focus)
      .key_context(std::string(kMainContext));
  attach_root_listeners(root, cx);
  // Mouse move and left release listen on the root, so a column drag keeps tracking the pointer
  // after it leaves the divider.
  root.on_mouse_move(
      cx.listener<ui::MouseMoveEvent>([](Vorn& v, const ui::MouseMoveEvent& e, ui::Window& win,
                                         Cx& c) { v.drag_column(e, win, c); }));
  root.on_mouse_up(
      ui::MouseButton::left,
      cx.listener<ui::MouseUpEvent>([](Vorn& v, const ui::MouseUpEvent& e, ui::Window& win, Cx& c) {
        v.end_column_drag(e, win, c);
      }));
  root.child(settings.expanded ? render_notes_window(w, cx) : render_compact_panel(w, cx));
  // Later overlays draw above earlier ones.
  if (header_menu_anchor) root.child(render_header_menu(w, cx));
  if (item_menu) root.child(render_item_menu(w, cx));
  if (feedback_form) root.child(render_feedback_form(w, cx));
  if (pending_category_delete) root.child(render_delete_category_confirmation(w, cx));
  if (hotkey_fields) root.child(render_settings(w, cx));
  return root;
}

void Vorn::toggle_mode(ui::Window& w, Context& cx) {
  const bool expanded = !settings.expanded;
  // Only the layout key: a half-edited settings page stays unsaved.
  persist_keys([expanded](store::Settings& s) { s.expanded = expanded; });
  header_menu_anchor.reset();
  // Going compact saves the open note before the editor entity is dropped.
  if (!expanded && open) {
    save_open_note(cx);
    open.reset();
  }
  // `zoom` is called only when the window's zoom state differs from the target layout. For
  // example, going compact from a zoomed window calls it once to unzoom, then sets kCompactSize.
  const bool zoomed = w.is_zoomed();
  if (expanded) {
    if (!zoomed) w.zoom();
  } else {
    if (zoomed) w.zoom();
    w.set_content_size(kCompactSize);
  }
  os::AppWindows& windows = services.integration.desktop().app_windows;
  platform::set_window_buttons_visible(windows, expanded);
  if (expanded) {
    platform::set_window_size_limits(windows, kNotesMinWidth, kNotesMinHeight, kNotesMaxWidth);
  } else {
    platform::set_window_size_limits(windows, kCompactMinWidth, kCompactMinHeight,
                                     kCompactMaxWidth);
  }
  // Floating on top applies only to the compact layout; expanding always clears it, whatever
  // `float_on_top` holds.
  platform::set_float_on_top(windows, !expanded && float_on_top);
  reload(cx);
  cx.notify();
}

// Gives nothing when no note is open, the editor entity is gone, the trimmed text is empty, the
// store returns no text for the id, or the store's text already matches.
std::optional<std::string> Vorn::unsaved_editor_text(const ui::App& app) const {
  if (!open) return std::nullopt;
  const input::TextInput* editor = app.try_read(open->editor);
  if (!editor) return std::nullopt;
  std::string text(trim_white_space(editor->content.view()));
  if (text.empty()) return std::nullopt;
  auto stored = store::item_text(store, open->id);
  if (!stored || *stored == text) return std::nullopt;
  return text;
}

bool Vorn::flush_open_note(const ui::App& app) {
  auto text = unsaved_editor_text(app);
  // Having nothing to write counts as success; otherwise the result is whether `update_text`
  // returned a value.
  if (!text) return true;
  return store::update_text(store, open->id, *text).has_value();
}

void Vorn::persist_keys(const std::function<void(store::Settings&)>& change) {
  // The same change runs on the copy, then on the settings page's snapshot when one exists, then
  // on the file. The file write's result is discarded.
  change(settings);
  if (settings_snapshot) change(*settings_snapshot);
  (void)store::update_settings(change);
}

void Vorn::reload(Context& cx) {
  // Uses the search input's text as it is at the time of the call.
  app::reload(list, store, settings, cx.app().read(search_input).content.str());
}

}  // namespace vorn::app
