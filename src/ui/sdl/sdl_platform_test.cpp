// The SDL backend in real windows, under the test's own X server with a
// window manager; input comes from XTest on the session's connection.
#include "ui/sdl/sdl_platform.h"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <cairo.h>

#include "base/env.h"
#include "base/process_values.h"
#include "base/testing/test_env.h"
#include "os/testing/xvfb_session.h"
#include "ui/app.h"
#include "ui/assets/embedded_assets.h"
#include "ui/testing/scratch_view.h"
#include "ui/testing/showcase_scene.h"
#include "ui/testing/x11_desktop_tools.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

// The action that the cmd-x binding in the keyboard test dispatches; that test registers it with
// register_actions before binding the key.
VORN_UNIT_ACTION(sdl_test, Cut);

namespace vorn::ui {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A field that keeps what is typed into it.
struct Field {
  // The handle that render tracks on the element and passes to handle_input, so text typed while
  // this handle is focused reaches a FieldHandler for this field.
  FocusHandle focus;
  std::string text;
  std::string composition;  // what the input method shows, not yet committed
  // The selected part of the composition in UTF-16 units; nullopt when the input method sends no
  // selection, as with a cancelled composition.
  std::optional<Utf16Range> composition_selected;
  AnyElement render(Window& window, Context<Field>& cx);
};

// Appends committed text to a Field and records compositions in it, reporting a cursor at the end
// of the text and no marked range. It holds the field weakly, so it does not keep the entity
// alive.
class FieldHandler final : public InputHandler {
 public:
  explicit FieldHandler(WeakEntity<Field> field) : field_(std::move(field)) {}
  // An empty selection at the end of the text, so every insertion is placed after what is already
  // there; nullopt once the field is gone.
  std::optional<Utf16Selection> selected_text_range(bool, Window&, App& app) override {
    auto f = field_.upgrade();
    if (!f) return std::nullopt;
    std::size_t end = app.read(*f).text.size();  // ASCII: bytes and UTF-16 agree
    return Utf16Selection{{end, end}};
  }
  // No marked range is reported, even while a composition is stored.
  std::optional<Utf16Range> marked_text_range(Window&, App&) override { return std::nullopt; }
  std::optional<std::string> text_for_range(Utf16Range, Utf16Range&, Window&, App&) override {
    return std::nullopt;
  }
  // The range is ignored and the text appended; notify makes the window render the field again.
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text, Window&,
                             App& app) override {
    field_.update(app, [&](Field& f, Context<Field>& cx) {
      f.text += text;
      cx.notify();
    });
  }
  // Keeps the composition and its selection as given, without notify; the test reads them straight
  // from the entity. An empty text with no selection clears both.
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view text,
                                      std::optional<Utf16Range> selected, Window&,
                                      App& app) override {
    field_.update(app, [&](Field& f, Context<Field>&) {
      f.composition = std::string(text);
      f.composition_selected = selected;
    });
  }
  // Nothing to undo: a composition is only cleared when an empty one arrives.
  void unmark_text(Window&, App&) override {}
  // A fixed 1×16 rectangle at (20, 20), whatever the range.
  std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) override {
    return Bounds{{20, 20}, {1, 16}};
  }
  std::optional<std::size_t> character_index_for_point(Point, Window&, App&) override {
    return std::nullopt;
  }

 private:
  WeakEntity<Field> field_;
};

// Each render hands the window a new handler for the focus handle, and the div tracks that handle,
// so focusing it routes text input here.
AnyElement Field::render(Window& window, Context<Field>& cx) {
  window.handle_input(focus, std::make_unique<FieldHandler>(cx.weak()));
  return div().id("field").size_full().track_focus(focus);
}

// One Xvfb session serves the whole suite, while each test gets a fresh SdlPlatform and App. Tests
// drive input through the session and turn the event loop with pump_until until the X server and
// the app agree on a state.
class SdlWindowTest : public ::testing::Test {
 protected:
  // One X server with its window manager for the suite; SDL finds it through DISPLAY.
  static void SetUpTestSuite() {
    auto started = os::testing::XvfbSession::start();
    if (!started) {
      // A static suite setup cannot fail a test, so the message is kept and each SetUp fails with
      // it.
      start_error_ = new std::string(started.error().message);
      return;
    }
    // The fixture owns the raw pointer from here on; TearDownTestSuite deletes it.
    session_ = started->release();
    // Set before any SdlPlatform is created, so SDL connects to this server rather than one from
    // the environment.
    setenv("DISPLAY", session_->display_name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
    delete start_error_;
    start_error_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(session_, nullptr) << (start_error_ ? *start_error_ : "");
    x_ = session_->display();
    auto made = SdlPlatform::create();
    ASSERT_TRUE(made.has_value()) << made.error().message;
    platform_ = std::move(*made);
    // The App is built over the platform and refers to it, hence the optional and the order in
    // TearDown.
    app_.emplace(*platform_);
  }
  void TearDown() override {
    // The app goes first, while the platform it was built over still exists.
    app_.reset();
    platform_.reset();
  }

  using Build = std::function<AnyElement(Window&, Context<ScratchView>&)>;
  // Wraps `build` in a ScratchView and waits until the X server maps the window. If opening fails,
  // the expectation records it and a default handle is returned.
  AnyWindowHandle open(WindowOptions options, Build build) {
    auto handle = app_->open_window(std::move(options), [build](Window&, App& app) {
      return AnyView(
          app.make<ScratchView>([&](Context<ScratchView>&) { return ScratchView{build}; }));
    });
    EXPECT_TRUE(handle.has_value());
    AnyWindowHandle h = handle.value_or(AnyWindowHandle());
    EXPECT_TRUE(pump_until([&] { return is_viewable(h); })) << "the window never showed";
    return h;
  }
  // Turns the loop until `done`; false when `timeout` passed first.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 3s) {
    // The deadline is fixed once; the check below comes before each turn, so a state that already
    // holds returns true without pumping.
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      // Flushes this connection's requests (XTest input, resizes, sent events) and waits for the
      // server to handle them, so SDL's next read can see the results.
      XSync(x_, False);
      platform_->run_once(*app_, 10ms);
    }
    return true;
  }
  // Turns the loop for `span`, for a state that must hold (or things to settle).
  void pump_for(std::chrono::milliseconds span) {
    // The predicate never holds, so the loop runs the whole span; the false result is ignored.
    pump_until([] { return false; }, span);
  }
  ::Window xid(AnyWindowHandle h) {
    // 0 when the platform has no X11 window for the handle.
    auto id = platform_->x11_window(h);
    return id ? static_cast<::Window>(*id) : 0;
  }
  bool is_viewable(AnyWindowHandle h) {
    ::Window w = xid(h);
    XWindowAttributes a;
    // The `w &&` test keeps window 0 from being queried.
    return w && XGetWindowAttributes(x_, w, &a) && a.map_state == IsViewable;
  }
  // The content area of `h` on the root, as the X server has it.
  Bounds x_bounds(AnyWindowHandle h) {
    ::Window w = xid(h), child = 0;
    // The size comes from the client window itself, so any window manager frame is not counted.
    XWindowAttributes a;
    XGetWindowAttributes(x_, w, &a);
    int rx = 0, ry = 0;
    // The window's own x and y are relative to its parent, which may be a frame. Translating (0,
    // 0) to the root gives its place on the screen.
    XTranslateCoordinates(x_, w, DefaultRootWindow(x_), 0, 0, &rx, &ry, &child);
    return {{static_cast<float>(rx), static_cast<float>(ry)},
            {static_cast<float>(a.width), static_cast<float>(a.height)}};
  }
  // Dereferences without a check: the handle must name an open window.
  Window& window(AnyWindowHandle h) { return *app_->window(h); }

  // Input through XTest, at a point of the window's content.
  void move_to(AnyWindowHandle h, Point p) {
    // Content point plus content origin: origin (100, 80) and p (150, 50) put the pointer at (250,
    // 130) on the root.
    Bounds b = x_bounds(h);
    session_->move_pointer(static_cast<int>(b.origin.x + p.x), static_cast<int>(b.origin.y + p.y));
  }
  void button(bool down) {
    if (down) {
      // Button 1, the left button.
      session_->button_down(1);
    } else {
      session_->button_up(1);
    }
  }
  void click(AnyWindowHandle h, Point p) {
    move_to(h, p);
    // Lets SDL see the motion, and so the element under the pointer, before the press.
    pump_for(30ms);
    button(true);
    button(false);
  }
  // Shared by every test of the suite; set up once in SetUpTestSuite.
  static inline os::testing::XvfbSession* session_ = nullptr;
  static inline std::string* start_error_ = nullptr;
  Display* x_ = nullptr;
  std::unique_ptr<SdlPlatform> platform_;
  std::optional<App> app_;
};

TEST_F(SdlWindowTest, OpensCentredAtItsContentSizeAndTheWindowManagerKeepsItsLimits) {
  // The 300×200 minimum is given at open and again with the limits below.
  auto h = open({.title = "limits", .size = {400, 300}, .min_size = Size{300, 200}},
                [](Window&, auto&) -> AnyElement { return div().size_full(); });
  Bounds display = platform_->primary_display();
  // The window manager may configure the window after it maps, so wait for the requested size.
  ASSERT_TRUE(pump_until([&] { return x_bounds(h).size == Size{400, 300}; }));
  Bounds b = x_bounds(h);
  // Centred: the window manager's frame may push the content down by its title bar.
  EXPECT_NEAR(b.origin.x + 200, display.origin.x + display.size.width / 2, 8);
  // The content centre is origin plus half the size. On a 1280-wide display, origin.x must fall
  // within 8 of 440; the vertical tolerance is looser.
  EXPECT_NEAR(b.origin.y + 150, display.origin.y + display.size.height / 2, 40);
  EXPECT_EQ(window(h).content_size(), (Size{400, 300}));

  window(h).set_content_size_limits(Size{300, 200}, Size{600, 500});
  // Resizes the client directly on X, past the app. The window manager must clamp 1000×900 to the
  // 600×500 maximum, and 100×100 below to the 300×200 minimum.
  XResizeWindow(x_, xid(h), 1000, 900);
  EXPECT_TRUE(pump_until([&] {
    return x_bounds(h).size == Size{600, 500};
  })) << x_bounds(h).size.width
      << "x" << x_bounds(h).size.height;
  XResizeWindow(x_, xid(h), 100, 100);
  EXPECT_TRUE(pump_until([&] {
    return x_bounds(h).size == Size{300, 200};
  })) << x_bounds(h).size.width
      << "x" << x_bounds(h).size.height;
  // The app's content size follows the X size only after the resize events are pumped.
  EXPECT_TRUE(pump_until([&] { return window(h).content_size() == Size{300, 200}; }));
}

TEST_F(SdlWindowTest, ZoomFillsTheDisplayUnzoomReturnsAndTheWindowManagersCloseRemoves) {
  auto h = open({.size = {400, 300}}, [](Window&, auto&) -> AnyElement { return div(); });
  Bounds display = platform_->primary_display();
  // The first call zooms; the second, below, restores.
  window(h).zoom();
  // The window manager's new size and its zoomed state arrive apart.
  EXPECT_TRUE(pump_until(
      [&] { return x_bounds(h).size.width == display.size.width && window(h).is_zoomed(); }));
  window(h).zoom();
  // Unzooming brings back the 400×300 content size from before.
  EXPECT_TRUE(pump_until([&] {
    return x_bounds(h).size == Size{400, 300} && !window(h).is_zoomed();
  }));

  // The window manager's close (WM_DELETE_WINDOW) removes the window from the app.
  XEvent close{};
  // Built the way a window manager sends it: a WM_PROTOCOLS client message naming
  // WM_DELETE_WINDOW.
  close.xclient.type = ClientMessage;
  close.xclient.window = xid(h);
  close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, X delivers the event to the client that created the window, which is
  // SDL's.
  XSendEvent(x_, xid(h), False, NoEventMask, &close);
  XFlush(x_);
  // Handling the close removes the window, so the app has none left.
  EXPECT_TRUE(pump_until([&] { return app_->windows().empty(); }));
}

TEST_F(SdlWindowTest, ClicksAndTheWheelReachTheListenersOfTheElementUnderThePointer) {
  std::vector<std::string> clicked;
  std::vector<int> click_counts;
  std::vector<ScrollWheelEvent> wheel;
  // Each listener keeps its own name by value; the vectors are shared by reference.
  auto on = [&](std::string who) {
    return [&, who](const ClickEvent&, Window&, App&) { clicked.push_back(who); };
  };
  auto h = open({.size = {300, 200}}, [&](Window&, auto&) -> AnyElement {
    // A flex row: "left" spans x 0 to 100 and "right" 100 to 200, both 100 high. (150, 50) hits
    // right, (50, 50) hits left.
    return div()
        .size_full()
        .flex()
        .child(div().id("left").w(100).h(100).on_click(on("left")))
        .child(div()
                   .id("right")
                   .w(100)
                   .h(100)
                   .on_click(on("right"))
                   .on_scroll_wheel(
                       [&](const ScrollWheelEvent& e, Window&, App&) { wheel.push_back(e); })
                   .on_mouse_down(MouseButton::left, [&](const MouseDownEvent& e, Window&, App&) {
                     // Only presses on "right" are counted here, with SDL's click count.
                     click_counts.push_back(e.click_count);
                   }));
  });
  click(h, {150, 50});
  click(h, {50, 50});
  EXPECT_TRUE(pump_until([&] { return clicked.size() == 2; }));
  // Listeners fire in the order of the clicks.
  EXPECT_THAT(clicked, ElementsAre("right", "left"));
  // A second press soon after the first is SDL's double click.
  click(h, {150, 50});
  // Waits for this press's count before the quick repeat below. This click comes after the press
  // on "left", and the repeat comes with no movement, so the test expects 1, 1, 2.
  ASSERT_TRUE(pump_until([&] { return click_counts.size() == 2; }));
  button(true);
  button(false);
  EXPECT_TRUE(pump_until([&] { return click_counts.size() == 3; }));
  EXPECT_THAT(click_counts, ElementsAre(1, 1, 2));
  // Button 4 is a wheel notch up: the content moves down, three lines.
  session_->click(4);
  // Button 4 is pressed where the pointer last moved, (150, 50), which is checked as the event's
  // position.
  ASSERT_TRUE(pump_until([&] { return !wheel.empty(); }));
  EXPECT_EQ(wheel[0].unit, ScrollWheelEvent::Unit::lines);
  EXPECT_EQ(wheel[0].delta, (Point{0, 3}));
  EXPECT_EQ(wheel[0].position, (Point{150, 50}));
}

TEST_F(SdlWindowTest, KeysReachTheirBindingAndTextAndCompositionsTheFocusedField) {
  int cuts = 0;
  // The action is registered before the binding that names it.
  ASSERT_TRUE(register_actions<sdl_test::Cut>().has_value());
  // The test presses Control+x for this binding and expects one cut.
  ASSERT_TRUE(app_->bind_keys(std::vector<KeyBinding>{{"cmd-x", "sdl_test::Cut", {}}}).has_value());
  app_->on_action<sdl_test::Cut>([&](const sdl_test::Cut&, App&) { ++cuts; });
  // Filled inside the open callback, where the entity is made.
  std::optional<Entity<Field>> field;
  auto h = app_->open_window({.size = {300, 200}}, [&](Window&, App& app) {
    field = app.make<Field>([](Context<Field>& cx) { return Field{.focus = cx.focus_handle()}; });
    return AnyView(*field);
  });
  ASSERT_TRUE(h.has_value());
  ASSERT_TRUE(pump_until([&] { return is_viewable(*h); }));
  // Focusing the field's handle makes its FieldHandler receive text.
  window(*h).focus(app_->read(*field).focus);
  // XTest keys go to the active window, so typing waits until this one is active.
  ASSERT_TRUE(pump_until([&] { return window(*h).is_active(); }));
  move_to(*h, {50, 50});
  pump_for(50ms);
  session_->key_combo({XK_Control_L, XK_x});
  session_->key_combo({XK_h});
  session_->key_combo({XK_i});
  // Only "hi" arrives: Control+x reaches the binding and adds no "x" to the text.
  EXPECT_TRUE(pump_until([&] { return app_->read(*field).text == "hi"; }))
      << app_->read(*field).text;
  EXPECT_EQ(cuts, 1);

  // Text input is on while the focused element takes text. Xvfb has no input
  // method, so its composition events are posted as SDL would post them.
  EXPECT_TRUE(SDL_IsTextInputActive());
  // Posts an SDL_TEXTEDITING event to the window with keyboard focus, then pumps so the platform
  // turns it into a composition.
  auto compose = [&](const char* text, int start, int length) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    e.edit.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
    // snprintf cuts the text to the fixed buffer and always terminates it.
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", text);
    e.edit.start = start;
    e.edit.length = length;
    SDL_PushEvent(&e);
    pump_for(20ms);
  };
  compose("a😀b", 2, 1);  // "a😀b" with the cursor on "b": 😀 is two UTF-16 units
  EXPECT_EQ(app_->read(*field).composition, "a😀b");
  // Code point 2 is "b". "a" takes one UTF-16 unit and 😀 two, so "b" spans 3 to 4.
  EXPECT_EQ(app_->read(*field).composition_selected, (Utf16Range{3, 4}));
  compose("", 0, 0);  // cancelled
  // An empty composition clears both the text and its selection in the field.
  EXPECT_EQ(app_->read(*field).composition, "");
  EXPECT_EQ(app_->read(*field).composition_selected, std::nullopt);

  // With no focused element taking text, the platform turns text input off.
  window(*h).blur();
  pump_for(30ms);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

// The stacking order the window manager publishes, bottom first.
std::vector<::Window> stacking(Display* x) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<::Window> out;
  // Reads up to 1024 windows; the list is empty when the property is missing.
  if (XGetWindowProperty(x, DefaultRootWindow(x),
                         XInternAtom(x, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data) {
    auto* ids = reinterpret_cast<unsigned long*>(data);  // format 32 comes as longs
    out.assign(ids, ids + count);
    XFree(data);
  }
  return out;
}

// The atoms of `property` on `w` (format 32), by name.
std::vector<std::string> atom_names(Display* x, ::Window w, const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> out;
  // Reads up to 64 atoms; the list is empty when the property is missing or not of type ATOM.
  if (XGetWindowProperty(x, w, XInternAtom(x, property, False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      // XGetAtomName returns an allocated copy, freed once it is in `out`.
      char* name = XGetAtomName(x, atoms[i]);
      out.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return out;
}

TEST_F(SdlWindowTest, AFloatingPanelStaysAboveAnotherClientThatIsActivated) {
  auto panel = open({.origin = Point{100, 100},
                     .size = {200, 150},
                     .kind = WindowKind::floating_panel,
                     .app_id = "vorn"},
                    [](Window&, auto&) -> AnyElement { return div(); });
  XClassHint hint{};
  // XGetClassHint allocates both strings, freed below.
  ASSERT_TRUE(XGetClassHint(x_, xid(panel), &hint));
  // The app_id becomes the class of the X window.
  EXPECT_STREQ(hint.res_class, "vorn");
  XFree(hint.res_name);
  XFree(hint.res_class);
  // A floating panel is published as a utility window that skips the taskbar and stays above.
  EXPECT_THAT(atom_names(x_, xid(panel), "_NET_WM_WINDOW_TYPE"),
              ElementsAre("_NET_WM_WINDOW_TYPE_UTILITY"));
  auto state = atom_names(x_, xid(panel), "_NET_WM_STATE");
  EXPECT_THAT(state,
              ::testing::IsSupersetOf({"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE"}));
  // The panel's workspace number, or 0 when the property cannot be read.
  auto desktop = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(x_, xid(panel), XInternAtom(x_, "_NET_WM_DESKTOP", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
      value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFF;  // Xlib widens with the sign
    if (data) XFree(data);
    return value;
  };
  window(panel).set_sticky(true);
  EXPECT_TRUE(pump_until([&] { return desktop() == 0xFFFFFFFF; }));  // on every workspace
  window(panel).set_sticky(false);
  // Unsticking puts the panel back on workspace 0.
  EXPECT_TRUE(pump_until([&] { return desktop() == 0; }));

  ::Window other = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 50, 50, 400, 300, 0, 0, 0);
  // A plain top-level window of the test's own, another client as far as the window manager knows.
  XStoreName(x_, other, "other");
  XMapWindow(x_, other);
  XSync(x_, False);
  auto index_of = [&](::Window w) {
    auto list = stacking(x_);
    // Returns the list size when `w` is absent.
    return std::find(list.begin(), list.end(), w) - list.begin();
  };
  ASSERT_TRUE(
      pump_until([&] { return static_cast<std::size_t>(index_of(other)) < stacking(x_).size(); }));
  XEvent activate{};
  activate.xclient.type = ClientMessage;
  activate.xclient.window = other;
  activate.xclient.message_type = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
  activate.xclient.format = 32;
  activate.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
  // Sent to the root with both substructure masks, so the window manager receives it.
  XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &activate);
  // Also raised directly, so the window would be on top unless the panel is kept above it.
  XRaiseWindow(x_, other);
  pump_for(200ms);
  // The list is bottom first, so a greater index is higher in the stack.
  EXPECT_GT(index_of(xid(panel)), index_of(other));
  XDestroyWindow(x_, other);
}

TEST_F(SdlWindowTest, APressAndMoveOnADragAreaMovesTheWindow) {
  auto h = open({.size = {300, 200}}, [](Window&, auto&) -> AnyElement {
    return div().size_full().child(
        div().id("bar").w_full().h(40).on_mouse_move([](const MouseMoveEvent& e, Window& w, App&) {
          // Once the left button is held during a move, the window manager takes over the move.
          if (e.pressed_button == MouseButton::left) w.start_window_move();
        }));
  });
  Bounds before = x_bounds(h);
  // (150, 20) lies inside the 40-high bar.
  move_to(h, {150, 20});
  pump_for(30ms);
  button(true);
  pump_for(30ms);
  // The press point in root coordinates.
  int rx = static_cast<int>(before.origin.x) + 150, ry = static_cast<int>(before.origin.y) + 20;
  for (int step = 1; step <= 10; ++step) {
    // Ten steps of (10, 6) move the pointer (100, 60) in all. The window must follow at least 80
    // across and 60 ± 20 down.
    session_->move_pointer(rx + step * 10, ry + step * 6);
    pump_for(15ms);
  }
  button(false);
  EXPECT_TRUE(pump_until([&] { return x_bounds(h).origin.x >= before.origin.x + 80; }))
      << x_bounds(h).origin.x << " from " << before.origin.x;
  Bounds after = x_bounds(h);
  EXPECT_NEAR(after.origin.y - before.origin.y, 60, 20);
}

// The colour at (x, y) of a PNG file; all zero when it cannot be read.
std::array<int, 3> png_pixel(const std::string& file, int x, int y) {
  // Cairo's 32-bit pixel keeps red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. A failed
  // load leaves the colour all zero, and the surface is destroyed in either case.
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  std::array<int, 3> rgb{0, 0, 0};
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // Rows are `stride` bytes apart, which may exceed four bytes times the width.
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    rgb = {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
           static_cast<int>(p & 0xff)};
  }
  cairo_surface_destroy(s);
  return rgb;
}

TEST_F(SdlWindowTest, OurButtonsOnATransparentTitleBarMinimiseZoomAndClose) {
  // The content fills the window and the buttons are drawn over it from (12, 12): the clicks below
  // put close at x 18, minimise at 38 and zoom at 58.
  auto h = open({.size = {300, 200},
                 .titlebar = TitlebarOptions{.transparent = true,
                                             .full_size_content = true,
                                             .traffic_light_position = Point{12, 12}}},
                [](Window&, auto&) -> AnyElement {
                  return div().size_full().bg(light_theme() ? white() : hsla(0, 0, 0.15f, 1));
                });
  // Drawn over the content, with their glyphs while the pointer is over them.
  auto dir = testing::make_temp_dir();
  // VORN_UI_PNG_DIR keeps the screenshots; otherwise they go to the temp directory.
  std::string out_dir = env_get("VORN_UI_PNG_DIR").value_or(dir.string());
  // The pointer rests on the minimise button, so the buttons show their glyphs.
  move_to(h, {38, 18});
  for (bool light : {true, false}) {
    set_light_theme(light);
    // A refresh must present a frame past this count before the screen is captured.
    std::size_t presented = platform_->presented_frames();
    app_->update_window(h, [](Window& w, App&) { w.refresh(); });
    ASSERT_TRUE(pump_until([&] { return platform_->presented_frames() > presented; }));
    pump_for(50ms);
    std::string shot = out_dir + (light ? "/sdl-buttons-light.png" : "/sdl-buttons-dark.png");
    ASSERT_TRUE(test_support::save_root_screenshot(session_->display_name(), shot).has_value());
    Bounds b = x_bounds(h);
    auto close =
        png_pixel(shot, static_cast<int>(b.origin.x) + 14, static_cast<int>(b.origin.y) + 14);
    EXPECT_GT(close[0], 200);  // red
    EXPECT_LT(close[2], 120);
  }
  // The theme is global, so light is set again for the tests that follow.
  set_light_theme(true);

  Bounds display = platform_->primary_display();
  click(h, {58, 18});  // zoom
  // The window manager's new size and its zoomed state arrive apart.
  EXPECT_TRUE(pump_until(
      [&] { return x_bounds(h).size.width == display.size.width && window(h).is_zoomed(); }));
  click(h, {58, 18});
  EXPECT_TRUE(pump_until([&] { return !window(h).is_zoomed(); }));
  pump_for(100ms);
  click(h, {38, 18});  // minimise
  EXPECT_TRUE(pump_until([&] { return window(h).is_minimized(); }));
  // A minimised window cannot be clicked, so it is restored through the API.
  window(h).restore();
  EXPECT_TRUE(pump_until([&] { return is_viewable(h) && !window(h).is_minimized(); }));
  pump_for(100ms);
  click(h, {18, 18});  // close
  // The close button removes the window, so the app has none left.
  EXPECT_TRUE(pump_until([&] { return app_->windows().empty(); }));
}

TEST_F(SdlWindowTest, ADropDeliversItsPathsAndADragOverGivesPositions) {
  std::vector<std::optional<Point>> drag;  // the drag position of each frame
  std::vector<std::string> dropped;
  std::optional<Point> dropped_at;
  auto h = open({.size = {300, 200}}, [&](Window& w, auto&) -> AnyElement {
    // Every render records the drag position, so drag.back() is what the latest frame saw.
    drag.push_back(w.file_drag_position());
    return div().size_full().on_drop([&](const FileDropEvent& e, Window&, App&) {
      dropped.insert(dropped.end(), e.paths.begin(), e.paths.end());
      dropped_at = e.position;
    });
  });
  Bounds b = x_bounds(h);
  auto at = [&](int dx, int dy) {
    return test_support::RootPoint{static_cast<int>(b.origin.x) + dx,
                                   static_cast<int>(b.origin.y) + dy};
  };
  {
    // Passes over two points without dropping and holds until release(); the window must then see
    // the drag leave.
    test_support::XdndDrag leave({.display = session_->display_name(),
                                  .target = xid(h),
                                  .positions = {at(10, 20), at(40, 50)},
                                  .paths = {"/tmp/a.txt"},
                                  .drop = false,
                                  .hold = true});
    // at(40, 50) on the root is (40, 50) in the content.
    EXPECT_TRUE(pump_until([&] { return drag.back() == Point{40, 50}; }));
    leave.release();
    EXPECT_TRUE(pump_until([&] { return drag.back() == std::nullopt; }));
    EXPECT_TRUE(leave.wait().has_value());
  }
  // Drops two paths, one with a space, at content (100, 100).
  test_support::XdndDrag drop({.display = session_->display_name(),
                               .target = xid(h),
                               .positions = {at(100, 100)},
                               .paths = {"/tmp/one file.txt", "/tmp/two.png"}});
  EXPECT_TRUE(pump_until([&] { return dropped.size() == 2; }));
  EXPECT_TRUE(drop.wait().has_value());
  EXPECT_THAT(dropped, ElementsAre("/tmp/one file.txt", "/tmp/two.png"));
  EXPECT_EQ(dropped_at, (Point{100, 100}));
  // After the drop, no drag is in progress.
  EXPECT_EQ(window(h).file_drag_position(), std::nullopt);
}

// The showcase scene on the screen, in both appearances; VORN_UI_PNG_DIR keeps the pictures.
TEST_F(SdlWindowTest, TheShowcaseSceneShowsOnTheScreenInBothAppearances) {
  auto dir = testing::make_temp_dir();
  // The scene shows this picture, written to the temp directory first.
  std::string picture = (dir / "photo.png").string();
  testing::write_file(picture, test_support::showcase_picture_png());
  app_->set_assets(embedded_assets());
  std::string out_dir = env_get("VORN_UI_PNG_DIR").value_or(dir.string());
  for (bool light : {true, false}) {
    set_light_theme(light);
    // A new window for each appearance, removed at the end of the pass.
    auto h = open({.title = "Showcase", .size = {440, 460}}, [&](Window&, auto&) -> AnyElement {
      return test_support::showcase_scene(picture, light);
    });
    pump_for(300ms);
    std::string shot = out_dir + (light ? "/sdl-showcase-light.png" : "/sdl-showcase-dark.png");
    ASSERT_TRUE(test_support::save_root_screenshot(session_->display_name(), shot).has_value());
    Bounds b = x_bounds(h);
    // Element bounds are in content coordinates. Adding the window's origin and 30 px gives a
    // point inside each element on the screen.
    const ElementRecord* card = window(h).find_element(ElementId("card"));
    const ElementRecord* faded = window(h).find_element(ElementId("faded"));
    ASSERT_TRUE(card && faded);
    auto on_screen = [&](const ElementRecord* e) {
      return png_pixel(shot, static_cast<int>(b.origin.x + e->bounds.origin.x + 30),
                       static_cast<int>(b.origin.y + e->bounds.origin.y + 30));
    };
    auto c = on_screen(card);
    if (light) {
      EXPECT_EQ(c, (std::array<int, 3>{255, 255, 255}));
    } else {
      // 20 % of 255 is 51.
      EXPECT_NEAR(c[0], 51, 2);  // 20 % grey
    }
    auto f = on_screen(faded);  // the accent, blue over red, at 40 %
    // Blue is drawn over red at 40 %, so blue must exceed red by more than 30.
    EXPECT_GT(f[2], f[0] + 30) << f[0] << "," << f[1] << "," << f[2];
    // Removed, so the next appearance's window is alone on the screen.
    window(h).remove_window();
    pump_for(50ms);
  }
  set_light_theme(true);
}

TEST_F(SdlWindowTest, AnIdleWindowPresentsNoFrame) {
  auto h = open({.size = {300, 200}}, [](Window&, auto&) -> AnyElement {
    return div().size_full().bg(hsla(0.6f, 0.5f, 0.5f, 1));
  });
  pump_for(300ms);  // the window manager's first configure and expose
  // After the first configure and expose, both counters must stay still for a second: nothing is
  // drawn or presented.
  std::size_t before = platform_->presented_frames();
  std::size_t frames = window(h).frame_count();
  pump_for(1000ms);
  EXPECT_EQ(platform_->presented_frames(), before);
  EXPECT_EQ(window(h).frame_count(), frames);
}

}  // namespace
}  // namespace vorn::ui
