#pragma once
// The glue object: the one object through which the desktop reaches this
// program's code — the status item's click, the Services entry, and every
// delayed or main-thread message of capture, study mode, the toast and
// dictation. Its methods are named after the messages they answer.
//
// GlueMessages sends those messages: before install_status_item has made the
// glue instance, nothing is sent (callers fall back as their comments say).

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "os/pasteboard.h"
#include "os/run_loop.h"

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

// Messages to the glue instance over the backend's run loop. Each message is
// a call of one glue method; it does nothing when the instance is gone by then.
class GlueMessages final {
 public:
  explicit GlueMessages(os::RunLoop& run_loop) : run_loop_(run_loop) {}
  GlueMessages(const GlueMessages&) = delete;
  GlueMessages& operator=(const GlueMessages&) = delete;

  // Sends `call` to the glue instance after `delay`, cancellable by
  // (selector, object); false, sending nothing, without an instance. Main thread.
  bool send_after(std::string_view selector, const void* object, std::chrono::milliseconds delay,
                  std::function<void(VornGlue&)> call);
  // Drops every pending message sent with (selector, object). Main thread.
  void cancel(std::string_view selector, const void* object);
  // Hands `call` to the main thread; false, sending nothing, without an
  // instance. Any thread.
  bool post(std::function<void(VornGlue&)> call);

 private:
  os::RunLoop& run_loop_;
};

}  // namespace vorn::platform
