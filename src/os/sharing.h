#pragma once
// The sharing picker: the system's menu of places to send a text.

#include <string_view>

#include "os/app_windows.h"
#include "os/geometry.h"

namespace vorn::os {

class Sharing {
 public:
  Sharing() = default;
  Sharing(const Sharing&) = delete;
  Sharing& operator=(const Sharing&) = delete;
  virtual ~Sharing() = default;

  // Shows a picker for `text` next to `anchor` (in the content view of
  // `window`), on its `preferred_edge`; false when no picker can be made.
  virtual bool show_picker(std::string_view text, const Rect& anchor, WindowRef window,
                           int preferred_edge) = 0;
};

}  // namespace vorn::os
