#pragma once
// The toast window on X11: an override-redirect window above every other,
// with an empty input shape (clicks pass through to what lies below) and
// rounded corners cut by its bounding shape, drawn with Cairo and Pango into
// a pixmap that is the window's background, so the server repaints it
// without asking us.
//
// Every request runs on the connection's service thread, in the order the
// calls were made; the surface and its windows are dropped before the
// connection.

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "os/toast_surface.h"
#include "os/x11/connection.h"

namespace vorn::os::x11 {

class X11ToastSurface : public ToastSurface {
 public:
  // Service thread: keeps a shown toast on top when another window is
  // raised over it. Events of other windows are ignored.
  virtual void handle_event(const XEvent& event) = 0;
};

// Toast windows on `connection`'s display showing `icon_png` (the
// application's icon; empty or undecodable: no icon).
[[nodiscard]] std::unique_ptr<X11ToastSurface> make_toast_surface(Connection& connection,
                                                                  std::string icon_png);

}  // namespace vorn::os::x11
