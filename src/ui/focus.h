#pragma once
// Focus handles: the names of things that can hold a window's keyboard focus.

#include <cstdint>

namespace vorn::ui {

class Window;

struct FocusId {
  std::uint64_t value = 0;
  friend bool operator==(const FocusId&, const FocusId&) = default;
};

// Made by App::focus_handle or Context::focus_handle; an element tracks it
// (Div::track_focus) to place it in the frame. Copyable value.
class FocusHandle final {
 public:
  [[nodiscard]] FocusId id() const { return id_; }
  // True when `window`'s focus is this handle.
  [[nodiscard]] bool is_focused(const Window& window) const;
  // True when `window`'s focus is this handle or inside the element tracking it
  // in the last frame.
  [[nodiscard]] bool contains_focused(const Window& window) const;
  // Moves `window`'s focus here.
  void focus(Window& window) const;
  friend bool operator==(const FocusHandle&, const FocusHandle&) = default;

 private:
  friend class App;
  explicit FocusHandle(FocusId id) : id_(id) {}
  FocusId id_;
};

}  // namespace vorn::ui
