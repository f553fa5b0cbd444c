#pragma once
// The toast and badge: a small dark window at the top centre of the main
// screen, above other windows, that never takes a click. It shows a passing
// toast (an outcome that goes away by itself) or holds a badge (a text that
// stays until replaced or cleared: study mode, the dictation status).
//
// States of the window:
//   hidden ──show_toast(automatic)──▶ passing ──1.3 s, dismissToast:──▶ hidden
//   passing, a badge held ──1.0 s, restoreBadge:──▶ badge
//   any ──set_badge(text)──▶ badge (no time limit)
//   any ──set_badge(none)──▶ hidden at once (a pending restore then finds no badge)
//   badge ──release_badge──▶ hidden after a passing toast's time
// Each show_toast cancels the previous toast's pending dismissal or restore.
// Without a glue instance nothing is ever hidden or restored by a timer.
// Main thread only; the badge text has a lock of its own.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.h"
#include "os/desktop.h"
#include "platform/glue.h"

namespace vorn::platform {

// The label's colour: white, or the green of a success the user should notice.
enum class ToastStyle { plain, accent };
// A passing toast hides by itself; a held text stays (the badge's path).
enum class ToastDismissal { automatic, held };

class Toast final {
 public:
  Toast(const os::Desktop& desktop, GlueMessages& messages);
  Toast(const Toast&) = delete;
  Toast& operator=(const Toast&) = delete;

  // Shows `text` at the top centre of the main screen (else of the first
  // screen; nothing shows without any screen). The window is made at the
  // first toast, and tried again at the next one when it cannot be made.
  void show_toast(std::string_view text, ToastStyle style, ToastDismissal dismissal);
  // Holds and shows a badge; none forgets it and hides the window at once.
  void set_badge(std::optional<std::string_view> text);
  // The badge held now; none without one.
  [[nodiscard]] std::optional<std::string> badge() const;
  // Forgets the badge and hides the window after a passing toast's time, so
  // a toast now up is not cut short.
  void release_badge();

  // `restoreBadge:`: shows the held badge again.
  void restore_badge();
  // `dismissToast:`: hides the toast window when `window` is it.
  void dismiss_toast(const void* window);

 private:
  const os::Desktop desktop_;
  GlueMessages& messages_;
  std::unique_ptr<os::ToastWindow> window_;
  Guarded<std::optional<std::string>> badge_;
};

}  // namespace vorn::platform
