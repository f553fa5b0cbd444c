/*
 * Implements the X11 test tools. The screenshot is handed to the Xvfb session helper, and XdndDrag
 * acts as a file-manager drag source on a thread of its own. The constructor moves the options
 * into a heap State and starts run(). run() opens its own display connection, reads the target's
 * XdndAware version, takes XdndSelection and sends XdndEnter. It then sends one XdndPosition per
 * point, each waiting for XdndStatus, and ends with XdndDrop (waiting for XdndFinished) or
 * XdndLeave. The caller's thread and the drag thread meet only through the released flag under the
 * mutex and through result, which is read after the join.
 */
#include "ui/testing/x11_desktop_tools.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "base/strings.h"
#include "os/testing/xvfb_session.h"

// Last: Xlib's macros (None, Bool, Status) clash with ordinary names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vorn::ui::test_support {

namespace {

// Deleter for open_display's pointer, so every early return of run() closes the connection;
// unique_ptr never calls it on a failed, null open.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// An empty name passes nullptr, which Xlib takes as $DISPLAY.
DisplayPtr open_display(const std::string& name) {
  return DisplayPtr(XOpenDisplay(name.empty() ? nullptr : name.c_str()));
}

}  // namespace

Result<void> save_root_screenshot(const std::string& display, const std::string& path) {
  return os::testing::save_root_screenshot(display, path);
}

// --- The drag source ---------------------------------------------------------------------

struct XdndDrag::State {
  XdndDragOptions options;
  // Empty until run() returns. Every path through run() sets it, which lets wait() dereference it
  // after the join.
  std::optional<Result<void>> result;
  std::thread thread;
  std::mutex mutex;
  // Wakes a held drag in run(); the released flag covers a release that came before the wait and
  // any spurious wakeup.
  std::condition_variable released_cv;
  bool released = false;

  void run();
};

namespace {

// "file:///a%20b" for "/a b": what a file manager offers as text/uri-list.
std::string file_uri(const std::string& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    // Letters, digits and "/-._~" pass unchanged. Every other byte, including each byte of a
    // multibyte UTF-8 character, becomes %XX: ' ' (0x20) gives hex[2], hex[0], "%20".
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Stands for the drag source with a 1x1 window on the root. Its id goes in l[0] of each message,
// and it owns XdndSelection, so the target's selection requests arrive on this connection.
class Source {
 public:
  Source(Display* x, ::Window target) : x_(x), target_(target) {
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
  }
  ~Source() { XDestroyWindow(x_, window_); }
  Atom atom(const char* name) { return XInternAtom(x_, name, False); }

  // Format 32 makes data.l the payload: the source window, then four message-specific longs. The
  // flush sends it at once rather than with later Xlib traffic.
  void send(const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target_;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(window_);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(x_, target_, False, NoEventMask, &e);
    XFlush(x_);
  }

  // Handles events until a client message of `type` arrives; false after `timeout`.
  bool wait_for(const char* type, const std::string& uri_list,
                std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    Atom wanted = atom(type);
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
      while (XPending(x_)) {
        XEvent e;
        XNextEvent(x_, &e);
        // Other events are dropped. Selection requests are answered meanwhile, because a target
        // may fetch the data before it replies.
        if (e.type == ClientMessage && e.xclient.message_type == wanted) return true;
        if (e.type == SelectionRequest) answer(e.xselectionrequest, uri_list);
      }
      // Sleeps on the connection's socket for at most the time left, then drains again; it keeps
      // looping until the deadline passes.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{ConnectionNumber(x_), POLLIN, 0};
      poll(&fd, 1, static_cast<int>(left.count()));
    }
  }

  // Gives the offered paths to the target that asked for them.
  void answer(const XSelectionRequestEvent& request, const std::string& uri_list) {
    // Only a text/uri-list request that names a property gets the list, written as 8-bit data. Any
    // other request gets SelectionNotify with property 0, which refuses the conversion.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = 0;
    if (request.target == atom("text/uri-list") && request.property != 0) {
      XChangeProperty(x_, request.requestor, request.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri_list.data()),
                      static_cast<int>(uri_list.size()));
      reply.xselection.property = request.property;
    }
    XSendEvent(x_, request.requestor, False, NoEventMask, &reply);
    XFlush(x_);
  }

  // The XDND version the target speaks; none when it takes no drops.
  std::optional<long> target_version() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one item of XdndAware, typed XA_ATOM, whose value is the version. A failed read, a
    // missing property or an empty value all mean no drops.
    if (XGetWindowProperty(x_, target_, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success ||
        !data || count == 0) {
      if (data) XFree(data);
      return std::nullopt;
    }
    long version = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
    return version;
  }

  void own_selection() { XSetSelectionOwner(x_, atom("XdndSelection"), window_, CurrentTime); }

 private:
  Display* x_;
  ::Window target_;
  ::Window window_ = 0;
};

}  // namespace

void XdndDrag::State::run() {
  DisplayPtr x = open_display(options.display);
  if (!x) {
    result = fail(ErrorKind::io, 0, "open display " + options.display);
    return;
  }
  Source source(x.get(), static_cast<::Window>(options.target));
  std::optional<long> version = source.target_version();
  if (!version) {
    result = fail(ErrorKind::not_found, 0, "the target window takes no drops");
    return;
  }
  std::string uri_list;
  for (const std::string& p : options.paths) uri_list += file_uri(p) + "\r\n";
  // Takes the selection before XdndEnter, so the target can ask for the data as soon as it sees
  // the drag.
  source.own_selection();
  // Speaks at most version 5; the version sits in the top byte of XdndEnter's first long (5 gives
  // 0x05000000), and the only type offered is text/uri-list.
  long v = std::min(*version, 5L);
  source.send("XdndEnter", v << 24, static_cast<long>(source.atom("text/uri-list")), 0, 0);
  for (const RootPoint& p : options.positions) {
    // Packs x into the high 16 bits and y into the low 16: (100, 40) gives 6553600 + 40 = 6553640.
    // The action asked is copy.
    source.send("XdndPosition", 0, (static_cast<long>(p.x) << 16) | p.y, CurrentTime,
                static_cast<long>(source.atom("XdndActionCopy")));
    if (!source.wait_for("XdndStatus", uri_list)) {
      result = fail(ErrorKind::timeout, 0, "no XdndStatus from the target");
      return;
    }
  }
  // A held drag stays here after its last status until release().
  if (options.hold) {
    std::unique_lock lock(mutex);
    released_cv.wait(lock, [&] { return released; });
  }
  if (!options.drop) {
    source.send("XdndLeave", 0, 0, 0, 0);
    result = Result<void>{};
    return;
  }
  source.send("XdndDrop", 0, CurrentTime, 0, 0);
  if (!source.wait_for("XdndFinished", uri_list)) {
    result = fail(ErrorKind::timeout, 0, "no XdndFinished from the target");
    return;
  }
  result = Result<void>{};
}

// Options are stored before the thread starts, so run() reads them without the lock. The thread
// keeps a raw pointer to State, which stays valid because the destructor joins before state_ frees
// it.
XdndDrag::XdndDrag(XdndDragOptions options) : state_(std::make_unique<State>()) {
  state_->options = std::move(options);
  state_->thread = std::thread([s = state_.get()] { s->run(); });
}

// Releases first so a held drag cannot block the join; a drag waiting for a reply can still delay
// it by up to 3 s per message.
XdndDrag::~XdndDrag() {
  release();
  if (state_->thread.joinable()) state_->thread.join();
}

// Setting the flag under the mutex keeps a waiter from missing it between its check and its sleep.
// A release of an unheld drag, or a second one, changes nothing further.
void XdndDrag::release() {
  std::lock_guard lock(state_->mutex);
  state_->released = true;
  state_->released_cv.notify_all();
}

// Releasing here lets wait() alone take a held drag to its end. A second call finds the thread
// joined and returns the same result.
Result<void> XdndDrag::wait() {
  release();
  if (state_->thread.joinable()) state_->thread.join();
  return *state_->result;
}

}  // namespace vorn::ui::test_support
