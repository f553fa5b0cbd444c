/*
 * Shows one note as a small floating window whose editor text is kept in step with the note store.
 * A Pin owns the store handle, the editor entity and last_known, the trimmed text it last read or
 * wrote. A timer calls sync_pin, which removes the window when the note is gone, writes a local
 * edit, or loads text changed in the store. The header saves and unpins or copies, and an observer
 * saves the last edit when the Pin is released. The free functions find, open, close and reopen
 * these windows by note id, at most one window per note.
 */
#include "pin/pin.h"

#include <string>
#include <utility>
#include <vector>

#include "base/color.h"
#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "input/theme.h"
#include "platform/capture_log.h"
#include "platform/system_helpers.h"

namespace vorn::pin {

namespace {

using Cx = Pin::Context;
using input::themed_colour;

// Windows cascade diagonally in six steps from 120 by 24; see open_pin_window_for.
constexpr int kCascadeSteps = 6;
constexpr float kCascadeOrigin = 120;
constexpr float kCascadeStep = 24;

std::string trimmed(std::string_view text) {
  return std::string(trim_white_space(text));
}

ui::Hsla dot_colour() {
  return themed_colour(rgba8(60, 60, 67, 89), Rgba{1, 1, 1, 0.302});
}

ui::Div header_button(ui::ElementId id, std::string label, ui::ClickListener on_click) {
  ui::Div button = ui::div();
  button.id(std::move(id))
      .flex()
      .center()
      .size(18)
      .rounded(5)
      .text_size(11)
      .text_colour(dot_colour())
      .cursor_pointer()
      .on_click(std::move(on_click));
  input::hover_fill_text_style(button);
  return std::move(button).child(std::move(label));
}

// Turns a Pin member that takes the context, such as &Pin::copy_pin_text, into a click listener
// that calls it on the clicked Pin.
template <class Op>
ui::ClickListener clicked(Cx& cx, Op op) {
  return cx.listener<ui::ClickEvent>(
      [op](Pin& p, const ui::ClickEvent&, ui::Window&, Cx& c) { (p.*op)(c); });
}

}  // namespace

input::TextInput new_pin_editor(input::TextInput::Context& cx) {
  input::TextInput editor("Type Something…", cx);
  editor.multiline = true;
  editor.formatting = true;
  editor.newline_on_enter = true;
  editor.max_height = 10000;
  editor.set_rendered_markdown(true);
  return editor;
}

Pin::Pin(std::int64_t note, store::Store note_store, ui::AnyWindowHandle pin_window,
         PinServices pin_services, Context& cx)
    : store(std::move(note_store)),
      editor(cx.app().make<input::TextInput>(
          [](input::TextInput::Context& ecx) { return new_pin_editor(ecx); })),
      window(pin_window),
      note_id(note),
      services(std::move(pin_services)) {
  // A missing note starts as empty text. last_known is trimmed like edited_text, so an untouched
  // editor compares equal and is not written back.
  std::string text = store::item_text(store, note).value_or("");
  last_known = trimmed(text);
  cx.app().update(editor, [&](input::TextInput& in, input::TextInput::Context& ecx) {
    in.set_text(std::move(text), ecx);
  });
  poll = cx.every(kPinPollInterval, [](Pin& p, Cx& c) {
    p.sync_pin(c);
    return true;
  });
}

std::string Pin::edited_text(const ui::App& app) const {
  return trimmed(app.read(editor).content.view());
}

void Pin::remove_window(ui::App& app) const {
  (void)app.update_window(window, [](ui::Window& w, ui::App&) { w.remove_window(); });
}

bool Pin::save_edit(const ui::App& app) {
  std::string edited = edited_text(app);
  // An empty editor is never written, so clearing the text cannot wipe the stored note, and
  // unchanged text saves nothing.
  if (edited.empty() || edited == last_known) return true;
  // A failed write keeps last_known, so the edit still counts as unsaved and the caller gets
  // false.
  if (auto written = store::update_text(store, note_id, edited); !written) {
    platform::capture_log(str_cat("pin ", note_id, ": save failed: ", written.error().message),
                          app.clock());
    return false;
  }
  last_known = std::move(edited);
  set_reload_flag();
  return true;
}

void Pin::sync_pin(Context& cx) {
  auto stored = store::item_text_checked(store, note_id);
  if (!stored) {
    // Not the note being gone: the window stays, and the next poll tries again.
    platform::capture_log(str_cat("pin ", note_id, ": read failed: ", stored.error().message),
                          cx.app().clock());
    return;
  }
  // The read worked but found no note, so the window goes.
  if (!*stored) {
    remove_window(cx.app());
    return;
  }
  const std::string edited = edited_text(cx.app());
  // A local edit wins over any change made in the store since the last poll; stored text is only
  // loaded while the editor is unchanged.
  if (edited != last_known) {
    // A failed write keeps last_known, so the next poll writes again rather
    // than putting the stored text back over the edit.
    (void)save_edit(cx.app());
    return;
  }
  std::string& text = **stored;
  if (trimmed(text) == last_known) return;
  // last_known is set from text before set_text takes it by move.
  last_known = trimmed(text);
  cx.app().update(editor, [&](input::TextInput& in, input::TextInput::Context& ecx) {
    in.set_text(std::move(text), ecx);
  });
  cx.notify();
}

void Pin::copy_pin_text(Context& cx) {
  std::string text = edited_text(cx.app());
  if (text.empty()) return;
  // Copied is shown only after a successful clipboard write, and only if a toast service is given.
  if (!cx.app().clipboard().write(ui::ClipboardItem(std::move(text)))) return;
  if (services.toast) services.toast("Copied");
}

void Pin::unpin_and_close(Context& cx) {
  // A failed save stops here, so the note stays pinned and the window stays open with the edit in
  // it.
  if (!save_edit(cx.app())) {
    if (services.toast) services.toast("Save failed");
    return;
  }
  // An unpin failure is only logged; the window still closes.
  if (auto cleared = store::set_pinned(store, note_id, false); !cleared) {
    platform::capture_log(str_cat("pin ", note_id, ": unpin failed: ", cleared.error().message),
                          cx.app().clock());
  }
  set_reload_flag();
  remove_window(cx.app());
}

void Pin::close_saving(Context& cx) {
  if (!save_edit(cx.app())) {
    if (services.toast) services.toast("Save failed");
    return;
  }
  remove_window(cx.app());
}

void Pin::header_move(std::optional<ui::MouseButton> held, ui::Window& frame_window) {
  // One move per press: the flag is cleared here, so later move events of the same drag do nothing
  // until header_pressed is set again.
  if (!header_pressed || held != ui::MouseButton::left) return;
  header_pressed = false;
  frame_window.start_window_move();
}

ui::AnyElement Pin::render(ui::Window&, Context& cx) {
  // The close button calls unpin_and_close, so closing from the header also unpins the note; a
  // press outside the header clears the press state through header_up.
  ui::Div header = ui::div();
  header.id("pin-header")
      .flex_row()
      .h(26)
      .flex_none()
      .padding_x(8)
      .items_center()
      .justify_between()
      .on_mouse_down(ui::MouseButton::left,
                     cx.listener<ui::MouseDownEvent>([](Pin& p, const ui::MouseDownEvent&,
                                                        ui::Window&, Cx&) { p.header_down(); }))
      .on_mouse_up(ui::MouseButton::left,
                   cx.listener<ui::MouseUpEvent>(
                       [](Pin& p, const ui::MouseUpEvent&, ui::Window&, Cx&) { p.header_up(); }))
      .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
          [](Pin& p, const ui::MouseDownEvent&, ui::Window&, Cx&) { p.header_up(); }))
      .on_mouse_move(
          cx.listener<ui::MouseMoveEvent>([](Pin& p, const ui::MouseMoveEvent& e, ui::Window& w,
                                             Cx&) { p.header_move(e.pressed_button, w); }))
      .child(ui::div().text_size(10).text_colour(dot_colour()).child("●"))
      .child(ui::div()
                 .flex_row()
                 .items_center()
                 .gap(2)
                 .child(header_button("pin-copy", "⎘", clicked(cx, &Pin::copy_pin_text)))
                 .child(header_button("pin-close", "✕", clicked(cx, &Pin::unpin_and_close))));

  return ui::div()
      .flex_col()
      .size_full()
      .bg(input::glass_background())
      .text_colour(themed_colour(rgba8(28, 28, 30), rgba8(237, 237, 237)))
      .font_family("Geist")
      .child(std::move(header))
      .child(ui::div().flex_1().w_full().flex_col().padding_x(12).pb(10).text_size(12.5f).child(
          ui::view(ui::AnyView(editor))));
}

// --- The windows ---------------------------------------------------------------------

std::optional<ui::Entity<Pin>> pin_window_for(const ui::App& app, std::int64_t note) {
  for (const ui::AnyWindowHandle& handle : app.windows()) {
    // A root that cannot be read now (in an update) is skipped.
    auto pin = handle.root_as<Pin>(app);
    // The first window whose Pin holds the note wins.
    if (pin && app.read(*pin).note_id == note) return pin;
  }
  return std::nullopt;
}

void open_pin_window_for(ui::App& app, const PinServices& services, std::int64_t note) {
  if (pin_window_for(app, note)) return;
  // Example: with 8 windows open, k is 8 mod 6 = 2, so the origin is 120 + 24 × 2 = 168 on both
  // axes.
  const auto k = static_cast<float>(app.windows().size() % kCascadeSteps);
  const float at = kCascadeOrigin + kCascadeStep * k;

  // The store first: without it there is no window rather than a broken one.
  auto opened_store = services.open_store();
  if (!opened_store) {
    platform::capture_log(
        str_cat("pin ", note, ": store did not open: ", opened_store.error().message), app.clock());
    return;
  }
  ui::WindowOptions options{
      .title = str_cat("Pinned ", note),
      .origin = ui::Point{at, at},
      .size = {300, 240},
      .kind = ui::WindowKind::floating_panel,
      .min_size = ui::Size{200, 120},
      .focus = true,
      .show = true,
      .movable = true,
      .resizable = true,
      // The header is the title bar: the window manager's edges resize it.
      .titlebar = ui::TitlebarOptions{.transparent = true, .full_size_content = true},
      .app_id = "vorn",
  };
  // The store moves into the window's Pin, and services is copied, so the Pin does not depend on
  // the caller's reference.
  auto opened = app.open_window(std::move(options), [note, services, s = std::move(*opened_store)](
                                                        ui::Window& w, ui::App& a) mutable {
    ui::Entity<Pin> pin =
        a.make<Pin>([&](Cx& cx) { return Pin(note, std::move(s), w.handle(), services, cx); });
    // On release the Pin saves one last time; a failure there can only be logged.
    ui::Subscription saving = a.observe_release(
        pin, ui::UniqueFunction<void(Pin&, ui::App&)>([](Pin& p, ui::App& released) {
          if (!p.save_edit(released)) {
            platform::capture_log(str_cat("pin ", p.note_id, ": the text typed last is lost"),
                                  released.clock());
          }
        }));
    a.update(pin, [&](Pin& p, Cx&) { p.release_save = std::move(saving); });
    // The editor gets focus so typing goes into the note at once.
    w.focus(a.read(a.read(pin).editor).focus_handle);
    return ui::AnyView(pin);
  });
  if (!opened) {
    platform::capture_log(str_cat("pin ", note, ": window did not open: ", opened.error().message),
                          app.clock());
    return;
  }
  platform::configure_pin_panels(services.app_windows);
}

void close_pin_windows_for(ui::App& app, std::int64_t note) {
  for (const ui::AnyWindowHandle& handle : app.windows()) {
    auto pin = handle.root_as<Pin>(app);
    // Every window of the note is closed; one whose save fails stays open.
    if (!pin || app.read(*pin).note_id != note) continue;
    app.update(*pin, [](Pin& p, Cx& cx) { p.close_saving(cx); });
  }
}

void reopen_pinned_windows(ui::App& app, const PinServices& services) {
  std::vector<std::int64_t> ids;
  {
    auto opened = services.open_store();
    if (!opened) return;
    ids = store::pinned_ids(*opened);
  }
  open_pinned_windows(app, services, ids);
}

void open_pinned_windows(ui::App& app, const PinServices& services,
                         std::span<const std::int64_t> ids) {
  // Ids that already have a window are skipped by open_pin_window_for.
  for (std::int64_t id : ids) open_pin_window_for(app, services, id);
}

}  // namespace vorn::pin
