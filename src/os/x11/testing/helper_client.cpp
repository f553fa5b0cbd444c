/*
 * A test peer: a separate X client with its own Connection and service thread. Its 200x100 window
 * carries the given WM_CLASS and, optionally, _NET_WM_PID. It can own a selection and answer
 * requests for its text, record key presses, take CLIPBOARD on Ctrl+C, and ask the window manager
 * to activate it. The public methods do their work on the service thread through call(), so
 * State's service-thread members are touched only there.
 */
#include "os/x11/testing/helper_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <mutex>

#include "os/x11/connection.h"

namespace vorn::os::x11::testing {

struct HelperClient::State {
  // The thread uses the members below: it ends first.
  ~State() {
    if (c) c->stop();
  }

  std::unique_ptr<Connection> c;
  Window window = None;
  // Service thread only.
  Atom owned_selection = None;
  std::string owned_text;
  bool string_only = false;
  std::optional<std::string> copy_text;
  std::vector<SeenKey> keys;

  // server_time waits on the Connection's hidden window, and other events, including selection
  // requests, are handled while it waits.
  void take(Atom selection, std::string text, bool only_string) {
    owned_selection = selection;
    owned_text = std::move(text);
    string_only = only_string;
    XSetSelectionOwner(c->display(), selection, window, c->server_time());
  }

  // The reply property stays None when the selection is not ours or the target is not served,
  // which tells the requestor the conversion failed. The offered targets are TARGETS plus exactly
  // one text type, so a string_only owner refuses UTF8_STRING.
  void answer(const XSelectionRequestEvent& r) {
    Display* d = c->display();
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    const Atom utf8 = c->atom("UTF8_STRING");
    const Atom targets = c->atom("TARGETS");
    if (r.selection == owned_selection) {
      if (r.target == targets) {
        const unsigned long list[] = {targets, string_only ? XA_STRING : utf8};
        XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 2);
        reply.property = r.property;
      } else if ((r.target == utf8 && !string_only) || (r.target == XA_STRING && string_only)) {
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(owned_text.data()),
                        static_cast<int>(owned_text.size()));
        reply.property = r.property;
      }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
  }

  void on_event(XEvent& e) {
    if (e.type == SelectionRequest) {
      answer(e.xselectionrequest);
    } else if (e.type == KeyPress) {
      const KeySym sym = XLookupKeysym(&e.xkey, 0);
      // Caps Lock and Mod2 are masked out, so a press made with them on still compares equal to
      // ControlMask alone.
      const unsigned state = e.xkey.state & ~(LockMask | Mod2Mask);
      keys.push_back({sym, state});
      // The test is for exactly ControlMask, so Ctrl+Shift+C does not copy.
      if (copy_text && sym == XK_c && state == ControlMask) {
        take(c->atom("CLIPBOARD"), *copy_text, false);
      }
    }
  }
};

Result<std::unique_ptr<HelperClient>> HelperClient::start(const std::string& display,
                                                          const HelperOptions& options) {
  auto c = Connection::open(display);
  if (!c) return std::unexpected(c.error());
  std::unique_ptr<HelperClient> h(new HelperClient());
  h->state_ = std::make_unique<State>();
  State& s = *h->state_;
  s.c = std::move(*c);
  Display* d = s.c->display();
  s.window = XCreateSimpleWindow(d, s.c->root(), 10, 10, 200, 100, 0, 0, 0xffffff);
  XSelectInput(d, s.window, KeyPressMask | PropertyChangeMask);
  XClassHint hint{};
  hint.res_name = const_cast<char*>(options.instance.c_str());
  hint.res_class = const_cast<char*>(options.class_name.c_str());
  XSetClassHint(d, s.window, &hint);
  if (options.pid) {
    const unsigned long pid = static_cast<unsigned long>(*options.pid);
    XChangeProperty(d, s.window, s.c->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  // Selections are owned by the mapped window itself, which tells the pid.
  if (options.mapped) XMapWindow(d, s.window);
  // The sync makes the window, its class hint and its pid exist on the server before start
  // returns.
  XSync(d, False);
  // The handler is added before start(), as Connection requires. It holds s by reference, which
  // stays valid because ~State stops the thread before the members go.
  s.c->add_event_handler([&s](XEvent& e) { s.on_event(e); });
  s.c->start();
  return h;
}

HelperClient::~HelperClient() = default;

unsigned long HelperClient::window() const {
  return state_->window;
}

bool HelperClient::own(const std::string& selection, const std::string& text, bool string_only) {
  State& s = *state_;
  // call() blocks until the lambda has run, so the captured references to selection and text stay
  // valid.
  return s.c->call([&] {
    const Atom atom = s.c->atom(selection.c_str());
    s.take(atom, text, string_only);
    return XGetSelectionOwner(s.c->display(), atom) == s.window;
  });
}

void HelperClient::copy_on_ctrl_c(const std::string& text) {
  State& s = *state_;
  s.c->call([&] { s.copy_text = text; });
}

// The request is resent about every 20 ms until the deadline. Success needs both the window
// manager's _NET_ACTIVE_WINDOW and the X input focus to be this window; the always-false wait only
// handles events during the pause.
bool HelperClient::activate(std::chrono::milliseconds timeout) {
  State& s = *state_;
  return s.c->call([&] {
    Display* d = s.c->display();
    const Atom active = s.c->atom("_NET_ACTIVE_WINDOW");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = s.window;
      e.xclient.message_type = active;
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;  // from a pager: honoured at once
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, s.c->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      XFlush(d);
      s.c->wait_for_event(std::chrono::steady_clock::now() + std::chrono::milliseconds{20},
                          [](XEvent&) { return false; });
      Window focus = None;
      int revert = 0;
      XGetInputFocus(d, &focus, &revert);
      if (s.c->first_long(s.c->root(), active, XA_WINDOW) == s.window && focus == s.window) {
        return true;
      }
    }
    return false;
  });
}

std::vector<SeenKey> HelperClient::key_presses() {
  State& s = *state_;
  return s.c->call([&] {
    // The sync makes the server send every key event caused by earlier requests; the wait with a
    // deadline of now hands the queued ones to on_event, and then a copy of keys is returned.
    XSync(s.c->display(), False);
    s.c->wait_for_event(std::chrono::steady_clock::now(), [](XEvent&) { return false; });
    return s.keys;
  });
}

}  // namespace vorn::os::x11::testing
