/*
 * Runs the main view's poll every 800 ms while the view lives. Each round checks desktop
 * permissions while the welcome is shown, refreshes the list with the search field's current text
 * when take_reload_flag() reports an outside change, and adds staged images to the pending
 * attachments. It redraws only when one of these changed something.
 */
#include <chrono>

#include "app/attachments.h"
#include "app/vorn.h"
#include "base/process_values.h"

namespace vorn::app {

namespace {
constexpr std::chrono::milliseconds kMainPollInterval{800};
}  // namespace

void Vorn::task_main_poll(Context& cx) {
  // Holds only a weak handle: the poll ends with the view.
  cx.every(kMainPollInterval, [](Vorn& view, Context& c) {
      view.main_poll_round(c);
      return true;
    }).detach();
}

void Vorn::main_poll_round(Context& cx) {
  if (welcome_shown) poll_permissions(cx);
  if (take_reload_flag()) {
    refresh_after_outside_change(list, store, settings, cx.app().read(search_input).content.str());
    cx.notify();
  }
  if (add_staged_images(pending_attachments) > 0) cx.notify();
}

void Vorn::poll_permissions(Context& cx) {
  const platform::PermissionState now = platform::permission_state(services.integration.desktop());
  // An unchanged state returns here, so a quiet round costs no redraw.
  if (now == permissions) return;
  permissions = now;
  cx.notify();
}

}  // namespace vorn::app
