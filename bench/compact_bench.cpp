// A frame of the compact panel holding 200 cards (the most it builds) on the
// headless backend with the fixed-advance shaper, beside its floor: the bare
// layout engine on a tree of the same shape (wrapper, card, body, preview
// text, select box and delete button per card, under the list and composer).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/vorn.h"
#include "platform/integration.h"
#include "platform/testing/ui_desktop.h"
#include "platform/ui_app_windows.h"
#include "store/settings.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace vorn;

// d, windows and integration are built before this body runs, so HOME is set only after them;
// stores are opened later, through the open_store lambdas.
struct CompactWindow {
  CompactWindow() {
    home = fs::temp_directory_path() / ("vorn-compact-bench-" + std::to_string(getpid()));
    fs::remove_all(home);
    setenv("HOME", home.c_str(), 1);
    // Settings are written before the store opens and before the window, so the window starts
    // welcomed and not expanded.
    store::update_settings([](store::Settings& s) {
      s.welcomed = true;
      s.expanded = false;
    });
    auto s = store::store_open(d.t.clock());
    if (!s) std::abort();
    // 220 notes, more than the 200 cards the panel builds, so the panel reaches that limit.
    for (int i = 0; i < 220; ++i) {
      (void)store::add_item(*s,
                            "Note " + std::to_string(i) +
                                ". A capture with **some** emphasis and a link to example.com",
                            "clipped");
    }
    // 380 by 720, the size the floor below lays out at.
    auto opened =
        d.t.open_window(ui::WindowOptions{.title = "Vorn", .size = {380, 720}, .app_id = "vorn"},
                        [this](ui::Window& w, ui::App& app) {
                          auto view = app.make<app::Vorn>(
                              [&](app::Vorn::Context& cx) { return app::Vorn(w, cx, services()); });
                          return ui::AnyView(view);
                        });
    if (!opened) std::abort();
    window = *opened;
  }
  ~CompactWindow() { fs::remove_all(home); }

  app::VornServices services() {
    auto toast = [](std::string_view) {};
    // Each call opens the store again under the test clock.
    auto open_store = [this] { return store::store_open(d.t.clock()); };
    return app::VornServices{
        .integration = integration,
        .open_store = open_store,
        .clip = std::make_shared<const drawer::ClipServices>(
            drawer::default_clip_services(d.t.app(), toast)),
        .pins = pin::PinServices{.toast = toast, .open_store = open_store, .app_windows = windows},
    };
  }

  fs::path home;
  platform::testing::UiDesktop d;
  // Declared after d so d.t.app() exists; integration follows so it can take &windows.
  platform::UiAppWindows windows{d.t.app()};
  platform::Integration integration{
      d.desktop(&windows), {.open_store = [this] { return store::store_open(d.t.clock()); }}};
  ui::AnyWindowHandle window;
};

void BM_CompactPanelFrame(benchmark::State& state) {
  CompactWindow w;
  ui::Window& window = w.d.t.window(w.window);
  // One frame per iteration: a refresh of the view, then a draw of the dirty windows.
  for (auto _ : state) {
    window.refresh();
    w.d.t.app().draw_dirty_windows();
  }
  // Nodes in the window's layout engine after the last frame, to set beside the floor's count.
  state.counters["nodes"] = static_cast<double>(window.layout_engine().node_count());
}
BENCHMARK(BM_CompactPanelFrame)->Unit(benchmark::kMillisecond);

// The floor: the layout engine alone on boxes of the compact panel's shape,
// texts measured at a fixed advance.
void BM_CompactLayoutOnly(benchmark::State& state) {
  // A measure function that ignores known sizes and available space and always reports width by
  // height.
  auto measured = [](float width, float height) {
    return [width, height](std::optional<float>, std::optional<float>, ui::AvailableSpace,
                           ui::AvailableSpace) {
      return ui::Size{width, height};
    };
  };
  std::size_t nodes = 0;
  for (auto _ : state) {
    // The engine and every node are made again in each iteration, so building the tree is timed
    // along with compute.
    ui::LayoutEngine engine;
    ui::Style wrap, card, body, preview, select, control, column, list;
    card.padding = {ui::px(11), ui::px(14), ui::px(11), ui::px(14)};
    card.gap_size = {10, 10};
    card.align_items = ui::AlignItems::start;
    body.direction = ui::FlexDirection::column;
    body.grow = 1;
    // Grow 1 with basis 0 and min width 0 lets the body take what select and control leave and
    // shrink below its text's width.
    body.basis = ui::px(0);
    body.min_width = ui::px(0);
    preview.overflow_y = ui::Overflow::hidden;
    // A fixed 16 by 16 box that never shrinks.
    select.width = select.height = ui::px(16);
    select.shrink = 0;
    control.shrink = 0;
    list.direction = ui::FlexDirection::column;
    list.gap_size = {8, 8};
    list.grow = 1;
    list.min_height = ui::px(0);
    list.overflow_y = ui::Overflow::scroll;
    column.direction = ui::FlexDirection::column;
    std::vector<ui::LayoutId> cards;
    // Each card adds 8 nodes (text, preview, body, select, measured leaf, control, card, wrap), so
    // 200 cards make 1,600, plus list and root for 1,602.
    for (int i = 0; i < 200; ++i) {
      const ui::LayoutId text = engine.add_measured({}, measured(300, 36));
      const ui::LayoutId p = engine.add_node(preview, std::vector{text});
      const ui::LayoutId b = engine.add_node(body, std::vector{p});
      const ui::LayoutId s = engine.add_node(select, {});
      const ui::LayoutId x =
          engine.add_node(control, std::vector{engine.add_measured({}, measured(8, 16))});
      const ui::LayoutId c = engine.add_node(card, std::vector{b, s, x});
      cards.push_back(engine.add_node(wrap, std::vector{c}));
    }
    const ui::LayoutId l = engine.add_node(list, cards);
    const ui::LayoutId root = engine.add_node(column, std::vector{l});
    // Laid out at the panel's 380 by 720.
    engine.compute(root, ui::Size{380, 720});
    benchmark::DoNotOptimize(engine.bounds(root));
    nodes = engine.node_count();
  }
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_CompactLayoutOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
