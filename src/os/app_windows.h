#pragma once
// The application itself and its windows: activation, hiding, and each
// window's level, size limits, buttons and collection behaviour.
//
// Windows are named by handles that stay valid while the window exists;
// operations on a window that is gone are ignored.

#include <cstdint>
#include <optional>
#include <vector>

#include "os/geometry.h"

namespace vorn::os {

using WindowRef = uint64_t;

// Window levels.
inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kFloatingWindowLevel = 3;
inline constexpr int kStatusWindowLevel = 25;

// Collection behaviour bits.
inline constexpr uint64_t kCanJoinAllSpaces = 1;
inline constexpr uint64_t kFullScreenAuxiliary = 256;

// The standard title-bar buttons.
enum class WindowButton { close = 0, miniaturize = 1, zoom = 2 };

class AppWindows {
 public:
  AppWindows() = default;
  AppWindows(const AppWindows&) = delete;
  AppWindows& operator=(const AppWindows&) = delete;
  virtual ~AppWindows() = default;

  // ---- The application ----
  [[nodiscard]] virtual bool is_active() const = 0;
  virtual void hide_app() = 0;
  virtual void unhide_app() = 0;
  virtual void activate_ignoring_other_apps() = 0;

  // ---- Its windows, in the system's order ----
  [[nodiscard]] virtual std::vector<WindowRef> windows() const = 0;
  [[nodiscard]] virtual std::optional<WindowRef> key_window() const = 0;
  // 0 for a borderless window.
  [[nodiscard]] virtual uint64_t style_mask(WindowRef w) const = 0;
  // A floating panel (the pinned-note windows are panels).
  [[nodiscard]] virtual bool is_panel(WindowRef w) const = 0;
  [[nodiscard]] virtual bool is_visible(WindowRef w) const = 0;
  [[nodiscard]] virtual bool is_miniaturized(WindowRef w) const = 0;
  // The bounds of its content view; none when it has none.
  [[nodiscard]] virtual std::optional<Size> content_view_size(WindowRef w) const = 0;

  virtual void deminiaturize(WindowRef w) = 0;
  virtual void make_key_and_order_front(WindowRef w) = 0;
  virtual void set_level(WindowRef w, int level) = 0;
  virtual void set_content_min_size(WindowRef w, Size size) = 0;
  virtual void set_content_max_size(WindowRef w, Size size) = 0;
  // Hides or shows one standard button; false when the window has no such button.
  virtual bool set_button_hidden(WindowRef w, WindowButton button, bool hidden) = 0;
  virtual void set_hides_on_deactivate(WindowRef w, bool hides) = 0;
  virtual void set_collection_behavior(WindowRef w, uint64_t behavior) = 0;
};

}  // namespace vorn::os
