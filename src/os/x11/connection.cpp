/*
 * Implements the X connection and its service thread. open() connects, makes a nonblocking eventfd
 * for wake-ups, and creates a hidden 1x1 InputOnly window that listens for property changes.
 * start() launches run(), which on each turn runs posted tasks, hands pending events to the event
 * handlers, calls the tick handlers, then sleeps in poll on the X socket and the eventfd.
 * wait_for_event and server_time let service-thread code block for one particular event while
 * other events still reach the handlers. X errors are recorded per thread by a handler that
 * returns rather than exits, and are read back with take_error.
 */
#include "os/x11/connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vorn::os::x11 {
namespace {

using std::chrono::milliseconds;

// How long the loop sleeps when nothing wakes it, so tick handlers still run.
constexpr milliseconds kIdleTurn{100};
// How long server_time waits for its PropertyNotify before it gives up and returns CurrentTime.
constexpr milliseconds kTimestampWait{1000};

thread_local int t_error = 0;

// Only the first code is kept until it is taken, so a later error cannot hide the one that started
// a failure; returning 0 lets Xlib carry on.
int record_error(Display*, XErrorEvent* error) {
  if (t_error == 0) t_error = error->error_code;
  return 0;
}

}  // namespace

void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(record_error); });
}

int take_error() {
  return std::exchange(t_error, 0);
}

// Xlib hands format-32 data back as one C long per item, so the count is bytes / sizeof(long);
// trailing bytes that do not make a whole long are dropped.
std::vector<unsigned long> Property::longs() const {
  std::vector<unsigned long> out(bytes.size() / sizeof(unsigned long));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(unsigned long));
  return out;
}

Result<std::unique_ptr<Connection>> Connection::open(const std::string& name) {
  const char* env = std::getenv("DISPLAY");
  // This is checked before XOpenDisplay so that an unset DISPLAY reports not_found rather than io.
  if (name.empty() && (env == nullptr || *env == '\0')) {
    return fail(ErrorKind::not_found, 0, "no X display: DISPLAY is not set");
  }
  install_error_handler();
  const std::string shown = name.empty() ? std::string(env) : name;
  std::unique_ptr<Connection> c(new Connection());
  c->display_ = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (c->display_ == nullptr) {
    return fail(ErrorKind::io, 0, "the X display " + shown + " refused the connection");
  }
  // Writes add to the counter, and a single nonblocking read in run() clears every pending wake at
  // once.
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return std::unexpected(io_error(errno, "eventfd"));
  c->wake_.reset(fd);
  c->root_ = DefaultRootWindow(c->display_);
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  // InputOnly at -10,-10 keeps the window out of sight; PropertyChangeMask is what lets
  // server_time see its own PropertyNotify.
  c->window_ = XCreateWindow(c->display_, c->root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                             CopyFromParent, CWEventMask, &attributes);
  // Our own window tells our pid, so a selection we hold is known as ours.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(c->display_, c->window_, XInternAtom(c->display_, "_NET_WM_PID", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                  1);
  // The sync makes the window and the pid property exist on the server before open returns, and
  // any error they caused is discarded.
  XSync(c->display_, False);
  (void)take_error();
  return c;
}

Connection::~Connection() {
  stop();
  if (display_ != nullptr) {
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
}

// The thread is joinable only between start() and the first stop(), so a second call, or a stop()
// without start(), does nothing.
void Connection::stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    const uint64_t one = 1;
    (void)!write(wake_.get(), &one, sizeof one);
    thread_.join();
  }
}

void Connection::add_event_handler(std::function<void(XEvent&)> handler) {
  event_handlers_.push_back(std::move(handler));
}

void Connection::add_tick_handler(std::function<void(SteadyTime)> handler) {
  tick_handlers_.push_back(std::move(handler));
}

void Connection::start() {
  // The thread waits for the lock, so its id is set before it runs a task.
  std::lock_guard lock(mutex_);
  thread_ = std::thread([this] { run(); });
  thread_id_ = thread_.get_id();
}

bool Connection::on_service_thread() const {
  return std::this_thread::get_id() == thread_id_;
}

void Connection::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(fn));
  }
  const uint64_t one = 1;
  (void)!write(wake_.get(), &one, sizeof one);
}

// The queue is swapped out under the lock and the tasks run without it, so a task can post more
// work (it runs next turn) without deadlocking.
void Connection::run_tasks() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (auto& task : tasks) task();
}

void Connection::run() {
  { std::lock_guard lock(mutex_); }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
    }
    run_tasks();
    // All pending events are drained before the ticks run, so tick handlers see the state left
    // after those events.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      dispatch(event);
    }
    const SteadyTime now = std::chrono::steady_clock::now();
    for (auto& tick : tick_handlers_) tick(now);
    XFlush(display_);
    pollfd fds[2] = {{.fd = ConnectionNumber(display_), .events = POLLIN},
                     {.fd = wake_.get(), .events = POLLIN}};
    // The eventfd is read only when it fired, to reset its counter; readiness of the X socket
    // needs no action here because XPending picks it up on the next turn.
    if (poll(fds, 2, static_cast<int>(kIdleTurn.count())) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t count = 0;
      (void)!read(wake_.get(), &count, sizeof count);
    }
  }
  // finish_ runs on the service thread, only after the loop has seen stopping_.
  if (finish_) finish_();
}

void Connection::dispatch(XEvent& event) {
  for (auto& handler : event_handlers_) handler(event);
}

Atom Connection::atom(const char* name) {
  return XInternAtom(display_, name, False);
}

std::string Connection::atom_name(Atom a) {
  if (a == None) return {};
  char* name = XGetAtomName(display_, a);
  if (name == nullptr) return {};
  std::string out(name);
  XFree(name);
  return out;
}

// duration_cast truncates, so the extra millisecond makes poll outlast the deadline instead of
// waking just before it; with 5.7 ms left, poll waits 6 ms. A deadline of now only drains what is
// already queued and returns false.
bool Connection::wait_for_event(SteadyTime deadline, const std::function<bool(XEvent&)>& want) {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (want(event)) return true;
      dispatch(event);
    }
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{.fd = ConnectionNumber(display_), .events = POLLIN};
    poll(&fd, 1, static_cast<int>(left.count()) + 1);
  }
}

// A zero-length append leaves the value unchanged but still produces a PropertyNotify, and that
// event carries the server's time.
Time Connection::server_time() {
  const Atom stamp = atom("VORN_TIMESTAMP");
  XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
  Time time = CurrentTime;
  wait_for_event(std::chrono::steady_clock::now() + kTimestampWait, [&](XEvent& e) {
    if (e.type != PropertyNotify || e.xproperty.window != window_ || e.xproperty.atom != stamp) {
      return false;
    }
    time = e.xproperty.time;
    return true;
  });
  return time;
}

std::optional<Property> Connection::property(Window w, Atom name, bool remove, Atom type) {
  Property out;
  long offset = 0;
  for (;;) {
    unsigned char* data = nullptr;
    unsigned long items = 0;
    unsigned long after = 0;
    // Read in pieces, so a large value is whole whatever the request limit.
    const bool last_piece_deletes = remove;
    // The delete flag is always False here; deleting happens after the last piece, so a
    // multi-piece read cannot lose its tail.
    if (XGetWindowProperty(display_, w, name, offset, 1 << 20, False, type, &out.type, &out.format,
                           &items, &after, &data) != Success) {
      (void)take_error();
      return std::nullopt;
    }
    // A type of None means the property is not set on w.
    if (out.type == None) {
      if (data != nullptr) XFree(data);
      return std::nullopt;
    }
    const std::size_t unit =
        out.format == 32 ? sizeof(long) : static_cast<std::size_t>(out.format / 8);
    out.bytes.append(reinterpret_cast<const char*>(data), items * unit);
    out.items += items;
    if (data != nullptr) XFree(data);
    if (after == 0) {
      if (last_piece_deletes) XDeleteProperty(display_, w, name);
      return out;
    }
    // Offsets count 32-bit units.
    offset += static_cast<long>(items * static_cast<unsigned long>(out.format) / 32);
  }
}

std::optional<unsigned long> Connection::first_long(Window w, Atom name, Atom type) {
  auto p = property(w, name, false, type);
  // The result is none when the property is missing, is not format 32, or has no items.
  if (!p || p->format != 32 || p->items == 0) return std::nullopt;
  return p->longs().front();
}

}  // namespace vorn::os::x11
