#include "ui/sdl/sdl_platform.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>
#include <cairo.h>

#include "base/process_values.h"
#include "base/strings.h"
#include "ui/app.h"
#include "ui/input_handler.h"
#include "ui/keymap.h"
#include "ui/paint/pango_text_system.h"
#include "ui/paint/renderer.h"

// Last: Xlib defines macros (None, Bool, Status, True, False) that clash with
// ordinary names in the headers above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace vorn::ui {

namespace {

// The clipboard of a platform given none: one item in memory.
class MemoryClipboard final : public Clipboard {
 public:
  Result<void> write(ClipboardItem item) override {
    item_ = std::move(item);
    ++changes_;
    return {};
  }
  std::optional<ClipboardItem> read() const override { return item_; }
  std::uint64_t change_count() const override { return changes_; }

 private:
  std::optional<ClipboardItem> item_;
  std::uint64_t changes_ = 0;
};

// The window buttons we draw on a borderless window: close, minimise, zoom.
enum class TitleButton { close, minimize, zoom };
constexpr float button_diameter = 12;
constexpr float button_pitch = 20;  // from one button's left edge to the next one's
constexpr Point default_button_position{12, 12};
// How far into the window its edges resize it.
constexpr int resize_edge = 6;

// The key name the binding tables use for `sym`; none for keys they never name
// (modifiers alone, media keys).
std::optional<std::string> key_name(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_SPACE:
      return "space";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "enter";
    case SDLK_ESCAPE:
      return "escape";
    case SDLK_BACKSPACE:
      return "backspace";
    case SDLK_DELETE:
      return "delete";
    case SDLK_TAB:
      return "tab";
    case SDLK_LEFT:
      return "left";
    case SDLK_RIGHT:
      return "right";
    case SDLK_UP:
      return "up";
    case SDLK_DOWN:
      return "down";
    case SDLK_HOME:
      return "home";
    case SDLK_END:
      return "end";
    case SDLK_PAGEUP:
      return "pageup";
    case SDLK_PAGEDOWN:
      return "pagedown";
    default:
      break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return str_cat("f", sym - SDLK_F1 + 1);
  // Printable ASCII keys are their own character, unshifted (SDL gives letters in lower case).
  if (sym > ' ' && sym < 0x7f) return std::string(1, static_cast<char>(sym));
  return std::nullopt;
}

Modifiers modifiers_of(Uint16 mod) {
  return map_linux_modifiers(PhysicalModifiers{.control = (mod & KMOD_CTRL) != 0,
                                               .super = (mod & KMOD_GUI) != 0,
                                               .alt = (mod & KMOD_ALT) != 0,
                                               .shift = (mod & KMOD_SHIFT) != 0});
}

Modifiers current_modifiers() {
  return modifiers_of(static_cast<Uint16>(SDL_GetModState()));
}

std::optional<MouseButton> button_of(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::middle;
    default:
      return std::nullopt;
  }
}

std::optional<MouseButton> held_button(Uint32 state) {
  if (state & SDL_BUTTON_LMASK) return MouseButton::left;
  if (state & SDL_BUTTON_RMASK) return MouseButton::right;
  if (state & SDL_BUTTON_MMASK) return MouseButton::middle;
  return std::nullopt;
}

// UTF-16 code units in the first `code_points` code points of UTF-8 `text`.
std::size_t utf16_units(std::string_view text, std::size_t code_points) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size() && code_points > 0;) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i += len;
    --code_points;
  }
  return units;
}

SDL_SystemCursor system_cursor(CursorStyle style) {
  switch (style) {
    case CursorStyle::arrow:
      return SDL_SYSTEM_CURSOR_ARROW;
    case CursorStyle::ibeam:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorStyle::crosshair:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorStyle::pointing_hand:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorStyle::resize_left_right:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorStyle::resize_up_down:
      return SDL_SYSTEM_CURSOR_SIZENS;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

// Sends an EWMH client message about `window` to the root, where the window manager reads it.
void send_wm_message(Display* display, ::Window window, const char* type,
                     std::array<long, 5> data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

class SdlWindow;

}  // namespace

struct SdlPlatform::Impl {
  std::unique_ptr<MemoryClipboard> own_clipboard;
  Clipboard* clipboard = nullptr;
  std::unique_ptr<TextSystem> text_system;
  Uint32 wake_event = 0;
  std::unordered_map<Uint32, SdlWindow*> windows;  // by SDL window id
  std::vector<SdlWindow*> order;                   // oldest first
  std::array<SDL_Cursor*, 6> cursors{};
  std::size_t presented = 0;
  bool text_input_on = false;
  bool suppress_text = false;  // the key before took a binding: its text is not typed
  Atom xdnd_position = 0, xdnd_leave = 0;

  ~Impl() {
    for (SDL_Cursor* c : cursors) {
      if (c) SDL_FreeCursor(c);
    }
  }
  SDL_Cursor* cursor(CursorStyle style) {
    SDL_Cursor*& c = cursors[static_cast<std::size_t>(style)];
    if (!c) c = SDL_CreateSystemCursor(system_cursor(style));
    return c;
  }
  void set_text_input(bool on) {
    if (on == text_input_on) return;
    text_input_on = on;
    if (on) {
      SDL_StartTextInput();
    } else {
      SDL_StopTextInput();
    }
  }
  SdlWindow* find(Uint32 sdl_id) {
    auto it = windows.find(sdl_id);
    return it == windows.end() ? nullptr : it->second;
  }
  SdlWindow* find_x11(::Window xid);
  void handle(App& app, const SDL_Event& event);
  void handle_window_event(App& app, SdlWindow& window, const SDL_WindowEvent& event);
  void handle_x11(App& app, const XEvent& event);
};

namespace {

class SdlWindow final : public PlatformWindow {
 public:
  SdlWindow(SdlPlatform::Impl& platform, const WindowOptions& options)
      : platform_(platform), options_(options) {
    custom_titlebar_ = options.titlebar && options.titlebar->transparent;
    if (options.titlebar && options.titlebar->traffic_light_position)
      button_origin_ = *options.titlebar->traffic_light_position;
  }
  ~SdlWindow() override { destroy(); }

  // Creates the window, hidden until the class hint is set. No OpenGL: every
  // frame is painted on the CPU, and a GL context would only add Mesa's
  // software driver (LLVM with it) to copy the picture once more.
  Result<void> create() {
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (custom_titlebar_) flags |= SDL_WINDOW_BORDERLESS;
    if (options_.kind == WindowKind::floating_panel)
      flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
    Point origin = options_.origin.value_or(Point{0, 0});
    window_ =
        SDL_CreateWindow(options_.title.c_str(), static_cast<int>(std::lround(origin.x)),
                         static_cast<int>(std::lround(origin.y)),
                         std::max(1, static_cast<int>(std::lround(options_.size.width))),
                         std::max(1, static_cast<int>(std::lround(options_.size.height))), flags);
    if (!window_) return fail(ErrorKind::io, 0, str_cat("create window: ", SDL_GetError()));
    apply_limits();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
      display_ = info.info.x11.display;
      xwindow_ = info.info.x11.window;
    }
    if (display_ && !options_.app_id.empty()) {
      std::string name = options_.app_id;
      XClassHint hint{name.data(), name.data()};
      XSetClassHint(display_, xwindow_, &hint);
    }
    if (custom_titlebar_ && options_.resizable) SDL_SetWindowHitTest(window_, &hit_test, this);
    sdl_id_ = SDL_GetWindowID(window_);
    platform_.windows[sdl_id_] = this;
    platform_.order.push_back(this);
    if (options_.show) {
      SDL_ShowWindow(window_);
      if (options_.focus) SDL_RaiseWindow(window_);
    }
    if (options_.state == WindowState::zoomed) SDL_MaximizeWindow(window_);
    return {};
  }

  // --- PlatformWindow ------------------------------------------------------------
  Bounds bounds() const override {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    return Bounds{{static_cast<float>(x), static_cast<float>(y)},
                  {static_cast<float>(w), static_cast<float>(h)}};
  }
  void set_content_size(Size size) override {
    Size s = clamped(size);
    SDL_SetWindowSize(window_, static_cast<int>(std::lround(s.width)),
                      static_cast<int>(std::lround(s.height)));
  }
  void set_content_size_limits(std::optional<Size> min, std::optional<Size> max) override {
    min_ = min;
    max_ = max;
    apply_limits();
    Size now = bounds().size;
    if (clamped(now) != now) set_content_size(now);
  }
  bool is_zoomed() const override { return flags() & SDL_WINDOW_MAXIMIZED; }
  void toggle_zoom() override {
    bool zoomed = is_zoomed();
    if (!display_ || !is_visible()) {
      if (zoomed) {
        SDL_RestoreWindow(window_);
      } else {
        SDL_MaximizeWindow(window_);
      }
      return;
    }
    // Straight to the window manager: SDL's restore also re-activates and
    // re-maps, which the window manager could take for a new maximise.
    Atom vert = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    Atom horz = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    send_wm_message(display_, xwindow_, "_NET_WM_STATE",
                    {zoomed ? 0 : 1, static_cast<long>(vert), static_cast<long>(horz), 1, 0});
  }
  void titlebar_double_click() override { toggle_zoom(); }
  bool is_active() const override { return flags() & SDL_WINDOW_INPUT_FOCUS; }
  void activate() override {
    if (flags() & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
  }
  void start_move() override {
    if (!display_) return;
    // The window manager needs the pointer: end SDL's capture and the press's implicit grab.
    SDL_CaptureMouse(SDL_FALSE);
    ::Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display_, xwindow_, &root, &child, &root_x, &root_y, &x, &y, &mask);
    // The move starts on the first motion after the press, a few pixels on:
    // anchored there, the window would trail the pointer by that much.
    if (left_press_root) std::tie(root_x, root_y) = *left_press_root;
    XUngrabPointer(display_, CurrentTime);
    constexpr long move = 8;  // _NET_WM_MOVERESIZE_MOVE
    send_wm_message(display_, xwindow_, "_NET_WM_MOVERESIZE", {root_x, root_y, move, Button1, 1});
  }
  void set_title(std::string_view title) override {
    SDL_SetWindowTitle(window_, std::string(title).c_str());
  }
  void set_always_on_top(bool on) override {
    SDL_SetWindowAlwaysOnTop(window_, on ? SDL_TRUE : SDL_FALSE);
  }
  void set_sticky(bool on) override {
    sticky_ = on;
    send_sticky();
  }
  void set_buttons_hidden(bool hidden) override {
    buttons_hidden_ = hidden;
    if (custom_titlebar_) {
      redraw_ = true;
    } else {
      // The window manager's buttons cannot go alone: the decorations go with them.
      SDL_SetWindowBordered(window_, hidden ? SDL_FALSE : SDL_TRUE);
    }
  }
  bool show_character_palette() override { return false; }
  void hide() override { SDL_HideWindow(window_); }
  void show() override {
    SDL_ShowWindow(window_);
    send_sticky();
  }
  void minimize() override { SDL_MinimizeWindow(window_); }
  void restore() override {
    if (flags() & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
  }
  bool is_visible() const override { return (flags() & SDL_WINDOW_HIDDEN) == 0; }
  bool is_minimized() const override { return flags() & SDL_WINDOW_MINIMIZED; }
  void close() override { destroy(); }
  void set_cursor(CursorStyle cursor) override {
    cursor_ = cursor;
    if (SDL_GetMouseFocus() == window_) SDL_SetCursor(platform_.cursor(cursor));
  }
  void frame_drawn(Window& window, App& app) override {
    handle_ = window.handle();
    present_frame(window, app);
    end_dropped_composition(window, app);
  }
  void set_text_input(std::optional<TextInputTarget> target) override {
    text_input_ = target;
    apply_text_input();
  }

  // --- For the platform's event handling ------------------------------------------
  [[nodiscard]] std::optional<AnyWindowHandle> handle() const { return handle_; }
  [[nodiscard]] ::Window xwindow() const { return xwindow_; }
  [[nodiscard]] bool wants_redraw() { return std::exchange(redraw_, false); }
  void apply_cursor() { SDL_SetCursor(platform_.cursor(cursor_)); }
  // Shows the last frame again (the window was exposed). A window surface
  // made anew (SDL makes one after a resize) waits for the frame of its size.
  void present_again() {
    if (!shown_) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!shown_->holds(surface)) return;
    if (shown_->converted && !copy_converted(surface)) return;
    SDL_UpdateWindowSurface(window_);
    ++platform_.presented;
  }
  // The window's size changed: SDL drops its surface, and the frame with it.
  void surface_dropped() { shown_.reset(); }
  // Text input follows the focused element of the active window: on while it
  // takes text, with the candidate window at its area.
  void apply_text_input() {
    if (!is_active()) return;
    platform_.set_text_input(text_input_.has_value());
    if (text_input_ && text_input_->area) {
      const Bounds& b = *text_input_->area;
      SDL_Rect rect{static_cast<int>(b.origin.x), static_cast<int>(b.origin.y),
                    std::max(1, static_cast<int>(b.size.width)),
                    std::max(1, static_cast<int>(b.size.height))};
      SDL_SetTextInputRect(&rect);
    }
  }
  // A composition the field dropped without a commit ends in the input method too.
  void end_dropped_composition(Window& window, App& app) {
    if (!composing_) return;
    InputHandler* handler = window.focused_input_handler();
    if (handler && handler->marked_text_range(window, app)) return;
    SDL_ClearComposition();
    composing_ = false;
  }
  void composition_sent(bool composing) { composing_ = composing; }

  // The button of ours under `p`; none when there is none (or they are hidden).
  [[nodiscard]] std::optional<TitleButton> button_at(Point p) const {
    if (!custom_titlebar_ || buttons_hidden_) return std::nullopt;
    for (int i = 0; i < 3; ++i) {
      if (button_bounds(i).contains(p)) return static_cast<TitleButton>(i);
    }
    return std::nullopt;
  }
  // The press that went to a button of ours, and the pointer over the buttons.
  std::optional<TitleButton> pressed_button;
  // Where the held left button went down, on the screen: a move the window
  // manager takes over keeps that point under the pointer.
  std::optional<std::pair<int, int>> left_press_root;
  void note_left_press(Point at) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    left_press_root = std::pair{x + static_cast<int>(at.x), y + static_cast<int>(at.y)};
  }
  void set_buttons_hovered(bool hovered) {
    if (hovered == buttons_hovered_) return;
    buttons_hovered_ = hovered;
    redraw_ = true;
  }
  void press_button(TitleButton button) {
    switch (button) {
      case TitleButton::close:
        break;  // the platform removes the window
      case TitleButton::minimize:
        SDL_MinimizeWindow(window_);
        break;
      case TitleButton::zoom:
        toggle_zoom();
        break;
    }
  }

  // Files being dropped: SDL gives them one by one between begin and complete.
  std::vector<std::string> drop_paths;
  std::optional<Point> drag_position;

 private:
  Uint32 flags() const { return window_ ? SDL_GetWindowFlags(window_) : 0; }

  Bounds button_bounds(int index) const {
    return Bounds{{button_origin_.x + static_cast<float>(index) * button_pitch, button_origin_.y},
                  {button_diameter, button_diameter}};
  }

  Size clamped(Size s) const {
    if (max_) s = {std::min(s.width, max_->width), std::min(s.height, max_->height)};
    if (min_) s = {std::max(s.width, min_->width), std::max(s.height, min_->height)};
    return s;
  }

  void apply_limits() {
    // Each limit makes SDL ask for the size it knows and wait up to 100 ms
    // for the window manager to give it. Before the window's own events are
    // read that size can be an old one (a zoom the manager already did), which
    // the manager refuses: the wait then runs out, twice.
    SDL_PumpEvents();
    std::optional<Size> min = min_ ? min_ : options_.min_size;
    auto px = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 1, 16384); };
    SDL_SetWindowMinimumSize(window_, min ? px(min->width) : 1, min ? px(min->height) : 1);
    SDL_SetWindowMaximumSize(window_, max_ ? px(max_->width) : 16384,
                             max_ ? px(max_->height) : 16384);
  }

  // Every workspace: _NET_WM_DESKTOP "all" is what EWMH window managers
  // follow (openbox among them); the sticky state is for those that pin by it.
  void send_sticky() {
    if (!display_ || !sticky_.has_value() || !is_visible()) return;
    Atom state = XInternAtom(display_, "_NET_WM_STATE_STICKY", False);
    send_wm_message(display_, xwindow_, "_NET_WM_STATE",
                    {*sticky_ ? 1 : 0, static_cast<long>(state), 0, 1, 0});
    constexpr long all_desktops = 0xFFFFFFFF;
    send_wm_message(display_, xwindow_, "_NET_WM_DESKTOP",
                    {*sticky_ ? all_desktops : current_desktop(), 1, 0, 0, 0});
  }

  long current_desktop() const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long desktop = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_),
                           XInternAtom(display_, "_NET_CURRENT_DESKTOP", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1)
      desktop = *reinterpret_cast<long*>(data);  // format 32 comes as a long
    if (data) XFree(data);
    return desktop;
  }

  static SDL_HitTestResult hit_test(SDL_Window* sdl_window, const SDL_Point* p, void* data) {
    const auto* self = static_cast<const SdlWindow*>(data);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window, &w, &h);
    if (self->is_zoomed()) return SDL_HITTEST_NORMAL;
    bool left = p->x < resize_edge, right = p->x >= w - resize_edge;
    bool top = p->y < resize_edge, bottom = p->y >= h - resize_edge;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (top) return SDL_HITTEST_RESIZE_TOP;
    if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
    if (left) return SDL_HITTEST_RESIZE_LEFT;
    if (right) return SDL_HITTEST_RESIZE_RIGHT;
    return SDL_HITTEST_NORMAL;  // drag areas move the window themselves, keeping their presses
  }

  // Paints the frame straight into the window surface and puts on the
  // window what changed: the whole frame on a new surface or a new look of
  // the base and our buttons, else the area where the scene differs from the
  // last one (a caret's blink is a few pixels).
  void present_frame(const Window& window, const App& app) {
    Size logical = window.content_size();
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) return;
    float scale = logical.width > 0 ? static_cast<float>(surface->w) / logical.width : 1;
    if (!renderer_paint_)
      renderer_paint_ =
          std::make_unique<Renderer>([&app](std::string_view path) { return app.asset(path); });
    const Uint32 format = surface->format->format;
    const Look look{light_theme(), custom_titlebar_ && !buttons_hidden_, buttons_hovered_, scale};
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) {
      // Another pixel layout takes a converted copy of each whole frame.
      renderer_paint_->render(window.scene(), logical, scale, frame_);
      if (frame_.width() <= 0 || frame_.height() <= 0) return;
      finish_image(PixelTarget{frame_.data(), frame_.width(), frame_.height(), frame_.stride()},
                   scale, std::nullopt);
      shown_ = Shown{surface, surface->pixels, surface->w, surface->h, look, {}, true};
      present_again();
      return;
    }
    std::optional<PixelArea> area;  // none: the whole frame
    if (shown_ && shown_->holds(surface) && !shown_->converted && shown_->look == look) {
      area = changed_area(shown_->scene, window.scene(), scale, surface->w, surface->h);
      if (!area) {
        ++platform_.presented;  // it shows already
        return;
      }
    }
    const PixelTarget target{static_cast<std::uint8_t*>(surface->pixels), surface->w, surface->h,
                             surface->pitch};
    renderer_paint_->render(window.scene(), scale, target, area);
    finish_image(target, scale, area);
    shown_ = Shown{surface, surface->pixels, surface->w, surface->h, look, window.scene(), false};
    if (area) {
      const SDL_Rect rect{area->x, area->y, area->width, area->height};
      SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    } else {
      SDL_UpdateWindowSurface(window_);
    }
    ++platform_.presented;
  }

  // Copies the converted frame into `surface`; false when the sizes differ.
  bool copy_converted(SDL_Surface* surface) const {
    if (surface->w != frame_.width() || surface->h != frame_.height()) return false;
    return SDL_ConvertPixels(frame_.width(), frame_.height(), SDL_PIXELFORMAT_ARGB8888,
                             frame_.data(), frame_.stride(), surface->format->format,
                             surface->pixels, surface->pitch) == 0;
  }

  // Puts the frame over an opaque base (a blurred background has nothing to
  // show through here) and draws our window buttons over it.
  void finish_image(PixelTarget image, float scale, std::optional<PixelArea> area) const {
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.data, CAIRO_FORMAT_ARGB32, image.width, image.height, image.stride);
    cairo_t* cr = cairo_create(surface);
    if (area) {
      cairo_rectangle(cr, area->x, area->y, area->width, area->height);
      cairo_clip(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    if (light_theme()) {
      cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    } else {
      cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
    }
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (custom_titlebar_ && !buttons_hidden_) {
      cairo_scale(cr, scale, scale);
      static constexpr std::array<std::array<double, 3>, 3> fills{
          {{1.0, 0.373, 0.341}, {0.996, 0.737, 0.180}, {0.157, 0.784, 0.251}}};
      for (int i = 0; i < 3; ++i) {
        Bounds b = button_bounds(i);
        double r = button_diameter / 2, cx = b.origin.x + r, cy = b.origin.y + r;
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        const auto& f = fills[static_cast<std::size_t>(i)];
        cairo_set_source_rgb(cr, f[0], f[1], f[2]);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
        cairo_set_line_width(cr, 0.5);
        cairo_stroke(cr);
        if (!buttons_hovered_) continue;
        // The glyphs show while the pointer is over the buttons: ×, − and +.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        cairo_set_line_width(cr, 1.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        double a = 2.6;
        if (i == 0) {
          cairo_move_to(cr, cx - a, cy - a);
          cairo_line_to(cr, cx + a, cy + a);
          cairo_move_to(cr, cx + a, cy - a);
          cairo_line_to(cr, cx - a, cy + a);
        } else {
          cairo_move_to(cr, cx - a - 0.4, cy);
          cairo_line_to(cr, cx + a + 0.4, cy);
          if (i == 2) {
            cairo_move_to(cr, cx, cy - a - 0.4);
            cairo_line_to(cr, cx, cy + a + 0.4);
          }
        }
        cairo_stroke(cr);
      }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }

  void destroy() {
    if (!window_) return;
    platform_.windows.erase(sdl_id_);
    std::erase(platform_.order, this);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    shown_.reset();
    if (platform_.windows.empty()) platform_.set_text_input(false);
  }

  SdlPlatform::Impl& platform_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  // What the window surface shows: the last frame, painted into it.
  struct Look {
    bool light = false;
    bool buttons = false;
    bool buttons_hovered = false;
    float scale = 1;
    friend bool operator==(const Look&, const Look&) = default;
  };
  struct Shown {
    SDL_Surface* surface = nullptr;
    void* pixels = nullptr;
    int width = 0, height = 0;
    Look look;
    Scene scene;             // the frame's scene, to find what the next one changes
    bool converted = false;  // another pixel layout: the frame is in frame_
    [[nodiscard]] bool holds(const SDL_Surface* s) const {
      return s == surface && s->pixels == pixels && s->w == width && s->h == height;
    }
  };
  std::optional<Shown> shown_;
  Image frame_;  // only for a surface of another pixel layout
  Uint32 sdl_id_ = 0;
  Display* display_ = nullptr;
  ::Window xwindow_ = 0;
  std::unique_ptr<Renderer> renderer_paint_;
  std::optional<AnyWindowHandle> handle_;
  std::optional<Size> min_, max_;
  std::optional<bool> sticky_;
  std::optional<TextInputTarget> text_input_;  // what the focused element offers typed text
  bool custom_titlebar_ = false;
  bool buttons_hidden_ = false;
  bool buttons_hovered_ = false;
  bool redraw_ = false;
  bool composing_ = false;
  Point button_origin_ = default_button_position;
  CursorStyle cursor_ = CursorStyle::arrow;
};

}  // namespace

SdlWindow* SdlPlatform::Impl::find_x11(::Window xid) {
  for (SdlWindow* w : order) {
    if (w->xwindow() == xid) return w;
  }
  return nullptr;
}

void SdlPlatform::Impl::handle_window_event(App& app, SdlWindow& window,
                                            const SDL_WindowEvent& event) {
  std::optional<AnyWindowHandle> handle = window.handle();
  if (!handle) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      window.present_again();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      window.apply_text_input();  // one text input for all windows: this one's now
      app.update_window(*handle, [](Window& w, App&) { w.refresh(); });
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      window.surface_dropped();
      app.update_window(*handle, [](Window& w, App&) { w.refresh(); });
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      app.update_window(*handle, [](Window& w, App&) { w.refresh(); });
      break;
    case SDL_WINDOWEVENT_ENTER:
      window.apply_cursor();
      break;
    case SDL_WINDOWEVENT_LEAVE:
      window.set_buttons_hovered(false);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      app.update_window(*handle, [](Window& w, App&) { w.remove_window(); });
      break;
    default:
      break;
  }
}

void SdlPlatform::Impl::handle_x11(App& app, const XEvent& event) {
  if (event.type != ClientMessage) return;
  if (event.xclient.message_type != xdnd_position && event.xclient.message_type != xdnd_leave)
    return;
  SdlWindow* window = find_x11(event.xclient.window);
  if (!window || !window->handle()) return;
  std::optional<Point> at;
  if (event.xclient.message_type == xdnd_position) {
    // The position is on the root: x in the high half, y in the low half.
    long packed = event.xclient.data.l[2];
    Bounds b = window->bounds();
    at = Point{static_cast<float>((packed >> 16) & 0xffff) - b.origin.x,
               static_cast<float>(packed & 0xffff) - b.origin.y};
  }
  window->drag_position = at;
  app.drag_files(*window->handle(), at);
}

void SdlPlatform::Impl::handle(App& app, const SDL_Event& event) {
  auto target = [&](Uint32 sdl_id) -> std::pair<SdlWindow*, std::optional<AnyWindowHandle>> {
    SdlWindow* w = find(sdl_id);
    if (!w) return {nullptr, std::nullopt};
    return {w, w->handle()};
  };
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (SdlWindow* w = find(event.window.windowID)) handle_window_event(app, *w, event.window);
      break;
    case SDL_KEYDOWN: {
      auto [w, h] = target(event.key.windowID);
      suppress_text = false;
      if (!h) break;
      std::optional<std::string> key = key_name(event.key.keysym.sym);
      if (!key) break;
      Keystroke stroke{modifiers_of(event.key.keysym.mod), *key};
      // A key a binding took types nothing.
      suppress_text = app.dispatch_keystroke(*h, stroke);
      break;
    }
    case SDL_TEXTINPUT: {
      auto [w, h] = target(event.text.windowID);
      if (!h || std::exchange(suppress_text, false)) break;
      app.send_text(*h, event.text.text);
      if (w) w->composition_sent(false);
      break;
    }
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT: {
      bool ext = event.type == SDL_TEXTEDITING_EXT;
      Uint32 id = ext ? event.editExt.windowID : event.edit.windowID;
      std::string text = ext ? (event.editExt.text ? event.editExt.text : "") : event.edit.text;
      if (ext) SDL_free(event.editExt.text);
      auto [w, h] = target(id);
      if (!h) break;
      if (text.empty()) {
        app.send_composition(*h, "", std::nullopt);
        if (w) w->composition_sent(false);
        break;
      }
      auto start =
          static_cast<std::size_t>(std::max(0, ext ? event.editExt.start : event.edit.start));
      auto length =
          static_cast<std::size_t>(std::max(0, ext ? event.editExt.length : event.edit.length));
      Utf16Range cursor{utf16_units(text, start), utf16_units(text, start + length)};
      app.send_composition(*h, text, cursor);
      if (w) w->composition_sent(true);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      auto [w, h] = target(event.button.windowID);
      std::optional<MouseButton> button = button_of(event.button.button);
      if (!h || !button) break;
      Point p{static_cast<float>(event.button.x), static_cast<float>(event.button.y)};
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // Our window buttons are hit before the content, and act on release over them.
      if (*button == MouseButton::left) {
        if (down) {
          if ((w->pressed_button = w->button_at(p))) break;
        } else if (auto pressed = std::exchange(w->pressed_button, std::nullopt)) {
          if (w->button_at(p) != pressed) break;
          if (*pressed == TitleButton::close) {
            app.update_window(*h, [](Window& win, App&) { win.remove_window(); });
          } else {
            w->press_button(*pressed);
          }
          break;
        }
      }
      if (*button == MouseButton::left) {
        if (down) {
          w->note_left_press(p);
        } else {
          w->left_press_root.reset();
        }
      }
      int clicks = std::max<int>(1, event.button.clicks);
      if (down) {
        app.dispatch_pointer(*h, MouseDownEvent{p, *button, current_modifiers(), clicks});
      } else {
        app.dispatch_pointer(*h, MouseUpEvent{p, *button, current_modifiers(), clicks});
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      auto [w, h] = target(event.motion.windowID);
      if (!h) break;
      Point p{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)};
      w->set_buttons_hovered(w->button_at(p).has_value());
      app.dispatch_pointer(*h,
                           MouseMoveEvent{p, held_button(event.motion.state), current_modifiers()});
      break;
    }
    case SDL_MOUSEWHEEL: {
      auto [w, h] = target(event.wheel.windowID);
      if (!h) break;
      float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
      // A notch scrolls three lines, as most Linux toolkits do; SDL's right is our negative x.
      constexpr float lines_per_notch = 3;
      ScrollWheelEvent wheel{.position = {static_cast<float>(event.wheel.mouseX),
                                          static_cast<float>(event.wheel.mouseY)},
                             .delta = {-event.wheel.preciseX * flip * lines_per_notch,
                                       event.wheel.preciseY * flip * lines_per_notch},
                             .unit = ScrollWheelEvent::Unit::lines,
                             .modifiers = current_modifiers()};
      app.dispatch_pointer(*h, wheel);
      break;
    }
    case SDL_DROPBEGIN:
      if (SdlWindow* w = find(event.drop.windowID)) w->drop_paths.clear();
      break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
      if (SdlWindow* w = find(event.drop.windowID);
          w && event.type == SDL_DROPFILE && event.drop.file)
        w->drop_paths.emplace_back(event.drop.file);
      SDL_free(event.drop.file);
      break;
    }
    case SDL_DROPCOMPLETE: {
      auto [w, h] = target(event.drop.windowID);
      if (!h) break;
      FileDropEvent drop{std::exchange(w->drop_paths, {}), std::exchange(w->drag_position, {})};
      if (!drop.paths.empty()) {
        app.drop_paths(*h, std::move(drop));
      } else {
        app.drag_files(*h, std::nullopt);
      }
      break;
    }
    case SDL_SYSWMEVENT:
      if (event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11)
        handle_x11(app, event.syswm.msg->msg.x11.event);
      break;
    default:
      break;  // the wake event and the rest: the turn's pump does the work
  }
}

// --- SdlPlatform ---------------------------------------------------------------------

SdlPlatform::SdlPlatform(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlPlatform::~SdlPlatform() {
  impl_.reset();
  SDL_Quit();
}

Result<std::unique_ptr<SdlPlatform>> SdlPlatform::create(SdlPlatformOptions options) {
  // The program keeps its own signal handling and decides itself when to end.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Frames go to the window surface as they are: SDL would otherwise put a
  // GL texture behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A click that activates a window also reaches its content.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // A press may hand the pointer to the window manager (window moves).
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Only X11: the backend's Xlib parts need it, and without a display SDL
  // would try Wayland and others, printing their complaints.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(ErrorKind::io, 0, str_cat("start SDL video: ", SDL_GetError()));
  auto impl = std::make_unique<Impl>();
  if (options.clipboard) {
    impl->clipboard = options.clipboard;
  } else {
    impl->own_clipboard = std::make_unique<MemoryClipboard>();
    impl->clipboard = impl->own_clipboard.get();
  }
  impl->text_system =
      options.text_system ? std::move(options.text_system) : make_pango_text_system();
  impl->wake_event = SDL_RegisterEvents(1);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_StopTextInput();  // SDL starts with text input on; it follows the focus here
  if (Display* display = XOpenDisplay(nullptr)) {
    impl->xdnd_position = XInternAtom(display, "XdndPosition", False);
    impl->xdnd_leave = XInternAtom(display, "XdndLeave", False);
    XCloseDisplay(display);
  }
  return std::unique_ptr<SdlPlatform>(new SdlPlatform(std::move(impl)));
}

Clipboard& SdlPlatform::clipboard() {
  return *impl_->clipboard;
}

void SdlPlatform::use_clipboard(Clipboard& clipboard) {
  impl_->clipboard = &clipboard;
}

TextSystem& SdlPlatform::text_system() {
  return *impl_->text_system;
}

Result<std::unique_ptr<PlatformWindow>> SdlPlatform::open_window(const WindowOptions& options) {
  auto window = std::make_unique<SdlWindow>(*impl_, options);
  if (auto made = window->create(); !made) return std::unexpected(made.error());
  return window;
}

std::optional<Size> SdlPlatform::image_file_size(const std::string& path) {
  return ui::image_file_size(path);
}

Bounds SdlPlatform::primary_display() const {
  SDL_Rect r{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
  return Bounds{{static_cast<float>(r.x), static_cast<float>(r.y)},
                {static_cast<float>(r.w), static_cast<float>(r.h)}};
}

void SdlPlatform::wake() {
  SDL_Event event{};
  event.type = impl_->wake_event;
  SDL_PushEvent(&event);
}

void SdlPlatform::activate() {
  // The newest window that is shown comes to the front.
  for (auto it = impl_->order.rbegin(); it != impl_->order.rend(); ++it) {
    if ((*it)->is_visible()) {
      (*it)->activate();
      return;
    }
  }
}

void SdlPlatform::run(App& app, UniqueFunction<void()> ready) {
  quit_ = false;
  ready();
  while (!quit_) run_once(app, std::chrono::hours(1));
}

void SdlPlatform::run_once(App& app, std::chrono::milliseconds max_wait) {
  app.draw_dirty_windows();  // what changed since the last turn shows before the wait
  std::chrono::milliseconds wait = max_wait;
  if (auto deadline = app.next_timer_deadline()) {
    auto left = *deadline - clock().monotonic();
    wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(left),
                      std::chrono::milliseconds(0), max_wait);
  }
  SDL_Event event;
  int timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), INT_MAX));
  if (SDL_WaitEventTimeout(&event, timeout)) {
    impl_->handle(app, event);
    while (SDL_PollEvent(&event)) impl_->handle(app, event);
  }
  app.run_due_timers();
  app.drain_main_queue();
  for (SdlWindow* w : std::vector<SdlWindow*>(impl_->order)) {
    if (w->wants_redraw() && w->handle())
      app.update_window(*w->handle(), [](Window& win, App&) { win.refresh(); });
  }
  app.draw_dirty_windows();
}

std::size_t SdlPlatform::presented_frames() const {
  return impl_->presented;
}

std::optional<std::uint64_t> SdlPlatform::x11_window(AnyWindowHandle window) const {
  for (SdlWindow* w : impl_->order) {
    if (w->handle() == window) return w->xwindow();
  }
  return std::nullopt;
}

}  // namespace vorn::ui
