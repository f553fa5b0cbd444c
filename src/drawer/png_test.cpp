/*
 * Checks `render_drawing_png` by decoding its bytes with cairo and reading pixels. The checks
 * cover image size, background, fill versus stroke, blending of a translucent stroke, stroke
 * thickness, label placement, the sides it refuses, and a sample drawing in both appearances. The
 * canvas is always doubled, so canvas point (x, y) is read at pixel (2x, 2y).
 */
#include "drawer/png.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/env.h"
#include "base/testing/test_env.h"
#include "drawer/testing/sample_drawing.h"

namespace vorn::drawer {
namespace {

using ui::Point;

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

Rgb rgb_of(std::uint32_t c) {
  return {static_cast<int>((c >> 16) & 0xff), static_cast<int>((c >> 8) & 0xff),
          static_cast<int>(c & 0xff)};
}

// A PNG decoded by the image library.
class Decoded {
 public:
  // Decodes in the constructor. `png_` is a reference, so the vector must outlive this object.
  explicit Decoded(const std::vector<std::uint8_t>& png) : png_(png) {
    surface_ = cairo_image_surface_create_from_png_stream(&Decoded::read, this);
  }
  // The surface is destroyed even when decoding failed.
  ~Decoded() { cairo_surface_destroy(surface_); }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;

  [[nodiscard]] bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  [[nodiscard]] int width() const { return cairo_image_surface_get_width(surface_); }
  [[nodiscard]] int height() const { return cairo_image_surface_get_height(surface_); }
  // The colour at (x, y); every pixel here is opaque, so nothing is premultiplied.
  [[nodiscard]] Rgb at(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    std::uint32_t px;
    std::memcpy(&px, row + 4 * x, 4);
    return rgb_of(px & 0xffffff);
  }

 private:
  static cairo_status_t read(void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<Decoded*>(closure);
    // Asking for more bytes than remain fails the read, so `ok()` turns false.
    if (self->offset_ + length > self->png_.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, self->png_.data() + self->offset_, length);
    self->offset_ += length;
    return CAIRO_STATUS_SUCCESS;
  }
  const std::vector<std::uint8_t>& png_;
  std::size_t offset_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

constexpr std::uint32_t kWhite = 0xffffff;
constexpr std::uint32_t kInk = 0x1c1c1e;

DrawItem shape(DrawItemKind kind, Point p0, Point p1, bool fill, float width = 3.5f,
               std::uint32_t colour = kInk) {
  return DrawItem{.points = {p0, p1}, .colour = colour, .width = width, .fill = fill, .kind = kind};
}

// 400.25 × 2 = 800.5, truncated to 800; 300 gives 600.
TEST(RenderDrawingPng, IsTwiceTheCanvasTruncated) {
  auto png = render_drawing_png({}, kWhite, 400.25, 300);
  ASSERT_TRUE(png.has_value());
  Decoded image(*png);
  ASSERT_TRUE(image.ok());
  EXPECT_EQ(image.width(), 800);
  EXPECT_EQ(image.height(), 600);
}

TEST(RenderDrawingPng, AnEmptyListIsAllBackgroundInEitherAppearance) {
  // White and a dark background: each is painted opaque over the whole 120 × 80 image.
  for (std::uint32_t background : {kWhite, 0x1b1b1du}) {
    auto png = render_drawing_png({}, background, 60, 40);
    ASSERT_TRUE(png.has_value());
    Decoded image(*png);
    ASSERT_EQ(image.width(), 120);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(image.at(x, y), rgb_of(background)) << x << "," << y;
  }
}

TEST(RenderDrawingPng, FilledKindsAreFilledAndArrowsAndLinesStroked) {
  struct Case {
    DrawItemKind kind;
    bool fill;
    bool centre_inked;
  };
  const std::vector<Case> cases = {
      {DrawItemKind::Star, true, true},    {DrawItemKind::Hexagon, true, true},
      {DrawItemKind::Bubble, true, true},  {DrawItemKind::RoundRect, true, true},
      {DrawItemKind::Ellipse, true, true}, {DrawItemKind::Rect, true, true},
      {DrawItemKind::Rect, false, false},  {DrawItemKind::Star, false, false},
  };
  for (const Case& c : cases) {
    // The box (10,10)–(90,90) on a 100 × 100 canvas. Pixel (100,100) is its centre at canvas
    // (50,50), which only a fill reaches.
    const std::vector<DrawItem> items = {shape(c.kind, {10, 10}, {90, 90}, c.fill)};
    Decoded image(*render_drawing_png(items, kWhite, 100, 100));
    EXPECT_EQ(image.at(100, 100) == rgb_of(kInk), c.centre_inked) << static_cast<int>(c.kind);
  }
  // A fill flag on an arrow or a line still strokes it: the shaft is inked.
  for (DrawItemKind kind : {DrawItemKind::Arrow, DrawItemKind::Line}) {
    // The shaft lies on canvas y 50, so pixel row 100. Row 80 is 10 canvas units above, beyond the
    // 7 px stroke, and the heads are near x 90 only.
    const std::vector<DrawItem> items = {shape(kind, {10, 50}, {90, 50}, true)};
    Decoded image(*render_drawing_png(items, kWhite, 100, 100));
    EXPECT_EQ(image.at(100, 100), rgb_of(kInk)) << static_cast<int>(kind);
    EXPECT_EQ(image.at(100, 80), rgb_of(kWhite)) << static_cast<int>(kind);
  }
}

TEST(RenderDrawingPng, AMarkerStrokeStaysTranslucentOverWhatIsBeneath) {
  // A marker-like freehand stroke, 11.2 wide at alpha 0.42, crosses the centre of a filled
  // rectangle.
  DrawItem marker = shape(DrawItemKind::Freehand, {0, 50}, {100, 50}, false, 11.2f, 0xf5a524);
  marker.alpha = 0.42f;
  const std::vector<DrawItem> items = {
      shape(DrawItemKind::Rect, {0, 0}, {100, 100}, true, 3.5f, 0x3478f6), marker};
  Decoded image(*render_drawing_png(items, kWhite, 100, 100));
  const Rgb mixed = image.at(100, 100);
  const Rgb below = rgb_of(0x3478f6), over = rgb_of(0xf5a524);
  EXPECT_NE(mixed, below);
  EXPECT_NE(mixed, over);
  // Each channel lies between the two, near 42 % of the way to the marker.
  EXPECT_NEAR(mixed.r, below.r + 0.42 * (over.r - below.r), 2);
  EXPECT_NEAR(mixed.g, below.g + 0.42 * (over.g - below.g), 2);
  EXPECT_NEAR(mixed.b, below.b + 0.42 * (over.b - below.b), 2);
}

TEST(RenderDrawingPng, AStrokeOf35IsAbout7PixelsAcross) {
  // The doubled line lies on pixel row boundary 40 and is 7 px wide, spanning 36.5 to 43.5. The
  // half-covered rows 36 and 43 may or may not differ from white, hence 7 or 8.
  const std::vector<DrawItem> items = {shape(DrawItemKind::Line, {0, 20}, {100, 20}, false)};
  Decoded image(*render_drawing_png(items, kWhite, 100, 40));
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) inked += image.at(100, y) != rgb_of(kWhite);
  EXPECT_GE(inked, 7);
  EXPECT_LE(inked, 8);
}

TEST(RenderDrawingPng, ALabelIsDrawnBelowItsAnchorInItsColour) {
  // The length argument keeps the NUL byte, so the text after it is drawn too. The second label
  // has no text.
  const std::vector<DrawItem> items = {DrawItem{.points = {{10, 10}},
                                                .text = std::string("Hello\0!", 7),
                                                .colour = 0xe5484d,
                                                .kind = DrawItemKind::Text},
                                       DrawItem{.points = {{10, 60}}, .kind = DrawItemKind::Text}};
  Decoded image(*render_drawing_png(items, kWhite, 200, 100));
  int inside = 0, outside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (image.at(x, y) == rgb_of(kWhite)) continue;
      (y >= 20 && y < 20 + 45 && x >= 20 ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0);  // nothing above the box, and the label without text draws nothing
}

TEST(RenderDrawingPng, GivesNothingForSidesItCannotDraw) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double w, h;
    bool drawn;
  };
  // 16383.5 doubles to exactly 32767, and 0.5 doubles to 1, the smallest side. 16384 and 0.4 fall
  // just outside.
  const std::vector<Case> cases = {
      {0, 100, false},   {100, 0.4, false}, {-10, 100, false},    {nan, 100, false},
      {100, inf, false}, {16384, 1, false}, {16383.5, 0.5, true}, {0.5, 0.5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_drawing_png({}, kWhite, c.w, c.h).has_value(), c.drawn) << c.w << " x " << c.h;
  }
}

// The picture of every kind in either appearance; VORN_DRAWER_PNG_DIR keeps them.
TEST(RenderDrawingPng, ASampleDrawingInBothAppearances) {
  struct Look {
    const char* name;
    std::uint32_t background, ink;
  };
  for (const Look& look : {Look{"light", 0xffffff, 0x1c1c1e}, Look{"dark", 0x1b1b1d, 0xf2f2f2}}) {
    auto png = render_drawing_png(testing::sample_drawing(look.ink), look.background, 400, 300);
    ASSERT_TRUE(png.has_value());
    Decoded image(*png);
    ASSERT_TRUE(image.ok());
    // Exact match: an opaque fill keeps its colour on either background.
    EXPECT_EQ(image.at(350, 100), rgb_of(0x3478f6)) << look.name;  // the filled rounded rectangle
    EXPECT_EQ(image.at(130, 100), rgb_of(look.background)) << look.name;  // inside the open one
    if (auto dir = env_get("VORN_DRAWER_PNG_DIR")) {
      vorn::testing::write_file(
          std::filesystem::path(*dir) / (std::string("drawing-") + look.name + ".png"),
          std::string(png->begin(), png->end()));
    }
  }
}

}  // namespace
}  // namespace vorn::drawer
