#pragma once
// What a backend provides to the App: clock, clipboard, windows, display,
// wake-up of the loop, activation and quitting, and the loop itself.
//
// Two backends implement it: headless (tests; a record of everything asked of
// it, virtual time) and SDL (real windows, ui/sdl). The backend is built once in
// main or the test fixture and handed to the App; nothing reaches it through a
// global.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "ui/clipboard.h"
#include "ui/function.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text_system.h"

namespace vorn::ui {

class App;
class Window;

enum class WindowKind {
  normal,          // an ordinary application window
  floating_panel,  // stays above other windows, no taskbar entry
};

enum class WindowState { windowed, zoomed };

// What the focused element of a window offers to typed text and input methods.
struct TextInputTarget {
  // Where an input method's candidate window belongs, in window coordinates:
  // the composition in progress, else the caret; none while unknown (not yet
  // painted).
  std::optional<Bounds> area;
  friend bool operator==(const TextInputTarget&, const TextInputTarget&) = default;
};

// A title bar drawn over by the content.
struct TitlebarOptions {
  bool transparent = false;
  bool full_size_content = false;               // the content reaches under the title bar
  std::optional<Point> traffic_light_position;  // of the window buttons, from the top left
};

enum class WindowBackground {
  opaque,
  blurred,  // the desktop shows through, blurred where the platform can; else an opaque base
};

struct WindowOptions {
  std::string title;
  std::optional<Point> origin;  // none: centred on the primary display
  Size size{800, 600};          // content size; when zoomed, the size it returns to
  WindowState state = WindowState::windowed;
  WindowKind kind = WindowKind::normal;
  std::optional<Size> min_size;
  bool focus = true;  // takes the keyboard focus when it opens
  bool show = true;
  bool movable = true;
  bool resizable = true;
  bool minimizable = true;
  std::optional<TitlebarOptions> titlebar;  // none: the platform's ordinary title bar
  WindowBackground background = WindowBackground::opaque;
  std::string app_id;
};

// One window of the backend. Sizes are logical pixels of the content area.
class PlatformWindow {
 public:
  PlatformWindow() = default;
  PlatformWindow(const PlatformWindow&) = delete;
  PlatformWindow& operator=(const PlatformWindow&) = delete;
  virtual ~PlatformWindow() = default;

  // Content bounds in screen coordinates.
  [[nodiscard]] virtual Bounds bounds() const = 0;
  // Asks for a content size; the window's limits clamp it.
  virtual void set_content_size(Size size) = 0;
  // Content size limits; none leaves that side unlimited. The size is clamped at once.
  virtual void set_content_size_limits(std::optional<Size> min, std::optional<Size> max) = 0;
  [[nodiscard]] virtual bool is_zoomed() const = 0;
  // Zooms a windowed window, or returns a zoomed one to its size before.
  virtual void toggle_zoom() = 0;
  // What a double click on the title bar does on this platform (zoom or unzoom).
  virtual void titlebar_double_click() = 0;
  [[nodiscard]] virtual bool is_active() const = 0;
  // Shows the window and brings it to the front with the keyboard focus.
  virtual void activate() = 0;
  // Lets the window manager move the window with the pointer, from the current press.
  virtual void start_move() = 0;
  virtual void set_title(std::string_view title) = 0;
  virtual void set_always_on_top(bool on) = 0;
  // Shown on every workspace.
  virtual void set_sticky(bool on) = 0;
  // Hides the close, minimise and zoom buttons.
  virtual void set_buttons_hidden(bool hidden) = 0;
  // Opens the system character palette; false when the platform has none.
  [[nodiscard]] virtual bool show_character_palette() = 0;
  // Visibility. A hidden window is off the screen and out of the taskbar; a
  // minimised one is iconified. show() brings a hidden window back without
  // taking the keyboard focus; restore() un-minimises.
  virtual void hide() = 0;
  virtual void show() = 0;
  virtual void minimize() = 0;
  virtual void restore() = 0;
  [[nodiscard]] virtual bool is_visible() const = 0;
  [[nodiscard]] virtual bool is_minimized() const = 0;
  // Closes the window; nothing else is asked of it afterwards.
  virtual void close() = 0;
  // Shows `cursor` while the pointer is over the window (a backend without
  // cursors ignores it).
  virtual void set_cursor(CursorStyle) {}
  // A frame of `window` was drawn (its scene and hitboxes are new): a backend
  // with a screen presents it here.
  virtual void frame_drawn(Window&, App&) {}
  // Called after a frame whenever it changed: `target` set means the focused
  // element takes text (start text input; place the candidate window at its
  // area), none means nothing focused takes text (stop text input). A
  // backend without input methods ignores it.
  virtual void set_text_input(std::optional<TextInputTarget>) {}
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  [[nodiscard]] virtual const Clock& clock() const = 0;
  [[nodiscard]] virtual Clipboard& clipboard() = 0;
  // Shapes and measures text for layout and painting.
  [[nodiscard]] virtual TextSystem& text_system() = 0;
  // Opens a window with `options`, whose origin is always set (the App centres).
  [[nodiscard]] virtual Result<std::unique_ptr<PlatformWindow>> open_window(
      const WindowOptions& options) = 0;
  // The usable area of the primary display.
  [[nodiscard]] virtual Bounds primary_display() const = 0;
  // The pixel size of the picture in the file at `path`; none when it cannot
  // be read, or when this backend reads no pictures.
  [[nodiscard]] virtual std::optional<Size> image_file_size(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Wakes the loop: work was posted to the main queue. Any thread.
  virtual void wake() = 0;
  // Brings the application to the front, ignoring other applications.
  virtual void activate() = 0;
  // Ends the loop; run() returns.
  virtual void quit() = 0;
  // Runs the loop on this thread: `ready` first, then events, timers, posted
  // work and redraws through the App's pump calls, until quit().
  virtual void run(App& app, UniqueFunction<void()> ready) = 0;
};

}  // namespace vorn::ui
