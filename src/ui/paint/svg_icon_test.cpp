/*
 * Tests the SVG icon reader and painter against librsvg and against hand-worked path data. Every
 * icon file is parsed, then drawn at several sizes into an A8 mask. The same file is also rendered
 * by librsvg into a mask of the same size, and the two are compared pixel by pixel. The path tests
 * check the segments that compact syntax, arcs and malformed data produce. The icon tests check
 * which markup is refused and how paint is inherited.
 */
#include "ui/paint/svg_icon.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/matchers.h"

namespace vorn::ui::paint_detail {
namespace {

using Kind = SvgSegment::Kind;
using vorn::testing::HasErrorKind;

// Binary mode hands the parser and librsvg the very same bytes.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An A8 mask of `size` × `size` pixels, drawn by `draw`.
using Mask = std::vector<std::uint8_t>;
// Both renderers draw through this with an opaque black source, so each pixel's alpha is its ink
// coverage. The rows are copied without Cairo's stride padding, so two masks of one size compare
// index by index. For example, a 14-pixel row may be padded to 16 bytes, and only its first 14 are
// kept.
template <class Draw>
Mask mask_of(int size, Draw draw) {
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_A8, size, size), cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  Mask out;
  for (int y = 0; y < size; ++y) out.insert(out.end(), data + y * stride, data + y * stride + size);
  return out;
}

// An ASSERT inside the lambda records the failure but returns only from the lambda, so mask_of
// still hands back an unpainted mask.
Mask library_mask(const std::string& svg, int size) {
  return mask_of(size, [&](cairo_t* cr) {
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    ASSERT_NE(handle, nullptr);
    const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
    EXPECT_TRUE(rsvg_handle_render_document(handle, cr, &viewport, &error));
    g_object_unref(handle);
    if (error) g_error_free(error);
  });
}

TEST(SvgIcon, EveryIconDrawsAsAnSvgLibraryDrawsIt) {
  int icons = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VORN_ICONS_DIR)) {
    if (entry.path().extension() != ".svg") continue;
    ++icons;
    const std::string svg = read(entry.path());
    auto icon = parse_svg_icon(svg);
    ASSERT_TRUE(icon.has_value()) << entry.path() << ": " << icon.error().message;
    // Small sizes are where pixel rounding and curve flattening differ most, so they are checked
    // alongside the larger ones.
    for (const int size : {12, 14, 16, 20, 24, 36, 48}) {
      const Mask ours = mask_of(size, [&](cairo_t* cr) { draw_svg_icon(cr, *icon, size, size); });
      const Mask theirs = library_mask(svg, size);
      // No pixel may differ by more than 8 of 255. The summed difference may be at most half a
      // percent of the library's ink: an icon whose 24-pixel mask sums to 20000 allows a total of
      // 100.
      int worst = 0;
      long total = 0, ink = 0;
      for (std::size_t i = 0; i < ours.size(); ++i) {
        const int d = std::abs(int{ours[i]} - int{theirs[i]});
        worst = std::max(worst, d);
        total += d;
        ink += theirs[i];
      }
      // Both stroke the same outlines with Cairo: the same pixels, give or
      // take a curve flattened a little differently.
      EXPECT_LE(worst, 8) << entry.path().filename() << " at " << size;
      EXPECT_LE(total, ink / 200) << entry.path().filename() << " at " << size;
    }
  }
  // Without this, an empty or wrong VORN_ICONS_DIR would let the loop pass having checked nothing.
  EXPECT_GT(icons, 20);
}

TEST(SvgPath, ReadsTheCompactFormsOfTheGrammar) {
  struct Case {
    const char* d;
    std::vector<SvgSegment> want;
  };
  auto move = [](double x, double y) { return SvgSegment{.kind = Kind::move, .x = x, .y = y}; };
  auto line = [](double x, double y) { return SvgSegment{.kind = Kind::line, .x = x, .y = y}; };
  const SvgSegment close{.kind = Kind::close};
  // In the Q case, the control (2,0) becomes the cubic controls p0+2/3(q−p0) = (4/3,0) and
  // p+2/3(q−p) = (2,2/3). In the S case, the first control reflects (2,1) about (2,2) to give
  // (2,3).
  const Case cases[] = {
      {"M1 2L3 4", {move(1, 2), line(3, 4)}},
      {"M1,2 3,4 5 6", {move(1, 2), line(3, 4), line(5, 6)}},  // pairs after a move are lines
      {"m1 1l1-1 2 0", {move(1, 1), line(2, 0), line(4, 0)}},
      {"M0 0h2v2H0z", {move(0, 0), line(2, 0), line(2, 2), line(0, 2), close}},
      {"M.5.5l1e1 0", {move(0.5, 0.5), line(10.5, 0.5)}},            // ".5.5" is two numbers
      {"M1 1h2zl1 0", {move(1, 1), line(3, 1), close, line(2, 1)}},  // relative to the start again
      {"M0 0Q2 0 2 2", {move(0, 0), {Kind::cubic, 4 / 3.0, 0, 2, 2 / 3.0, 2, 2}}},
      {"M0 0C1 0 2 1 2 2S3 4 4 4",
       {move(0, 0), {Kind::cubic, 1, 0, 2, 1, 2, 2}, {Kind::cubic, 2, 3, 3, 4, 4, 4}}},
  };
  for (const Case& c : cases) {
    auto got = parse_svg_path(c.d);
    ASSERT_TRUE(got.has_value()) << c.d << ": " << got.error().message;
    ASSERT_EQ(got->size(), c.want.size()) << c.d;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      const SvgSegment& g = (*got)[i];
      const SvgSegment& w = c.want[i];
      EXPECT_EQ(g.kind, w.kind) << c.d << " #" << i;
      // A tolerance is used because conversions such as Q produce thirds, which are not exact in
      // binary.
      for (const auto& [a, b] : {std::pair{g.x, w.x},
                                 {g.y, w.y},
                                 {g.x1, w.x1},
                                 {g.y1, w.y1},
                                 {g.x2, w.x2},
                                 {g.y2, w.y2}}) {
        EXPECT_NEAR(a, b, 1e-9) << c.d << " #" << i;
      }
    }
  }
}

// The second string packs the flags and the next number as "0110": large-arc 0, sweep 1, then 10.
// Its endpoint is compared exactly, so the arc must finish on the given point.
TEST(SvgPath, AnArcRunsOnItsCircleInTheSweepsDirection) {
  // From (0, 0) to (10, 0) on the circle of radius 5 about (5, 0); the
  // positive sweep turns clockwise on the screen, over the top (y < 0).
  for (const char* d : {"M0 0A5 5 0 0 1 10 0", "M0 0a5 5 0 0110 0"}) {
    auto got = parse_svg_path(d);
    ASSERT_TRUE(got.has_value()) << d;
    ASSERT_EQ(got->size(), 3u) << d;  // the move and two quarter turns
    EXPECT_NEAR((*got)[1].x, 5, 1e-9);
    EXPECT_NEAR((*got)[1].y, -5, 1e-9);
    EXPECT_EQ((*got)[2].x, 10);
    EXPECT_EQ((*got)[2].y, 0);
  }
  // Sweep 0 runs the other way round the same circle, under the chord (y > 0).
  auto other_way = parse_svg_path("M0 0A5 5 0 0 0 10 0");
  ASSERT_TRUE(other_way.has_value());
  EXPECT_NEAR((*other_way)[1].y, 5, 1e-9);
  // Radii too small to span the points are scaled up until they do.
  auto scaled = parse_svg_path("M0 0A1 1 0 0 1 10 0");
  ASSERT_TRUE(scaled.has_value());
  EXPECT_NEAR((*scaled)[1].y, -5, 1e-9);
}

TEST(SvgPath, RefusesWhatItCannotRead) {
  // In order: no initial move, a lone coordinate, numbers after a close with no command, an
  // unknown letter, an arc flag of 2, a command without arguments, and a sign without digits.
  for (const char* d :
       {"L1 1", "M1", "M1 2Z3 4", "M1 2X3", "M0 0a1 1 0 2 1 3 3", "M1 2L", "M1 -"}) {
    EXPECT_THAT(parse_svg_path(d), HasErrorKind(ErrorKind::parse)) << d;
  }
}

TEST(SvgIcon, RefusesWhatWouldChangeThePictureAndKeepsWhatWouldNot) {
  // Shapes inherit fill none and stroke currentColor from the root, so each is stroked unless it
  // says otherwise.
  const std::string head =
      R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor">)svg";
  const char* refused[] = {
      R"svg(<path d="M0 0L1 1" transform="rotate(45)"/>)svg",
      R"svg(<path d="M0 0L1 1" style="stroke:red"/>)svg",
      R"svg(<path d="M0 0L1 1" opacity="0.5"/>)svg",
      R"svg(<path d="M0 0L1 1" stroke-dasharray="2"/>)svg",
      R"svg(<text x="1" y="1">A</text>)svg",
      R"svg(<linearGradient id="g"/>)svg",
      R"svg(<path d="M0 0L1 1">)svg",  // never closed
      R"svg(<circle cx="1" cy="one" r="2"/>)svg",
  };
  for (const char* body : refused) {
    EXPECT_THAT(parse_svg_icon(head + body + "</svg>"), HasErrorKind(ErrorKind::parse)) << body;
  }
  EXPECT_THAT(parse_svg_icon(R"svg(<svg><path d="M0 0L1 1"/></svg>)svg"),
              HasErrorKind(ErrorKind::parse))
      << "no viewBox";

  // The XML declaration, comment, title and group id change nothing drawn and must be accepted.
  // The path's "M0 0" with stroke none (and the root's fill none) paints nothing.
  auto kept =
      parse_svg_icon(R"svg(<?xml version="1.0"?><!-- a comment -->)svg" + head +
                     R"svg(<title>Search</title><g id="a" stroke-width="2"><circle cx="11" )svg"
                     R"svg(cy="11" r="6"/><rect x="1" y="1" width="4" height="4" rx="1" )svg"
                     R"svg(fill="currentColor" stroke="none"/></g><path d="M0 0" )svg"
                     R"svg(stroke="none"/></svg>)svg");
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  ASSERT_EQ(kept->shapes.size(), 2u);  // the path paints nothing
  EXPECT_TRUE(kept->shapes[0].paint.stroke);
  EXPECT_FALSE(kept->shapes[0].paint.fill);
  EXPECT_EQ(kept->shapes[0].paint.stroke_width, 2);  // from the group
  // The rect overrides both inherited paints, so it is filled and not stroked.
  EXPECT_TRUE(kept->shapes[1].paint.fill);
  EXPECT_FALSE(kept->shapes[1].paint.stroke);
}

}  // namespace
}  // namespace vorn::ui::paint_detail
