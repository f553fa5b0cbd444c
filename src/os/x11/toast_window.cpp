#include "os/x11/toast_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>
#include <unistd.h>
// Xlib's macro would rename the answer statuses of our own interfaces.
#undef Status

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace vorn::os::x11 {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
struct GObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

SurfacePtr decode_png(const std::string& png) {
  if (png.empty()) return nullptr;
  struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
  } reader{png};
  SurfacePtr image(cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned length) {
        auto& r = *static_cast<Reader*>(closure);
        if (r.bytes.size() - r.at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r.bytes.data() + r.at, length);
        r.at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader));
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return image;
}

// The label in the bold system face at `size` pixels.
LayoutPtr label_layout(cairo_t* cr, const std::string& text, double size) {
  LayoutPtr layout(pango_cairo_create_layout(cr));
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

void rounded_rect(cairo_t* cr, double w, double h, double radius) {
  const double r = std::clamp(radius, 0.0, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The rows of a rounded rectangle, as rectangles for a window shape.
std::vector<XRectangle> rounded_rows(int w, int h, double radius) {
  const double r = std::clamp(radius, 0.0, std::min(w, h) / 2.0);
  std::vector<XRectangle> rows;
  rows.reserve(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const double centre = y + 0.5;
    const double dy = std::max({0.0, r - centre, centre - (h - r)});
    const double inset = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    const int left = static_cast<int>(std::floor(inset));
    rows.push_back(XRectangle{static_cast<short>(left), static_cast<short>(y),
                              static_cast<unsigned short>(std::max(0, w - 2 * left)), 1});
  }
  return rows;
}

void set_cardinals(Display* d, Window w, Atom property, const std::vector<unsigned long>& values) {
  XChangeProperty(d, w, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

class X11ToastWindow;

class Surface final : public X11ToastSurface {
 public:
  Surface(Connection& c, std::string icon_png) : c_(c), icon_png_(std::move(icon_png)) {}
  std::unique_ptr<ToastWindow> create(const ToastWindowOptions& options) override;
  void handle_event(const XEvent& event) override;

  // Service thread.
  cairo_surface_t* icon();
  void add(X11ToastWindow* w) { windows_.push_back(w); }
  void remove(X11ToastWindow* w) { std::erase(windows_, w); }

 private:
  Connection& c_;
  std::string icon_png_;
  bool icon_decoded_ = false;
  SurfacePtr icon_;
  std::vector<X11ToastWindow*> windows_;
};

// Service thread only, but for the calls that hand it work.
class X11ToastWindow final : public ToastWindow {
 public:
  X11ToastWindow(Connection& c, Surface& surface, const ToastWindowOptions& options);
  ~X11ToastWindow() override;

  void set_label_text(std::string_view text) override {
    c_.post([this, t = std::string(text)] {
      text_ = t;
      redraw();
    });
  }
  void set_label_color(const Rgba& color) override {
    c_.post([this, color] {
      color_ = color;
      redraw();
    });
  }
  double size_label_to_fit(double origin_x, double origin_y) override {
    return c_.call([&] {
      label_ = Rect{origin_x, origin_y, 0, 0};
      const Size fit = measure_label();
      label_.width = fit.width;
      label_.height = fit.height;
      redraw();
      return fit.width;
    });
  }
  void set_frame(const Rect& frame) override {
    c_.post([this, frame] { place(frame); });
  }
  void set_alpha(double alpha) override {
    c_.post([this, alpha] {
      const double a = std::clamp(alpha, 0.0, 1.0);
      set_cardinals(c_.display(), window_, c_.atom("_NET_WM_WINDOW_OPACITY"),
                    {static_cast<unsigned long>(std::lround(a * 0xffffffffUL))});
      XFlush(c_.display());
    });
  }
  void order_front_regardless() override {
    c_.post([this] {
      shown_ = true;
      XMapRaised(c_.display(), window_);
      XFlush(c_.display());
    });
  }
  void order_out() override {
    c_.post([this] {
      shown_ = false;
      XUnmapWindow(c_.display(), window_);
      XFlush(c_.display());
    });
  }

  // Service thread.
  void handle_event(const XEvent& event);

 private:
  [[nodiscard]] Size measure_label();
  void place(const Rect& frame);
  void redraw();

  Connection& c_;
  Surface& surface_;
  ToastWindowOptions options_;
  Window window_ = None;
  Pixmap pixmap_ = None;
  int width_ = 0;   // of the window and its pixmap, in pixels
  int height_ = 0;  //
  std::string text_;
  Rgba color_;
  Rect label_;  // in the window, from its bottom left
  bool shown_ = false;
};

X11ToastWindow::X11ToastWindow(Connection& c, Surface& surface, const ToastWindowOptions& options)
    : c_(c),
      surface_(surface),
      options_(options),
      text_(options.label_text),
      color_(options.label_color),
      label_(options.label_frame) {
  c_.call([&] {
    Display* d = c_.display();
    width_ = std::max(1, static_cast<int>(std::lround(options.content_rect.width)));
    height_ = std::max(1, static_cast<int>(std::lround(options.content_rect.height)));
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    a.event_mask = VisibilityChangeMask;
    window_ = XCreateWindow(d, c_.root(), 0, 0, static_cast<unsigned>(width_),
                            static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XClassHint class_hint{const_cast<char*>("vorn"), const_cast<char*>("Vorn")};
    XSetClassHint(d, window_, &class_hint);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(d, window_, &hints);
    const Atom notification = c_.atom("_NET_WM_WINDOW_TYPE_NOTIFICATION");
    XChangeProperty(d, window_, c_.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&notification), 1);
    set_cardinals(d, window_, c_.atom("_NET_WM_PID"), {static_cast<unsigned long>(getpid())});
    if (options.ignores_mouse) {
      // An empty input shape: the pointer sees through the window.
      XserverRegion none = XFixesCreateRegion(d, nullptr, 0);
      XFixesSetWindowShapeRegion(d, window_, ShapeInput, 0, 0, none);
      XFixesDestroyRegion(d, none);
    }
    surface_.add(this);
    redraw();
  });
}

X11ToastWindow::~X11ToastWindow() {
  c_.call([&] {
    surface_.remove(this);
    if (pixmap_ != None) XFreePixmap(c_.display(), pixmap_);
    XDestroyWindow(c_.display(), window_);
    XFlush(c_.display());
  });
}

Size X11ToastWindow::measure_label() {
  SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  CairoPtr cr(cairo_create(scratch.get()));
  LayoutPtr layout = label_layout(cr.get(), text_, options_.font_size);
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  return Size{static_cast<double>(logical.width), static_cast<double>(logical.height)};
}

void X11ToastWindow::place(const Rect& frame) {
  Display* d = c_.display();
  width_ = std::max(1, static_cast<int>(std::lround(frame.width)));
  height_ = std::max(1, static_cast<int>(std::lround(frame.height)));
  // Frames come from the bottom left of the screen; X counts from the top.
  const double screen_height = DisplayHeight(d, DefaultScreen(d));
  const int top = static_cast<int>(std::lround(screen_height - (frame.y + frame.height)));
  XMoveResizeWindow(d, window_, static_cast<int>(std::lround(frame.x)), top,
                    static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  redraw();
}

void X11ToastWindow::redraw() {
  Display* d = c_.display();
  const int screen = DefaultScreen(d);
  if (pixmap_ != None) XFreePixmap(d, pixmap_);
  pixmap_ = XCreatePixmap(d, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                          static_cast<unsigned>(DefaultDepth(d, screen)));
  {
    SurfacePtr target(
        cairo_xlib_surface_create(d, pixmap_, DefaultVisual(d, screen), width_, height_));
    CairoPtr cr(cairo_create(target.get()));
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_paint(cr.get());
    rounded_rect(cr.get(), width_, height_, options_.corner_radius);
    const Rgba& bg = options_.background;
    cairo_set_source_rgba(cr.get(), bg.r, bg.g, bg.b, bg.a);
    cairo_fill(cr.get());

    // The frames count from the bottom left of the window.
    if (cairo_surface_t* icon = surface_.icon()) {
      const Rect& f = options_.icon_frame;
      const double iw = cairo_image_surface_get_width(icon);
      const double ih = cairo_image_surface_get_height(icon);
      const double scale = std::min(f.width / iw, f.height / ih);
      const double left = f.x + (f.width - iw * scale) / 2;
      const double top = height_ - (f.y + f.height) + (f.height - ih * scale) / 2;
      cairo_save(cr.get());
      cairo_translate(cr.get(), left, top);
      cairo_scale(cr.get(), scale, scale);
      cairo_set_source_surface(cr.get(), icon, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
      cairo_paint(cr.get());
      cairo_restore(cr.get());
    }
    LayoutPtr layout = label_layout(cr.get(), text_, options_.font_size);
    cairo_move_to(cr.get(), label_.x, height_ - (label_.y + label_.height));
    cairo_set_source_rgba(cr.get(), color_.r, color_.g, color_.b, color_.a);
    pango_cairo_show_layout(cr.get(), layout.get());
    cairo_surface_flush(target.get());
  }
  if (options_.corner_radius > 0) {
    auto rows = rounded_rows(width_, height_, options_.corner_radius);
    XserverRegion shape = XFixesCreateRegion(d, rows.data(), static_cast<int>(rows.size()));
    XFixesSetWindowShapeRegion(d, window_, ShapeBounding, 0, 0, shape);
    XFixesDestroyRegion(d, shape);
  }
  XSetWindowBackgroundPixmap(d, window_, pixmap_);
  XClearWindow(d, window_);
  XFlush(d);
}

void X11ToastWindow::handle_event(const XEvent& event) {
  if (event.type != VisibilityNotify || event.xvisibility.window != window_) return;
  // Another window came over a shown toast: it goes back on top.
  if (shown_ && event.xvisibility.state != VisibilityUnobscured) {
    XRaiseWindow(c_.display(), window_);
    XFlush(c_.display());
  }
}

std::unique_ptr<ToastWindow> Surface::create(const ToastWindowOptions& options) {
  return std::make_unique<X11ToastWindow>(c_, *this, options);
}

void Surface::handle_event(const XEvent& event) {
  for (X11ToastWindow* w : windows_) w->handle_event(event);
}

cairo_surface_t* Surface::icon() {
  if (!icon_decoded_) {
    icon_ = decode_png(icon_png_);
    icon_decoded_ = true;
  }
  return icon_.get();
}

}  // namespace

std::unique_ptr<X11ToastSurface> make_toast_surface(Connection& connection, std::string icon_png) {
  return std::make_unique<Surface>(connection, std::move(icon_png));
}

}  // namespace vorn::os::x11
