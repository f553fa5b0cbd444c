/*
 * Turns a Scene's ordered list of primitives into premultiplied ARGB32 pixels with Cairo, drawing
 * text through Pango and decoding pictures with gdk-pixbuf. Renderer::render clears the requested
 * pixel area, then walks the primitives in order and sends each to a Renderer::Impl method;
 * PushLayer and PopLayer bracket Cairo save/restore and, below full opacity, a group. Impl keeps
 * the current scale and a device-pixel clip rectangle so that primitives wholly outside it are
 * skipped, plus caches of icon masks, decoded images and blurred shadow masks that outlive a
 * frame. changed_area compares two scenes and yields the device pixels that differ, which can be
 * passed back to render as the area to repaint.
 */
#include "ui/paint/renderer.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "ui/app.h"
#include "ui/paint/pango_internal.h"
#include "ui/paint/svg_icon.h"
#include "ui/window.h"

namespace vorn::ui {

using detail::to_rgba;

// Negative sizes become 0; the stride is Cairo's for ARGB32 at that width, so the buffer can be
// wrapped by a Cairo surface directly, and it starts fully transparent.
Image::Image(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      stride_(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, std::max(width, 0))),
      data_(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0) {}

void Image::clear() {
  std::fill(data_.begin(), data_.end(), std::uint8_t{0});
}

// Out-of-range coordinates give a default Pixel. Stored colour is premultiplied, so each channel
// is divided by alpha with rounding; for a=128 and stored 64, (64*255+64)/128 = 128. A zero alpha
// gives all channels 0.
Pixel Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  std::uint32_t v;
  std::memcpy(&v,
              data_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride_) +
                  static_cast<std::size_t>(x) * 4,
              4);
  std::uint8_t a = v >> 24;
  auto un = [&](std::uint32_t c) {
    return a == 0 ? std::uint8_t{0}
                  : static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
  };
  return Pixel{un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), a};
}

namespace {

// Lets unique_ptr own a Cairo surface and release it with cairo_surface_destroy.
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using SharedSurface = std::shared_ptr<cairo_surface_t>;

// Takes over the caller's reference to `s`; the last copy of the shared pointer destroys the
// surface, which lets caches and callers hold the same mask.
SharedSurface share(cairo_surface_t* s) {
  return SharedSurface(s, [](cairo_surface_t* p) { cairo_surface_destroy(p); });
}

// A rectangle of whole pixels, [x0, x1) × [y0, y1).
struct PixelBox {
  // Half-open on both axes, so x1 == x0 is already empty.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
  [[nodiscard]] long area() const { return empty() ? 0 : long{x1 - x0} * (y1 - y0); }
};

// Two opaque bands crossing at a mask's centre, as found by opaque_cross.
struct OpaqueCross {
  PixelBox wide, tall;
};

// A blurred shadow mask and where it is wholly opaque.
struct ShadowMask {
  SharedSurface surface;
  OpaqueCross solid;
};

// Cairo's PNG write callback: `closure` is the output vector, and every chunk is appended, so the
// call always reports success.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// A zero-sized image cannot be written as PNG, so it fails as invalid; otherwise the pixel buffer
// is wrapped in a surface and streamed into a byte vector, and a Cairo failure becomes an io
// error.
Result<std::vector<std::uint8_t>> Image::encode_png() const {
  if (width_ == 0 || height_ == 0) return fail(ErrorKind::invalid, 0, "an empty image");
  SurfacePtr s(cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(data_.data()),
                                                   CAIRO_FORMAT_ARGB32, width_, height_, stride_));
  std::vector<std::uint8_t> out;
  if (cairo_surface_write_to_png_stream(s.get(), append_bytes, &out) != CAIRO_STATUS_SUCCESS)
    return fail(ErrorKind::io, 0, "cannot encode the image as PNG");
  return out;
}

namespace {

// Converts the colour to RGBA and makes it the solid source for the next fill or mask.
void set_colour(cairo_t* cr, Hsla c) {
  Rgba v = to_rgba(c);
  cairo_set_source_rgba(cr, v.r, v.g, v.b, v.a);
}

// A rounded rectangle as the current path (radii shrunk to fit the box).
void rounded_rect(cairo_t* cr, Bounds b, Corners r) {
  // Nothing is added for an empty box. Each radius is clamped to half the shorter side, so a 40 by
  // 20 box with radius 15 uses 10, and corners never overlap.
  float x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
  if (w <= 0 || h <= 0) return;
  float limit = std::min(w, h) / 2;
  auto fit = [&](float v) { return std::clamp(v, 0.0f, limit); };
  float tl = fit(r.top_left), tr = fit(r.top_right), br = fit(r.bottom_right),
        bl = fit(r.bottom_left);
  constexpr double kPi = 3.14159265358979323846;
  cairo_new_sub_path(cr);
  // The four arcs run clockwise from the top-right corner, each joined to the previous one by an
  // implicit straight edge.
  cairo_arc(cr, x + w - tr, y + tr, tr, -kPi / 2, 0);
  cairo_arc(cr, x + w - br, y + h - br, br, 0, kPi / 2);
  cairo_arc(cr, x + bl, y + h - bl, bl, kPi / 2, kPi);
  cairo_arc(cr, x + tl, y + tl, tl, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Three passes of a box blur of `radius` over an A8 surface, both ways.
void box_blur(cairo_surface_t* s, int radius) {
  // A zero radius leaves the mask unchanged. The surface is flushed before its bytes are read
  // directly and marked dirty afterwards so Cairo sees the change.
  if (radius <= 0) return;
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  // One scratch line long enough for either a row or a column, reused by every pass.
  std::vector<unsigned char> line(static_cast<std::size_t>(std::max(w, h)));
  // Window width: radius 2 gives a 5-pixel window.
  const int size = 2 * radius + 1;
  // A sliding-window mean along one row or column, read through `step`. Values are copied to
  // `line` first because the output overwrites the input in place. Pixels beyond the ends count as
  // zero while the divisor stays `size`, so edges fade.
  auto pass = [&](unsigned char* start, int count, int step) {
    for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = start[i * step];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
      if (i >= 0 && i < count) sum += line[static_cast<std::size_t>(i)];
    for (int i = 0; i < count; ++i) {
      start[i * step] = static_cast<unsigned char>(sum / size);
      int out = i - radius, in = i + radius + 1;
      if (out >= 0) sum -= line[static_cast<std::size_t>(out)];
      if (in < count) sum += line[static_cast<std::size_t>(in)];
    }
  };
  // Three box blurs in each direction approximate a Gaussian.
  for (int round = 0; round < 3; ++round) {
    for (int y = 0; y < h; ++y) pass(data + y * stride, w, 1);
    for (int x = 0; x < w; ++x) pass(data + x, h, stride);
  }
  cairo_surface_mark_dirty(s);
}

// A cross of fully opaque pixels inside a blurred mask: a wide band through
// its middle row and a tall one through its middle column, each as far as
// every pixel across it is opaque. Empty bands when the middle is not opaque.
OpaqueCross opaque_cross(cairo_surface_t* s) {
  // The mask is flushed before its bytes are read directly, and `at` reads one byte per pixel as
  // A8 stores it.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  auto at = [&](int x, int y) { return data[static_cast<std::ptrdiff_t>(y) * stride + x]; };
  OpaqueCross c;
  const int mx = w / 2, my = h / 2;
  // A centre that is not fully opaque means no band is solid, so both stay empty.
  if (w == 0 || h == 0 || at(mx, my) != 255) return c;
  // The run of opaque pixels through (mx, my) along one axis, then how far
  // the run stays opaque along the other.
  auto band = [&](bool wide) {
    PixelBox b{mx, my, mx + 1, my + 1};
    // The tall band reuses the same code with the coordinates swapped: `x` runs along the band and
    // `y` across it.
    auto opaque = [&](int x, int y) { return wide ? at(x, y) == 255 : at(y, x) == 255; };
    int& lo = wide ? b.x0 : b.y0;
    int& hi = wide ? b.x1 : b.y1;
    int& across_lo = wide ? b.y0 : b.x0;
    int& across_hi = wide ? b.y1 : b.x1;
    const int along_end = wide ? w : h, across_end = wide ? h : w;
    const int mid = wide ? my : mx;
    while (lo > 0 && opaque(lo - 1, mid)) --lo;
    while (hi < along_end && opaque(hi, mid)) ++hi;
    // True when every pixel of the band's current run is opaque on that line across it; the band
    // grows row by row or column by column while this holds.
    auto all = [&](int line) {
      for (int i = lo; i < hi; ++i)
        if (!opaque(i, line)) return false;
      return true;
    };
    while (across_lo > 0 && all(across_lo - 1)) --across_lo;
    while (across_hi < across_end && all(across_hi)) ++across_hi;
    return b;
  };
  c.wide = band(true);
  c.tall = band(false);
  return c;
}

}  // namespace

namespace detail {

// Draws each row of a wrapped line as its own Pango layout line. Layouts are cached in the shaped
// line's native data when there is one; otherwise they are built into a local vector on every
// call.
void paint_wrapped_line(cairo_t* cr, const WrappedLine& line, Point origin, float line_height,
                        TextAlign align, float box_width, PangoContext* fallback) {
  // A line not shaped by Pango has no native data and is laid out with the renderer's fallback
  // context.
  const auto* native = static_cast<const PangoNative*>(line.line.native.get());
  PangoContext* context = native ? native->context.get() : fallback;
  const std::size_t rows = line.rows();
  std::vector<GPtr<PangoLayout>> own;
  std::vector<GPtr<PangoLayout>>& layouts = native ? native->rows : own;
  // Copies of a shaped line share its native data, wrapped or cut differently.
  std::vector<std::size_t> key = line.wrap_boundaries;
  // Encodes the cut: an untruncated line uses len()+1, which no real cut can equal, and the
  // ellipsis flag is added so that the same cut with and without ellipsis gives different keys.
  key.push_back(line.truncated_at.value_or(line.len() + 1));
  key.push_back(line.ellipsis ? 1 : 0);
  // Layouts are rebuilt only when the rows or the cut differ from those the cached layouts were
  // made for.
  if (!native || native->rows_key != key) {
    if (native) native->rows_key = key;
    layouts.clear();
    for (std::size_t r = 0; r < rows; ++r) {
      // Row r spans from the previous wrap boundary to the next one; the last row runs to the end
      // of the text, or to the truncation point when cut.
      std::size_t start = r == 0 ? 0 : line.wrap_boundaries[r - 1];
      std::size_t end = r + 1 < rows ? line.wrap_boundaries[r] : line.len();
      bool cut = r + 1 == rows && line.truncated_at;
      if (cut) end = std::min(*line.truncated_at, line.len());
      // Clamping keeps substr and slice_runs inside the text even if a boundary lies past its end.
      end = std::min(end, line.len());
      start = std::min(start, end);
      std::string text = line.line.text.substr(start, end - start);
      std::vector<TextRun> runs = slice_runs(line.line.runs, start, end);
      // The appended bytes (three of them) are counted into the last run so that they are drawn in
      // that run's font. A cut at offset 0 leaves no runs, so a zero-length copy of the line's
      // last run is made to carry them.
      if (cut && line.ellipsis) {
        text += "\xE2\x80\xA6";
        if (runs.empty()) {
          auto last = slice_runs(line.line.runs, 0, line.len());
          if (!last.empty()) runs.push_back(last.back()), runs.back().len = 0;
        }
        if (!runs.empty()) runs.back().len += 3;
      }
      layouts.push_back(make_layout(context, text, line.line.font_size, runs));
    }
  }
  // Rows are spaced by `line_height` and the text is centred vertically in each; for line height
  // 20, ascent 12 and descent 4, a row's baseline lies 2 + 12 = 14 below its top.
  const float text_height = line.line.ascent + line.line.descent;
  for (std::size_t r = 0; r < rows; ++r) {
    // Alignment uses each row's own width, and the whole line's width when no row widths are
    // given.
    float row_width = r < line.row_widths.size() ? line.row_widths[r] : line.line.width;
    float x = origin.x;
    if (align == TextAlign::center) x += (box_width - row_width) / 2;
    if (align == TextAlign::right) x += box_width - row_width;
    float baseline = origin.y + line_height * static_cast<float>(r) +
                     (line_height - text_height) / 2 + line.line.ascent;
    cairo_move_to(cr, x, baseline);
    // Each layout holds a single row, so only its first line is drawn, starting at the baseline
    // point.
    pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layouts[r].get(), 0));
  }
}

}  // namespace detail

// Per-renderer state and caches kept across frames; `scale` and `clip` are set anew for each
// render call.
struct Renderer::Impl {
  AssetLookup assets;
  detail::GPtr<PangoContext> fallback;
  // Icon masks by asset path and device size in pixels; a null entry records an icon that could
  // not be loaded or parsed, so it is not tried again.
  std::map<std::tuple<std::string, int, int>, SharedSurface> icons;
  struct CachedImage {
    std::int64_t mtime = 0;
    SharedSurface surface;  // null: unreadable
  };
  // Decoded images by source kind and path; `mtime` lets a file that changed on disk be decoded
  // again.
  std::map<std::pair<int, std::string>, CachedImage> images;
  // Blurred masks by box size (in steps), blur radius, corner radii and the
  // origin's offset from the pixel grid.
  using ShadowKey = std::tuple<int, int, int, int, int, int, int, int, int>;
  // Sub-pixel offsets are rounded to eighths, so at most 64 masks per shadow shape differ only by
  // their position on the grid.
  static constexpr int kShadowSteps = 8;  // sub-pixel offsets per pixel
  // When the map is full and a new key arrives, the whole cache is emptied rather than single
  // entries evicted.
  static constexpr std::size_t kShadowCacheSize = 512;
  std::map<ShadowKey, ShadowMask> shadows;
  float scale = 1;
  // Device pixels [x0, x1) × [y0, y1), whole numbers kept as doubles (an
  // element far down a list may lie beyond the range of int).
  struct DeviceRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  // The pixels the current clip lets through: what lies wholly outside them
  // would draw nothing, so it is not drawn at all.
  DeviceRect clip;

  // The pixels `b` touches, partly or wholly.
  [[nodiscard]] DeviceRect pixels_of(const Bounds& b) const {
    // Floor and ceil widen to whole device pixels, so a box from 0.5 to 1.2 at scale 2 touches
    // pixels 1 to 3.
    return {std::floor(b.left() * scale), std::floor(b.top() * scale), std::ceil(b.right() * scale),
            std::ceil(b.bottom() * scale)};
  }
  [[nodiscard]] bool reaches(const DeviceRect& r) const {
    // Half-open overlap test: rectangles that only share an edge do not reach each other.
    return r.x0 < clip.x1 && clip.x0 < r.x1 && r.y0 < clip.y1 && clip.y0 < r.y1;
  }
  [[nodiscard]] bool reaches(const Bounds& b) const { return reaches(pixels_of(b)); }
  // Intersects the clip with the pixels a layer's clip box touches; the result may be empty, and
  // then nothing reaches it.
  void narrow_clip(const Bounds& b) {
    DeviceRect r = pixels_of(b);
    clip = {std::max(clip.x0, r.x0), std::max(clip.y0, r.y0), std::min(clip.x1, r.x1),
            std::min(clip.y1, r.y1)};
  }

  void quad(cairo_t* cr, const PaintQuad& q);
  // `above`: the primitive painted next, which may hide part of the shadow.
  void shadow(cairo_t* cr, const PaintShadows& s, const Primitive* above);
  void icon(cairo_t* cr, const PaintSvg& s);
  void image(cairo_t* cr, const PaintImage& p);
  void path(cairo_t* cr, const PaintPath& p);
  SharedSurface load_image(const ImageSource& source);
};

// The fallback context draws lines shaped without Pango's native data, from Cairo's default font
// map with the shared context settings.
Renderer::Renderer(AssetLookup assets) : impl_(std::make_unique<Impl>()) {
  impl_->assets = std::move(assets);
  impl_->fallback.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  detail::configure_context(impl_->fallback.get());
}

Renderer::~Renderer() = default;

// Fills the background, then the border as the ring between the outer rounded box and an inner one
// shrunk by the border widths. A transparent or missing background is not drawn, and a border is
// drawn only when it has a colour and at least one positive width.
void Renderer::Impl::quad(cairo_t* cr, const PaintQuad& q) {
  if (q.background && q.background->a > 0) {
    rounded_rect(cr, q.bounds, q.corner_radii);
    set_colour(cr, *q.background);
    cairo_fill(cr);
  }
  const Edges<float>& bw = q.border_widths;
  if (q.border_colour.a <= 0 || (bw.top <= 0 && bw.right <= 0 && bw.bottom <= 0 && bw.left <= 0))
    return;
  Bounds inner{
      {q.bounds.origin.x + bw.left, q.bounds.origin.y + bw.top},
      {q.bounds.size.width - bw.left - bw.right, q.bounds.size.height - bw.top - bw.bottom}};
  const Corners& r = q.corner_radii;
  // Each inner corner radius is the outer radius less the larger of the two borders meeting there,
  // never below zero.
  Corners ir{std::max(0.0f, r.top_left - std::max(bw.left, bw.top)),
             std::max(0.0f, r.top_right - std::max(bw.right, bw.top)),
             std::max(0.0f, r.bottom_right - std::max(bw.right, bw.bottom)),
             std::max(0.0f, r.bottom_left - std::max(bw.left, bw.bottom))};
  rounded_rect(cr, q.bounds, r);
  rounded_rect(cr, inner, ir);
  // With even-odd filling, the inner path cuts a hole in the outer one, leaving only the ring.
  // When the inner box is empty, rounded_rect adds no path and the whole outer shape is filled.
  // The winding rule is put back afterwards for later fills.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  set_colour(cr, q.border_colour);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

namespace {

// The parts of `b` outside `hole`.
void subtract(const PixelBox& b, const PixelBox& hole, std::vector<PixelBox>& out) {
  // `cut` is the overlap of `b` and `hole`; an empty overlap leaves `b` whole.
  const PixelBox cut{std::max(b.x0, hole.x0), std::max(b.y0, hole.y0), std::min(b.x1, hole.x1),
                     std::min(b.y1, hole.y1)};
  if (cut.empty()) {
    if (!b.empty()) out.push_back(b);
    return;
  }
  // Up to four pieces that do not overlap: full-width strips above and below the overlap, then
  // pieces left and right of it within its rows.
  for (const PixelBox& part :
       {PixelBox{b.x0, b.y0, b.x1, cut.y0}, PixelBox{b.x0, cut.y1, b.x1, b.y1},
        PixelBox{b.x0, cut.y0, cut.x0, cut.y1}, PixelBox{cut.x1, cut.y0, b.x1, cut.y1}}) {
    if (!part.empty()) out.push_back(part);
  }
}

// Composites `mask` in `colour` with its top left at device pixel (x, y). A
// large opaque cross goes down as a plain fill, which gives the same pixels
// as the mask there for a fraction of the work; the rest through the mask.
// The fill leaves out `hidden` (device pixels an opaque box painted next covers).
void composite_shadow(cairo_t* cr, const ShadowMask& mask, double x, double y, Hsla colour,
                      std::span<const PixelBox> hidden) {
  // The identity matrix puts the mask on device pixels at the whole-pixel (x, y) passed in,
  // whatever the current scale.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  set_colour(cr, colour);
  const int w = cairo_image_surface_get_width(mask.surface.get());
  const int h = cairo_image_surface_get_height(mask.surface.get());
  const PixelBox& wide = mask.solid.wide;
  const PixelBox& tall = mask.solid.tall;
  // Only a true cross counts: the tall band must lie within the wide band's columns and reach past
  // its rows, so that the union area formula holds.
  const bool cross = !wide.empty() && !tall.empty() && wide.x0 <= tall.x0 && tall.x1 <= wide.x1 &&
                     tall.y0 <= wide.y0 && wide.y1 <= tall.y1;
  // Union area of the two bands: both areas less their overlap, which is the tall band's width
  // times the wide band's height.
  const long solid =
      cross ? wide.area() + tall.area() - long{tall.x1 - tall.x0} * (wide.y1 - wide.y0) : 0;
  // When the solid cross covers less than half the mask, splitting the work does not pay, and the
  // whole mask is composited at once.
  if (2 * solid < long{w} * h) {
    cairo_mask_surface(cr, mask.surface.get(), x, y);
    cairo_restore(cr);
    return;
  }
  auto rect = [&](int x0, int y0, int x1, int y1) {
    if (x1 > x0 && y1 > y0) cairo_rectangle(cr, x + x0, y + y0, x1 - x0, y1 - y0);
  };
  // Around the cross: full rows above and below it, and beside each arm.
  cairo_save(cr);
  // Eight rectangles tile everything outside the cross: full rows above and below the tall band,
  // and pieces beside each part of the cross. Clipping to them keeps the masked composite off the
  // cross, so no pixel is painted twice.
  rect(0, 0, w, tall.y0);
  rect(0, tall.y1, w, h);
  rect(0, tall.y0, tall.x0, wide.y0);
  rect(tall.x1, tall.y0, w, wide.y0);
  rect(0, wide.y0, wide.x0, wide.y1);
  rect(wide.x1, wide.y0, w, wide.y1);
  rect(0, wide.y1, tall.x0, tall.y1);
  rect(tall.x1, wide.y1, w, tall.y1);
  cairo_clip(cr);
  cairo_mask_surface(cr, mask.surface.get(), x, y);
  cairo_restore(cr);
  // The cross, as three rectangles that do not overlap, less what is hidden.
  std::vector<PixelBox> parts{wide, PixelBox{tall.x0, tall.y0, tall.x1, wide.y0},
                              PixelBox{tall.x0, wide.y1, tall.x1, tall.y1}};
  std::vector<PixelBox> left;
  for (const PixelBox& covered : hidden) {
    // The hidden boxes are in device pixels; subtracting the mask origin, which is already a whole
    // number, moves them into mask coordinates.
    const PixelBox local{covered.x0 - static_cast<int>(x), covered.y0 - static_cast<int>(y),
                         covered.x1 - static_cast<int>(x), covered.y1 - static_cast<int>(y)};
    left.clear();
    for (const PixelBox& b : parts) subtract(b, local, left);
    parts.swap(left);
  }
  // The pieces left are filled in one operation with the solid colour; where the mask is fully
  // opaque, this gives the same pixels as compositing through it.
  for (const PixelBox& b : parts) rect(b.x0, b.y0, b.x1, b.y1);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace

// The whole device pixels an opaque quad surely covers: its box less its
// largest corner radius across and down (two boxes), and a pixel of margin
// for the edges' antialiasing.
std::vector<PixelBox> opaque_pixels(cairo_t* cr, const Primitive* above) {
  // Only a quad with a fully opaque background hides anything; any other primitive, or none, gives
  // no boxes.
  const auto* q = above ? std::get_if<PaintQuad>(above) : nullptr;
  if (!q || !q->background || q->background->a < 1) return {};
  const Corners& c = q->corner_radii;
  // The largest radius is taken off every side so that the two boxes stay clear of all four
  // rounded corners; the 0 keeps negative radii from growing the boxes.
  const double r = std::max({c.top_left, c.top_right, c.bottom_right, c.bottom_left, 0.0f});
  double x0 = q->bounds.origin.x, y0 = q->bounds.origin.y;
  double x1 = x0 + q->bounds.size.width, y1 = y0 + q->bounds.size.height;
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  double rx = r, ry = r;
  cairo_user_to_device_distance(cr, &rx, &ry);
  auto box = [](double a0, double b0, double a1, double b1) {
    // Rounding inward and then one more pixel in from each edge leaves out pixels the quad's
    // antialiased edge covers only partly.
    return PixelBox{static_cast<int>(std::ceil(a0)) + 1, static_cast<int>(std::ceil(b0)) + 1,
                    static_cast<int>(std::floor(a1)) - 1, static_cast<int>(std::floor(b1)) - 1};
  };
  std::vector<PixelBox> out;
  // One box inset by the radius across and one inset by it down; together they cover the quad's
  // inner cross.
  for (const PixelBox& b : {box(x0 + rx, y0, x1 - rx, y1), box(x0, y0 + ry, x1, y1 - ry)}) {
    if (!b.empty()) out.push_back(b);
  }
  return out;
}

void Renderer::Impl::shadow(cairo_t* cr, const PaintShadows& s, const Primitive* above) {
  // Pixels the element's own opaque background paints over next need no shadow.
  const std::vector<PixelBox> hidden = opaque_pixels(cr, above);
  // The first shadow is on top, as in CSS.
  for (auto it = s.shadows.rbegin(); it != s.shadows.rend(); ++it) {
    const BoxShadow& sh = *it;
    if (sh.colour.a <= 0) continue;
    // The spread grows the box on every side; a negative spread that shrinks it to nothing skips
    // that shadow.
    Bounds box{
        {s.bounds.origin.x + sh.offset.x - sh.spread, s.bounds.origin.y + sh.offset.y - sh.spread},
        {s.bounds.size.width + 2 * sh.spread, s.bounds.size.height + 2 * sh.spread}};
    if (box.size.width <= 0 || box.size.height <= 0) continue;
    const Corners& c = s.corner_radii;
    // Only rounded corners grow with the spread; square corners stay square, and no radius drops
    // below zero.
    auto grow = [&](float v) { return v > 0 ? std::max(0.0f, v + sh.spread) : 0.0f; };
    Corners radii{grow(c.top_left), grow(c.top_right), grow(c.bottom_right), grow(c.bottom_left)};
    // An unblurred shadow is just a filled rounded box and needs no mask.
    if (sh.blur <= 0) {
      if (!reaches(box)) continue;
      rounded_rect(cr, box, radii);
      set_colour(cr, sh.colour);
      cairo_fill(cr);
      continue;
    }
    // A Gaussian of sigma blur/2, as three box blurs, on a mask with room for it.
    double sigma = sh.blur / 2 * scale;
    // The box radius comes from the Gaussian sigma in device pixels: blur 8 at scale 1 gives sigma
    // 4, 4*3*2.5066/4 = 7.52, rounded to 8, halved to radius 4. The margin of 3*radius+1 (13 here)
    // leaves room for three passes to spread.
    int radius = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * 3.14159265) / 4 + 0.5) / 2);
    int margin = 3 * radius + 1;
    // The mask is composited on whole device pixels, where pixman has a fast
    // path (off the grid it filters every pixel, several times slower). The
    // rest of the origin, in eighths of a pixel, moves the box inside the
    // mask before the blur, so the shadow still lands where it belongs.
    double x = box.origin.x - static_cast<float>(margin) / scale;
    double y = box.origin.y - static_cast<float>(margin) / scale;
    cairo_user_to_device(cr, &x, &y);
    const double grid_x = std::floor(x), grid_y = std::floor(y);
    // The fraction of a pixel in eighths: 0.3 gives 2. A fraction of 0.95 rounds up to 8, a whole
    // pixel, which the extra pixel in w and h below allows for.
    const int sub_x = static_cast<int>(std::floor((x - grid_x) * kShadowSteps + 0.5));
    const int sub_y = static_cast<int>(std::floor((y - grid_y) * kShadowSteps + 0.5));
    // One pixel more each way holds a box moved by up to a pixel.
    int w = static_cast<int>(std::ceil(box.size.width * scale)) + 2 * margin + 1;
    int h = static_cast<int>(std::ceil(box.size.height * scale)) + 2 * margin + 1;
    // Shadows whose mask would fall wholly outside the clip are skipped before any mask is built.
    if (!reaches(DeviceRect{grid_x, grid_y, grid_x + w, grid_y + h})) continue;
    // The key holds the box size in eighths of a device pixel, the blur radius, the device-pixel
    // corner radii and the sub-pixel offset: everything that changes the mask's pixels. The colour
    // and position on the grid are left out, so moved or recoloured shadows share masks.
    ShadowKey key{static_cast<int>(std::lround(box.size.width * scale * kShadowSteps)),
                  static_cast<int>(std::lround(box.size.height * scale * kShadowSteps)),
                  radius,
                  static_cast<int>(radii.top_left * scale),
                  static_cast<int>(radii.top_right * scale),
                  static_cast<int>(radii.bottom_right * scale),
                  static_cast<int>(radii.bottom_left * scale),
                  sub_x,
                  sub_y};
    if (shadows.size() >= kShadowCacheSize && !shadows.contains(key)) shadows.clear();
    ShadowMask& mask = shadows[key];
    if (!mask.surface) {
      // A new mask: the rounded box is filled in opaque black at its sub-pixel offset and scale,
      // inset by the margin, then blurred, and its opaque cross is found once for
      // composite_shadow.
      mask.surface = share(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
      cairo_t* m = cairo_create(mask.surface.get());
      cairo_translate(m, static_cast<double>(sub_x) / kShadowSteps,
                      static_cast<double>(sub_y) / kShadowSteps);
      cairo_scale(m, scale, scale);
      rounded_rect(m,
                   Bounds{{static_cast<float>(margin) / scale, static_cast<float>(margin) / scale},
                          box.size},
                   radii);
      cairo_set_source_rgba(m, 0, 0, 0, 1);
      cairo_fill(m);
      cairo_destroy(m);
      box_blur(mask.surface.get(), radius);
      mask.solid = opaque_cross(mask.surface.get());
    }
    composite_shadow(cr, mask, grid_x, grid_y, sh.colour, hidden);
  }
}

void Renderer::Impl::icon(cairo_t* cr, const PaintSvg& s) {
  // The icon is rasterized at its size in device pixels, so each scale and size gets its own
  // cached mask.
  int w = static_cast<int>(std::lround(s.bounds.size.width * scale));
  int h = static_cast<int>(std::lround(s.bounds.size.height * scale));
  // No asset lookup means icons cannot be loaded, so nothing is drawn.
  if (w <= 0 || h <= 0 || !assets) return;
  auto key = std::make_tuple(s.path, w, h);
  auto found = icons.find(key);
  if (found == icons.end()) {
    SharedSurface mask;
    if (auto bytes = assets(s.path)) {
      auto icon = paint_detail::parse_svg_icon(
          std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      if (icon) {
        mask = share(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
        cairo_t* m = cairo_create(mask.get());
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        paint_detail::draw_svg_icon(m, *icon, w, h);
        cairo_destroy(m);
      }
    }
    found = icons.emplace(key, std::move(mask)).first;
  }
  if (!found->second) return;
  cairo_save(cr);
  cairo_translate(cr, s.bounds.origin.x, s.bounds.origin.y);
  // Scaling by 1/scale makes one mask pixel one device pixel, undoing the scene's scale for the
  // mask.
  cairo_scale(cr, 1 / scale, 1 / scale);
  set_colour(cr, s.colour);
  cairo_mask_surface(cr, found->second.get(), 0, 0);
  cairo_restore(cr);
}

namespace {

// A decoded picture as a premultiplied Cairo surface.
SharedSurface surface_from_pixbuf(GdkPixbuf* pixbuf) {
  // An embedded orientation tag is applied first, so the surface is upright; the reoriented copy
  // is released at the end, while the caller keeps ownership of `pixbuf`.
  GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
  if (oriented) pixbuf = oriented;
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  int in_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* in = gdk_pixbuf_read_pixels(pixbuf);
  SharedSurface s = share(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // Pixel data with fewer than three channels, or a surface Cairo could not create, gives a null
  // surface.
  if (cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS && channels >= 3) {
    unsigned char* out = cairo_image_surface_get_data(s.get());
    int out_stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y) {
      const guchar* p = in + static_cast<std::ptrdiff_t>(y) * in_stride;
      auto* q = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * out_stride);
      for (int x = 0; x < w; ++x, p += channels) {
        std::uint32_t a = alpha ? p[3] : 255;
        // Cairo stores premultiplied colour: a channel of 200 at alpha 128 becomes
        // (200*128+127)/255 = 100. Pictures without alpha are opaque.
        auto pm = [&](std::uint32_t c) { return (c * a + 127) / 255; };
        // Each pixel is packed as one 32-bit word, alpha in the top byte, then red, green and
        // blue.
        q[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
      }
    }
    cairo_surface_mark_dirty(s.get());
  } else {
    s.reset();
  }
  if (oriented) g_object_unref(oriented);
  return s;
}

}  // namespace

// Files are checked by modification time, in nanoseconds, on every call, so an edited file is
// decoded again; assets always have mtime 0. A file that cannot be stat'ed returns null and is not
// cached. Any other decoding failure is cached as a null surface.
SharedSurface Renderer::Impl::load_image(const ImageSource& source) {
  std::int64_t mtime = 0;
  if (source.kind == ImageSource::Kind::file) {
    struct stat st {};
    if (stat(source.path.c_str(), &st) != 0) return nullptr;
    mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  }
  auto key = std::make_pair(static_cast<int>(source.kind), source.path);
  auto found = images.find(key);
  if (found != images.end() && found->second.mtime == mtime) return found->second.surface;
  GdkPixbuf* pixbuf = nullptr;
  GError* error = nullptr;
  if (source.kind == ImageSource::Kind::file) {
    pixbuf = gdk_pixbuf_new_from_file(source.path.c_str(), &error);
  } else if (assets) {
    if (auto bytes = assets(source.path)) {
      GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
      // The asset's bytes are fed to a pixbuf loader; the loader owns the picture it produces, so
      // a reference is taken before the loader is released.
      if (gdk_pixbuf_loader_write(loader, bytes->data(), bytes->size(), &error) &&
          gdk_pixbuf_loader_close(loader, &error)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf) g_object_ref(pixbuf);
      } else {
        gdk_pixbuf_loader_close(loader, nullptr);
      }
      g_object_unref(loader);
    }
  }
  if (error) g_error_free(error);
  SharedSurface surface;
  if (pixbuf) {
    surface = surface_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
  }
  // Cached even when null, so an unreadable source is not decoded again until its mtime changes.
  images[key] = CachedImage{mtime, surface};
  return surface;
}

void Renderer::Impl::image(cairo_t* cr, const PaintImage& p) {
  // The box must have area, and the source must decode to a surface with width and height.
  if (p.bounds.size.width <= 0 || p.bounds.size.height <= 0) return;
  SharedSurface surface = load_image(p.source);
  if (!surface) return;
  double iw = cairo_image_surface_get_width(surface.get());
  double ih = cairo_image_surface_get_height(surface.get());
  if (iw <= 0 || ih <= 0) return;
  double bw = p.bounds.size.width, bh = p.bounds.size.height;
  // Per-axis scale factors: cover takes the larger so the box is filled and overflow is clipped,
  // contain the smaller so the whole picture shows, and any other fit stretches each axis on its
  // own.
  double sx = bw / iw, sy = bh / ih;
  if (p.fit == ObjectFit::cover) sx = sy = std::max(sx, sy);
  if (p.fit == ObjectFit::contain) sx = sy = std::min(sx, sy);
  cairo_save(cr);
  rounded_rect(cr, p.bounds, p.corner_radii);
  cairo_clip(cr);
  // The scaled picture is centred in the box; with cover it overflows on one axis and the rounded
  // clip trims it.
  cairo_translate(cr, p.bounds.origin.x + (bw - iw * sx) / 2,
                  p.bounds.origin.y + (bh - ih * sy) / 2);
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding repeats edge pixels outward, so filtering at the picture's border does not blend in
  // transparent pixels.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Renderer::Impl::path(cairo_t* cr, const PaintPath& p) {
  // A path with no points draws nothing.
  if (p.points.empty()) return;
  cairo_new_path(cr);
  cairo_move_to(cr, p.points[0].x, p.points[0].y);
  for (std::size_t i = 1; i < p.points.size(); ++i) cairo_line_to(cr, p.points[i].x, p.points[i].y);
  set_colour(cr, p.colour);
  // Stroked paths stay open; unstroked ones are closed and filled.
  if (p.stroke) {
    const StrokeOptions& s = *p.stroke;
    cairo_set_line_width(cr, s.width);
    cairo_set_line_cap(cr, s.cap == LineCap::round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr,
                        s.join == LineJoin::round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, s.miter_limit);
    // The tolerance never goes below 0.01.
    cairo_set_tolerance(cr, std::max(0.01f, s.tolerance));
    cairo_stroke(cr);
  } else {
    cairo_close_path(cr);
    cairo_fill(cr);
  }
}

namespace {

// Where a text's rows may put ink: every way its rows can be aligned in their
// box, with room for glyphs that reach past their line box.
Bounds text_extent(const PaintText& t) {
  // The horizontal extent covers left, centre and right alignment alike: from the box's left less
  // any overflow of text wider than the box, to the wider of box and text. `room` is padding on
  // every side for glyphs that reach past their line boxes.
  const ShapedLine& line = t.line->line;
  const float width = t.line->width();
  const float room = line.font_size + line.ascent + line.descent;
  const float left = t.origin.x + std::min(0.0f, t.box_width - width) - room;
  const float right = t.origin.x + std::max(t.box_width, width) + room;
  const float rows = t.line_height * static_cast<float>(t.line->rows());
  return Bounds{{left, t.origin.y - room}, {right - left, rows + 2 * room}};
}

}  // namespace

// Allocates a fresh image for each call; the overload below reuses one.
Image Renderer::render(const Scene& scene, Size size, float scale) {
  Image image;
  render(scene, size, scale, image);
  return image;
}

void Renderer::render(const Scene& scene, Size size, float scale, Image& image) {
  // Logical size times scale, rounded up: 100.5 by 50 at scale 2 gives 201 by 100 pixels. The
  // image is replaced only when its size differs.
  int w = static_cast<int>(std::ceil(std::max(0.0f, size.width) * scale));
  int h = static_cast<int>(std::ceil(std::max(0.0f, size.height) * scale));
  if (image.width() != w || image.height() != h) image = Image(w, h);
  if (w == 0 || h == 0) return;
  render(scene, scale, PixelTarget{image.data(), w, h, image.stride()});
}

// Paints into any ARGB32 buffer, optionally only inside `area`. The area is clamped to the target:
// x -5, width 20 on a 10-pixel-wide target becomes x 0, width 10. Only its pixels are cleared to
// transparent and drawn.
void Renderer::render(const Scene& scene, float scale, PixelTarget target,
                      std::optional<PixelArea> area) {
  const int w = target.width, h = target.height;
  PixelArea part = area.value_or(PixelArea{0, 0, w, h});
  part.width = std::min(part.x + part.width, w) - std::max(part.x, 0);
  part.height = std::min(part.y + part.height, h) - std::max(part.y, 0);
  part.x = std::max(part.x, 0);
  part.y = std::max(part.y, 0);
  if (part.width <= 0 || part.height <= 0) return;
  for (int y = part.y; y < part.y + part.height; ++y) {
    std::memset(target.data + static_cast<std::ptrdiff_t>(y) * target.stride + part.x * 4, 0,
                static_cast<std::size_t>(part.width) * 4);
  }
  impl_->scale = scale;
  // The Cairo surface wraps the caller's pixels, so drawing writes straight into them.
  SurfacePtr surface(
      cairo_image_surface_create_for_data(target.data, CAIRO_FORMAT_ARGB32, w, h, target.stride));
  cairo_t* cr = cairo_create(surface.get());
  // The device clip to the area comes before the scale, so it is in device pixels.
  cairo_rectangle(cr, part.x, part.y, part.width, part.height);
  cairo_clip(cr);
  cairo_scale(cr, scale, scale);
  // Each open layer keeps the skip-clip from before it, to be restored when the layer closes.
  struct Layer {
    float opacity;
    Impl::DeviceRect clip;  // the clip outside the layer
  };
  std::vector<Layer> layers;
  // A layer below full opacity was drawn into a group; the group is composited with the layer's
  // alpha, then the saved Cairo state and the previous skip-clip are restored.
  auto close_layer = [&] {
    if (layers.back().opacity < 1) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, layers.back().opacity);
    }
    cairo_restore(cr);
    impl_->clip = layers.back().clip;
    layers.pop_back();
  };
  impl_->clip = {static_cast<double>(part.x), static_cast<double>(part.y),
                 static_cast<double>(part.x + part.width),
                 static_cast<double>(part.y + part.height)};
  const std::vector<Primitive>& primitives = scene.primitives();
  for (std::size_t at = 0; at < primitives.size(); ++at) {
    const Primitive& primitive = primitives[at];
    std::visit(
        [&](const auto& p) {
          using P = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<P, PaintQuad>) {
            if (impl_->reaches(p.bounds)) impl_->quad(cr, p);
          } else if constexpr (std::is_same_v<P, PaintShadows>) {
            // The primitive that follows is passed on so that the shadow can skip the pixels an
            // opaque box drawn next will cover.
            impl_->shadow(cr, p, at + 1 < primitives.size() ? &primitives[at + 1] : nullptr);
          } else if constexpr (std::is_same_v<P, PaintText>) {
            // Text is tested against its widest possible ink, not its line box, so glyphs that
            // reach outside are not cut off.
            if (p.line && impl_->reaches(text_extent(p))) {
              detail::paint_wrapped_line(cr, *p.line, p.origin, p.line_height, p.align, p.box_width,
                                         impl_->fallback.get());
            }
          } else if constexpr (std::is_same_v<P, PaintSvg>) {
            // The icon's mask is whole pixels, rounded: up to a pixel more.
            const Bounds room{{p.bounds.origin.x - 1, p.bounds.origin.y - 1},
                              {p.bounds.size.width + 2, p.bounds.size.height + 2}};
            if (impl_->reaches(room)) impl_->icon(cr, p);
          } else if constexpr (std::is_same_v<P, PaintImage>) {
            if (impl_->reaches(p.bounds)) impl_->image(cr, p);
          } else if constexpr (std::is_same_v<P, PaintPath>) {
            // Paths are drawn without a clip test.
            impl_->path(cr, p);
          } else if constexpr (std::is_same_v<P, PushLayer>) {
            cairo_save(cr);
            // Opacity is clamped to [0, 1]; the skip-clip before the layer is saved with it.
            layers.push_back(Layer{std::clamp(p.opacity, 0.0f, 1.0f), impl_->clip});
            if (p.clip) {
              cairo_rectangle(cr, p.clip->origin.x, p.clip->origin.y, p.clip->size.width,
                              p.clip->size.height);
              cairo_clip(cr);
              impl_->narrow_clip(*p.clip);
            }
            // The group is pushed after clipping, so that only the clipped content is composited
            // with the opacity.
            if (layers.back().opacity < 1) cairo_push_group(cr);
          } else if constexpr (std::is_same_v<P, PopLayer>) {
            // A PopLayer with no open layer is ignored.
            if (!layers.empty()) close_layer();
          }
        },
        primitive);
  }
  while (!layers.empty()) close_layer();  // a layer left open ends with the frame
  // The surface is flushed so its pixels are written to the caller's buffer before it is
  // destroyed.
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
}

namespace {

// Grows a box by `by` on every side.
Bounds grown(const Bounds& b, float by) {
  return Bounds{{b.origin.x - by, b.origin.y - by},
                {b.size.width + 2 * by, b.size.height + 2 * by}};
}

// Where `p` may put ink, in logical px; none for the layer marks.
std::optional<Bounds> ink_extent(const Primitive& primitive) {
  return std::visit(
      [](const auto& p) -> std::optional<Bounds> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, PaintQuad> || std::is_same_v<P, PaintImage>) {
          return p.bounds;
        } else if constexpr (std::is_same_v<P, PaintShadows>) {
          // The blur's mask reaches about 1.4 blur past the box (see shadow()).
          float reach = 1;
          for (const BoxShadow& sh : p.shadows) {
            // The reach covers the spread, the larger offset and twice the blur, plus a pixel, and
            // is at least 1 for every shadow.
            reach = std::max(reach, std::abs(sh.spread) +
                                        std::max(std::abs(sh.offset.x), std::abs(sh.offset.y)) +
                                        2 * sh.blur + 1);
          }
          return grown(p.bounds, reach);
        } else if constexpr (std::is_same_v<P, PaintText>) {
          if (!p.line) return std::nullopt;
          return text_extent(p);
        } else if constexpr (std::is_same_v<P, PaintSvg>) {
          return grown(p.bounds, 1);
        } else if constexpr (std::is_same_v<P, PaintPath>) {
          if (p.points.empty()) return std::nullopt;
          float x0 = p.points[0].x, y0 = p.points[0].y, x1 = x0, y1 = y0;
          for (const Point& pt : p.points) {
            x0 = std::min(x0, pt.x);
            y0 = std::min(y0, pt.y);
            x1 = std::max(x1, pt.x);
            y1 = std::max(y1, pt.y);
          }
          // A stroke reaches half its width out, times the miter limit where corners are mitered,
          // plus a pixel for antialiasing.
          const float reach =
              p.stroke ? p.stroke->width / 2 * std::max(1.0f, p.stroke->miter_limit) + 1 : 1;
          return grown(Bounds{{x0, y0}, {x1 - x0, y1 - y0}}, reach);
        } else {
          return std::nullopt;
        }
      },
      primitive);
}

bool is_layer_mark(const Primitive& p) {
  return std::holds_alternative<PushLayer>(p) || std::holds_alternative<PopLayer>(p);
}

}  // namespace

// Finds the device pixels that may differ between two scenes: primitives equal at the start and at
// the end of both lists are skipped, and the ink of everything in between, in either scene, is
// joined into one box. Nothing changed gives nullopt.
std::optional<PixelArea> changed_area(const Scene& before, const Scene& after, float scale,
                                      int width, int height) {
  const std::vector<Primitive>& a = before.primitives();
  const std::vector<Primitive>& b = after.primitives();
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t start = 0;
  while (start < shorter && a[start] == b[start]) ++start;
  std::size_t end = 0;  // how many primitives the two lists end with alike
  while (end < shorter - start && a[a.size() - 1 - end] == b[b.size() - 1 - end]) ++end;
  // A shadow is cut by the primitive after it: it goes with that one.
  if (start > 0 && std::holds_alternative<PaintShadows>(a[start - 1])) --start;
  // The box starts inverted (x0 at the width, x1 at 0) so the first ink sets it; if no ink is
  // found it stays empty.
  double x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (const auto* list : {&a, &b}) {
    for (std::size_t i = start; i + end < list->size(); ++i) {
      const Primitive& p = (*list)[i];
      // A changed layer mark can alter clipping or opacity anywhere, so the whole frame is
      // repainted.
      if (is_layer_mark(p)) return PixelArea{0, 0, width, height};
      const std::optional<Bounds> ink = ink_extent(p);
      if (!ink) continue;
      // A pixel more each way for antialiased edges.
      x0 = std::min(x0, std::floor(double{ink->left()} * scale) - 1);
      y0 = std::min(y0, std::floor(double{ink->top()} * scale) - 1);
      x1 = std::max(x1, std::ceil(double{ink->right()} * scale) + 1);
      y1 = std::max(y1, std::ceil(double{ink->bottom()} * scale) + 1);
    }
  }
  // The result is clamped to the frame; ink wholly off-screen leaves an empty box and nullopt.
  x0 = std::max(x0, 0.0);
  y0 = std::max(y0, 0.0);
  x1 = std::min(x1, static_cast<double>(width));
  y1 = std::min(y1, static_cast<double>(height));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return PixelArea{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                   static_cast<int>(y1 - y0)};
}

std::optional<Size> image_file_size(const std::string& file) {
  int w = 0, h = 0;
  // Reads only the size stored in the file; unreadable files and zero sizes give nullopt.
  if (!gdk_pixbuf_get_file_info(file.c_str(), &w, &h) || w <= 0 || h <= 0) return std::nullopt;
  return Size{static_cast<float>(w), static_cast<float>(h)};
}

std::optional<std::vector<std::uint8_t>> image_file_as_png(const std::string& file) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (error) g_error_free(error);
  if (!pixbuf) return std::nullopt;
  // The embedded orientation is applied before encoding, so the PNG shows the picture upright.
  GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(pixbuf);
  gchar* buffer = nullptr;
  gsize size = 0;
  error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(oriented ? oriented : pixbuf, &buffer, &size, "png",
                                               &error, nullptr);
  if (error) g_error_free(error);
  if (oriented) g_object_unref(oriented);
  g_object_unref(pixbuf);
  std::optional<std::vector<std::uint8_t>> png;
  // The PNG bytes are copied out of the GLib buffer before it is freed; a failed save gives
  // nullopt.
  if (saved && buffer) png.emplace(buffer, buffer + size);
  g_free(buffer);
  return png;
}

// Renders the window's current scene at its content size.
Image render_window(const Window& window, const App&, Renderer& renderer) {
  return renderer.render(window.scene(), window.content_size());
}

}  // namespace vorn::ui
