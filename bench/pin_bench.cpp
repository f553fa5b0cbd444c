// One poll round of 20 pinned-note windows whose notes did not change: each
// window reads its note and compares it with its editor's text. The floor is
// the 20 bare reads (item_text_checked on 20 connections of their own). The
// "redraws" counter is the number of windows such rounds drew again: none.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pin/pin.h"
#include "platform/ui_app_windows.h"
#include "store/store.h"
#include "ui/headless/test_app.h"

namespace {

using namespace vorn;
namespace fs = std::filesystem;

constexpr int kWindows = 20;

// A HOME of its own for the benchmark's store, removed at exit.
class BenchHome {
 public:
  BenchHome() {
    std::string pattern = (fs::temp_directory_path() / "vorn-pin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
  }
  ~BenchHome() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  fs::path path_;
};

// kWindows notes of a few lines each; their ids.
std::vector<std::int64_t> add_notes() {
  static const BenchHome home;
  auto s = store::store_open();
  if (!s) std::abort();
  std::vector<std::int64_t> ids;
  for (int i = 0; i < kWindows; ++i) {
    const std::string text = "# Note " + std::to_string(i) +
                             "\n- [ ] milk\n- [x] **fresh** bread\nAsk ==Sam== about the jam\n";
    if (!store::add_item(*s, text, "notes")) std::abort();
    const auto id = store::last_item_id(*s);
    if (!id || !store::set_pinned(*s, *id, true)) std::abort();
    ids.push_back(*id);
  }
  return ids;
}

void BM_PinPollRoundOfUnchangedNotes(benchmark::State& state) {
  const std::vector<std::int64_t> ids = add_notes();
  ui::TestApp t;
  platform::UiAppWindows windows(t.app());
  const pin::PinServices services{
      .toast = [](std::string_view) {},
      .open_store = [] { return store::store_open(); },
      .app_windows = windows,
  };
  for (std::int64_t id : ids) pin::open_pin_window_for(t.app(), services, id);
  t.run_until_parked();
  std::vector<ui::Entity<pin::Pin>> pins;
  for (std::int64_t id : ids) pins.push_back(*pin::pin_window_for(t.app(), id));

  std::size_t redraws = 0;
  for (auto _ : state) {
    for (const auto& p : pins) {
      t.app().update(p, [](pin::Pin& view, pin::Pin::Context& cx) { view.sync_pin(cx); });
    }
    redraws += t.app().draw_dirty_windows();
  }
  state.counters["windows"] = static_cast<double>(pins.size());
  state.counters["redraws"] = static_cast<double>(redraws);
}
BENCHMARK(BM_PinPollRoundOfUnchangedNotes);

void BM_Floor_TwentyBareReads(benchmark::State& state) {
  const std::vector<std::int64_t> ids = add_notes();
  std::vector<store::Store> stores;
  for (int i = 0; i < kWindows; ++i) {
    auto s = store::store_open();
    if (!s) std::abort();
    stores.push_back(std::move(*s));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto text = store::item_text_checked(stores[i], ids[i]);
      benchmark::DoNotOptimize(text);
    }
  }
}
BENCHMARK(BM_Floor_TwentyBareReads);

}  // namespace

BENCHMARK_MAIN();
