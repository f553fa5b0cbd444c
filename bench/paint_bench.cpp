// Full frames on real fonts: layout, prepaint and paint of the element tree,
// then the Cairo picture of the scene, for a window of a few hundred elements
// and for a 10,000-row uniform list scrolled a wheel step a frame. Beside
// them, the same primitives painted with bare Cairo and Pango calls (no
// scene, no caches): the floor the renderer is measured against.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/assets/embedded_assets.h"
#include "ui/headless/test_app.h"
#include "ui/paint/pango_text_system.h"
#include "ui/paint/renderer.h"

namespace {

using namespace vorn::ui;

struct Bench {
  std::function<AnyElement()> build;
  // Calls build on every render, so each frame lays out a freshly built tree.
  AnyElement render(Window&, Context<Bench>&) { return build(); }
};

void use_real_text(TestApp& t) {
  // Pango is loaded with the embedded fonts, and the embedded assets are installed so the folder
  // icons resolve.
  auto system = make_pango_text_system();
  auto fonts = embedded_fonts();
  if (!fonts.empty()) (void)system->add_fonts(fonts);
  t.platform().use_text_system(std::move(system));
  t.app().set_assets(embedded_assets());
}

AnyElement window_tree(int rows) {
  std::vector<AnyElement> side;
  // Twenty fixed sidebar rows, each an icon and a label.
  for (int i = 0; i < 20; ++i)
    side.push_back(
        div()
            .id(ElementId("folder", i))
            .h(28)
            .padding_x(10)
            .items_center()
            .gap(6)
            .children(svg("icons/folder.svg").size(14), text("Folder " + std::to_string(i))));
  std::vector<AnyElement> cards;
  // Each card gives a shadowed, rounded quad plus a bordered square, two ellipsized texts, a
  // two-line clamped title and a time label, so the primitive count grows with rows.
  for (int i = 0; i < rows; ++i) {
    cards.push_back(
        div()
            .id(ElementId("card", i))
            .flex_col()
            .gap(2)
            .p(9)
            .rounded(9)
            .bg(white())
            .shadow({BoxShadow{fade(black(), 0.1f), {0, 1}, 3, 0}})
            .children(
                div().flex_row().items_center().gap(6).text_size(10.5f).children(
                    div().size(13).border(1).rounded(3),
                    div().flex_1().min_w(0).child(div().text_ellipsis().child("clipped")),
                    text("3m")),
                div().text_size(13).line_clamp(2).child("A title for note " + std::to_string(i)),
                div().text_size(11.5f).text_ellipsis().child(
                    "and a snippet that runs on for a while")));
  }
  // Three panes: a 220 px sidebar, the scrolling card list that takes the rest of the width, and a
  // 420 px pane of wrapped body text.
  return div()
      .size_full()
      .flex_row()
      .bg(hsla(0, 0, 0.97f, 1))
      .children(div().w(220).h_full().flex_col().children(std::move(side)),
                div().flex_1().min_w(0).h_full().flex_col().child(
                    div().id("list").flex_1().min_h(0).flex_col().overflow_y_scroll().children(
                        std::move(cards))),
                div().w(420).h_full().flex_col().p(18).child(
                    div().max_w(720).text_size(14.5f).line_height(23).child(
                        "The body of the open note, long enough to wrap over several rows of the "
                        "pane.")));
}

AnyWindowHandle open(TestApp& t, std::function<AnyElement()> build) {
  auto h = t.open_window(WindowOptions{.size = {1200, 800}}, [&](Window&, App& app) {
    // The Bench view keeps its own copy of build, taken from the function's parameter.
    return AnyView(app.make<Bench>([&](Context<Bench>&) { return Bench{build}; }));
  });
  // The handle is dereferenced without a check.
  return *h;
}

// One frame of each side, out of line, so an instruction count can be told
// per frame: valgrind --tool=callgrind --toggle-collect='*paint_frame*' (or
// '*paint_bare*').
[[gnu::noinline]] void paint_frame(TestApp& t, AnyWindowHandle win, Renderer& renderer,
                                   Image& image) {
  // Refresh marks the window for a new frame, running the loop until parked lays it out and paints
  // the scene, and then the renderer draws that scene into image at scale 1.
  t.window(win).refresh();
  t.run_until_parked();
  renderer.render(t.window(win).scene(), t.window(win).content_size(), 1, image);
}

// A window's frame: layout, prepaint and paint, then the picture drawn into
// the window's image of the frame before (as a window's back buffer is).
void BM_PaintedWindowFrame(benchmark::State& state) {
  TestApp t;
  use_real_text(t);
  const int rows = static_cast<int>(state.range(0));
  auto win = open(t, [rows] { return window_tree(rows); });
  Renderer renderer([&](std::string_view path) { return t.app().asset(path); });
  Image image;
  // The first frame is drawn outside the loop, so timed frames find the renderer's caches already
  // filled and the image already sized.
  paint_frame(t, win, renderer, image);  // the renderer's caches, as a window has them
  for (auto _ : state) {
    paint_frame(t, win, renderer, image);
    // Reading one pixel keeps the rendered picture from being optimised away.
    benchmark::DoNotOptimize(image.pixel(0, 0));
  }
  state.counters["elements"] = static_cast<double>(t.window(win).layout_engine().node_count());
  state.counters["primitives"] = static_cast<double>(t.window(win).scene().primitives().size());
}
// Two sizes of 40 and 80 cards show how the frame cost grows with the element count.
BENCHMARK(BM_PaintedWindowFrame)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// The renderer alone on the last frame's scene (no layout).
void BM_RenderSceneOnly(benchmark::State& state) {
  TestApp t;
  use_real_text(t);
  const int rows = static_cast<int>(state.range(0));
  auto win = open(t, [rows] { return window_tree(rows); });
  // No refresh is made, so each iteration pictures the same scene again with no layout or paint.
  for (auto _ : state) benchmark::DoNotOptimize(t.render(win).pixel(0, 0));
}
BENCHMARK(BM_RenderSceneOnly)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// Layout and paint into the scene alone (no picture).
void BM_FrameWithoutPicture(benchmark::State& state) {
  TestApp t;
  use_real_text(t);
  const int rows = static_cast<int>(state.range(0));
  auto win = open(t, [rows] { return window_tree(rows); });
  for (auto _ : state) {
    // Refresh and then draw only the dirty windows: a new scene on every iteration, but no picture
    // drawn.
    t.window(win).refresh();
    t.app().draw_dirty_windows();
  }
}
BENCHMARK(BM_FrameWithoutPicture)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

// A turn of the loop with nothing notified: no layout, no paint, no picture.
void BM_UnchangedFrame(benchmark::State& state) {
  TestApp t;
  use_real_text(t);
  auto win = open(t, [] { return window_tree(80); });
  // The frame count is taken after the window opens; any frame drawn during the loop means
  // something was notified, and the result is reported as an error.
  const std::size_t frames = t.window(win).frame_count();
  for (auto _ : state) t.run_until_parked();
  if (t.window(win).frame_count() != frames) state.SkipWithError("an unchanged window was drawn");
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_PaintedUniformListScroll(benchmark::State& state) {
  TestApp t;
  use_real_text(t);
  ScrollHandle handle;
  auto win = open(t, [&] {
    return div().size_full().flex_col().bg(white()).child(
        uniform_list("notes", 10'000,
                     [](std::size_t begin, std::size_t end, Window&, App&) {
                       std::vector<AnyElement> rows;
                       for (std::size_t i = begin; i < end; ++i) {
                         rows.push_back(
                             div()
                                 .id(ElementId("note", static_cast<std::int64_t>(i)))
                                 .w_full()
                                 .h(74)
                                 .flex_col()
                                 .p(9)
                                 .border_b(1)
                                 .border_colour(hsla(0, 0, 0.9f, 1))
                                 .children(div().text_size(10.5f).child("clipped"),
                                           div().text_size(13).child("Title " + std::to_string(i)),
                                           div().text_ellipsis().child("snippet")));
                       }
                       return rows;
                     })
            .track_scroll(handle)
            .flex_1()
            .min_h(0));
  });
  float dy = -37;
  for (auto _ : state) {
    // The direction flips within 100 px of either end, measured against the list's real maximum
    // offset rather than a fixed step count.
    if (handle.offset() >= handle.max_offset() - 100) dy = 37;
    if (handle.offset() <= 100) dy = -37;
    t.app().dispatch_pointer(win, ScrollWheelEvent{Point{10, 10}, Point{0, dy}});
    // Each iteration sends one wheel event and then takes the window's picture.
    benchmark::DoNotOptimize(t.render(win).pixel(0, 0));
  }
}
BENCHMARK(BM_PaintedUniformListScroll)->Unit(benchmark::kMillisecond);

[[gnu::noinline]] void paint_bare(cairo_t* cr, const Scene& scene,
                                  const std::vector<PangoLayout*>& layouts,
                                  const std::vector<Point>& origins) {
  // Clearing with the CLEAR operator empties the whole surface; OVER then blends each primitive on
  // top.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Text layouts are taken in the order their texts appear among the primitives, which is the same
  // order the benchmark built them in.
  std::size_t next_text = 0;
  for (const Primitive& p : scene.primitives()) {
    if (const auto* q = std::get_if<PaintQuad>(&p)) {
      const Bounds& b = q->bounds;
      // The radius is the top-left corner clamped to half the shorter side: a 200 by 28 card with
      // radius 9 keeps 9, and a 10 by 10 box with radius 9 gets 5.
      double r =
          std::min<double>(q->corner_radii.top_left, std::min(b.size.width, b.size.height) / 2);
      cairo_new_sub_path(cr);
      // Four quarter arcs run clockwise from the top-right corner and close into a rounded
      // rectangle.
      cairo_arc(cr, b.origin.x + b.size.width - r, b.origin.y + r, r, -M_PI / 2, 0);
      cairo_arc(cr, b.origin.x + b.size.width - r, b.origin.y + b.size.height - r, r, 0, M_PI / 2);
      cairo_arc(cr, b.origin.x + r, b.origin.y + b.size.height - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, b.origin.x + r, b.origin.y + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
      // Every quad is filled white and every text drawn black, whatever colours the scene holds.
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      cairo_fill(cr);
    } else if (std::holds_alternative<PaintText>(p)) {
      cairo_move_to(cr, origins[next_text].x, origins[next_text].y);
      cairo_set_source_rgba(cr, 0, 0, 0, 1);
      pango_cairo_show_layout(cr, layouts[next_text]);
      ++next_text;
    } else if (const auto* s = std::get_if<PaintSvg>(&p)) {
      cairo_rectangle(cr, s->bounds.origin.x, s->bounds.origin.y, s->bounds.size.width,
                      s->bounds.size.height);
      // Icons fill their bounds with whichever source colour was set last.
      cairo_fill(cr);
    }
  }
}

// The window's primitives with bare Cairo: rounded quads, one Pango layout
// per text (shaped once, outside the loop), a filled square per icon.
void BM_BareCairoSamePrimitives(benchmark::State& state) {
  TestApp t;
  use_real_text(t);
  const int rows = static_cast<int>(state.range(0));
  auto win = open(t, [rows] { return window_tree(rows); });
  const Scene& scene = t.window(win).scene();
  // The surface matches the 1200 by 800 window.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 800);
  cairo_t* cr = cairo_create(surface);
  std::vector<PangoLayout*> layouts;
  std::vector<Point> origins;
  for (const Primitive& p : scene.primitives()) {
    if (const auto* text = std::get_if<PaintText>(&p)) {
      PangoLayout* layout = pango_cairo_create_layout(cr);
      pango_layout_set_text(layout, text->line->line.text.c_str(), -1);
      // Every layout uses the same font description, not each primitive's own size.
      PangoFontDescription* font = pango_font_description_from_string("Geist 10");
      pango_layout_set_font_description(layout, font);
      pango_font_description_free(font);
      layouts.push_back(layout);
      origins.push_back(text->origin);
    }
  }
  // One untimed pass fills Pango's glyph caches before timing starts.
  paint_bare(cr, scene, layouts, origins);  // Pango's glyph caches
  for (auto _ : state) {
    paint_bare(cr, scene, layouts, origins);
    // The surface is flushed so Cairo's drawing has reached the pixel data before that data is
    // read.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  // Each layout, the context and the surface are released once the loop ends.
  for (PangoLayout* l : layouts) g_object_unref(l);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_BareCairoSamePrimitives)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
