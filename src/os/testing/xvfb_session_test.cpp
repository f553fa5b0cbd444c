/*
 * Tests for XvfbSession. Two sessions started side by side get distinct displays, and the first
 * server's pid is gone once its session is dropped. A default session's window manager has set its
 * check property on the root. Key, button and pointer input injected through XTest is seen by the
 * keymap and pointer queries on the test's own connection.
 */
#include "os/testing/xvfb_session.h"

#include <gtest/gtest.h>
#include <signal.h>
// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vorn::os::testing {
namespace {

// The server's keymap is a 256-bit vector with one bit per keycode, so keycode 50 is bit 50 % 8 =
// 2 of byte 50 / 8 = 6.
bool key_is_down(Display* display, KeySym key) {
  char keys[32];
  XQueryKeymap(display, keys);
  const KeyCode code = XKeysymToKeycode(display, key);
  return (keys[code / 8] & (1 << (code % 8))) != 0;
}

TEST(XvfbSession, TwoSessionsGetTheirOwnDisplaysAndEndWithTheirServers) {
  auto first = XvfbSession::start({.window_manager = false});
  auto second = XvfbSession::start({.window_manager = false});
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_NE((*first)->display_name(), (*second)->display_name());
  EXPECT_EQ((*first)->display_env(), "DISPLAY=" + (*first)->display_name());

  const pid_t server = (*first)->server_pid();
  // reset() runs the session's destructor, which ends the server; kill with signal 0 only probes
  // whether that pid still exists.
  first->reset();
  EXPECT_EQ(kill(server, 0), -1);  // ended and reaped
}

TEST(XvfbSession, TheWindowManagerHasAnnouncedItselfOnStart) {
  auto session = XvfbSession::start();
  ASSERT_TRUE(session.has_value()) << session.error().message;
  Display* display = (*session)->display();
  EXPECT_GT((*session)->window_manager_pid(), 0);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, (*session)->root(),
                     XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  // Offset 0 and length 1 ask for one 32-bit item, and the property holds it only once the window
  // manager has set it.
  EXPECT_EQ(count, 1U);
  if (data != nullptr) XFree(data);
}

TEST(XvfbSession, InjectsKeysButtonsAndPointerMoves) {
  auto session = XvfbSession::start({.window_manager = false});
  ASSERT_TRUE(session.has_value()) << session.error().message;
  XvfbSession& s = **session;
  Display* display = s.display();

  s.key_down(XK_Shift_L);
  EXPECT_TRUE(key_is_down(display, XK_Shift_L));
  s.key_up(XK_Shift_L);
  EXPECT_FALSE(key_is_down(display, XK_Shift_L));
  // Each key is released again before key_combo returns, so both keys read as up.
  s.key_combo({XK_Control_L, XK_c});
  EXPECT_FALSE(key_is_down(display, XK_Control_L));
  EXPECT_FALSE(key_is_down(display, XK_c));

  s.move_pointer(321, 123);
  Window root_return = None;
  Window child = None;
  int x = 0;
  int y = 0;
  int wx = 0;
  int wy = 0;
  unsigned mask = 0;
  // The button is still held during the first query, so the mask shows Button1 and the position
  // comes from the synced pointer move.
  s.button_down(1);
  XQueryPointer(display, s.root(), &root_return, &child, &x, &y, &wx, &wy, &mask);
  EXPECT_EQ(x, 321);
  EXPECT_EQ(y, 123);
  EXPECT_NE(mask & Button1Mask, 0U);
  s.button_up(1);
  XQueryPointer(display, s.root(), &root_return, &child, &x, &y, &wx, &wy, &mask);
  EXPECT_EQ(mask & Button1Mask, 0U);
}

}  // namespace
}  // namespace vorn::os::testing
