// The program a user starts, measured from outside: `vorn` as a child on a
// private Xvfb with openbox, on a HOME of its own whose store holds 100,000
// notes, each figure beside its floor in the same run.
//
//   BM_exec_to_first_paint    exec to the first frame on the main window that
//                             shows more than one colour (seen through
//                             XDamage); ten warm starts, read the median
//   BM_resident_after_start   VmRSS a second after the window is painted and still
//   BM_idle_cpu               utime + stime over 10 s with the window open and
//                             nothing happening, and the frames drawn meanwhile;
//                             in the notes window and in the compact panel
//   BM_hotkey_to_note_and_toast  Super+Ctrl+C over an editor that owns PRIMARY
//                             to the note stored and the toast painted
//
// The floor of the first three (the `bare_sdl` cases) is this binary run again
// with --bare-sdl-window: an SDL window that paints one Cairo frame into its
// window surface. The hotkey's floors are the bare PRIMARY read and the bare
// SQLite insert of the note.

#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <sqlite3.h>

#include "base/process.h"
#include "base/time.h"
#include "bench_floors.h"
#include "bench_stores.h"
#include "main/testing/desktop_probe.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/testing/helper_client.h"
#include "store/data_dir.h"
#include "store/detail/sql_texts.h"
#include "store/settings.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;
using namespace vorn;
using namespace std::chrono_literals;
using Moment = std::chrono::steady_clock::time_point;
using os::testing::XvfbSession;

constexpr int kNotes = 100'000;
constexpr int kScreenWidth = 1280, kScreenHeight = 800;
constexpr std::string_view kBareFlag = "--bare-sdl-window";
constexpr auto kIdleTime = 10s;

Moment now() {
  return std::chrono::steady_clock::now();
}

double to_ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// ---- The floor program --------------------------------------------------------------

// The least a program does to show a drawn window: SDL's window surface (put
// on the window without OpenGL), one Cairo frame painted into it, shown again
// when the window is exposed.
int run_bare_sdl_window() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  // The size and frame of the program's notes window, which fills the screen.
  SDL_Window* window =
      SDL_CreateWindow("", 0, 0, kScreenWidth, kScreenHeight, SDL_WINDOW_BORDERLESS);
  if (window == nullptr) return 1;
  auto paint = [window] {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_RGB24, surface->w, surface->h,
        surface->pitch);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0.11, 0.11, 0.12);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_rectangle(cr, 40, 40, 320, 64);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    SDL_UpdateWindowSurface(window);
  };
  paint();
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      paint();
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

// ---- Looking from outside -------------------------------------------------------------

// What another client sees of a window.
struct Seen {
  std::optional<pid_t> pid;
  std::string class_name;
  bool viewable = false;
  bool override_redirect = false;
  int width = 0, height = 0;
};

Seen look_at(Display* d, unsigned long w) {
  Seen seen;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1) seen.pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
    XFree(data);
  }
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint) != 0) {
    if (hint.res_class != nullptr) seen.class_name = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, w, &a) != 0) {
    seen.viewable = a.map_state == IsViewable;
    seen.override_redirect = a.override_redirect != 0;
    seen.width = a.width;
    seen.height = a.height;
  }
  return seen;
}

// Whether the viewable window `w` shows more than one colour where it is on
// the screen: drawn content, not a cleared background.
bool shows_content(Display* d, unsigned long w, const Seen& seen) {
  if (!seen.viewable) return false;
  int x = 0, y = 0;
  ::Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  const int x0 = std::max(0, -x), y0 = std::max(0, -y);
  const int x1 = std::min(seen.width, kScreenWidth - x),
            y1 = std::min(seen.height, kScreenHeight - y);
  if (x1 <= x0 || y1 <= y0) return false;
  XImage* image = XGetImage(d, w, x0, y0, static_cast<unsigned>(x1 - x0),
                            static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long first = XGetPixel(image, 0, 0) & 0xffffff;
  bool varied = false;
  for (int row = 0; row < y1 - y0 && !varied; row += 2) {
    for (int col = 0; col < x1 - x0; col += 2) {
      if ((XGetPixel(image, col, row) & 0xffffff) != first) {
        varied = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return varied;
}

// Drawing on top-level windows as another client sees it: every window made on
// the root gets a damage report, read off a connection of this watcher's own.
class DrawWatch {
 public:
  explicit DrawWatch(const std::string& display_name)
      : display_(XOpenDisplay(display_name.c_str())) {
    int error_base = 0;
    if (display_ == nullptr || !XDamageQueryExtension(display_, &damage_event_, &error_base)) {
      std::abort();
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  DrawWatch(const DrawWatch&) = delete;
  DrawWatch& operator=(const DrawWatch&) = delete;
  ~DrawWatch() { XCloseDisplay(display_); }

  Display* display() const { return display_; }

  // Handles what the server has sent, waiting until `until` for the first
  // event; calls `drawn` with each window drawn on and the moment that was read.
  void pump(Moment until, const std::function<void(unsigned long, Moment)>& drawn) {
    if (XPending(display_) == 0) {
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now()).count();
      if (left > 0) poll(&fd, 1, static_cast<int>(left));
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      const Moment when = now();
      if (event.type == CreateNotify) {
        // The server drops the damage object with its window.
        XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
      } else if (event.type == damage_event_ + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        XDamageSubtract(display_, damage.damage, 0, 0);
        drawn(damage.drawable, when);
      }
    }
  }
  // Handles events for `time`, telling none.
  void drain(std::chrono::milliseconds time) {
    const Moment until = now() + time;
    while (now() < until) pump(until, [](unsigned long, Moment) {});
  }

 private:
  Display* display_;
  int damage_event_ = 0;
};

// ---- The world the programs run in ----------------------------------------------------

// The program and its layout (the settings' "expanded"), or the floor.
enum class Program { vorn, vorn_compact, bare_sdl };

// One private X server with a window manager, an editor to own PRIMARY, and a
// temporary HOME holding a copy of the generated 100,000-note store.
class World {
 public:
  World() {
    bench::use_store_of(kNotes);
    const fs::path generated = store::data_dir();
    std::string pattern = (fs::temp_directory_path() / "vorn-desktop-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    home_ = pattern;
    setenv("HOME", home_.c_str(), 1);
    fs::create_directories(store::data_dir());
    for (const char* file : {"vorn.db", "vorn.db-wal"}) {
      if (fs::exists(generated / file)) fs::copy_file(generated / file, store::data_dir() / file);
    }
    write_settings(true);

    auto session = XvfbSession::start({.width = kScreenWidth, .height = kScreenHeight});
    if (!session) std::abort();
    session_ = std::move(*session);
    watch_ = std::make_unique<DrawWatch>(session_->display_name());
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  ~World() {
    editor_.reset();
    watch_.reset();
    session_.reset();
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  XvfbSession& session() { return *session_; }
  DrawWatch& watch() { return *watch_; }
  // The editor, started at the first call: its window stays out of the way
  // of the start-up figures, where it would show through a window not yet drawn.
  os::x11::testing::HelperClient& editor() {
    if (!editor_) {
      auto editor = os::x11::testing::HelperClient::start(
          session_->display_name(), {.instance = "gedit", .class_name = "Gedit", .pid = 6001});
      if (!editor) std::abort();
      editor_ = std::move(*editor);
    }
    return *editor_;
  }
  fs::path database() const { return store::data_dir() / "vorn.db"; }

  // A program started and drawn: the child and how long from its exec to its
  // first frame with content.
  struct Started {
    Child child;
    std::chrono::steady_clock::duration to_first_paint{};
  };

  // Starts `program` and waits (up to 20 s) for the first frame with content
  // on a window of its own; none when it did not start or draw.
  std::optional<Started> start(Program program) {
    if (program != Program::bare_sdl) write_settings(program == Program::vorn);
    watch_->drain(0ms);
    const Moment exec = now();
    auto child = program != Program::bare_sdl
                     ? main_testing::start_vorn(
                           {.display = session_->display_name(), .executable = VORN_EXECUTABLE})
                     : spawn({self_path(), std::string(kBareFlag)},
                             {.stdin_mode = Stdio::null,
                              .stdout_mode = Stdio::inherit,
                              .stderr_mode = Stdio::inherit,
                              .set_env = {session_->display_env()},
                              .unset_env = {"DBUS_SESSION_BUS_ADDRESS"}});
    if (!child) return std::nullopt;
    const pid_t pid = child->pid();
    std::optional<Moment> painted;
    const Moment deadline = exec + 20s;
    while (!painted && now() < deadline) {
      watch_->pump(deadline, [&](unsigned long w, Moment when) {
        if (painted) return;
        const Seen seen = look_at(watch_->display(), w);
        if (seen.pid == pid && !seen.override_redirect && shows_content(watch_->display(), w, seen))
          painted = when;
      });
    }
    if (!painted) return std::nullopt;
    return Started{std::move(*child), *painted - exec};
  }

  // Waits until the window manager shows `started`'s window and it holds
  // still (two looks 100 ms apart agree); whether it did.
  bool wait_settled(const Started& started) {
    std::optional<main_testing::ClientWindow> window;
    XvfbSession::wait_until([&] {
      auto windows = main_testing::windows_of(session_->display(), started.child.pid());
      if (!windows.empty()) window = windows.back();
      return window.has_value();
    });
    return window && main_testing::wait_painted(session_->display(), *window);
  }

  // Ends `started` and waits until the window manager has let its windows go.
  void stop(Started& started) {
    const pid_t pid = started.child.pid();
    { Child gone = std::move(started.child); }  // killed and reaped
    XvfbSession::wait_until(
        [&] { return main_testing::windows_of(session_->display(), pid).empty(); });
    watch_->drain(100ms);
  }

  static void set_self_path(std::string path) { self_path() = std::move(path); }

 private:
  // A user who has been welcomed and has just checked for updates, in the
  // notes window or the compact panel.
  static void write_settings(bool expanded) {
    store::Settings settings = store::default_settings();
    settings.welcomed = true;
    settings.expanded = expanded;
    settings.update_checked = stored_time_now(system_clock());
    store::save_settings(settings);
  }

  static std::string& self_path() {
    static std::string path;
    return path;
  }

  fs::path home_;
  std::unique_ptr<XvfbSession> session_;
  std::unique_ptr<DrawWatch> watch_;
  std::unique_ptr<os::x11::testing::HelperClient> editor_;
};

World& world() {
  static World w;
  return w;
}

// The numbers of /proc/PID/status named `field` ("VmRSS"), in KiB; 0 when absent.
double status_kib(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::stod(line.substr(field.size() + 1));
    }
  }
  return 0;
}

// utime + stime of `pid` from /proc/PID/stat, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which may hold blanks, start at its ')'.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i >= 14) ticks += std::stoll(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// ---- Start-up -------------------------------------------------------------------------

void BM_exec_to_first_paint(benchmark::State& state, Program program) {
  World& w = world();
  // Warm: the program's files are in the page cache before the first count.
  static bool warmed[3] = {};
  if (!std::exchange(warmed[static_cast<int>(program)], true)) {
    if (auto started = w.start(program)) w.stop(*started);
  }
  for (auto _ : state) {
    auto started = w.start(program);
    if (!started) {
      state.SkipWithError("no painted window");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(started->to_first_paint).count());
    w.stop(*started);
  }
}
// The options of each pair, set once so the program and its floor are measured alike.
void ten_starts(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(10)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
      benchmark::kMillisecond);
}
void one_start(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_exec_to_first_paint, vorn, Program::vorn)->Apply(ten_starts);
BENCHMARK_CAPTURE(BM_exec_to_first_paint, bare_sdl, Program::bare_sdl)->Apply(ten_starts);

void BM_resident_after_start(benchmark::State& state, Program program) {
  World& w = world();
  for (auto _ : state) {
    auto started = w.start(program);
    if (!started || !w.wait_settled(*started)) {
      state.SkipWithError("no painted window");
      break;
    }
    const pid_t pid = started->child.pid();
    w.watch().drain(1000ms);  // past the main window's first poll
    state.counters["rss_MiB"] = status_kib(pid, "VmRSS") / 1024;
    state.counters["anon_MiB"] = status_kib(pid, "RssAnon") / 1024;
    state.counters["file_MiB"] = status_kib(pid, "RssFile") / 1024;
    w.stop(*started);
  }
}
BENCHMARK_CAPTURE(BM_resident_after_start, vorn, Program::vorn)->Apply(one_start);
BENCHMARK_CAPTURE(BM_resident_after_start, bare_sdl, Program::bare_sdl)->Apply(one_start);

// The CPU the program takes while it only shows its window, and the frames it
// draws meanwhile (damage reports on its windows).
void BM_idle_cpu(benchmark::State& state, Program program) {
  World& w = world();
  for (auto _ : state) {
    auto started = w.start(program);
    if (!started || !w.wait_settled(*started)) {
      state.SkipWithError("no painted window");
      break;
    }
    const pid_t pid = started->child.pid();
    w.watch().drain(1000ms);  // what the start left to do
    std::unordered_map<unsigned long, bool> ours;
    int frames = 0;
    const double before = cpu_seconds(pid);
    const Moment until = now() + kIdleTime;
    while (now() < until) {
      w.watch().pump(until, [&](unsigned long window, Moment) {
        auto [it, added] = ours.try_emplace(window, false);
        if (added) it->second = look_at(w.watch().display(), window).pid == pid;
        frames += it->second;
      });
    }
    const double used = cpu_seconds(pid) - before;
    state.counters["cpu_percent"] = 100 * used / std::chrono::duration<double>(kIdleTime).count();
    state.counters["frames"] = frames;
    w.stop(*started);
  }
}
BENCHMARK_CAPTURE(BM_idle_cpu, vorn, Program::vorn)->Apply(one_start);
// The compact panel opens with its composer focused: the caret blinks.
BENCHMARK_CAPTURE(BM_idle_cpu, vorn_compact, Program::vorn_compact)->Apply(one_start);
BENCHMARK_CAPTURE(BM_idle_cpu, bare_sdl, Program::bare_sdl)->Apply(one_start);

// ---- The capture hotkey ---------------------------------------------------------------

// The newest note's id, through a read-only connection.
class NewestNote {
 public:
  explicit NewestNote(const fs::path& database) {
    sqlite3_open_v2(database.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v2(db_, "SELECT coalesce(max(id), 0) FROM items", -1, &stmt_, nullptr);
  }
  NewestNote(const NewestNote&) = delete;
  NewestNote& operator=(const NewestNote&) = delete;
  ~NewestNote() {
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  int64_t id() {
    int64_t id = 0;
    if (sqlite3_step(stmt_) == SQLITE_ROW) id = sqlite3_column_int64(stmt_, 0);
    sqlite3_reset(stmt_);
    return id;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Whether a toast of the program shows now.
bool toast_showing(Display* d) {
  auto toasts = main_testing::override_redirect_windows(d);
  return std::any_of(toasts.begin(), toasts.end(),
                     [](const main_testing::ClientWindow& t) { return t.class_name == "Vorn"; });
}

void BM_hotkey_to_note_and_toast(benchmark::State& state) {
  World& w = world();
  auto started = w.start(Program::vorn);
  if (!started || !w.wait_settled(*started) || !w.editor().activate()) {
    state.SkipWithError("no painted window or no active editor");
    return;
  }
  NewestNote newest(w.database());
  const int64_t generated_last = newest.id();
  Display* d = w.watch().display();
  double to_note_ms = 0, to_toast_ms = 0;
  int n = 0, timed = 0;
  // One capture first: the toast window is made by the first toast.
  for (bool warm_up = true;; warm_up = false) {
    if (!warm_up && !state.KeepRunning()) break;
    if (!w.editor().own("PRIMARY", "captured line " + std::to_string(n++))) std::abort();
    XvfbSession::wait_until([&] { return !toast_showing(w.session().display()); });
    w.watch().drain(50ms);
    const int64_t before = newest.id();
    const Moment pressed = now();
    w.session().key_combo({XK_Control_L, XK_Super_L, XK_c});
    std::optional<Moment> stored, toasted;
    const Moment deadline = pressed + 5s;
    while ((!stored || !toasted) && now() < deadline) {
      w.watch().pump(std::min(deadline, now() + 1ms), [&](unsigned long window, Moment when) {
        if (toasted) return;
        const Seen seen = look_at(d, window);
        if (seen.override_redirect && seen.class_name == "Vorn" && shows_content(d, window, seen))
          toasted = when;
      });
      if (!stored && newest.id() > before) stored = now();
    }
    if (!stored || !toasted) {
      state.SkipWithError(!stored ? "no note stored" : "no toast shown");
      break;
    }
    if (warm_up) continue;
    state.SetIterationTime(
        std::chrono::duration<double>(std::max(*stored, *toasted) - pressed).count());
    to_note_ms += to_ms(*stored - pressed);
    to_toast_ms += to_ms(*toasted - pressed);
    ++timed;
  }
  if (timed > 0) {
    state.counters["to_note_ms"] = to_note_ms / timed;
    state.counters["to_toast_ms"] = to_toast_ms / timed;
  }
  w.stop(*started);
  bench::remove_notes_after(w.database(), generated_last);
}
BENCHMARK(BM_hotkey_to_note_and_toast)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A floor: XConvertSelection of PRIMARY as UTF8_STRING from the editor, and the property read.
void BM_bare_primary_read_floor(benchmark::State& state) {
  World& w = world();
  if (!w.editor().own("PRIMARY", "captured line")) std::abort();
  vorn::bench::run_bare_primary_read(state, w.session().display_name());
}
BENCHMARK(BM_bare_primary_read_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A floor: the note's insert on a bare connection to the 100,000-note store,
// opened with the store's flags and pragmas and closed after it.
void BM_bare_note_insert_floor(benchmark::State& state) {
  World& w = world();
  const std::string db_path = w.database().string();
  const int64_t generated_last = NewestNote(w.database()).id();
  const std::string created = stored_time_now(system_clock());
  int n = 0;
  for (auto _ : state) {
    if (!bench::bare_captured_insert(db_path, "captured line " + std::to_string(n++), created,
                                     "Gedit", std::nullopt, std::nullopt)) {
      state.SkipWithError("insert failed");
    }
  }
  bench::remove_notes_after(w.database(), generated_last);
}
BENCHMARK(BM_bare_note_insert_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == kBareFlag) return run_bare_sdl_window();
  World::set_self_path(fs::read_symlink("/proc/self/exe").string());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
