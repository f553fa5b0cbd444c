/*
 * Builds and drives one borderless status-level window for toasts and the badge. show_toast
 * creates the window lazily, sets the label and its colour, sizes the window to the label and
 * centres it near the top of a visible frame. When a glue instance exists, it then schedules
 * through GlueMessages either restoreBadge: (when a badge is held) or dismissToast: (when none
 * is). set_badge and restore_badge reuse show_toast with the held dismissal, and the scheduled
 * messages come back as restore_badge and dismiss_toast. The badge text lives in a Guarded value
 * read through badge().
 */
#include "platform/toast.h"

#include "os/app_windows.h"

namespace vorn::platform {

namespace {

const Rgba kToastWhite{1, 1, 1, 1};
const Rgba kAccent{46.0 / 255, 158.0 / 255, 87.0 / 255, 1};

constexpr std::chrono::milliseconds kRestoreBadgeDelay{1000};
constexpr std::chrono::milliseconds kDismissToastDelay{1300};

// The corner radius is half this height, which gives the pill shape.
constexpr double kHeight = 40;
constexpr double kLabelX = 44;
// The label goes back to this origin for every text; only its width changes.
constexpr double kLabelY = 11;
// The icon's margin and the label's, around the label's own width.
constexpr double kPadding = 60;

os::ToastWindowOptions toast_window_options() {
  return os::ToastWindowOptions{
      .content_rect = {0, 0, 148, kHeight},
      .style_mask = 0,
      .level = os::kStatusWindowLevel,
      .opaque = false,
      .ignores_mouse = true,
      .has_shadow = false,
      .collection_behavior = os::kCanJoinAllSpaces | os::kFullScreenAuxiliary,
      .corner_radius = kHeight / 2,
      .background = {0.09, 0.09, 0.09, 0.94},
      .icon_frame = {12, 8, 24, 24},
      .label_frame = {kLabelX, kLabelY, 96, 18},
      .label_text = "Clipped",
      .font_size = 12.5,
      .label_color = kToastWhite,
  };
}

}  // namespace

Toast::Toast(const os::Desktop& desktop, GlueMessages& messages)
    : desktop_(desktop), messages_(messages) {}

void Toast::show_toast(std::string_view text, ToastStyle style, ToastDismissal dismissal) {
  // The window is made lazily; a failed creation leaves window_ empty, so the next call tries
  // again.
  if (!window_) window_ = desktop_.toast_surface.create(toast_window_options());
  if (!window_) return;  // tried again at the next toast
  os::ToastWindow& window = *window_;
  window.set_label_text(text);
  window.set_label_color(style == ToastStyle::accent ? kAccent : kToastWhite);
  // The width is the fitted label width plus 60; a 45.5-point "Clipped" label gives 105.5.
  const double width = window.size_label_to_fit(kLabelX, kLabelY) + kPadding;

  // The window is centred horizontally in the chosen frame; with {100, 20, 1000, 700} and width
  // 105.5 it lands at x 547.25, y 20 + 700 − 40 − 10 = 670.
  std::optional<os::Rect> screen = desktop_.screens.main_visible_frame();
  if (!screen) {
    // With no main screen the first visible frame is used; with no screens at all the label is
    // set, but nothing is shown or scheduled.
    const auto all = desktop_.screens.all_visible_frames();
    if (all.empty()) return;
    screen = all.front();
  }
  // Its top edge 10 points below the top of the visible frame.
  window.set_frame(os::Rect{screen->x + (screen->width - width) / 2,
                            screen->y + screen->height - kHeight - 10, width, kHeight});
  window.set_alpha(1);
  window.order_front_regardless();

  // Without a glue instance no message can arrive, so the window is shown but never hidden by a
  // timer.
  if (glue_instance() == nullptr) return;
  const void* window_id = window_.get();
  // Both kinds of pending message are cancelled first, so only the latest toast's timer runs.
  messages_.cancel("dismissToast:", window_id);
  messages_.cancel("restoreBadge:", nullptr);
  // A held text (the badge's path) gets no timer at all.
  if (dismissal == ToastDismissal::held) return;
  // While a badge is held, a passing toast is followed after 1 s by restoreBadge:, which puts the
  // badge back instead of hiding the window.
  if (badge()) {
    messages_.send_after("restoreBadge:", nullptr, kRestoreBadgeDelay,
                         [](VornGlue& glue) { glue.restoreBadge(nullptr); });
  } else {
    messages_.send_after("dismissToast:", window_id, kDismissToastDelay,
                         [window_id](VornGlue& glue) { glue.dismissToast(window_id); });
  }
}

void Toast::set_badge(std::optional<std::string_view> text) {
  // The badge is stored before showing, so badge() already reflects it.
  badge_.set(text ? std::optional<std::string>(*text) : std::nullopt);
  if (text) {
    show_toast(*text, ToastStyle::plain, ToastDismissal::held);
  } else if (window_) {
    // Pending messages are not cancelled; a pending restoreBadge: then finds no badge and does
    // nothing.
    window_->order_out();
  }
}

std::optional<std::string> Toast::badge() const {
  return badge_.get();
}

void Toast::release_badge() {
  // Clearing the badge first turns any restore still pending into a no-op.
  badge_.set(std::nullopt);
  if (!window_) return;
  // Any pending restore is replaced by the usual 1.3 s dismissal, so a toast now up keeps its
  // time.
  messages_.cancel("restoreBadge:", nullptr);
  const void* window_id = window_.get();
  messages_.send_after("dismissToast:", window_id, kDismissToastDelay,
                       [window_id](VornGlue& glue) { glue.dismissToast(window_id); });
}

void Toast::restore_badge() {
  // After set_badge(none) or release_badge there is nothing held, and nothing happens.
  if (const auto held = badge()) show_toast(*held, ToastStyle::plain, ToastDismissal::held);
}

void Toast::dismiss_toast(const void* window) {
  // The match is by pointer identity, so nullptr and other objects are ignored.
  if (window != nullptr && window == window_.get()) window_->order_out();
}

}  // namespace vorn::platform
