/*
 * Rasterises items into a PNG byte buffer with cairo, drawing text with pango. `pixels` checks
 * both sides first. Then one surface and context are set up with the background, round caps and
 * joins, and one font. Items are drawn in list order, labels through `draw_text` and all other
 * kinds through `draw_shape`. Every coordinate and width is doubled by `kScale`. Cairo errors are
 * checked after creation, after drawing and after the flush, and then the image is streamed into a
 * vector by `append_bytes`.
 */
#include "drawer/png.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "drawer/geometry.h"

namespace vorn::drawer {

namespace {

// These deleters let each early `return std::nullopt` release the surface, context, layout and
// font without any manual cleanup.
struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct GObjectUnref {
  void operator()(void* p) const { g_object_unref(p); }
};
struct FontDescriptionFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, ContextDestroy>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// Everything doubles the screen values: 32 = 2 × 16 px text, and 44.8 = 2 × the 22.4 line height.
constexpr double kScale = 2;
constexpr double kTextSize = 32;
constexpr double kTextBox = 44.8;

// Unpacks 0xRRGGBB into cairo's 0..1 channels. For example, 0x3478f6 gives red 52/255 ≈ 0.204.
void set_colour(cairo_t* cr, std::uint32_t rgb, double alpha) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                        (rgb & 0xff) / 255.0, alpha);
}

void draw_text(cairo_t* cr, const DrawItem& item, const PangoFontDescription* font) {
  // A label without text or without an anchor draws nothing and leaves the context untouched.
  if (!item.text || item.points.empty()) return;
  // Pango stops at a NUL byte; a one-byte stand-in keeps the rest of the label.
  std::string label = *item.text;
  std::replace(label.begin(), label.end(), '\0', ' ');
  LayoutPtr layout(pango_cairo_create_layout(cr));
  pango_layout_set_font_description(layout.get(), font);
  // Newlines do not start a new line, so the label stays one line, the same as on screen.
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_text(layout.get(), label.data(), static_cast<int>(label.size()));
  PangoRectangle logical;
  // Only the logical rectangle is used, for its height.
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  const ui::Point anchor = item.points.front();
  // Centres the line in the doubled line box under the anchor. With anchor y 10 and a logical
  // height of 38, top = 20 + (44.8 − 38) / 2 = 23.4.
  const double top = kScale * anchor.y + (kTextBox - logical.height) / 2;
  set_colour(cr, item.colour, item.alpha);
  cairo_move_to(cr, kScale * anchor.x, top);
  pango_cairo_show_layout(cr, layout.get());
}

void draw_shape(cairo_t* cr, const DrawItem& item) {
  // Colour, alpha and width are set once for all the polylines of the item.
  const bool filled = is_filled(item);
  set_colour(cr, item.colour, item.alpha);
  cairo_set_line_width(cr, kScale * item.width);
  for (const Polyline& line : shape_outline(item)) {
    // A single point cannot form a path, so it is skipped.
    if (line.size() < 2) continue;
    // Each polyline is its own path. A head is never joined to the shaft and filled with it.
    cairo_new_path(cr);
    cairo_move_to(cr, kScale * line[0].x, kScale * line[0].y);
    for (std::size_t i = 1; i < line.size(); ++i) {
      cairo_line_to(cr, kScale * line[i].x, kScale * line[i].y);
    }
    if (filled) {
      // Closing the path joins the last point to the first before the fill.
      cairo_close_path(cr);
      cairo_fill(cr);
    } else {
      cairo_stroke(cr);
    }
  }
}

// Cairo hands the PNG over in chunks. Each chunk is appended to the vector passed as the closure.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// trunc(2 × side) when that is a drawable number of pixels.
std::optional<int> pixels(double side) {
  if (!std::isfinite(side)) return std::nullopt;
  const double doubled = std::trunc(kScale * side);
  if (doubled < 1 || doubled > kMaxImageSide) return std::nullopt;
  return static_cast<int>(doubled);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> render_drawing_png(std::span<const DrawItem> items,
                                                            std::uint32_t background, double w,
                                                            double h) {
  const std::optional<int> width = pixels(w);
  const std::optional<int> height = pixels(h);
  if (!width || !height) return std::nullopt;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, *width, *height));
  // Cairo gives back a surface in an error state rather than null, so its status shows a failed
  // creation.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  {
    // The inner block destroys the context before the surface is flushed and encoded.
    CairoPtr cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    set_colour(cr.get(), background, 1);
    cairo_paint(cr.get());
    // Set once, since `draw_shape` never changes them.
    cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_ROUND);
    // One font description serves every label. The absolute size is in Pango units, hence the
    // PANGO_SCALE factor.
    FontPtr font(pango_font_description_from_string("sans"));
    pango_font_description_set_absolute_size(font.get(), kTextSize * PANGO_SCALE);
    for (const DrawItem& item : items) {
      if (item.kind == DrawItemKind::Text) {
        draw_text(cr.get(), item, font.get());
      } else {
        draw_shape(cr.get(), item);
      }
    }
    // The context's status stays at the first error, so this single check covers every draw call
    // above.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  }
  cairo_surface_flush(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
  std::vector<std::uint8_t> png;
  // An encoding that reports success but produced no bytes is refused as well.
  if (cairo_surface_write_to_png_stream(surface.get(), append_bytes, &png) !=
          CAIRO_STATUS_SUCCESS ||
      png.empty()) {
    return std::nullopt;
  }
  return png;
}

}  // namespace vorn::drawer
