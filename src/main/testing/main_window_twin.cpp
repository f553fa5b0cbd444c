/*
 * Builds a headless copy of the program's main view on a snapshot of the current HOME's data so
 * that tests can find where elements are drawn. TwinHome copies the database and settings into a
 * folder of its own and moves HOME there for the twin's whole life. State then builds the headless
 * desktop, the integration and the services that the main view is given. Every store the twin
 * opens is read under that HOME. MainWindowTwin opens the view at the requested size and answers
 * questions about element boxes, drawing first so that the answers match the latest frame.
 */
#include "main/testing/main_window_twin.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>

#include "app/vorn.h"
#include "base/env.h"
#include "drawer/clip.h"
#include "platform/integration.h"
#include "platform/testing/ui_desktop.h"
#include "platform/ui_app_windows.h"
#include "store/data_dir.h"
#include "store/store.h"
#include "ui/assets/embedded_assets.h"
#include "ui/testing/showcase_scene.h"

namespace vorn::main_testing {
namespace {

namespace fs = std::filesystem;

// A consistent copy of a database another process may be writing (WAL and all).
void copy_database(const fs::path& from, const fs::path& to) {
  sqlite3* db = nullptr;
  // Opened read-only, so the source database the running program is writing is never changed.
  if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    std::string quoted;
    // Single quotes in the target path are doubled so that the path stays one SQL string literal.
    for (char c : to.string()) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // The copy waits up to 5000 ms for a lock held by the other process instead of failing at
    // once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, ("VACUUM INTO '" + quoted + "'").c_str(), nullptr, nullptr, nullptr);
  }
  // Called whether or not the open succeeded, because sqlite3_open_v2 can hand back a handle even
  // when it fails.
  sqlite3_close(db);
}

// Points HOME at a folder of its own holding a copy of the current HOME's
// data, and back again when dropped.
class TwinHome final {
 public:
  TwinHome() : real_(env_get("HOME").value_or("/tmp")) {
    // The counter gives each twin in the process its own folder, twin-0, twin-1 and so on, under
    // the real HOME.
    static std::atomic<int> counter = 0;
    const fs::path from = store::data_dir();
    const fs::path home = fs::path(real_) / ("twin-" + std::to_string(counter++));
    setenv("HOME", home.c_str(), 1);
    // data_dir is read before and after HOME changes. That order yields the source directory first
    // and then the twin's copy of it.
    const fs::path to = store::data_dir();
    fs::create_directories(to);
    std::error_code ec;
    if (fs::exists(from / "vorn.db")) copy_database(from / "vorn.db", to / "vorn.db");
    // A missing settings file is ignored through ec, so the twin then starts from no settings.
    fs::copy_file(from / "settings.json", to / "settings.json", ec);
  }
  TwinHome(const TwinHome&) = delete;
  TwinHome& operator=(const TwinHome&) = delete;
  ~TwinHome() { setenv("HOME", real_.c_str(), 1); }

 private:
  std::string real_;
};

}  // namespace

// Members are built in the order declared here and dropped in reverse. home comes first, so HOME
// points at the copy before anything opens a store and is restored only after everything else is
// gone.
struct MainWindowTwin::State {
  TwinHome home;
  platform::testing::UiDesktop d;
  // Declared after d, because it needs d's app while it is being constructed.
  platform::UiAppWindows app_windows{d.t.app()};
  platform::Integration integration{d.desktop(&app_windows),
                                    {.open_store = [this] { return open_store(); }}};
  ui::AnyWindowHandle main;

  Result<store::Store> open_store() { return store::store_open(d.t.clock()); }

  app::VornServices services() {
    // Toast messages are dropped, because the twin has nothing to show them on.
    auto toast = [](std::string_view) {};
    return app::VornServices{
        .integration = integration,
        .open_store = [this] { return open_store(); },
        .clip = std::make_shared<const drawer::ClipServices>(
            drawer::default_clip_services(d.t.app(), toast)),
        .pins = pin::PinServices{.toast = toast,
                                 .open_store = [this] { return open_store(); },
                                 .app_windows = app_windows},
    };
  }

  ~State() {
    // Its jobs write into its own HOME, which must still be the current one.
    (void)d.t.wait_for_background();
  }
};

MainWindowTwin::MainWindowTwin(ui::Size size) : state_(std::make_unique<State>()) {
  auto system = ui::test_support::showcase_text_system();
  // The showcase text system is used only when it can be created. Otherwise the platform keeps the
  // one it already has.
  if (system) state_->d.t.platform().use_text_system(std::move(*system));
  state_->d.t.app().set_assets(ui::embedded_assets());
  // The empty title and the "vorn" app id match the program's own main window, which
  // main_window_of tells apart by its missing title.
  auto opened =
      state_->d.t.open_window(ui::WindowOptions{.title = "", .size = size, .app_id = "vorn"},
                              [this](ui::Window& w, ui::App& a) {
                                auto view = a.make<app::Vorn>([&](app::Vorn::Context& cx) {
                                  return app::Vorn(w, cx, state_->services());
                                });
                                return ui::AnyView(view);
                              });
  if (opened) state_->main = *opened;
  // Running until parked lets the first layout and the startup work settle before any box is asked
  // for.
  state_->d.t.run_until_parked();
}

MainWindowTwin::~MainWindowTwin() = default;

ui::TestApp& MainWindowTwin::app() {
  return state_->d.t;
}

ui::AnyWindowHandle MainWindowTwin::main() const {
  return state_->main;
}

std::optional<ui::Point> MainWindowTwin::centre_of(const ui::ElementId& id) {
  return centre_of(state_->main, id);
}

std::optional<ui::Point> MainWindowTwin::centre_of(ui::AnyWindowHandle window,
                                                   const ui::ElementId& id) {
  // Drawing first makes the bounds come from a frame that includes any change since the last one.
  state_->d.t.draw(window);
  auto bounds = state_->d.t.bounds_of(window, id);
  if (!bounds) return std::nullopt;
  // For example, a box at (10,20) of size 100×40 gives the point (60,40) in the window's
  // coordinates.
  return ui::Point{bounds->origin.x + bounds->size.width / 2,
                   bounds->origin.y + bounds->size.height / 2};
}

void MainWindowTwin::click(const ui::ElementId& id) {
  state_->d.t.click(state_->main, id);
  // Running until parked lets whatever the click opens, such as a menu, be laid out before the
  // next question.
  state_->d.t.run_until_parked();
}

ui::AnyWindowHandle MainWindowTwin::newest_window() {
  const auto windows = state_->d.t.app().windows();
  // The last window in the app's list is taken as the newest. The main window stands in when the
  // list is empty.
  return windows.empty() ? state_->main : windows.back();
}

}  // namespace vorn::main_testing
