// One pointer move while drawing on a full board: the move handler plus the
// snapshot a frame takes of the board (its items by handle, the stroke being
// drawn by value), on a board of 200 finished strokes of 500 points each.
// The floor appends one point to a vector, which is what the move adds.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "drawer/drawer.h"
#include "drawer/geometry.h"
#include "ui/headless/test_app.h"

namespace {

using namespace vorn;
using drawer::Drawer;

constexpr int kStrokes = 200;
constexpr int kPoints = 500;

struct Root {
  ui::AnyElement render(ui::Window&, ui::Context<Root>&) { return ui::div(); }
};

void BM_PointerMoveWhileDrawing(benchmark::State& state) {
  ui::TestApp t;
  std::optional<ui::Entity<Root>> root;
  auto win = t.open_window({}, [&](ui::Window&, ui::App& app) {
    root = app.make<Root>([](ui::Context<Root>&) { return Root{}; });
    return ui::AnyView(*root);
  });
  auto board =
      t.app().make<Drawer>([&](Drawer::Context& cx) { return Drawer(std::nullopt, *win, cx); });
  auto stroke_begin = [&] {
    t.app().update(board, [](Drawer& d, Drawer::Context& cx) { d.drawer_mouse_down({0, 0}, cx); });
  };
  for (int s = 0; s < kStrokes; ++s) {
    stroke_begin();
    t.app().update(board, [&](Drawer& d, Drawer::Context& cx) {
      for (int i = 0; i < kPoints; ++i)
        d.drawer_mouse_move({float(i), float(s)}, ui::MouseButton::left, cx);
      d.finish_stroke(cx);
    });
  }
  stroke_begin();
  int moves = 0;
  for (auto _ : state) {
    // The live stroke is restarted every kPoints moves, as a user lifts the pen.
    if (++moves == kPoints) {
      state.PauseTiming();
      t.app().update(board, [](Drawer& d, Drawer::Context&) { d.drawing.reset(); });
      stroke_begin();
      moves = 0;
      state.ResumeTiming();
    }
    drawer::DrawerSnapshot snapshot = t.app().update(board, [&](Drawer& d, Drawer::Context& cx) {
      d.drawer_mouse_move({float(moves), 1}, ui::MouseButton::left, cx);
      return drawer::snapshot_of(d);
    });
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["items"] = static_cast<double>(t.app().read(board).items->size());
}
BENCHMARK(BM_PointerMoveWhileDrawing);

void BM_Floor_AppendOnePoint(benchmark::State& state) {
  std::vector<ui::Point> points;
  points.reserve(kPoints);
  int moves = 0;
  for (auto _ : state) {
    if (++moves == kPoints) {
      points.clear();
      moves = 0;
    }
    points.push_back({float(moves), 1});
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_Floor_AppendOnePoint);

}  // namespace

BENCHMARK_MAIN();
