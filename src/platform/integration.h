#pragma once
// Capture and desktop integration: global hotkeys, capture of selections and
// of the last copy, study mode, the toast and badge, the status item and the
// glue object, and the dictation client.
//
// One Integration is built at launch on the backend's Desktop and lives for
// the rest of the process; every operation runs on the main thread unless its
// comment says otherwise. Delayed steps go through the glue instance
// (glue.h): before install_status_item has made it, toasts are never hidden
// by a timer and the capture reads the pasteboard at once instead of polling.
//
// Outcomes are reported through the toast and the capture log, never to the
// caller: capture paths that cannot open the store drop the capture silently,
// and a write that fails never shows a success toast nor sets the reload flag.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/desktop.h"
#include "store/settings.h"
#include "store/store.h"

namespace vorn::platform {

// Where a capture came from; each field may be missing on its own.
struct CaptureSource {
  std::optional<std::string> app;    // the frontmost application's name
  std::optional<std::string> url;    // the browser's page URL
  std::optional<std::string> title;  // the page title
  friend bool operator==(const CaptureSource&, const CaptureSource&) = default;
};

// Opens the store connection of one capture or filing step.
using StoreOpener = std::function<Result<store::Store>()>;

// The program that answers the browser front-tab query on this system, by
// absolute path; none where there is no such program (this system), so a
// capture's source is its application alone.
[[nodiscard]] std::optional<std::filesystem::path> default_browser_query_program();

struct IntegrationOptions {
  // Run with "-e" and a script; only an absolute path is ever run.
  std::optional<std::filesystem::path> browser_query_program = default_browser_query_program();
  // After this long the query is killed and the source is the application alone.
  std::chrono::milliseconds browser_query_timeout{2000};
  // Default: store_open with the desktop's clock.
  StoreOpener open_store;
};

class Integration final {
 public:
  Integration(os::Desktop desktop, IntegrationOptions options = {});
  Integration(const Integration&) = delete;
  Integration& operator=(const Integration&) = delete;
  // Ends the dictation helpers still running (killed) and joins their
  // readers; withdraws the glue instance when it is this one's. The hot-key
  // handler it installed stays with the backend: one Integration per backend.
  ~Integration();

  [[nodiscard]] const os::Desktop& desktop() const { return desktop_; }

  // ---- Global hotkeys ----
  // Installs the hot-key handler (until an installation succeeds), then
  // replaces every registration with the settings' toggle, capture and
  // dictate texts that parse and that the system accepts (ids 1, 2, 3).
  void register_hotkeys(const store::Settings& settings);
  // One press: 1 toggles the main window, 2 captures the selection, 3 starts
  // dictation with the saved source or stops it. Ids of another signature are ignored.
  void hotkey_event_handler(os::HotKeyId id);

  // ---- Selection and last-copy capture ----
  // The capture hotkey: the accessibility selection, else a synthesized
  // command-C watched on the pasteboard (at 0.15 s, then every 0.2 s while
  // four retries last); without accessibility trust, the last copied text.
  void capture_selection();
  // The trimmed selected text of the focused element, a second try with the
  // frontmost application's enhanced interface switched on; none on a miss.
  [[nodiscard]] std::optional<std::string> read_ax_selection();
  // One accessibility read, trimmed; none when empty or not text.
  [[nodiscard]] std::optional<std::string> ax_selected_text();
  // Posts command-C to the frontmost application and at the input tap.
  void synthesize_copy(bool log_target);
  // One poll of the capture's synthesized copy (`captureClipboardRead:`).
  void capture_clipboard_read();
  // Files the pasteboard's plain or rich text; nothing when it holds none.
  void read_pasteboard_and_store(bool from_selection);

  // ---- Capture filing and the Services entry ----
  // Files `text` (trimmed, not empty) in "clipped" with its source unless it
  // equals the newest note's text, and shows the outcome.
  void store_capture(std::string_view text, bool from_selection);
  // The frontmost application's name and, for a known browser, its front page.
  [[nodiscard]] CaptureSource capture_source();
  // The Services entry: files the plain text of `pasteboard` as a selection.
  void capture_text(const os::Pasteboard& pasteboard);

  // ---- Study mode ----
  // Starts (needs accessibility trust and the event tap) or stops study
  // mode; true when it is now in the requested state.
  bool set_study_mode(bool on);
  // The tap's callback: a finished drag or shift-arrow selection reads the
  // selection 0.35 s after the last such event.
  void study_event_tap_callback(const os::TapEvent& event);
  // `studySelectionRead:`: reads the selection, or borrows the pasteboard.
  void study_selection_read();
  // `studyClipboardRead:`: one poll of the borrowing copy; puts the user's
  // pasteboard back once the copy has landed.
  void study_clipboard_read();
  // Files one study selection: citation titles, folding a growing selection.
  void store_study_selection(std::string_view text);
  [[nodiscard]] std::optional<std::string> frontmost_bundle_id();

  // ---- Toast and badge ----
  // Shows `text` at the top centre of the main screen; a passing toast
  // (auto_dismiss) hides after 1.3 s, or gives the place back to the badge after 1.0 s.
  void show_toast(std::string_view text, bool accent, bool auto_dismiss);
  // Holds and shows a persistent badge; none forgets it and hides the window at once.
  void set_badge(std::optional<std::string_view> text);
  // `restoreBadge:` and `dismissToast:`.
  void restore_badge();
  void dismiss_toast(const void* window);

  // ---- Glue object and status item ----
  // Logs the trust state, makes the glue instance and the status item.
  void install_status_item();
  // Hides the application when it is active with an ordinary window showing,
  // otherwise shows every ordinary window.
  void toggle_main_window();
  void show_main_window();

  // ---- Dictation ----
  // Starts vorn-dictate (beside this executable) with the locale, the pause
  // and `source` ("mic", "system", "both"), unless a dictation runs.
  void start_dictation(std::string_view source);
  // Sends the helper the stop word; its final text is filed when it comes.
  void stop_dictation();
  // The badge text of the running dictation's source.
  [[nodiscard]] std::string dictation_status_text();
  // `dictationTick:`: files queued segments and the final text, shows the partial text.
  void dictation_tick();
  // Files one dictated text as a plain note or into the conversation note.
  void store_dictation(std::string_view text);
  // Test support: waits until every reader thread started so far has ended
  // (each ends when its helper's output does) and joins it.
  void join_dictation_readers();
  // Test support: how many started helpers have not ended yet.
  [[nodiscard]] std::size_t dictation_helpers_running();

  struct State;

 private:
  void log(std::string_view message);
  // Sends `fn` through the glue instance after `delay`; false without one.
  bool send_after(std::string_view selector, const void* object, std::chrono::milliseconds delay,
                  std::function<void()> fn);
  void cancel(std::string_view selector, const void* object);
  [[nodiscard]] Result<store::Store> open_store();
  void set_dictation_badge(std::string text);
  void end_of_dictation_badge();
  void post_dictation_tick(bool end_of_run);
  void file_dictated_piece(std::string_view text);

  os::Desktop desktop_;
  IntegrationOptions options_;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::platform
