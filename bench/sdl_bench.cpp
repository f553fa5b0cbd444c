// A 1160 x 780 window frame through the SDL backend: the element tree laid out
// and painted into the window surface, and put on the window. Beside it, the
// floor: a bare Cairo fill of the window surface (and once more with
// SDL_UpdateWindowSurface).
// Without $DISPLAY SDL's dummy driver stands in (no present cost); run under
// Xvfb for the real one.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/sdl/sdl_platform.h"

namespace {

using namespace vorn::ui;

constexpr int kWidth = 1160, kHeight = 780;

void use_a_display() {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
}

struct Board {
  int frame = 0;
  AnyElement render(Window&, Context<Board>&) {
    std::vector<AnyElement> cards;
    for (int i = 0; i < 40; ++i)
      cards.push_back(div()
                          .w(260)
                          .h(64)
                          .p(9)
                          .rounded(9)
                          .bg(white())
                          .shadow({BoxShadow{fade(black(), 0.1f), {0, 1}, 3, 0}})
                          .child(text("Card " + std::to_string(i + frame % 7))));
    return div()
        .size_full()
        .bg(hsla(0, 0, 0.95f, 1))
        .flex()
        .flex_wrap()
        .gap(10)
        .p(16)
        .children(std::move(cards));
  }
};

void BM_SdlFrameRenderedPresented(benchmark::State& state) {
  use_a_display();
  auto platform = SdlPlatform::create();
  if (!platform) {
    state.SkipWithError(platform.error().message.c_str());
    return;
  }
  App app(**platform);
  std::optional<Entity<Board>> board;
  auto window = app.open_window({.size = {kWidth, kHeight}}, [&](Window&, App& a) {
    board = a.make<Board>([](Context<Board>&) { return Board{}; });
    return AnyView(*board);
  });
  if (!window) {
    state.SkipWithError(window.error().message.c_str());
    return;
  }
  for (int i = 0; i < 20; ++i) (*platform)->run_once(app, std::chrono::milliseconds(5));
  for (auto _ : state) {
    app.update(*board, [](Board& b, Context<Board>& cx) {
      ++b.frame;
      cx.notify();
    });
    (*platform)->run_once(app, std::chrono::milliseconds(0));
  }
  state.counters["presented"] = static_cast<double>((*platform)->presented_frames());
}
BENCHMARK(BM_SdlFrameRenderedPresented)->Unit(benchmark::kMillisecond);

// The floor: the same pixels filled by Cairo straight into the window
// surface, with nothing between.
void bare_fill(benchmark::State& state, bool present) {
  use_a_display();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("floor", 0, 0, kWidth, kHeight, 0);
  SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!target || target->w != kWidth || target->h != kHeight) {
    state.SkipWithError(target ? "the window surface has another size" : SDL_GetError());
  } else {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels),
                                            CAIRO_FORMAT_ARGB32, kWidth, kHeight, target->pitch);
    int n = 0;
    for (auto _ : state) {
      cairo_t* cr = cairo_create(surface);
      cairo_set_source_rgb(cr, 0.95, 0.95, (n++ % 7) / 7.0);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      if (present) SDL_UpdateWindowSurface(window);
    }
    cairo_surface_destroy(surface);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_BareCairoFillIntoWindowSurface(benchmark::State& state) {
  bare_fill(state, false);
}
BENCHMARK(BM_BareCairoFillIntoWindowSurface)->Unit(benchmark::kMillisecond);

void BM_BareCairoFillAndUpdateWindowSurface(benchmark::State& state) {
  bare_fill(state, true);
}
BENCHMARK(BM_BareCairoFillAndUpdateWindowSurface)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
