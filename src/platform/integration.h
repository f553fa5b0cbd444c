#pragma once
// Capture and desktop integration: the owner of the jobs that reach the
// desktop — global hotkeys, capture of selections and of the last copy, study
// mode, the toast and badge, the dictation client — and of the status item
// and the glue object through which the desktop calls back.
//
// One Integration is built at launch on the backend's Desktop and lives for
// the rest of the process; every operation runs on the main thread unless its
// comment says otherwise. Delayed steps go through the glue instance
// (glue.h): before install_status_item has made it, toasts are never hidden
// by a timer and the capture reads the pasteboard at once instead of polling.
//
// Outcomes are reported through the toast and the capture log, never to the
// caller; a write that fails never shows a success toast nor sets the reload flag.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "os/desktop.h"
#include "platform/capture.h"
#include "platform/dictation_badge.h"
#include "platform/dictation_client.h"
#include "platform/dictation_filing.h"
#include "platform/glue.h"
#include "platform/hotkey.h"
#include "platform/selection.h"
#include "platform/store_opener.h"
#include "platform/study.h"
#include "platform/toast.h"
#include "store/settings.h"

namespace vorn::platform {

struct IntegrationOptions {
  // The running executable's path, read once at start-up; vorn-dictate lies
  // beside it. Empty: dictation is unavailable.
  std::filesystem::path executable;
  // How capture and study mode ask a browser for its front page.
  BrowserQuery browser_query;
  // Default: store_open with the desktop's clock.
  StoreOpener open_store;
};

class Integration final {
 public:
  Integration(os::Desktop desktop, IntegrationOptions options = {});
  Integration(const Integration&) = delete;
  Integration& operator=(const Integration&) = delete;
  // Withdraws the glue instance when it is this one's, then ends the
  // dictation helpers still running (killed) and joins their readers. The
  // hot-key handler it installed stays with the backend: one Integration per backend.
  ~Integration();

  [[nodiscard]] const os::Desktop& desktop() const { return desktop_; }

  // ---- What the launch step and the views call ----
  // Replaces the global hotkeys with the settings' (see HotKeys).
  void register_hotkeys(const store::Settings& settings) { hot_keys_.register_hotkeys(settings); }
  // The capture hotkey's action (see Capture).
  void capture_selection() { capture_.capture_selection(); }
  // Starts or stops study mode; true when it is now in the requested state.
  bool set_study_mode(bool on) { return study_.set_study_mode(on); }
  // Shows a passing toast or a held text (see Toast).
  void show_toast(std::string_view text, ToastStyle style, ToastDismissal dismissal) {
    toast_.show_toast(text, style, dismissal);
  }
  // Holds and shows a badge; none forgets it and hides the window at once.
  void set_badge(std::optional<std::string_view> text) { toast_.set_badge(text); }
  // Starts dictation from `source` ("mic", "system", "both") unless one runs.
  void start_dictation(std::string_view source) { dictation_.start_dictation(source); }
  // Stops the running dictation; its final text is filed when it comes.
  void stop_dictation() { dictation_.stop_dictation(); }
  // Logs the trust state, makes the glue instance and the status item.
  void install_status_item();
  // Hides the application when it is active with an ordinary window showing,
  // otherwise shows every ordinary window.
  void toggle_main_window();
  void show_main_window();

  // ---- The jobs, for the glue and for tests ----
  [[nodiscard]] Toast& toast() { return toast_; }
  [[nodiscard]] Capture& capture() { return capture_; }
  [[nodiscard]] StudyMode& study_mode() { return study_; }
  [[nodiscard]] DictationBadge& dictation_badge() { return dictation_badge_; }
  [[nodiscard]] DictationFiling& dictation_filing() { return dictation_filing_; }
  [[nodiscard]] DictationClient& dictation() { return dictation_; }

 private:
  // One press: 1 toggles the main window, 2 captures the selection, 3 starts
  // dictation with the saved source or stops it. Ids of another signature are ignored.
  void hotkey_event_handler(os::HotKeyId id);

  const os::Desktop desktop_;
  const IntegrationOptions options_;
  GlueMessages messages_;
  Toast toast_;
  Capture capture_;
  StudyMode study_;
  DictationBadge dictation_badge_;
  DictationFiling dictation_filing_;
  DictationClient dictation_;
  HotKeys hot_keys_;
  std::unique_ptr<VornGlue> glue_;
  std::unique_ptr<os::StatusItem> status_item_;
};

}  // namespace vorn::platform
