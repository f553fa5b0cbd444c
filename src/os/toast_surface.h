#pragma once
// The toast window: a small borderless window above other windows, outside
// the UI layer, that never takes a click and shows without activating the
// application.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/color.h"
#include "os/geometry.h"

namespace vorn::os {

// How the toast window is built; the window keeps it for its life.
struct ToastWindowOptions {
  Rect content_rect;        // at creation
  uint64_t style_mask = 0;  // 0: borderless
  int level = 0;            // window level (25: status level)
  bool opaque = false;      // false: clear background
  bool ignores_mouse = true;
  bool has_shadow = false;
  uint64_t collection_behavior = 0;
  double corner_radius = 0;  // of the content layer, which masks to it
  Rgba background;           // of the content layer
  Rect icon_frame;           // the application icon's image view
  Rect label_frame;          // the text label's initial frame
  std::string label_text;    // its initial text
  double font_size = 0;      // bold system font
  Rgba label_color;
};

class ToastWindow {
 public:
  ToastWindow() = default;
  ToastWindow(const ToastWindow&) = delete;
  ToastWindow& operator=(const ToastWindow&) = delete;
  virtual ~ToastWindow() = default;

  virtual void set_label_text(std::string_view text) = 0;
  virtual void set_label_color(const Rgba& color) = 0;
  // Sizes the label to fit its text, moving it to `origin`; returns its width.
  virtual double size_label_to_fit(double origin_x, double origin_y) = 0;
  // Moves and resizes the window (and redraws it).
  virtual void set_frame(const Rect& frame) = 0;
  virtual void set_alpha(double alpha) = 0;
  // Brings it to the front without activating the application.
  virtual void order_front_regardless() = 0;
  // Hides it.
  virtual void order_out() = 0;
};

class ToastSurface {
 public:
  ToastSurface() = default;
  ToastSurface(const ToastSurface&) = delete;
  ToastSurface& operator=(const ToastSurface&) = delete;
  virtual ~ToastSurface() = default;

  // Builds the (hidden) toast window; none when the desktop cannot make one.
  [[nodiscard]] virtual std::unique_ptr<ToastWindow> create(const ToastWindowOptions& options) = 0;
};

}  // namespace vorn::os
