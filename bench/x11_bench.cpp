// The capture hotkey on the X11 backend, from the key press (XTest) to the
// note filed in the store, beside its floor: one bare Xlib read of the
// PRIMARY selection, the one round trip to the owner the capture must make.
// Both run under one private Xvfb with a window manager.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_floors.h"
#include "os/fake/fake_desktop.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/testing/helper_client.h"
#include "os/x11/x11_desktop.h"
#include "platform/integration.h"
#include "store/settings.h"
#include "store/store.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace vorn;
using std::chrono::milliseconds;

struct World {
  World() {
    std::string pattern = (fs::temp_directory_path() / "vorn-x11-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    setenv("HOME", home.c_str(), 1);
    auto s = os::testing::XvfbSession::start();
    if (!s) std::abort();
    session = std::move(*s);
    auto b = os::make_x11_desktop(run_loop, {.display_name = session->display_name()});
    if (!b) std::abort();
    backend = std::move(*b);
    if (!store::store_open(clock)) std::abort();
    integration = std::make_unique<platform::Integration>(
        backend->desktop(clock, status_bar, app_windows),
        platform::IntegrationOptions{.open_store = [this] {
          auto opened = store::store_open(clock);
          if (opened) ++filings;  // counted when the capture's own open happens
          return opened;
        }});
    auto h = os::x11::testing::HelperClient::start(
        session->display_name(), {.instance = "gedit", .class_name = "Gedit", .pid = 6001});
    if (!h) std::abort();
    editor = std::move(*h);
    if (!editor->activate()) std::abort();
    integration->register_hotkeys(store::Settings{});
  }
  ~World() {
    integration.reset();
    editor.reset();
    backend.reset();
    session.reset();
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  fs::path home;
  const Clock& clock = system_clock();
  ManualClock manual;  // the run loop's delays; the capture's PRIMARY path has none
  os::fake::FakeRunLoop run_loop{manual};
  os::fake::FakeStatusBar status_bar;
  os::fake::FakeAppWindows app_windows;
  std::unique_ptr<os::testing::XvfbSession> session;
  std::unique_ptr<os::X11Desktop> backend;
  std::unique_ptr<os::x11::testing::HelperClient> editor;
  std::unique_ptr<platform::Integration> integration;
  int filings = 0;
};

World& world() {
  static World w;
  return w;
}

void BM_hotkey_to_note_filed(benchmark::State& state) {
  World& w = world();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new text each time: the capture skips a repeat of the newest note.
    if (!w.editor->own("PRIMARY", "captured line " + std::to_string(n++))) std::abort();
    const int before = w.filings;
    state.ResumeTiming();
    w.session->key_combo({XK_Control_L, XK_Super_L, XK_c});
    if (!w.run_loop.run_posted_until([&] { return w.filings > before; }, milliseconds{5000})) {
      state.SkipWithError("no note filed");
      break;
    }
  }
}
BENCHMARK(BM_hotkey_to_note_filed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same capture called directly: the filing without the key press.
void BM_capture_selection_call(benchmark::State& state) {
  World& w = world();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!w.editor->own("PRIMARY", "called line " + std::to_string(n++))) std::abort();
    state.ResumeTiming();
    w.integration->capture_selection();
  }
}
BENCHMARK(BM_capture_selection_call)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: XConvertSelection of PRIMARY as UTF8_STRING and the property read.
void BM_bare_primary_read_floor(benchmark::State& state) {
  World& w = world();
  if (!w.editor->own("PRIMARY", "captured line")) std::abort();
  vorn::bench::run_bare_primary_read(state, w.session->display_name());
}
BENCHMARK(BM_bare_primary_read_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
