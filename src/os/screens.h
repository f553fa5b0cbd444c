#pragma once
// The screens and their visible frames (the part not taken by menu bars and docks).

#include <optional>
#include <vector>

#include "os/geometry.h"

namespace vorn::os {

class Screens {
 public:
  Screens() = default;
  Screens(const Screens&) = delete;
  Screens& operator=(const Screens&) = delete;
  virtual ~Screens() = default;

  // The visible frame of the main screen; none when there is no main screen.
  [[nodiscard]] virtual std::optional<Rect> main_visible_frame() const = 0;
  // The visible frames of every screen, the first being the primary one.
  [[nodiscard]] virtual std::vector<Rect> all_visible_frames() const = 0;
};

}  // namespace vorn::os
