#include "os/x11/x11_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "base/process.h"
#include "base/testing/test_env.h"
#include "os/fake/fake_desktop.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/connection.h"
#include "os/x11/testing/helper_client.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace vorn::os {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::Field;
using testing::XvfbOptions;
using testing::XvfbSession;
using x11::testing::HelperClient;
using x11::testing::HelperOptions;

constexpr uint32_t kKeyC = 8;
constexpr uint32_t kKeyK = 40;
constexpr uint32_t kCmd = 0x100;       // Ctrl
constexpr uint32_t kControl = 0x1000;  // Super
constexpr uint32_t kOption = 0x800;    // Alt
constexpr HotKeyId kCaptureId{four_char_code("BRNL"), 2};

class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(const XvfbOptions& options) {
    backend_.reset();
    session_.reset();
    auto session = XvfbSession::start(options);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    auto backend = make_x11_desktop(run_loop_, {.display_name = session_->display_name()});
    ASSERT_TRUE(backend) << backend.error().message;
    backend_ = std::move(*backend);
  }

  void TearDown() override {
    children_.clear();
    helpers_.clear();
    backend_.reset();
    session_.reset();
  }

  X11Desktop& x() { return *backend_; }
  Display* display() { return session_->display(); }

  HelperClient& helper(HelperOptions options = {}) {
    auto h = HelperClient::start(session_->display_name(), options);
    EXPECT_TRUE(h) << h.error().message;
    helpers_.push_back(std::move(*h));
    return *helpers_.back();
  }

  // xclip owning `selection` with `bytes` as `target`, in the foreground so it
  // ends with the test; waits until it holds the selection.
  Child& xclip_owning(const std::string& selection, const std::string& target,
                      const std::string& bytes) {
    const Atom atom =
        XInternAtom(display(), selection == "primary" ? "PRIMARY" : "CLIPBOARD", False);
    const Window before = XGetSelectionOwner(display(), atom);
    auto child = spawn({"xclip", "-quiet", "-selection", selection, "-t", target, "-i"},
                       {.stdin_mode = Stdio::pipe,
                        .stdout_mode = Stdio::null,
                        .stderr_mode = Stdio::null,
                        .set_env = {session_->display_env()}});
    EXPECT_TRUE(child) << child.error().message;
    EXPECT_TRUE(write_all(child->stdin_pipe().get(), bytes));
    child->stdin_pipe().reset();
    children_.push_back(std::move(*child));
    EXPECT_TRUE(XvfbSession::wait_until([&] {
      const Window owner = XGetSelectionOwner(display(), atom);
      return owner != None && owner != before;
    }));
    return children_.back();
  }

  // What xclip reads from the CLIPBOARD as `target`.
  std::string xclip_read(const std::string& target) {
    auto ran = run(
        {"env", session_->display_env(), "xclip", "-o", "-selection", "clipboard", "-t", target},
        {.timeout = milliseconds{20000}});
    EXPECT_TRUE(ran) << ran.error().message;
    return ran ? ran->out : std::string();
  }

  // Lets the service thread handle all the server has sent, then runs what it posted.
  void settle() {
    (void)x().workspace().frontmost();
    (void)x().workspace().frontmost();
    run_loop_.run_posted();
  }

  // Runs posted messages until `done` holds (at most a few seconds).
  bool run_until(const std::function<bool()>& done) {
    return run_loop_.run_posted_until(done, milliseconds{5000});
  }

  ManualClock clock_;
  fake::FakeRunLoop run_loop_{clock_};
  std::unique_ptr<XvfbSession> session_;
  std::vector<std::unique_ptr<HelperClient>> helpers_;
  std::vector<Child> children_;
  std::unique_ptr<X11Desktop> backend_;
};

// ---- Creation ----

TEST(X11DesktopOpen, SaysWhyThereIsNoDesktop) {
  ManualClock clock;
  fake::FakeRunLoop run_loop(clock);
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  auto none = make_x11_desktop(run_loop);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message, ::testing::HasSubstr("DISPLAY"));

  // A display number no server serves (Xvfb picks low free numbers).
  auto refused = make_x11_desktop(run_loop, {.display_name = ":4999"});
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().message, ::testing::HasSubstr("refused"));
}

// ---- Hot keys ----

TEST_F(X11DesktopTest, AHotKeyReachesTheHandlerAlsoWithNumLockAndCapsLockOn) {
  std::vector<HotKeyId> pressed;
  ASSERT_TRUE(x().hot_keys().install_handler([&](HotKeyId id) { pressed.push_back(id); }));
  ASSERT_TRUE(x().hot_keys().register_hot_key(kKeyC, kCmd | kControl, kCaptureId));

  session_->key_combo({XK_Control_L, XK_Super_L, XK_c});
  ASSERT_TRUE(run_until([&] { return pressed.size() == 1; }));
  session_->key_combo({XK_Num_Lock});  // on
  session_->key_combo({XK_Control_L, XK_Super_L, XK_c});
  ASSERT_TRUE(run_until([&] { return pressed.size() == 2; }));
  session_->key_combo({XK_Caps_Lock});  // on, with NumLock still on
  session_->key_combo({XK_Control_L, XK_Super_L, XK_c});
  ASSERT_TRUE(run_until([&] { return pressed.size() == 3; }));
  EXPECT_THAT(pressed, ::testing::Each(kCaptureId));

  // Another modifier held is another combination.
  session_->key_combo({XK_Control_L, XK_Super_L, XK_Shift_L, XK_c});
  settle();
  EXPECT_EQ(pressed.size(), 3U);
}

TEST_F(X11DesktopTest, RefusesACombinationAnotherClientGrabbedFirstAndBadCodes) {
  Display* d = display();
  XGrabKey(d, XKeysymToKeycode(d, XK_k), ControlMask | Mod1Mask, DefaultRootWindow(d), False,
           GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  auto taken = x().hot_keys().register_hot_key(kKeyK, kCmd | kOption, kCaptureId);
  ASSERT_FALSE(taken);
  EXPECT_THAT(taken.error().message, ::testing::HasSubstr("taken"));

  // Ours: once; not twice, not an unknown key or modifier.
  auto ours = x().hot_keys().register_hot_key(kKeyC, kCmd | kControl, kCaptureId);
  ASSERT_TRUE(ours);
  EXPECT_FALSE(x().hot_keys().register_hot_key(kKeyC, kCmd | kControl, kCaptureId));
  EXPECT_FALSE(x().hot_keys().register_hot_key(123, kCmd, kCaptureId));
  EXPECT_FALSE(x().hot_keys().register_hot_key(kKeyC, 0x40000, kCaptureId));
  // Ended, the combination is free again.
  x().hot_keys().unregister_hot_key(*ours);
  EXPECT_TRUE(x().hot_keys().register_hot_key(kKeyC, kCmd | kControl, kCaptureId));
}

TEST_F(X11DesktopTest, GrabsFollowTheKeyToItsNewCodeAfterAMappingChange) {
  std::vector<HotKeyId> pressed;
  ASSERT_TRUE(x().hot_keys().install_handler([&](HotKeyId id) { pressed.push_back(id); }));
  ASSERT_TRUE(x().hot_keys().register_hot_key(kKeyC, kCmd | kControl, kCaptureId));

  // Move "c" to a spare key code.
  Display* d = display();
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(d, &min_code, &max_code);
  const KeyCode old_code = XKeysymToKeycode(d, XK_c);
  KeyCode spare = 0;
  for (int code = max_code; code >= min_code && spare == 0; --code) {
    if (XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0) == NoSymbol) {
      spare = static_cast<KeyCode>(code);
    }
  }
  ASSERT_NE(spare, 0);
  KeySym c_sym = XK_c;
  KeySym nothing = NoSymbol;
  XChangeKeyboardMapping(d, spare, 1, &c_sym, 1);
  XChangeKeyboardMapping(d, old_code, 1, &nothing, 1);
  XSync(d, False);

  // Press until the backend, grabbing again after the change, hears it. Probing
  // with a grab of our own would race the backend's and could take the key from it.
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode super = XKeysymToKeycode(d, XK_Super_L);
  const auto heard = [&] { return !pressed.empty(); };
  for (int attempt = 0; attempt < 25 && !heard(); ++attempt) {
    for (KeyCode k : {ctrl, super, spare}) XTestFakeKeyEvent(d, k, True, CurrentTime);
    for (KeyCode k : {spare, super, ctrl}) XTestFakeKeyEvent(d, k, False, CurrentTime);
    XSync(d, False);
    (void)run_loop_.run_posted_until(heard, milliseconds{200});
  }
  ASSERT_TRUE(heard());
  EXPECT_EQ(pressed.front(), kCaptureId);
}

// ---- Selected text (PRIMARY) ----

TEST_F(X11DesktopTest, ReadsThePrimarySelectionByTheTypeItComesAs) {
  EXPECT_EQ(x().accessibility().focused_selected_text().status, AxRead::Status::no_value);

  xclip_owning("primary", "UTF8_STRING", "grüße aus xclip");
  AxRead read = x().accessibility().focused_selected_text();
  EXPECT_EQ(read.status, AxRead::Status::text);
  EXPECT_EQ(read.bytes, "grüße aus xclip");

  // An owner that speaks only Latin-1 STRING.
  xclip_owning("primary", "STRING",
               "gr\xfc\xdf"
               "e");
  read = x().accessibility().focused_selected_text();
  EXPECT_EQ(read.status, AxRead::Status::text);
  EXPECT_EQ(read.bytes, "grüße");
}

TEST_F(X11DesktopTest, AHungOwnerOfThePrimarySelectionTimesOut) {
  Child& owner = xclip_owning("primary", "UTF8_STRING", "never answered");
  ASSERT_EQ(kill(owner.pid(), SIGSTOP), 0);
  EXPECT_EQ(x().accessibility().focused_selected_text().status, AxRead::Status::failed);
  kill(owner.pid(), SIGCONT);
}

TEST_F(X11DesktopTest, TakesThePrimarySelectionOnlyFromTheFrontmostApplication) {
  HelperClient& owner = helper({.instance = "editor", .class_name = "Editor", .pid = 4101});
  HelperClient& front = helper({.instance = "viewer", .class_name = "Viewer", .pid = 4102});
  ASSERT_TRUE(owner.own("PRIMARY", "old text of another application"));
  ASSERT_TRUE(front.activate());
  EXPECT_EQ(x().accessibility().focused_selected_text().status, AxRead::Status::no_value);

  ASSERT_TRUE(owner.activate());
  const AxRead read = x().accessibility().focused_selected_text();
  EXPECT_EQ(read.status, AxRead::Status::text);
  EXPECT_EQ(read.bytes, "old text of another application");

  // An owner that tells no pid is taken at its word.
  HelperClient& anonymous = helper({.instance = "anon", .class_name = "Anon"});
  ASSERT_TRUE(anonymous.own("PRIMARY", "from a window without a pid"));
  ASSERT_TRUE(front.activate());
  EXPECT_EQ(x().accessibility().focused_selected_text().bytes, "from a window without a pid");
}

// ---- Pasteboard (CLIPBOARD) ----

TEST_F(X11DesktopTest, TextWeCopyIsReadBackByXclipInEveryTextForm) {
  ASSERT_TRUE(x().pasteboard().set_string("héllo – ok", kPlainTextType));
  EXPECT_EQ(xclip_read("UTF8_STRING"), "héllo – ok");
  EXPECT_EQ(xclip_read("text/plain;charset=utf-8"), "héllo – ok");
  EXPECT_EQ(xclip_read("STRING"), "h\xe9llo ? ok");
  const std::string targets = xclip_read("TARGETS");
  for (const char* t : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT", "STRING"}) {
    EXPECT_THAT(targets, ::testing::HasSubstr(t));
  }
  EXPECT_EQ(x().pasteboard().string_for_type(kPlainTextType), "héllo – ok");
}

// Apart from the fixture: Xlib's own error handler is in place until the
// backend installs its own, as in the program.
TEST(X11DesktopErrors, ARequestorGoneBeforeTheAnswerDoesNotEndTheProcess) {
  auto session = XvfbSession::start({.window_manager = false});
  ASSERT_TRUE(session) << session.error().message;
  XSetErrorHandler(nullptr);
  ManualClock clock;
  fake::FakeRunLoop run_loop(clock);
  auto backend = make_x11_desktop(run_loop, {.display_name = (*session)->display_name()});
  ASSERT_TRUE(backend) << backend.error().message;
  Pasteboard& pasteboard = (*backend)->pasteboard();
  ASSERT_TRUE(pasteboard.set_string("still here", kPlainTextType));

  Display* d = (*session)->display();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Window gone = XCreateSimpleWindow(d, (*session)->root(), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(d, gone);
  XEvent e{};
  e.xselectionrequest.type = SelectionRequest;
  e.xselectionrequest.owner = XGetSelectionOwner(d, clipboard);
  e.xselectionrequest.requestor = gone;
  e.xselectionrequest.selection = clipboard;
  e.xselectionrequest.target = XInternAtom(d, "UTF8_STRING", False);
  e.xselectionrequest.property = XInternAtom(d, "ANSWER", False);
  e.xselectionrequest.time = CurrentTime;
  XSendEvent(d, e.xselectionrequest.owner, False, NoEventMask, &e);
  XSync(d, False);
  // Two round trips on the service thread: the answer and its BadWindow are behind us.
  (void)(*backend)->workspace().frontmost();
  (void)(*backend)->workspace().frontmost();
  EXPECT_EQ(pasteboard.string_for_type(kPlainTextType), "still here");
}

TEST_F(X11DesktopTest, ALargeImageWeOwnIsReadBackByteForByte) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::mt19937 random(7);
  while (png.size() < 5 * 1024 * 1024) png.push_back(static_cast<char>(random()));
  ASSERT_TRUE(x().pasteboard().set_string(png, "public.png"));
  const std::string back = xclip_read("image/png");
  EXPECT_EQ(back.size(), png.size());
  EXPECT_TRUE(back == png);

  // And the other way: xclip's image read by us.
  std::reverse(png.begin() + 8, png.end());
  xclip_owning("clipboard", "image/png", png);
  const auto ours = x().pasteboard().string_for_type("public.png");
  ASSERT_TRUE(ours);
  EXPECT_EQ(ours->size(), png.size());
  EXPECT_TRUE(*ours == png);
}

TEST_F(X11DesktopTest, ReadsXclipsContentAndCountsEveryOwnershipChange) {
  const int64_t start = x().pasteboard().change_count();
  xclip_owning("clipboard", "UTF8_STRING", "copied in xclip");
  ASSERT_TRUE(
      XvfbSession::wait_until([&] { return x().pasteboard().change_count() == start + 1; }));
  EXPECT_EQ(x().pasteboard().string_for_type(kPlainTextType), "copied in xclip");
  EXPECT_THAT(x().pasteboard().read_attributed_strings(),
              ::testing::Optional(ElementsAre("copied in xclip")));

  ASSERT_TRUE(x().pasteboard().set_string("ours", kPlainTextType));
  EXPECT_EQ(x().pasteboard().change_count(), start + 2);
  x().pasteboard().clear_contents();
  EXPECT_EQ(x().pasteboard().change_count(), start + 3);
  EXPECT_EQ(x().pasteboard().string_for_type(kPlainTextType), std::nullopt);

  xclip_owning("clipboard", "UTF8_STRING", "again");
  EXPECT_TRUE(
      XvfbSession::wait_until([&] { return x().pasteboard().change_count() == start + 4; }));
}

TEST_F(X11DesktopTest, ASnapshotRestoresWhatXclipOffered) {
  xclip_owning("clipboard", "text/html", "<b>bold</b>");
  const PasteboardSnapshot saved = x().pasteboard().snapshot();
  ASSERT_EQ(saved.size(), 1U);
  EXPECT_THAT(saved[0].types,
              ElementsAre(std::pair<std::string, std::string>{"text/html", "<b>bold</b>"}));
  children_.clear();  // xclip gone: the CLIPBOARD is empty

  ASSERT_TRUE(x().pasteboard().set_string("borrowed for a moment", kPlainTextType));
  ASSERT_TRUE(x().pasteboard().restore(saved));
  EXPECT_EQ(xclip_read("text/html"), "<b>bold</b>");
  EXPECT_EQ(x().pasteboard().snapshot(), saved);

  // An empty snapshot leaves the CLIPBOARD empty.
  ASSERT_TRUE(x().pasteboard().restore({}));
  EXPECT_EQ(XGetSelectionOwner(display(), XInternAtom(display(), "CLIPBOARD", False)),
            static_cast<Window>(None));
}

// A clipboard manager: owns CLIPBOARD_MANAGER and, asked to SAVE_TARGETS,
// reads the CLIPBOARD's text before it answers.
class ClipboardManager {
 public:
  explicit ClipboardManager(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD_MANAGER", False), window_,
                       CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~ClipboardManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  std::string saved() {
    std::lock_guard lock(mutex_);
    return saved_;
  }

 private:
  void serve() {
    const Atom save = XInternAtom(display_, "SAVE_TARGETS", False);
    const Atom prop = XInternAtom(display_, "MANAGER_COPY", False);
    while (!stop_) {
      if (XPending(display_) == 0) {
        pollfd fd{.fd = ConnectionNumber(display_), .events = POLLIN};
        poll(&fd, 1, 10);
        continue;
      }
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type != SelectionRequest || e.xselectionrequest.target != save) continue;
      const XSelectionRequestEvent request = e.xselectionrequest;
      XConvertSelection(display_, XInternAtom(display_, "CLIPBOARD", False),
                        XInternAtom(display_, "UTF8_STRING", False), prop, window_, CurrentTime);
      do {
        XNextEvent(display_, &e);
      } while (e.type != SelectionNotify);
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display_, window_, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                         &items, &after, &data);
      if (data != nullptr) {
        std::lock_guard lock(mutex_);
        saved_.assign(reinterpret_cast<const char*>(data), items);
        XFree(data);
      }
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = request.requestor;
      reply.selection = request.selection;
      reply.target = request.target;
      reply.property = request.property;
      reply.time = request.time;
      XSendEvent(display_, request.requestor, False, NoEventMask,
                 reinterpret_cast<XEvent*>(&reply));
      XFlush(display_);
    }
  }

  Display* display_;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::string saved_;
};

TEST_F(X11DesktopTest, TextWeCopiedGoesToTheClipboardManagerAtExit) {
  ClipboardManager manager(session_->display_name());
  ASSERT_TRUE(x().pasteboard().set_string("keep me after exit", kPlainTextType));
  backend_.reset();
  EXPECT_EQ(manager.saved(), "keep me after exit");
}

// ---- Workspace ----

TEST_F(X11DesktopTest, TheFrontmostApplicationIsTheActiveWindowsClassAndPid) {
  HelperClient& h = helper({.instance = "notes", .class_name = "Notes", .pid = 4242});
  ASSERT_TRUE(h.activate());
  const RunningApp notes{.name = "Notes", .bundle_id = "notes", .pid = 4242};
  EXPECT_EQ(x().workspace().frontmost(), notes);

  // The window manager clears the active window for a moment on a switch.
  const Window nothing = None;
  XChangeProperty(display(), session_->root(), XInternAtom(display(), "_NET_ACTIVE_WINDOW", False),
                  XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&nothing),
                  1);
  XSync(display(), False);
  EXPECT_EQ(x().workspace().frontmost(), notes);
}

TEST_F(X11DesktopTest, WithoutAWindowManagerTheFocusTellsTheFrontmostApplication) {
  start({.window_manager = false});
  HelperClient& h = helper({.instance = "plain", .class_name = "Plain", .pid = 77});
  XSetInputFocus(display(), h.window(), RevertToParent, CurrentTime);
  XSync(display(), False);
  EXPECT_EQ(x().workspace().frontmost(),
            (RunningApp{.name = "Plain", .bundle_id = "plain", .pid = 77}));
  // Without a window manager the screen is the root window, bottom-left based.
  EXPECT_EQ(x().screens().main_visible_frame(), (Rect{0, 0, 1280, 800}));
}

TEST_F(X11DesktopTest, OpensAUrlThroughTheDesktopsOpener) {
  const auto bin = vorn::testing::make_temp_dir("bin");
  const auto seen = bin / "seen";
  vorn::testing::write_file(bin / "xdg-open",
                            "#!/bin/sh\nprintf '%s' \"$1\" > " + seen.string() + "\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  EXPECT_TRUE(x().workspace().open_url("https://example.org/a b?c=1;d"));
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(XvfbSession::wait_until(
      [&] { return vorn::testing::read_file(seen) == "https://example.org/a b?c=1;d"; }));
}

// ---- Synthesized copy ----

TEST_F(X11DesktopTest, TheCopyWaitsForHeldKeysAndIsAPlainCtrlC) {
  HelperClient& editor = helper({.instance = "editor", .class_name = "Editor", .pid = 5001});
  editor.copy_on_ctrl_c("selected in the editor");
  ASSERT_TRUE(editor.activate());
  const int64_t before = x().pasteboard().change_count();

  // The hot key's keys are still down: they are released before the copy.
  session_->key_down(XK_Super_L);
  session_->key_down(XK_Control_L);
  session_->key_down(XK_c);
  const auto stroke = x().key_events().make_keystroke(kKeyC, kEventFlagCommand);
  ASSERT_TRUE(stroke);
  x().key_events().post_to_pid(5001, *stroke);
  x().key_events().post_hid(*stroke);  // the same copy, not a second one

  ASSERT_TRUE(XvfbSession::wait_until([&] { return x().pasteboard().change_count() > before; }));
  EXPECT_EQ(x().pasteboard().string_for_type(kPlainTextType), "selected in the editor");
  const auto keys = editor.key_presses();
  const auto copies = std::count_if(keys.begin(), keys.end(), [](const x11::testing::SeenKey& k) {
    return k.keysym == XK_c && k.state == ControlMask;
  });
  EXPECT_EQ(copies, 1);
  EXPECT_FALSE(x().key_events().make_keystroke(123, kEventFlagCommand));
}

TEST_F(X11DesktopTest, ATerminalGetsNoSynthesizedCopy) {
  HelperClient& terminal = helper({.instance = "xterm", .class_name = "XTerm", .pid = 5002});
  ASSERT_TRUE(terminal.activate());
  x().key_events().post_hid(*x().key_events().make_keystroke(kKeyC, kEventFlagCommand));
  settle();
  EXPECT_THAT(terminal.key_presses(), ::testing::IsEmpty());
}

// ---- Event tap ----

TEST_F(X11DesktopTest, TheTapSeesButtonsDragsAndShiftArrowsButNotOurOwnKeys) {
  std::vector<TapEvent> seen;
  auto tap = x().event_taps().create(tap_mask_bit(TapEventType::left_mouse_up) |
                                         tap_mask_bit(TapEventType::left_mouse_dragged) |
                                         tap_mask_bit(TapEventType::key_up),
                                     [&](const TapEvent& e) { seen.push_back(e); });
  ASSERT_TRUE(tap);
  session_->click(1);  // not enabled yet
  tap->set_enabled(true);

  session_->move_pointer(100, 100);
  session_->button_down(1);
  session_->move_pointer(140, 120);
  session_->button_up(1);
  session_->key_combo({XK_Shift_L, XK_Right});
  ASSERT_TRUE(run_until([&] { return seen.size() >= 4; }));
  // Our own copy's keys, and a plain key after them.
  x().key_events().post_hid(*x().key_events().make_keystroke(kKeyC, kEventFlagCommand));
  settle();
  session_->key_combo({XK_Left});
  ASSERT_TRUE(run_until([&] { return seen.size() >= 5; }));

  using T = TapEventType;
  EXPECT_THAT(
      seen,
      ElementsAre(Field(&TapEvent::type, T::left_mouse_dragged),
                  Field(&TapEvent::type, T::left_mouse_up),
                  AllOf(Field(&TapEvent::type, T::key_up), Field(&TapEvent::flags, kTapFlagShift),
                        Field(&TapEvent::key_code, 124)),
                  AllOf(Field(&TapEvent::type, T::key_up), Field(&TapEvent::flags, 0U)),
                  AllOf(Field(&TapEvent::type, T::key_up), Field(&TapEvent::flags, 0U),
                        Field(&TapEvent::key_code, 123))));
  tap->set_enabled(false);
  session_->click(1);
  settle();
  EXPECT_EQ(seen.size(), 5U);
}

// ---- Screens and system ----

TEST_F(X11DesktopTest, TheWorkAreaIsTheVisibleFrameAndTheSystemTellsItsVersion) {
  const auto frames = x().screens().all_visible_frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), (Rect{0, 0, 1280, 800}));
  EXPECT_THAT(x().system_info().os_version_string(), ::testing::Optional(::testing::Not("")));
  EXPECT_EQ(x().executable().filename(), "os_x11_test");
  EXPECT_TRUE(x().accessibility().is_trusted());
  EXPECT_EQ(x().permissions().microphone_status(), MicrophoneStatus::authorized);
  x().permissions().request_screen_capture();
  EXPECT_TRUE(x().permissions().screen_capture_preflight());
}

}  // namespace
}  // namespace vorn::os
