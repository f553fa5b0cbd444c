// The toast window through the X11 backend that owns it.
#include "os/x11/x11_desktop.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/env.h"
#include "base/testing/test_env.h"
#include "os/app_windows.h"
#include "os/fake/fake_desktop.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/testing/helper_client.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>
#undef Status

namespace vorn::os {
namespace {

using testing::XvfbSession;

// The toast as the capture shows it.
ToastWindowOptions toast_options() {
  return ToastWindowOptions{
      .content_rect = {0, 0, 148, 40},
      .level = kStatusWindowLevel,
      .corner_radius = 20,
      .background = {0.09, 0.09, 0.09, 0.94},
      .icon_frame = {12, 8, 24, 24},
      .label_frame = {44, 11, 96, 18},
      .label_text = "Clipped",
      .font_size = 12.5,
      .label_color = {1, 1, 1, 1},
  };
}

class ToastWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto session = XvfbSession::start();
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    auto backend = make_x11_desktop(
        run_loop_, {.display_name = session_->display_name(),
                    .toast_icon_png = vorn::testing::read_file(VORN_TEST_ICON_PNG)});
    ASSERT_TRUE(backend) << backend.error().message;
    backend_ = std::move(*backend);
    // A grey desktop, so the toast's rounded corners show in the pictures.
    XSetWindowBackground(display(), session_->root(), 0x707070);
    XClearWindow(display(), session_->root());
    auto h = x11::testing::HelperClient::start(session_->display_name(), {});
    ASSERT_TRUE(h) << h.error().message;
    editor_ = std::move(*h);
    ASSERT_TRUE(editor_->activate());
  }

  void TearDown() override {
    editor_.reset();
    backend_.reset();
    session_.reset();
  }

  Display* display() { return session_->display(); }

  // The client windows of this program's toasts, topmost last.
  std::vector<::Window> toast_windows() {
    ::Window root_return = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::vector<::Window> out;
    XQueryTree(display(), session_->root(), &root_return, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XClassHint hint{};
      if (XGetClassHint(display(), children[i], &hint) != 0) {
        if (std::string(hint.res_name) == "vorn") out.push_back(children[i]);
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (children != nullptr) XFree(children);
    return out;
  }

  // The topmost shown window that covers part of `a`.
  ::Window topmost_over(const XWindowAttributes& a) {
    ::Window root_return = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display(), session_->root(), &root_return, &parent, &children, &count);
    ::Window top = 0;
    for (unsigned i = count; i-- > 0 && top == 0;) {
      XWindowAttributes c{};
      if (XGetWindowAttributes(display(), children[i], &c) == 0 || c.map_state != IsViewable ||
          c.c_class != InputOutput) {
        continue;
      }
      if (c.x < a.x + a.width && a.x < c.x + c.width && c.y < a.y + a.height &&
          a.y < c.y + c.height) {
        top = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    return top;
  }

  ::Window active_window() {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display(), session_->root(),
                       XInternAtom(display(), "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                       &type, &format, &items, &after, &data);
    const ::Window w = items == 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
    if (data != nullptr) XFree(data);
    return w;
  }

  std::optional<unsigned long> opacity(::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display(), w, XInternAtom(display(), "_NET_WM_WINDOW_OPACITY", False), 0, 1,
                       False, XA_CARDINAL, &type, &format, &items, &after, &data);
    std::optional<unsigned long> out;
    // Xlib widens 32-bit items to longs, with the sign.
    if (items == 1) out = *reinterpret_cast<unsigned long*>(data) & 0xffffffffUL;
    if (data != nullptr) XFree(data);
    return out;
  }

  ManualClock clock_;
  fake::FakeRunLoop run_loop_{clock_};
  std::unique_ptr<XvfbSession> session_;
  std::unique_ptr<X11Desktop> backend_;
  std::unique_ptr<x11::testing::HelperClient> editor_;
};

TEST_F(ToastWindowTest, ShowsAtTheTopCentreAboveEverythingWithoutTakingFocusOrClicks) {
  auto toast = backend_->toast_surface().create(toast_options());
  ASSERT_TRUE(toast);
  toast->set_label_text("Already captured");
  const double label_width = toast->size_label_to_fit(44, 11);
  EXPECT_GT(label_width, 60);
  const Rect screen = backend_->screens().main_visible_frame().value();
  const double width = label_width + 60;
  // Top edge 10 points below the top of the visible frame, from the bottom left.
  toast->set_frame(
      {screen.x + (screen.width - width) / 2, screen.y + screen.height - 50, width, 40});
  toast->set_alpha(0.5);
  toast->order_front_regardless();

  auto windows = toast_windows();
  ASSERT_EQ(windows.size(), 1u);
  const ::Window w = windows.front();
  ASSERT_TRUE(XvfbSession::wait_until([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(display(), w, &a) != 0 && a.map_state == IsViewable;
  }));
  XWindowAttributes a{};
  XGetWindowAttributes(display(), w, &a);
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.width, static_cast<int>(std::lround(width)));
  EXPECT_EQ(a.height, 40);
  EXPECT_NEAR(a.x, (1280 - width) / 2, 1);
  EXPECT_EQ(a.y, 10);
  EXPECT_EQ(topmost_over(a), w);
  EXPECT_EQ(opacity(w), 0x7fffffffUL + 1);

  // The editor keeps the focus, and the pointer over the toast is over what lies below.
  EXPECT_EQ(active_window(), editor_->window());
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display(), &focus, &revert);
  EXPECT_NE(focus, w);
  XserverRegion input = XFixesCreateRegionFromWindow(display(), w, ShapeInput);
  int rects = -1;
  XRectangle bounds{};
  XFree(XFixesFetchRegionAndBounds(display(), input, &rects, &bounds));
  XFixesDestroyRegion(display(), input);
  EXPECT_EQ(rects, 0);
  session_->move_pointer(a.x + a.width / 2, a.y + a.height / 2);
  ::Window root = 0;
  ::Window child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(display(), session_->root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_NE(child, w);

  const auto dir = vorn::testing::make_temp_dir();
  const std::string shot = env_get("VORN_OS_PNG_DIR").value_or(dir.string()) + "/toast.png";
  EXPECT_TRUE(testing::save_root_screenshot(session_->display_name(), shot).has_value());

  // Another window raised and moved over it: the toast comes back on top.
  auto other = x11::testing::HelperClient::start(session_->display_name(), {});
  ASSERT_TRUE(other);
  ASSERT_TRUE((*other)->activate());
  XMoveWindow(display(), (*other)->window(), a.x, 0);
  XSync(display(), False);
  EXPECT_TRUE(XvfbSession::wait_until([&] {
    ::Window child_of_root = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display(), (*other)->window(), session_->root(), 0, 0, &x, &y,
                          &child_of_root);
    return y < a.y + a.height && topmost_over(a) == w;
  }));

  toast->order_out();
  EXPECT_TRUE(XvfbSession::wait_until([&] {
    XWindowAttributes now{};
    return XGetWindowAttributes(display(), w, &now) != 0 && now.map_state == IsUnmapped;
  }));
  toast.reset();
  EXPECT_TRUE(XvfbSession::wait_until([&] { return toast_windows().empty(); }));
}

}  // namespace
}  // namespace vorn::os
