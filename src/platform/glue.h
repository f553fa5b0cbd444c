#pragma once
// The glue object: the one object through which the desktop reaches this
// program's code — the status item's click, the Services entry, and every
// delayed or main-thread message of capture, study mode, the toast and
// dictation. Its methods are named after the messages they answer.

#include <string>

#include "os/pasteboard.h"

namespace vorn::platform {

class Integration;

class VornGlue final {
 public:
  explicit VornGlue(Integration& integration) : integration_(integration) {}
  VornGlue(const VornGlue&) = delete;
  VornGlue& operator=(const VornGlue&) = delete;

  void statusClicked(const void* sender);
  void restoreBadge(const void* ignored);
  void dismissToast(const void* window);
  void dictationTick(const void* ignored);
  void studyClipboardRead(const void* ignored);
  void studySelectionRead(const void* ignored);
  void captureClipboardRead(const void* ignored);
  // The Services provider method; `user_data` is ignored and `error` never written.
  void captureText(const os::Pasteboard& pasteboard, const void* user_data, std::string* error);

 private:
  Integration& integration_;
};

// Declares the glue class once per process; a second call stops the program
// with "glue class registered twice".
void register_glue_class();
[[nodiscard]] bool glue_class_registered();

// The glue instance; null until install_status_item has made it. Any thread.
[[nodiscard]] VornGlue* glue_instance();

namespace detail {
// Publishes (or, with null, withdraws) the glue instance.
void set_glue_instance(VornGlue* glue);
}  // namespace detail

}  // namespace vorn::platform
