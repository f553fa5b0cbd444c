// The notes window's list: one wheel step and the frame it causes, with the
// real main view over 10,000 notes, beside its floor, a bare uniform list of
// 10,000 plain rows scrolled the same way in the same kind of window.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "app/testing/app_fixture.h"
#include "store/data_dir.h"
#include "ui/element.h"
#include "ui/headless/test_app.h"

namespace {

using namespace vorn;

// The app test support, outside a test run.
class NotesWindow final : public app::testing::AppFixture {
 public:
  NotesWindow() {
    // Opening the store first creates the schema, so the raw connection below writes into tables
    // that already exist.
    auto first = store();  // makes the schema
    sqlite3* db = nullptr;
    sqlite3_open((store::data_dir() / "vorn.db").c_str(), &db);
    // A recursive query numbers rows 1 to 10,000 and inserts one note for each, with the section
    // rotating by i % 3 so each section gets about a third of the notes.
    sqlite3_exec(db,
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                 "INSERT INTO items (text, section, created_at) SELECT "
                 "'Note ' || i || char(10) || 'milk and more words to fill a line of snippet', "
                 "CASE i % 3 WHEN 0 THEN 'clipped' WHEN 1 THEN 'work' ELSE 'notes' END, "
                 "'2026-03-07T09:05:00Z' FROM n",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The main view is opened and drawn after the rows exist, so its list holds all 10,000 notes
    // before timing starts.
    open_main();
    draw();
  }
  // An empty TestBody lets the fixture be constructed directly, with no test run around it.
  void TestBody() override {}
  ui::TestApp& test_app() { return t; }
  ui::AnyWindowHandle window() const { return main; }
};

// Scrolls back and forth so every step moves the list.
template <class Offset>
void wheel_steps(benchmark::State& state, ui::TestApp& t, ui::AnyWindowHandle win, ui::Point at,
                 Offset offset) {
  // Negative dy grows the offset here; the sign flips above 500 steps of 37 px (18,500) and below
  // 10 steps (370), so no event lands at a limit where nothing would move.
  float dy = -37;
  for (auto _ : state) {
    if (offset() > 37 * 500) dy = 37;
    if (offset() < 37 * 10) dy = -37;
    t.app().dispatch_pointer(win, ui::ScrollWheelEvent{at, ui::Point{0, dy}});
    // Only windows marked dirty by the wheel event are drawn, so each iteration times one event
    // and the frame it causes.
    t.app().draw_dirty_windows();
  }
}

void BM_NotesListWheelStep(benchmark::State& state) {
  NotesWindow notes;
  ui::TestApp& t = notes.test_app();
  // The wheel is aimed at the centre of the element named "notes", so the event reaches the list
  // and not some other element.
  const ui::Point at = t.centre_of(notes.window(), "notes");
  wheel_steps(state, t, notes.window(), at, [&] {
    // The offset is read again from the list's element state on every call.
    return t.window(notes.window()).element_state<ui::ScrollHandle>("notes").offset();
  });
}
BENCHMARK(BM_NotesListWheelStep)->Unit(benchmark::kMicrosecond);

// A root view that builds whatever `build` gives.
struct Floor {
  // Called on every render, so the tree is rebuilt each frame.
  std::function<ui::AnyElement()> build;
  ui::AnyElement render(ui::Window&, ui::Context<Floor>&) { return build(); }
};

void BM_BareUniformListWheelStep(benchmark::State& state) {
  ui::TestApp t;
  ui::ScrollHandle handle;
  auto build = [&] {
    return ui::AnyElement(ui::div().size_full().flex_col().child(
        ui::uniform_list("notes", 10'000,
                         [](std::size_t begin, std::size_t end, ui::Window&, ui::App&) {
                           std::vector<ui::AnyElement> rows;
                           for (std::size_t i = begin; i < end; ++i) {
                             // Each row is 74 px high and holds three text children, shaped like a
                             // note row but with fixed strings.
                             rows.push_back(
                                 ui::div()
                                     .id(ui::ElementId("note", static_cast<std::int64_t>(i)))
                                     .w_full()
                                     .h(74)
                                     .flex_col()
                                     .p(9)
                                     .children(ui::div().text_size(10.5f).child("clipped"),
                                               ui::div().text_size(13).child("Title"),
                                               ui::div().text_ellipsis().child("snippet")));
                           }
                           return rows;
                         })
            .track_scroll(handle)
            .flex_1()
            .min_h(0)));
  };
  auto win = t.open_window(ui::WindowOptions{.size = {1160, 780}}, [&](ui::Window&, ui::App& app) {
    return ui::AnyView(app.make<Floor>([&](ui::Context<Floor>&) { return Floor{build}; }));
  });
  if (!win) {
    state.SkipWithError("no window");
    return;
  }
  // The point lies inside the 1160 by 780 window, over the list, which fills the window.
  wheel_steps(state, t, *win, ui::Point{600, 400}, [&] { return handle.offset(); });
}
BENCHMARK(BM_BareUniformListWheelStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
