#pragma once
// Tools for tests of real windows on an X server: a picture of the whole
// screen, and another program's drag of files over a window (XDND).
//
// Each opens its own connection to `display` (empty: $DISPLAY).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace vorn::ui::test_support {

// Writes the root window as a PNG to `path`; `io` when the display, the
// image or the file fails.
[[nodiscard]] Result<void> save_root_screenshot(const std::string& display,
                                                const std::string& path);

struct RootPoint {
  int x = 0, y = 0;
};

struct XdndDragOptions {
  std::string display;
  std::uint64_t target = 0;          // the X window the drag goes over
  std::vector<RootPoint> positions;  // where the pointer goes, in turn (root coordinates)
  std::vector<std::string> paths;    // the files offered (text/uri-list)
  bool drop = true;                  // false: the drag leaves without a drop
  bool hold = false;                 // true: stays at the last position until release()
};

// A drag of files from a source of its own (thread and connection), as a file
// manager does: enter, a position message per point (each waiting for the
// target's status), then a drop answered with the paths, or a leave.
class XdndDrag final {
 public:
  explicit XdndDrag(XdndDragOptions options);
  XdndDrag(const XdndDrag&) = delete;
  XdndDrag& operator=(const XdndDrag&) = delete;
  ~XdndDrag();  // waits for the drag to end

  // Lets a held drag go on to its drop or leave.
  void release();
  // Waits for the drag to end: ok when the target finished the drop (or was
  // left); `timeout` when it stopped answering, `not_found` when it takes no drops.
  [[nodiscard]] Result<void> wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::ui::test_support
