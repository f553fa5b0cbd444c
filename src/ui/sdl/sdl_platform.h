#pragma once
// The SDL backend: real windows on an X11 display through SDL2, with a little
// Xlib where SDL stops (window-manager messages, the class hint, drag
// positions).
//
// Frames are painted with the Cairo renderer into an image of the window's
// pixel size, copied into SDL's window surface and put on the window once per
// drawn frame, without OpenGL; an idle loop sleeps in SDL until an event, a
// wake() or the next timer. The clipboard is the one given (else one kept in
// memory): SDL's own clipboard calls block on a hung owner and carry text only.
//
// Windows with a transparent title bar are borderless: the backend draws their
// close, minimise and zoom buttons over the frame, hit before the content, and
// hands their edges to the window manager for resizing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/time.h"
#include "ui/clipboard.h"
#include "ui/platform.h"
#include "ui/text_system.h"
#include "ui/window.h"

namespace vorn::ui {

struct SdlPlatformOptions {
  Clipboard* clipboard = nullptr;  // not owned, outlives the platform; none: kept in memory
  std::unique_ptr<TextSystem> text_system;  // none: Pango with the system's fonts
};

class SdlPlatform final : public Platform {
 public:
  // Starts SDL's video on the display of $DISPLAY; `io` when it cannot be opened.
  [[nodiscard]] static Result<std::unique_ptr<SdlPlatform>> create(SdlPlatformOptions options = {});
  ~SdlPlatform() override;

  const Clock& clock() const override { return system_clock(); }
  Clipboard& clipboard() override;
  // Serves `clipboard` (which outlives the platform's use of it) from now on,
  // as the desktop's one clipboard: for a clipboard over services that need
  // the App (and so this platform) to exist first.
  void use_clipboard(Clipboard& clipboard);
  TextSystem& text_system() override;
  Result<std::unique_ptr<PlatformWindow>> open_window(const WindowOptions& options) override;
  Bounds primary_display() const override;
  std::optional<Size> image_file_size(const std::string& path) override;
  void wake() override;
  void activate() override;
  void quit() override { quit_ = true; }
  void run(App& app, UniqueFunction<void()> ready) override;

  // One turn of the loop: waits up to `max_wait` (less when a timer is due
  // sooner) for events, handles them, then runs due timers and posted work and
  // draws what changed. Tests drive the loop with it.
  void run_once(App& app, std::chrono::milliseconds max_wait);
  // Frames presented so far, over all windows (an idle program adds none).
  [[nodiscard]] std::size_t presented_frames() const;
  // The X window of `window`; none when it is not one of ours or not yet drawn.
  [[nodiscard]] std::optional<std::uint64_t> x11_window(AnyWindowHandle window) const;

  struct Impl;

 private:
  explicit SdlPlatform(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  bool quit_ = false;
};

}  // namespace vorn::ui
