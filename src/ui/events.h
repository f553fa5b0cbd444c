#pragma once
// Pointer input: the events the platform delivers to a window and the
// listeners of elements receive, in window coordinates (logical pixels).

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/geometry.h"
#include "ui/keymap.h"

namespace vorn::ui {

enum class MouseButton { left, right, middle };

struct MouseDownEvent {
  Point position;
  MouseButton button = MouseButton::left;
  Modifiers modifiers;
  int click_count = 1;  // 2 for the second press of a double click, and so on
};

struct MouseUpEvent {
  Point position;
  MouseButton button = MouseButton::left;
  Modifiers modifiers;
  int click_count = 1;
};

struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;  // the button held during the move
  Modifiers modifiers;
};

struct ScrollWheelEvent {
  enum class Unit { pixels, lines };
  Point position;
  Point delta;  // positive y: the content moves down (towards its top)
  Unit unit = Unit::pixels;
  Modifiers modifiers;
  // The vertical delta in pixels, lines counted `line_height` each.
  [[nodiscard]] float pixel_delta_y(float line_height) const {
    return unit == Unit::pixels ? delta.y : delta.y * line_height;
  }
};

// A press and a release of one button on the same element.
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
  bool from_keyboard = false;  // always false: no keyboard activation yet
  [[nodiscard]] int click_count() const { return down.click_count; }
  [[nodiscard]] Modifiers modifiers() const { return up.modifiers; }  // as held at release
  [[nodiscard]] Point position() const { return up.position; }
};

using PointerEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, ScrollWheelEvent>;

// Files dragged in from another program and dropped on the window.
struct FileDropEvent {
  std::vector<std::string> paths;
  std::optional<Point> position;  // none when the platform does not say where
};

// Files from another program being dragged over a window, before any drop.
struct FileDragEvent {
  enum class Phase { entered, moved, left };
  Phase phase = Phase::moved;
  std::optional<Point> position;  // none when the platform does not say where
};

}  // namespace vorn::ui
