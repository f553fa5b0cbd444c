/*
 * Looks at a running program from outside, as another X client: it starts the program as a child
 * with a prepared environment, then reads the window manager's client list, the root window's
 * children, their properties and the root window's pixels, and fakes input through XTest.
 * long_property and text_property read raw properties, and describe turns them, with the window's
 * attributes and position on the root, into the ClientWindow that the window listings return. The
 * waiting helpers poll through XvfbSession::wait_until. The listings call XSync first, so requests
 * sent earlier reach the server before anything is read.
 */
#include "main/testing/desktop_probe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "base/strings.h"
#include "os/testing/xvfb_session.h"

namespace vorn::main_testing {
namespace {

using os::testing::XvfbSession;

// Frees Xlib-allocated buffers through unique_ptr. A null pointer is skipped, so an owner holding
// nothing does no harm.
struct XFreeDeleter {
  void operator()(void* p) const {
    if (p != nullptr) XFree(p);
  }
};

// The items of a format-32 property (C longs on the wire of Xlib); empty when absent.
std::vector<unsigned long> long_property(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(d, name, False);
  // The length is counted in 32-bit units, so at most 4096 items are read and anything after them
  // is ignored.
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return {};
  }
  // Owned at once, so the buffer is freed on the format check's early return as well.
  std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  if (format != 32) return {};
  // Xlib hands format-32 data back as an array of C longs, not 32-bit words, so it is read as
  // unsigned long.
  const auto* items = reinterpret_cast<const unsigned long*>(data);
  return {items, items + count};
}

std::string text_property(Display* d, Window w) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The UTF-8 _NET_WM_NAME comes first. WM_NAME through XFetchName is used only when that read
  // fails or returns no data.
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
    return {reinterpret_cast<const char*>(data), count};
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    std::unique_ptr<char, XFreeDeleter> owned(name);
    return name;
  }
  return {};
}

// Fills in what can be read and leaves the defaults for the rest. A window with no WM_CLASS keeps
// empty names, one without _NET_WM_PID has no pid, and failed attributes leave the size zero and
// the window not viewable.
ClientWindow describe(Display* d, Window w) {
  ClientWindow info;
  info.id = w;
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint) != 0) {
    if (hint.res_name) info.instance = hint.res_name;
    if (hint.res_class) info.class_name = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  info.title = text_property(d, w);
  if (auto pid = long_property(d, w, "_NET_WM_PID", XA_CARDINAL); !pid.empty()) {
    info.pid = static_cast<pid_t>(pid.front());
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) != 0) {
    info.width = a.width;
    info.height = a.height;
    info.viewable = a.map_state == IsViewable;
    info.override_redirect = a.override_redirect != 0;
    Window child = 0;
    // Translating the window's own (0,0) onto the root gives the client area's top left corner on
    // the screen, whatever frame the window manager has put around it.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &info.x, &info.y, &child);
  }
  return info;
}

}  // namespace

Result<Child> start_vorn(const VornOptions& options) {
  std::filesystem::path exe = options.executable;
  // VORN_EXECUTABLE is the path that the build supplies.
  if (exe.empty()) exe = VORN_EXECUTABLE;
  // Removing DBUS_SESSION_BUS_ADDRESS leaves the child without a session bus unless set_env adds
  // one back.
  SpawnOptions spawn_options{.stdin_mode = Stdio::null,
                             .stdout_mode = Stdio::inherit,
                             .stderr_mode = Stdio::inherit,
                             .set_env = options.set_env,
                             .unset_env = {"DBUS_SESSION_BUS_ADDRESS"}};
  // What the program's libraries keep to the end (fontconfig's caches, GL and
  // D-Bus state, libraries SDL unloads) would be reported as leaks at every
  // exit; the unit tests check our own objects for leaks.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Existing options are kept and detect_leaks=0 is appended after a colon. For example,
  // "halt_on_error=1" becomes "ASAN_OPTIONS=halt_on_error=1:detect_leaks=0", and an unset variable
  // gives "ASAN_OPTIONS=detect_leaks=0".
  spawn_options.set_env.push_back(
      str_cat("ASAN_OPTIONS=", asan ? asan : "", asan ? ":" : "", "detect_leaks=0"));
  // Its temporary files (the embedded faces fontconfig reads) under the
  // test's HOME, which goes with the test: a child ended by a signal cannot
  // clear them itself.
  if (const char* home = std::getenv("HOME")) {
    const std::filesystem::path tmp = std::filesystem::path(home) / "tmp";
    std::error_code ec;
    // A failure to create the folder is ignored. TMPDIR is set to it either way.
    std::filesystem::create_directories(tmp, ec);
    spawn_options.set_env.push_back("TMPDIR=" + tmp.string());
  }
  if (options.display.empty()) {
    spawn_options.unset_env.push_back("DISPLAY");
  } else {
    spawn_options.set_env.push_back("DISPLAY=" + options.display);
  }
  return spawn({exe.string()}, spawn_options);
}

// Returns none both when the timeout passes and when try_wait itself fails.
std::optional<ExitStatus> wait_for_exit(Child& child, std::chrono::milliseconds timeout) {
  std::optional<ExitStatus> status;
  XvfbSession::wait_until(
      [&] {
        auto done = child.try_wait();
        if (done && *done) status = **done;
        // Stops polling once a status has arrived or when try_wait returns an error. An empty
        // inner optional means the child is still running.
        return status.has_value() || !done;
      },
      timeout);
  return status;
}

std::vector<ClientWindow> managed_windows(Display* display) {
  XSync(display, False);
  std::vector<ClientWindow> out;
  for (unsigned long w :
       long_property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    out.push_back(describe(display, w));
  }
  return out;
}

std::vector<ClientWindow> override_redirect_windows(Display* display) {
  XSync(display, False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<ClientWindow> out;
  // XQueryTree returns the root's children from the bottom of the stack up, so the filtered list
  // is bottom first too.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return out;
  }
  std::unique_ptr<Window, XFreeDeleter> owned(children);
  for (unsigned i = 0; i < count; ++i) {
    ClientWindow info = describe(display, children[i]);
    // Managed windows are not override-redirect and so fall away here. Unmapped menus and toasts
    // fall away as well.
    if (info.override_redirect && info.viewable) out.push_back(std::move(info));
  }
  return out;
}

std::vector<ClientWindow> windows_of(Display* display, pid_t pid,
                                     const std::function<bool(const ClientWindow&)>& pick) {
  std::vector<ClientWindow> out;
  for (ClientWindow& w : managed_windows(display)) {
    if (w.pid == pid && w.viewable && pick(w)) out.push_back(std::move(w));
  }
  return out;
}

std::optional<ClientWindow> main_window_of(Display* display, pid_t pid) {
  auto found = windows_of(display, pid, [](const ClientWindow& w) { return w.title.empty(); });
  // Both zero matches and two or more untitled windows give none, so a test never guesses between
  // candidates.
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

void request_close(Display* display, unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  // The message goes to the root with the substructure masks, which is where a window manager
  // listening for EWMH requests receives it.
  e.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // a pager or taskbar asks, as the window manager's own button does
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &e);
  // The sync makes sure the request has left before the caller starts waiting for the window to
  // go.
  XSync(display, False);
}

bool wait_focused(Display* display, const ClientWindow& window, std::chrono::milliseconds timeout) {
  return XvfbSession::wait_until(
      [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        // The focus may sit on a child of the client window.
        for (Window w = focus; w != 0 && w != PointerRoot;) {
          if (w == window.id) return true;
          Window root = 0, parent = 0;
          Window* children = nullptr;
          unsigned count = 0;
          if (XQueryTree(display, w, &root, &parent, &children, &count) == 0) return false;
          // Only the parent is needed, so the child list is freed right away.
          if (children != nullptr) XFree(children);
          if (w == root) return false;
          w = parent;
        }
        return false;
      },
      timeout);
}

namespace {

// The gap between one key event and the next. key_event syncs and then sleeps for it after every
// press or release.
constexpr auto kKeyGap = 4ms;

void key_event(Display* display, KeyCode code, bool down) {
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(kKeyGap);
}

}  // namespace

void type_text(Display* display, std::string_view text) {
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  for (const char c : text) {
    // For printable ASCII the keysym value equals the character code. Newline is the one character
    // mapped to something else.
    const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display, sym);
    // A character with no key on the current keymap is skipped, not typed.
    if (code == 0) continue;
    // Shift is needed when the key's unshifted keysym differs from the wanted one. For example,
    // 'A' finds the key of 'a', whose level 0 is XK_a, not XK_A, so Shift is held around it.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    if (shifted) key_event(display, shift, true);
    key_event(display, code, true);
    key_event(display, code, false);
    if (shifted) key_event(display, shift, false);
  }
}

void press_keys(Display* display, std::initializer_list<unsigned long> keys) {
  std::vector<KeyCode> codes;
  // All the keycodes are looked up before any event is sent. For example, {Control_L, q} gives
  // Ctrl down, q down, q up, Ctrl up.
  for (unsigned long sym : keys) codes.push_back(XKeysymToKeycode(display, sym));
  for (KeyCode code : codes) key_event(display, code, true);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) key_event(display, *it, false);
}

Pixels grab(Display* display, const ClientWindow& window) {
  XWindowAttributes root{};
  // The root's size is needed to clip the window's rectangle to the screen.
  XGetWindowAttributes(display, DefaultRootWindow(display), &root);
  // Only what lies on the screen can be read.
  const int x0 = std::max(window.x, 0), y0 = std::max(window.y, 0);
  // For example, a window at x=-10 that is 100 wide on a 1280-wide root gives x0=0 and x1=90, so
  // 90 columns are read.
  const int x1 = std::min(window.x + window.width, root.width);
  const int y1 = std::min(window.y + window.height, root.height);
  if (x1 <= x0 || y1 <= y0) return {};
  // The pixels are read from the root, not from the window, so whatever covers the window on the
  // screen is in the picture.
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(x1 - x0),
                static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  Pixels out{.width = x1 - x0, .height = y1 - y0, .rgb = {}};
  out.rgb.reserve(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // Only the low 24 bits are kept, giving one 0xRRGGBB value per pixel, row by row.
      out.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    }
  }
  XDestroyImage(image);
  return out;
}

Result<void> save_png(const Pixels& pixels, const std::filesystem::path& path) {
  // An empty grab has width 0 and is refused before cairo is asked for a surface.
  if (pixels.width == 0) return fail(ErrorKind::invalid, 0, "no pixels to save");
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels.width, pixels.height),
      cairo_surface_destroy);
  // Cairo requires a flush before its pixel data is written directly, and mark_dirty afterwards so
  // it notices the change.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < pixels.height; ++y) {
    // Rows are copied one at a time because the cairo stride can be wider than width*4. RGB24
    // keeps each pixel in 32 bits with the top byte unused, which matches the layout of the uint32
    // pixels.
    std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride,
                pixels.rgb.data() + static_cast<std::ptrdiff_t>(y) * pixels.width,
                static_cast<std::size_t>(pixels.width) * 4);
  }
  cairo_surface_mark_dirty(surface.get());
  std::error_code ec;
  // A failure to create the folder is ignored here. It then surfaces as the write's own error.
  std::filesystem::create_directories(path.parent_path(), ec);
  const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
  if (status != CAIRO_STATUS_SUCCESS) {
    return fail(ErrorKind::io, 0,
                str_cat("write ", path.string(), ": ", cairo_status_to_string(status)));
  }
  return {};
}

bool wait_painted(Display* display, const ClientWindow& window, std::chrono::milliseconds timeout) {
  Pixels last;
  return XvfbSession::wait_until(
      [&] {
        Pixels now = grab(display, window);
        // A grab that is all one colour does not count as drawn, because a freshly mapped window
        // with only its background would pass otherwise.
        const bool drawn =
            !now.rgb.empty() && std::any_of(now.rgb.begin(), now.rgb.end(),
                                            [&](std::uint32_t p) { return p != now.rgb.front(); });
        // The first poll compares against an empty grab, so success needs at least two equal,
        // drawn grabs in a row.
        const bool settled = drawn && now == last;
        last = std::move(now);
        if (!settled) std::this_thread::sleep_for(100ms);
        return settled;
      },
      timeout);
}

}  // namespace vorn::main_testing
