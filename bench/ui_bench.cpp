// Frames of the element tree on the headless backend with the fixed-advance
// shaper: a window of a few hundred elements (layout, prepaint and paint),
// the bare layout engine on a tree of the same shape as its floor, and a
// 10,000-row uniform list scrolled by a wheel step each frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/headless/test_app.h"

namespace {

using namespace vorn::ui;

// render calls build every time, so each drawn frame builds a fresh element tree.
struct Bench {
  std::function<AnyElement()> build;
  AnyElement render(Window&, Context<Bench>&) { return build(); }
};

// A notes-window-like tree: a sidebar of 20 rows, a list of `rows` cards
// with a header line, a title and a snippet, and a detail pane.
AnyElement window_tree(int rows) {
  // Twenty fixed sidebar rows, whatever rows is; only the card count changes between the 40 and 80
  // runs.
  std::vector<AnyElement> side;
  for (int i = 0; i < 20; ++i)
    side.push_back(
        div()
            .id(ElementId("folder", i))
            .h(28)
            .padding_x(10)
            .items_center()
            .gap(6)
            .children(svg("icons/folder.svg").size(14), text("Folder " + std::to_string(i))));
  // Each card nests a header row of three parts, a title clamped to two lines and a snippet, so
  // one card adds a dozen or so elements.
  std::vector<AnyElement> cards;
  for (int i = 0; i < rows; ++i) {
    cards.push_back(
        div()
            .id(ElementId("card", i))
            .flex_col()
            .gap(2)
            .p(9)
            .rounded(9)
            .hover([](StyleRefinement& s) { s.bg(white()); })
            .children(
                div().flex_row().items_center().gap(6).text_size(10.5f).children(
                    div().size(13).border(1),
                    div().flex_1().min_w(0).child(div().text_ellipsis().child("clipped")),
                    text("3m")),
                div().text_size(13).line_clamp(2).child("A title for note " + std::to_string(i)),
                div().text_size(11.5f).text_ellipsis().child(
                    "and a snippet that runs on for a while")));
  }
  // Three columns: a 220-wide sidebar, a flexible middle column whose min_w(0) lets it shrink
  // below its content, and a 420-wide detail pane. Inside the middle column, min_h(0) lets the
  // card list scroll instead of growing.
  return div().size_full().flex_row().children(
      div().w(220).h_full().flex_col().children(std::move(side)),
      div().flex_1().min_w(0).h_full().flex_col().child(
          div().id("list").flex_1().min_h(0).flex_col().overflow_y_scroll().children(
              std::move(cards))),
      div().w(420).h_full().flex_col().p(18).child(
          div().max_w(720).text_size(14.5f).line_height(23).child(
              "The body of the open note, long enough to wrap over several rows of the pane.")));
}

// The window is 1200 by 800, the same size that BM_LayoutEngineOnly hands to compute. Bench{build}
// stores its own copy of the std::function.
AnyWindowHandle open(TestApp& t, std::function<AnyElement()> build) {
  auto h = t.open_window(WindowOptions{.size = {1200, 800}}, [&](Window&, App& app) {
    return AnyView(app.make<Bench>([&](Context<Bench>&) { return Bench{build}; }));
  });
  return *h;
}

void BM_WindowFrame(benchmark::State& state) {
  TestApp t;
  const int rows = static_cast<int>(state.range(0));
  auto win = open(t, [rows] { return window_tree(rows); });
  for (auto _ : state) {
    // refresh() runs before each draw so that draw_dirty_windows has this window to lay out and
    // paint on every iteration.
    t.window(win).refresh();
    t.app().draw_dirty_windows();
  }
  // The node count is read after the last frame and reported as the size of the tree that was
  // measured.
  state.counters["elements"] = static_cast<double>(t.window(win).layout_engine().node_count());
}
BENCHMARK(BM_WindowFrame)->Arg(40)->Arg(80);

// The floor: the layout engine alone on boxes of the same count and nesting.
void BM_LayoutEngineOnly(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // The engine and every node are built inside the loop, so each iteration times node creation
    // as well as compute.
    LayoutEngine engine;
    Style leaf;
    leaf.height = px(20);
    Style row;
    row.direction = FlexDirection::column;
    row.padding = all_edges(Length(9));
    std::vector<LayoutId> cards;
    for (int i = 0; i < rows; ++i) {
      std::vector<LayoutId> parts;
      // Six 20-px leaves per card, under a column box padded by 9, all inside one root column: the
      // same count and nesting as the cards of window_tree.
      for (int k = 0; k < 6; ++k) parts.push_back(engine.add_node(leaf, {}));
      cards.push_back(engine.add_node(row, parts));
    }
    Style root;
    root.direction = FlexDirection::column;
    LayoutId r = engine.add_node(root, cards);
    engine.compute(r, Size{1200, 800});
    benchmark::DoNotOptimize(engine.bounds(r));
  }
}
BENCHMARK(BM_LayoutEngineOnly)->Arg(40)->Arg(80);

void BM_UniformListScroll(benchmark::State& state) {
  TestApp t;
  ScrollHandle handle;
  auto win = open(t, [&] {
    return div().size_full().flex_col().child(
        uniform_list("notes", 10'000,
                     [](std::size_t begin, std::size_t end, Window&, App&) {
                       std::vector<AnyElement> rows;
                       for (std::size_t i = begin; i < end; ++i) {
                         rows.push_back(div()
                                            .id(ElementId("note", static_cast<std::int64_t>(i)))
                                            .w_full()
                                            .h(74)
                                            .flex_col()
                                            .p(9)
                                            .children(div().text_size(10.5f).child("clipped"),
                                                      div().text_size(13).child("Title"),
                                                      div().text_ellipsis().child("snippet")));
                       }
                       return rows;
                     })
            .track_scroll(handle)
            .flex_1()
            .min_h(0));
  });
  // dy is set to 37 within 100 px of the maximum offset and to -37 within 100 px of the top, so
  // the wheel steps keep the list moving between its ends.
  float dy = -37;
  for (auto _ : state) {
    if (handle.offset() >= handle.max_offset() - 100) dy = 37;
    if (handle.offset() <= 100) dy = -37;
    // The point (10, 10) lies inside the list, which fills the whole window.
    t.app().dispatch_pointer(win, ScrollWheelEvent{Point{10, 10}, Point{0, dy}});
    t.app().draw_dirty_windows();
  }
}
BENCHMARK(BM_UniformListScroll);

}  // namespace

BENCHMARK_MAIN();
