/*
 * Runs a headless X server for tests and drives it. XvfbSession::start forks Xvfb with -displayfd,
 * reads the display number it picks, connects with Xlib and requires XTEST. It can then start
 * openbox and wait until the window manager advertises itself. The key, button and pointer methods
 * fake input through XTEST and sync after each event, so the server has processed it on return.
 * The destructor closes the connection before ending the window manager and then the server, and
 * save_root_screenshot reads the root window of any display into a PNG through Cairo.
 */
#include "os/testing/xvfb_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "base/strings.h"

namespace vorn::os::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The session's connection must outlive a peer's windows vanishing under it.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

// Forks and execs `argv` with `env` added to this process's environment. The
// child dies with this thread (PR_SET_PDEATHSIG), keeps only its standard
// streams (on the null device) and `keep_fd`, and leads a process group.
Result<pid_t> start_child(const std::vector<std::string>& argv, const std::string& env,
                          int keep_fd) {
  // When env is given, inherited DISPLAY entries are left out so the appended one is the only one;
  // an empty env passes the environment on unchanged.
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) {
    if (env.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) envs.emplace_back(*e);
  }
  if (!env.empty()) envs.push_back(env);
  std::vector<char*> envp;
  // The pointer arrays are built before fork, so the child allocates nothing between fork and
  // exec; they point into envs and args, which live until exec.
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  // The parent's pid is taken before fork: if the parent died before prctl ran, the death signal
  // would never come, and a changed getppid catches that case.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return std::unexpected(io_error(errno, "fork"));
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    // The standard streams go to the null device, then descriptors 3 to 1023 are closed except
    // keep_fd; -1 keeps none.
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != keep_fd) close(fd);
    }
    execvpe(argp[0], argp.data(), envp.data());
    // Reached only when exec failed; _exit skips the atexit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  return pid;
}

// Ends `pid`: SIGTERM, a bounded wait, then SIGKILL.
void end_child(pid_t pid) {
  // Zero stands for a child never started, so the destructor can call this unconditionally.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + milliseconds{3000};
  // Polls every 5 ms for up to 3 seconds for the child to exit on SIGTERM, reaping it; otherwise
  // SIGKILL and a blocking wait reap it.
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(milliseconds{5});
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool exited(pid_t pid) {
  int status = 0;
  // Reaps the child once it has ended, so only the first call after its end returns true.
  return waitpid(pid, &status, WNOHANG) == pid;
}

Window window_property(Display* display, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  Window found = None;
  // Asks for one 32-bit item of type WINDOW; Xlib hands format-32 data back as longs, hence the
  // unsigned long read. Any other type, format or count gives None.
  if (XGetWindowProperty(display, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_WINDOW && format == 32 && count == 1) {
    found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  }
  // Xlib can allocate data even when the checks fail, so it is freed whatever was found.
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

Result<std::unique_ptr<XvfbSession>> XvfbSession::start(const XvfbOptions& options) {
  std::unique_ptr<XvfbSession> session(new XvfbSession());
  // On any failure the half-built session is dropped here, and its destructor closes the display
  // and ends whichever children were started.
  if (auto started = session->start_server(options); !started) {
    return std::unexpected(started.error());
  }
  if (options.window_manager) {
    if (auto started = session->start_window_manager(options); !started) {
      return std::unexpected(started.error());
    }
  }
  return session;
}

Result<void> XvfbSession::start_server(const XvfbOptions& options) {
  int fds[2];
  // Close-on-exec keeps both ends out of the children; only the copy below is meant to reach Xvfb.
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(io_error(errno, "pipe"));
  // The write end goes to the server: without close-on-exec, under a number.
  const int write_fd = fcntl(fds[1], F_DUPFD, 3);
  close(fds[1]);
  // The screen is width × height at depth 24; for example, 1280 and 800 give "1280x800x24".
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  auto pid = start_child({"Xvfb", "-displayfd", std::to_string(write_fd), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset"},
                         "", write_fd);
  // The parent's copy of the write end is closed so that read returns 0 if Xvfb ends without
  // writing.
  close(write_fd);
  if (!pid) {
    close(fds[0]);
    return std::unexpected(pid.error());
  }
  server_pid_ = *pid;

  std::string number;
  const auto deadline = Clock::now() + options.start_timeout;
  // Xvfb writes the display number it chose and a newline; bytes are gathered until the newline,
  // the deadline or end of file. For example, "99\n" gives name_ ":99".
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    pollfd p{.fd = fds[0], .events = POLLIN};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    return fail(ErrorKind::timeout, 0, "Xvfb did not report its display");
  }
  number.pop_back();
  name_ = ":" + number;

  // Only in place of Xlib's own, which ends the process: a backend's handler stays.
  const XErrorHandler previous = XSetErrorHandler(nullptr);
  // Setting null installs Xlib's default and returns the handler in place; setting that back
  // returns the default, so equal values mean no other handler had been set.
  const XErrorHandler xlib_default = XSetErrorHandler(previous);
  if (previous == xlib_default) XSetErrorHandler(ignore_x_error);
  // From here on server_pid_ is set, so a failure still leaves the destructor to end Xvfb.
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) return fail(ErrorKind::process, 0, "cannot connect to Xvfb " + name_);
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  // Every input method below goes through XTEST.
  if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
    return fail(ErrorKind::not_found, 0, "Xvfb has no XTEST");
  }
  return {};
}

Result<void> XvfbSession::start_window_manager(const XvfbOptions& options) {
  // openbox gets the session's DISPLAY and keeps no extra descriptor.
  auto pid = start_child({"openbox", "--sm-disable"}, display_env(), -1);
  if (!pid) return std::unexpected(pid.error());
  wm_pid_ = *pid;
  // The wait stops early when openbox exits; readiness is checked again afterwards because the
  // wait may have ended through that exit or through the timeout.
  const bool ready =
      wait_until([&] { return exited(wm_pid_) || window_manager_ready(); }, options.start_timeout);
  if (!ready || !window_manager_ready()) {
    return fail(ErrorKind::timeout, 0, "openbox did not come up on " + name_);
  }
  return {};
}

bool XvfbSession::window_manager_ready() const {
  // The EWMH check: the root names a window whose own property names itself. False creates the
  // atom if the server lacks it.
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const Window w = window_property(display_, root(), check);
  return w != None && window_property(display_, w, check) == w;
}

XvfbSession::~XvfbSession() {
  // The connection is closed before the server goes, and openbox is ended before Xvfb.
  if (display_ != nullptr) XCloseDisplay(display_);
  end_child(wm_pid_);
  end_child(server_pid_);
}

Window XvfbSession::root() const {
  return DefaultRootWindow(display_);
}

unsigned XvfbSession::code_of(KeySym key) const {
  // Gives 0 when the keysym has no keycode in the current map.
  return XKeysymToKeycode(display_, key);
}

void XvfbSession::key_combo(std::initializer_list<KeySym> keys) {
  // Presses in the order given and releases in reverse; for example, {Control_L, c} gives Control
  // down, c down, c up, Control up. XSync waits until the server has handled them.
  for (KeySym k : keys) XTestFakeKeyEvent(display_, code_of(k), True, CurrentTime);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
    XTestFakeKeyEvent(display_, code_of(*it), False, CurrentTime);
  }
  XSync(display_, False);
}

void XvfbSession::key_down(KeySym key) {
  XTestFakeKeyEvent(display_, code_of(key), True, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::key_up(KeySym key) {
  XTestFakeKeyEvent(display_, code_of(key), False, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::button_down(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::button_up(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void XvfbSession::click(unsigned button) {
  button_down(button);
  button_up(button);
}

void XvfbSession::move_pointer(int x, int y) {
  // Absolute coordinates on the default screen, in X's convention with y growing downwards.
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
}

bool XvfbSession::wait_until(const std::function<bool()>& done, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // done is checked before the deadline, so a condition that already holds returns true at once;
  // otherwise it is polled every 5 ms.
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds{5});
  }
  return true;
}

Result<void> save_root_screenshot(const std::string& display, const std::string& path) {
  // An empty display opens the one named by DISPLAY; the deleter closes the connection on every
  // return.
  std::unique_ptr<Display, int (*)(Display*)> x(
      XOpenDisplay(display.empty() ? nullptr : display.c_str()), XCloseDisplay);
  if (!x) return fail(ErrorKind::io, 0, "open display " + display);
  ::Window root = DefaultRootWindow(x.get());
  XWindowAttributes a;
  XGetWindowAttributes(x.get(), root, &a);
  XImage* image = XGetImage(x.get(), root, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!image) return fail(ErrorKind::io, 0, "read the root window");
  // Only 8 bits per channel at masks 0xff0000, 0xff00 and 0xff is accepted, which lets each pixel
  // be copied without conversion.
  if (image->red_mask != 0xff0000 || image->green_mask != 0xff00 || image->blue_mask != 0xff) {
    XDestroyImage(image);
    return fail(ErrorKind::io, 0, "the screen is not 24-bit TrueColor");
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  auto* out = cairo_image_surface_get_data(surface);
  // Rows are addressed by Cairo's stride, which may exceed width × 4 bytes.
  int stride = cairo_image_surface_get_stride(surface);
  // Cairo requires a flush before its memory is written directly and mark_dirty afterwards.
  cairo_surface_flush(surface);
  for (int y = 0; y < a.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
    for (int xpos = 0; xpos < a.width; ++xpos) {
      // 0xRRGGBB, as Cairo's RGB24 holds it.
      row[xpos] = static_cast<std::uint32_t>(XGetPixel(image, xpos, y) & 0xffffff);
    }
  }
  cairo_surface_mark_dirty(surface);
  XDestroyImage(image);
  // The status is kept because the surface is destroyed before the status is checked.
  cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    return fail(ErrorKind::io, 0, str_cat("write ", path, ": ", cairo_status_to_string(status)));
  return {};
}

}  // namespace vorn::os::testing
