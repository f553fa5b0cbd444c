#pragma once
// What the capture hotkey and study mode both file through: the desktop, the
// browser query for a capture's source, the store opener, the toast and the
// glue's delayed messages.

#include <string_view>

#include "os/desktop.h"
#include "platform/capture_log.h"
#include "platform/glue.h"
#include "platform/selection.h"
#include "platform/store_opener.h"
#include "platform/toast.h"

namespace vorn::platform {

// Held by value; every reference outlives its holder.
struct CaptureServices {
  const os::Desktop desktop;
  const BrowserQuery query;
  const StoreOpener& open_store;
  Toast& toast;
  GlueMessages& messages;

  // One capture-log line on the desktop's clock.
  void log(std::string_view message) const { capture_log(message, desktop.clock); }
};

}  // namespace vorn::platform
