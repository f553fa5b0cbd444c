#pragma once
// Pinned notes: each pinned note in a small floating window of its own, an
// editable copy of its text kept in step with the store by an 800 ms poll.
//
// The window's text wins: an edit reaches the store within one poll, and a
// change made elsewhere reaches the window within one poll unless the
// window's text changed in the same interval. An emptied editor is never
// saved and takes nothing over. Nothing typed is lost on the way out: a
// window that closes (its note unpinned, ✕, or the window manager) first
// saves a changed, non-empty text; where that save fails and the window can
// stay, it stays and says "Save failed".
//
// Main thread only; the three window functions never run inside an update
// of a Pin (the main window runs them as deferred effects).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "input/text_input.h"
#include "os/app_windows.h"
#include "store/store.h"
#include "ui/app.h"

namespace vorn::pin {

// What the pinned-note windows reach outside themselves. Every reference
// outlives the windows.
struct PinServices {
  // A passing toast, not accented.
  std::function<void(std::string_view)> toast;
  std::function<Result<store::Store>()> open_store;
  // The windows configure_pin_panels settles.
  os::AppWindows& app_windows;
};

inline constexpr std::chrono::milliseconds kPinPollInterval{800};

// The root view of one pinned-note window.
class Pin final {
 public:
  using Context = ui::Context<Pin>;

  // The view for note `note` in `window`, on its own `store`: the editor
  // holds the note's text (empty when there is none), caret at the end, and
  // the poll runs.
  Pin(std::int64_t note, store::Store store, ui::AnyWindowHandle window, PinServices services,
      Context& cx);

  ui::AnyElement render(ui::Window& window, Context& cx);

  // One poll: closes the window when the note is gone; keeps it and tries
  // again next time when the read fails; saves a changed, non-empty editor
  // text; else takes over a text changed elsewhere.
  void sync_pin(Context& cx);
  // The trimmed editor text to the clipboard, "Copied"; nothing when empty.
  void copy_pin_text(Context& cx);
  // Saves a change, clears the pin, sets the reload flag and closes the
  // window; a failed save says "Save failed" and keeps both.
  void unpin_and_close(Context& cx);
  // Saves a change and closes the window; a failed save says "Save failed"
  // and keeps it.
  void close_saving(Context& cx);

  // --- Header drag ----------------------------------------------------------------
  void header_down() { header_pressed = true; }
  void header_up() { header_pressed = false; }
  // A move with the left button held after a press on the header moves the window.
  void header_move(std::optional<ui::MouseButton> held, ui::Window& window);

  // Writes the editor's trimmed text when it is not empty and differs from
  // the last-known text, which then follows it (and the reload flag is set).
  // False only when that write failed.
  bool save_edit(const ui::App& app);

  std::string last_known;  // trimmed
  store::Store store;
  ui::Entity<input::TextInput> editor;
  ui::AnyWindowHandle window;
  std::int64_t note_id;
  bool header_pressed = false;
  PinServices services;
  ui::Task poll;
  ui::Subscription release_save;  // the save as the Pin goes, whatever closed it

 private:
  [[nodiscard]] std::string edited_text(const ui::App& app) const;
  void remove_window(ui::App& app) const;
};

// The editor of a pinned note: "Type Something…", multi-line, markdown
// rendered, Enter breaks lines.
[[nodiscard]] input::TextInput new_pin_editor(input::TextInput::Context& cx);

// Opens the note's window unless one is open: cascaded by the number of
// open windows, 300 × 240 (200 × 120 at least), a floating panel; then
// settles every panel. A store that does not open, or a window that does
// not, opens nothing (the capture log says why).
void open_pin_window_for(ui::App& app, const PinServices& services, std::int64_t note);
// Closes every window of the note, each saving its text first (a failed
// save keeps that window, "Save failed").
void close_pin_windows_for(ui::App& app, std::int64_t note);
// A window for every pinned note not in the trash, in id order; nothing
// when the store does not open.
void reopen_pinned_windows(ui::App& app, const PinServices& services);
// The same for the pinned notes `ids` (store::pinned_ids), read already.
void open_pinned_windows(ui::App& app, const PinServices& services,
                         std::span<const std::int64_t> ids);

// The first open window's Pin for `note`; none when there is none.
[[nodiscard]] std::optional<ui::Entity<Pin>> pin_window_for(const ui::App& app, std::int64_t note);

}  // namespace vorn::pin
