#include "ui/paint/renderer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/testing/test_env.h"
#include "ui/paint/pango_text_system.h"
#include "ui/testing/scratch_view.h"

namespace vorn::ui {
namespace {

using testing::make_temp_dir;
using testing::write_file;

constexpr Hsla kRed = hsla(0, 1, 0.5f, 1);
constexpr Hsla kBlue = hsla(2.0f / 3, 1, 0.5f, 1);

// A square outline icon: the frame of the view box, two units wide.
constexpr std::string_view kSquareIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="4"><rect x="2" y="2" width="20" height="20"/></svg>)";

class MapAssets final : public AssetSource {
 public:
  std::optional<std::span<const std::uint8_t>> load(std::string_view path) const override {
    auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return std::span<const std::uint8_t>(it->second);
  }
  void add(std::string path, std::string_view bytes) {
    files[std::move(path)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
};

AssetLookup lookup(const MapAssets& assets) {
  return [&assets](std::string_view path) { return assets.load(path); };
}

Image paint(const Scene& scene, Size size, const MapAssets* assets = nullptr) {
  Renderer r(assets ? lookup(*assets) : AssetLookup{});
  return r.render(scene, size);
}

TEST(Renderer, QuadsFillBorderAndRoundTheirCorners) {
  Scene scene;
  scene.push(PaintQuad{.bounds = {{10, 10}, {40, 40}},
                       .corner_radii = all_corners(12),
                       .background = kRed,
                       .border_widths = {0, 0, 0, 4},
                       .border_colour = kBlue});
  Image img = paint(scene, {60, 60});
  EXPECT_EQ(img.width(), 60);
  EXPECT_EQ(img.pixel(30, 30), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(img.pixel(12, 30), (Pixel{0, 0, 255, 255}));  // the left border
  EXPECT_EQ(img.pixel(47, 30), (Pixel{255, 0, 0, 255}));  // no right border
  EXPECT_EQ(img.pixel(10, 10).a, 0);                      // cut off by the rounded corner
  EXPECT_EQ(img.pixel(5, 5).a, 0);                        // outside the quad
}

// A frame repainted only where the scene changed shows what a frame painted
// whole shows, for each kind of change; an unchanged scene changes nothing.
TEST(Renderer, RepaintingTheChangedAreaGivesTheWholeFramesPixels) {
  struct Frame {
    float box_x = 10;  // a box with a shadow
    float opacity = 0.5f;
    bool caret = false;
  };
  auto scene_of = [](const Frame& f) {
    Scene s;
    const Bounds box{{f.box_x, 10}, {30, 20}};
    s.push(PaintShadows{.bounds = box,
                        .corner_radii = all_corners(4),
                        .shadows = {BoxShadow{hsla(0, 0, 0, 0.5f), {0, 2}, 6, 1}}});
    s.push(PaintQuad{.bounds = box, .background = kBlue});
    s.push(PushLayer{.clip = Bounds{{0, 0}, {70, 50}}, .opacity = f.opacity});
    s.push(PaintQuad{.bounds = {{50, 30}, {25, 25}}, .background = kRed});
    s.push(PopLayer{});
    if (f.caret) s.push(PaintQuad{.bounds = {{60, 5}, {1.5f, 12}}, .background = kRed});
    return s;
  };
  const Size size{80, 60};
  const Scene before = scene_of({});
  EXPECT_FALSE(changed_area(before, before, 1, 80, 60));
  const std::vector<std::pair<const char*, Frame>> changes = {
      {"a caret comes", {.caret = true}},
      {"the shadowed box moves", {.box_x = 14}},
      {"a layer fades", {.opacity = 0.8f}}};
  for (const auto& [what, frame] : changes) {
    const Scene after = scene_of(frame);
    Renderer r;
    Image img = r.render(before, size);
    const auto area = changed_area(before, after, 1, img.width(), img.height());
    ASSERT_TRUE(area) << what;
    r.render(after, 1, PixelTarget{img.data(), img.width(), img.height(), img.stride()}, area);
    const Image whole = paint(after, size);
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        ASSERT_EQ(img.pixel(x, y), whole.pixel(x, y)) << what << " at " << x << "," << y;
      }
    }
  }
}

TEST(Renderer, ClipsAndOpacityGroups) {
  Scene scene;
  scene.push(PushLayer{.clip = Bounds{{0, 0}, {20, 40}}});
  scene.push(PaintQuad{.bounds = {{0, 0}, {40, 40}}, .background = kRed});
  scene.push(PopLayer{});
  scene.push(PushLayer{.opacity = 0.5f});
  // Two overlapping quads in one group: where they overlap it is the top one
  // at half strength, not a mix of both.
  scene.push(PaintQuad{.bounds = {{0, 20}, {40, 20}}, .background = kRed});
  scene.push(PaintQuad{.bounds = {{0, 30}, {40, 10}}, .background = kBlue});
  scene.push(PopLayer{});
  scene.push(PopLayer{});  // one pop too many is ignored
  Image img = paint(scene, {40, 40});
  EXPECT_EQ(img.pixel(10, 5), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(img.pixel(30, 5).a, 0);  // clipped away
  Pixel half = img.pixel(30, 35);
  EXPECT_NEAR(half.a, 128, 1);
  EXPECT_EQ(half.r, 0);
  EXPECT_EQ(half.b, 255);
}

TEST(Renderer, ShadowsDarkenOutsideTheirBox) {
  Scene scene;
  scene.push(PaintShadows{.bounds = {{20, 20}, {20, 20}},
                          .corner_radii = all_corners(4),
                          .shadows = {BoxShadow{black(), {0, 4}, 8, 2}}});
  Image img = paint(scene, {60, 70});
  EXPECT_GT(img.pixel(30, 44).a, 100);  // below the box, where the offset pushes it
  EXPECT_GT(img.pixel(30, 47).a, 0);
  EXPECT_GT(img.pixel(30, 44).a, img.pixel(30, 50).a);  // and fading out
  EXPECT_EQ(img.pixel(1, 1).a, 0);
  EXPECT_GT(img.pixel(30, 30).a, 200);  // beneath the box itself
}

// A shadow whose origin is off the pixel grid is the one drawn on the grid
// moved by that fraction of a pixel (as sampling it in between would give),
// to within one level of 255.
TEST(Renderer, ShadowsOffThePixelGridLandWhereTheyBelong) {
  auto draw = [](Point at) {
    Scene scene;
    scene.push(PaintShadows{.bounds = {at, {60, 45.75f}},
                            .corner_radii = all_corners(9),
                            .shadows = {BoxShadow{fade(black(), 0.1f), {0, 1}, 3, 0}}});
    return paint(scene, {100, 90});
  };
  const Image grid = draw({20, 20});
  auto alpha = [&](int x, int y) { return static_cast<float>(grid.pixel(x, y).a); };
  for (Point f : {Point{0, 0.37f}, Point{0.5f, 0}, Point{0.25f, 0.75f}, Point{0.9f, 0.1f}}) {
    const Image moved = draw({20 + f.x, 20 + f.y});
    long worst = 0;
    for (int y = 0; y < 90; ++y) {
      for (int x = 0; x < 100; ++x) {
        float expected = (1 - f.x) * (1 - f.y) * alpha(x, y) + f.x * (1 - f.y) * alpha(x - 1, y) +
                         (1 - f.x) * f.y * alpha(x, y - 1) + f.x * f.y * alpha(x - 1, y - 1);
        worst = std::max(worst, std::abs(moved.pixel(x, y).a - std::lround(expected)));
      }
    }
    EXPECT_LE(worst, 1) << "moved by " << f.x << ", " << f.y;
  }
  EXPECT_NEAR(grid.pixel(50, 40).a, 26, 1);  // there is a shadow to compare: 10 % of 255
}

// The shadow under an element's opaque background is left out where the
// background covers it: the picture is the one with the whole shadow drawn
// (as when something else comes between the shadow and the box).
TEST(Renderer, AShadowUnderItsOpaqueBoxGivesThePixelsOfTheWholeShadow) {
  struct Case {
    Bounds box;
    float radius;
    BoxShadow shadow;
    float scale;
  };
  const Case cases[] = {
      {{{20, 20}, {60, 45}}, 9, BoxShadow{fade(black(), 0.1f), {0, 1}, 3, 0}, 1},
      {{{20.3f, 19.6f}, {61.4f, 45.75f}}, 9, BoxShadow{fade(black(), 0.1f), {0, 1}, 3, 0}, 1},
      {{{10.5f, 12.25f}, {70, 50}}, 0, BoxShadow{fade(black(), 0.6f), {4, 12}, 6, 3}, 1},
      {{{15.2f, 15.7f}, {64, 48.5f}}, 24, BoxShadow{black(), {-3, 2}, 2, -2}, 1},
      {{{20.3f, 19.6f}, {61.4f, 45.75f}}, 9, BoxShadow{fade(black(), 0.3f), {0, 1}, 3, 0}, 2},
      // Far enough below the box that most of its solid middle shows.
      {{{20.6f, 5.3f}, {60, 45}}, 9, BoxShadow{fade(black(), 0.5f), {6, 30}, 2, 0}, 1},
      {{{20.6f, 5.3f}, {60, 45}}, 9, BoxShadow{fade(black(), 0.5f), {-6, -3}, 2, 0}, 2},
  };
  for (const Case& c : cases) {
    auto draw = [&](bool between) {
      Scene scene;
      scene.push(PaintShadows{
          .bounds = c.box, .corner_radii = all_corners(c.radius), .shadows = {c.shadow}});
      if (between) scene.push(PaintQuad{.bounds = c.box});  // paints nothing
      scene.push(PaintQuad{.bounds = c.box,
                           .corner_radii = all_corners(c.radius),
                           .background = white(),
                           .border_widths = all_edges(1.0f),
                           .border_colour = fade(kBlue, 0.5f)});
      Renderer r;
      return r.render(scene, {100, 90}, c.scale);
    };
    const Image hidden = draw(false), whole = draw(true);
    ASSERT_EQ(hidden.height() * hidden.stride(), whole.height() * whole.stride());
    EXPECT_TRUE(
        std::equal(hidden.data(), hidden.data() + hidden.height() * hidden.stride(), whole.data()))
        << "box at " << c.box.origin.x << ", " << c.box.origin.y << " scale " << c.scale;
    EXPECT_EQ(whole.pixel(static_cast<int>((c.box.origin.x + 30) * c.scale),
                          static_cast<int>((c.box.origin.y + 20) * c.scale)),
              (Pixel{255, 255, 255, 255}));
  }
}

// What lies outside the clip is skipped, but not what shares a pixel with it
// or reaches into it with its blur.
TEST(Renderer, WhatTouchesTheClipByAnEdgeOrABlurStillDraws) {
  Scene scene;
  scene.push(PushLayer{.clip = Bounds{{0, 0}, {20.5f, 40}}});
  scene.push(PaintQuad{.bounds = {{20.25f, 0}, {20, 20}}, .background = kRed});
  scene.push(PaintQuad{.bounds = {{21, 20}, {20, 20}}, .background = kRed});
  scene.push(PopLayer{});
  scene.push(
      PaintShadows{.bounds = {{-40, 0}, {39, 20}}, .shadows = {BoxShadow{black(), {0, 0}, 8, 0}}});
  scene.push(
      PaintShadows{.bounds = {{-40, 20}, {39, 20}}, .shadows = {BoxShadow{black(), {0, 0}, 0, 2}}});
  Image img = paint(scene, {40, 40});
  EXPECT_GT(img.pixel(20, 10).a, 0);  // clip and quad share part of pixel 20
  EXPECT_EQ(img.pixel(20, 30).a, 0);  // and nothing of this one
  EXPECT_GT(img.pixel(0, 10).a, 0);   // the blur of a shadow left of the picture
  EXPECT_GT(img.pixel(0, 30).a, 0);   // the spread of one without blur
}

TEST(Renderer, IconsTakeTheirTintAndUnknownOnesDrawNothing) {
  MapAssets assets;
  assets.add("icons/square.svg", kSquareIcon);
  Scene scene;
  scene.push(PaintSvg{.bounds = {{0, 0}, {24, 24}}, .path = "icons/square.svg", .colour = kBlue});
  scene.push(PaintSvg{.bounds = {{24, 0}, {24, 24}}, .path = "icons/none.svg", .colour = kRed});
  scene.push(PaintSvg{.bounds = {{0, 24}, {48, 48}}, .path = "icons/square.svg", .colour = kRed});
  Image img = paint(scene, {48, 72}, &assets);
  EXPECT_EQ(img.pixel(1, 12), (Pixel{0, 0, 255, 255}));  // on the outline
  EXPECT_EQ(img.pixel(12, 12).a, 0);                     // inside it
  for (int x = 24; x < 48; ++x) EXPECT_EQ(img.pixel(x, 1).a, 0);
  EXPECT_EQ(img.pixel(2, 48), (Pixel{255, 0, 0, 255}));  // the same icon at twice the size
  EXPECT_EQ(img.pixel(24, 48).a, 0);
}

TEST(Renderer, ImagesFitTheirBoxAndUnreadableOnesDrawNothing) {
  // A 4 × 2 picture: left half red, right half blue.
  Scene source;
  source.push(PaintQuad{.bounds = {{0, 0}, {2, 2}}, .background = kRed});
  source.push(PaintQuad{.bounds = {{2, 0}, {2, 2}}, .background = kBlue});
  auto png = paint(source, {4, 2}).encode_png();
  ASSERT_TRUE(png.has_value());
  auto dir = make_temp_dir();
  std::string file = (dir / "picture.png").string();
  write_file(file, std::string(png->begin(), png->end()));
  write_file((dir / "broken.png").string(), "not a picture");

  EXPECT_EQ(image_file_size(file), (Size{4, 2}));
  EXPECT_EQ(image_file_size((dir / "broken.png").string()), std::nullopt);
  EXPECT_EQ(image_file_size((dir / "missing.png").string()), std::nullopt);

  Scene scene;
  scene.push(PaintImage{.bounds = {{0, 0}, {40, 40}},
                        .source = {ImageSource::Kind::file, file},
                        .fit = ObjectFit::cover});
  scene.push(PaintImage{.bounds = {{40, 0}, {40, 40}},
                        .source = {ImageSource::Kind::file, (dir / "broken.png").string()}});
  scene.push(PaintImage{.bounds = {{80, 0}, {40, 40}},
                        .source = {ImageSource::Kind::file, (dir / "missing.png").string()}});
  Image img = paint(scene, {120, 40});
  // Cover: the picture fills the square, its middle shown.
  EXPECT_EQ(img.pixel(5, 20), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(img.pixel(35, 20), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(img.pixel(20, 1).a, 255);
  for (int x = 40; x < 120; x += 7) EXPECT_EQ(img.pixel(x, 20).a, 0) << x;
}

TEST(Renderer, AChangedImageFileIsReadAgain) {
  auto solid = [](Hsla c) {
    Scene s;
    s.push(PaintQuad{.bounds = {{0, 0}, {2, 2}}, .background = c});
    auto png = paint(s, {2, 2}).encode_png();
    return std::string(png->begin(), png->end());
  };
  auto dir = make_temp_dir();
  auto file = dir / "changing.png";
  write_file(file, solid(kRed));
  Renderer renderer;
  Scene scene;
  scene.push(PaintImage{.bounds = {{0, 0}, {10, 10}}, .source = {ImageSource::Kind::file, file}});
  EXPECT_EQ(renderer.render(scene, {10, 10}).pixel(5, 5), (Pixel{255, 0, 0, 255}));
  write_file(file, solid(kBlue));
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_EQ(renderer.render(scene, {10, 10}).pixel(5, 5), (Pixel{0, 0, 255, 255}));
}

TEST(Renderer, StrokedAndFilledPaths) {
  Scene scene;
  scene.push(PaintPath{.points = {{0, 10}, {40, 10}},
                       .stroke = StrokeOptions{.width = 4, .cap = LineCap::butt},
                       .colour = kRed});
  scene.push(PaintPath{.points = {{0, 20}, {40, 20}, {40, 40}, {0, 40}}, .colour = kBlue});
  Image img = paint(scene, {40, 40});
  EXPECT_EQ(img.pixel(20, 10), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(img.pixel(20, 14).a, 0);
  EXPECT_EQ(img.pixel(20, 30), (Pixel{0, 0, 255, 255}));
}

// The columns holding ink in rows [top, bottom) of `img`: {first, last}, or {-1, -1}.
std::pair<int, int> ink_columns(const Image& img, int top, int bottom) {
  int first = -1, last = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = top; y < bottom; ++y)
      if (img.pixel(x, y).a > 100) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

TEST(Renderer, TextRowsAreAlignedInTheirBoxAndCutWhereTheLineSays) {
  auto system = make_pango_text_system({.system_fonts = false});
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::vector<std::uint8_t> face{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::span<const std::uint8_t>> faces{face};
  ASSERT_TRUE(system->add_fonts(faces).has_value());
  std::string text = "Lines of text that wrap";
  std::vector<TextRun> runs{TextRun{.len = text.size(), .font = {.family = "DejaVu Sans"}}};
  auto wrapped = system->shape_wrapped(text, 16, runs, {.width = 120});
  auto cut = system->shape_wrapped(text, 16, runs, {.width = 80, .max_rows = 1, .ellipsis = true});
  ASSERT_TRUE(wrapped && cut);
  ASSERT_GE(wrapped->rows(), 2u);
  auto line = std::make_shared<const WrappedLine>(*wrapped);
  Scene scene;
  scene.push(PaintText{line, {0, 0}, 20, TextAlign::left, 200});
  scene.push(PaintText{line, {0, 60}, 20, TextAlign::right, 200});
  scene.push(PaintText{std::make_shared<const WrappedLine>(*cut), {0, 120}, 20});
  Image img = paint(scene, {200, 160});
  auto [left_first, left_last] = ink_columns(img, 0, 20);
  EXPECT_GE(left_first, 0);
  EXPECT_LE(left_first, 3);
  EXPECT_LE(left_last, static_cast<int>(wrapped->row_widths[0]) + 1);
  auto [right_first, right_last] = ink_columns(img, 60, 80);
  EXPECT_GE(right_last, 196);
  EXPECT_NEAR(right_first, 200 - wrapped->row_widths[0], 3);
  // The second row starts one row height down.
  EXPECT_GE(ink_columns(img, 20, 40).first, 0);
  // The cut line ends with its ellipsis inside the row width.
  auto [cut_first, cut_last] = ink_columns(img, 120, 140);
  EXPECT_GE(cut_first, 0);
  EXPECT_LE(cut_last, 81);
  EXPECT_GE(cut_last, static_cast<int>(cut->row_widths[0]) - 4);
}

// A window on the Pango text system, painted as the headless backend paints it.
class PaintedWindowTest : public ElementTest {
 protected:
  void SetUp() override {
    auto system = make_pango_text_system({.system_fonts = false});
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> face{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::span<const std::uint8_t>> faces{face};
    ASSERT_TRUE(system->add_fonts(faces).has_value());
    t.platform().use_text_system(std::move(system));
    auto assets = std::make_shared<MapAssets>();
    assets->add("icons/square.svg", kSquareIcon);
    t.app().set_assets(assets);
  }
};

TEST_F(PaintedWindowTest, TextIconsAndOpacityReachThePicture) {
  open(
      [](Window&, auto&) -> AnyElement {
        return div()
            .size_full()
            .bg(white())
            .flex_col()
            .child(div().id("label").text_size(20).text_colour(kRed).child(text("HHHH")))
            .child(svg("icons/square.svg").size(24).text_colour(kBlue))
            .child(div().opacity(0.5f).w(20).h(20).bg(black()));
      },
      {100, 100});
  Image img = t.render(win);
  ASSERT_EQ(img.width(), 100);
  Bounds label = at("label");
  int red = 0;
  for (int y = 0; y < static_cast<int>(label.size.height); ++y)
    for (int x = 0; x < 60; ++x) {
      Pixel p = img.pixel(x, y);
      if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
    }
  EXPECT_GT(red, 20) << "the label is drawn in its colour";
  int icon_top = static_cast<int>(label.size.height);
  EXPECT_EQ(img.pixel(1, icon_top + 12), (Pixel{0, 0, 255, 255}));
  Pixel grey = img.pixel(10, icon_top + 24 + 10);
  EXPECT_NEAR(grey.r, 128, 2);  // half-opaque black over white
  EXPECT_EQ(grey.a, 255);

  auto png = t.render(win).encode_png();
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(std::string(png->begin(), png->begin() + 4), "\x89PNG");
  // Nothing changed, so nothing is drawn again for a second picture.
  std::size_t frames = t.window(win).frame_count();
  (void)t.render(win);
  EXPECT_EQ(t.window(win).frame_count(), frames);
}

}  // namespace
}  // namespace vorn::ui
