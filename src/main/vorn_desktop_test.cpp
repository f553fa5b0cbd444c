// The program a user starts, end to end on a private X server with a window
// manager: `vorn` runs as a child on the test's HOME, is driven through XTest
// like a user would, and is judged by what it stores and what the screen and
// the selections show. Pictures for review go to VORN_DESKTOP_PICTURES.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <functional>
#include <thread>

#include "base/process.h"
#include "base/strings.h"
#include "base/testing/test_env.h"
#include "main/testing/desktop_probe.h"
#include "main/testing/main_window_twin.h"
#include "os/testing/xvfb_session.h"
#include "store/data_dir.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/testing/store_fixture.h"
// Xlib last: its macros (None, Bool, Status) clash with the names above.
#include <X11/keysym.h>

namespace vorn::main_testing {
namespace {

using os::testing::XvfbSession;
using ::testing::ElementsAre;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

class VornDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto session = XvfbSession::start({.width = kScreenWidth, .height = kScreenHeight});
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
  }
  void TearDown() override {
    vorn_.reset();
    session_.reset();
  }

  Display* x() { return session_->display(); }

  // Writes the settings file: the defaults with `change` applied.
  static void write_settings(const std::function<void(store::Settings&)>& change) {
    store::Settings s = store::default_settings();
    change(s);
    store::save_settings(s);
  }
  static std::int64_t add_note(const std::string& text, const std::string& section = "notes") {
    auto s = store::store_open();
    EXPECT_TRUE(s.has_value());
    auto id = store::add_item_returning_id(*s, text, section);
    EXPECT_TRUE(id.has_value());
    return id.value_or(-1);
  }

  // Starts the program and waits for its main window to be drawn.
  ClientWindow start() {
    auto child = start_vorn({.display = session_->display_name()});
    EXPECT_TRUE(child.has_value()) << child.error().message;
    if (!child) return {};
    vorn_.emplace(std::move(*child));
    return main_window();
  }
  // The main window once it is mapped and drawn.
  ClientWindow main_window() {
    std::optional<ClientWindow> found;
    EXPECT_TRUE(XvfbSession::wait_until(
        [&] {
          found = main_window_of(x(), vorn_->pid());
          return found.has_value();
        },
        10s))
        << "no main window";
    if (!found) return {};
    EXPECT_TRUE(wait_painted(x(), *found));
    return *main_window_of(x(), vorn_->pid());
  }

  // Where element `id` of the main window is on the screen, by a twin laid
  // out on the program's data at the window's size; `prepare` readies the
  // twin as the test readies the program (a menu opened).
  std::optional<std::pair<int, int>> on_screen(
      const ClientWindow& window, const ui::ElementId& id,
      const std::function<void(MainWindowTwin&)>& prepare = nullptr) {
    MainWindowTwin twin({static_cast<float>(window.width), static_cast<float>(window.height)});
    if (prepare) prepare(twin);
    auto centre = twin.centre_of(id);
    if (!centre) return std::nullopt;
    return std::pair{window.x + static_cast<int>(std::lround(centre->x)),
                     window.y + static_cast<int>(std::lround(centre->y))};
  }
  // A click at a person's pace (see press_keys).
  void click_at(std::pair<int, int> at) {
    session_->move_pointer(at.first, at.second);
    std::this_thread::sleep_for(4ms);
    session_->button_down(1);
    std::this_thread::sleep_for(4ms);
    session_->button_up(1);
  }
  // Clicks at `at` inside `window` and waits for the keyboard to follow, so
  // what is typed next reaches it.
  void click_to_type(const ClientWindow& window, std::pair<int, int> at) {
    click_at(at);
    ASSERT_TRUE(wait_focused(x(), window)) << "the keyboard focus never reached the window";
  }
  // Clicks element `id` of the main window; false when the twin has no such element.
  bool click(const ClientWindow& window, const ui::ElementId& id) {
    auto at = on_screen(window, id);
    if (!at) return false;
    click_at(*at);
    return true;
  }

  // The composer's text line: level with its "+" button, in the middle of the
  // box (below the line is the box's padding, which takes no focus).
  std::optional<std::pair<int, int>> composer_line(const ClientWindow& panel) {
    auto box = on_screen(panel, "composer");
    auto plus = on_screen(panel, "plus-button");
    if (!box || !plus) return std::nullopt;
    return std::pair{box->first, plus->second};
  }

  // Saves what `window` shows as NAME.png for review.
  void save_picture(const ClientWindow& window, const std::string& name) {
    auto saved =
        save_png(grab(x(), window), std::filesystem::path(VORN_DESKTOP_PICTURES) / (name + ".png"));
    EXPECT_TRUE(saved.has_value()) << saved.error().message;
  }

  std::unique_ptr<XvfbSession> session_;
  std::optional<Child> vorn_;
};

// --- Start-up ------------------------------------------------------------------------

TEST_F(VornDesktopTest, TheFirstRunShowsTheWelcomePageCentredAndStartGivesTheSavedLayout) {
  const ClientWindow welcome = start();
  EXPECT_EQ(welcome.width, 720);
  EXPECT_EQ(welcome.height, 660);
  EXPECT_EQ(welcome.x, (kScreenWidth - 720) / 2);
  EXPECT_EQ(welcome.y, (kScreenHeight - 660) / 2);
  save_picture(welcome, "welcome");

  ASSERT_TRUE(click(welcome, "welcome-start"));
  EXPECT_TRUE(XvfbSession::wait_until([] { return store::load_settings().welcomed; }));
  // No settings file before: the default layout, the notes window, zoomed to the screen.
  std::optional<ClientWindow> notes;
  EXPECT_TRUE(XvfbSession::wait_until([&] {
    notes = main_window_of(x(), vorn_->pid());
    return notes && notes->width == kScreenWidth && notes->height == kScreenHeight;
  })) << (notes ? notes->width : 0)
      << "x" << (notes ? notes->height : 0);
}

TEST_F(VornDesktopTest, PicturesOfBothLayoutsInBothThemes) {
  add_note("Groceries\nmilk, eggs and bread", "notes");
  add_note("The article on layout engines", "clipped");
  add_note("## Quarterly plan\nShip the notes window", "work");
  for (const bool expanded : {false, true}) {
    for (const char* appearance : {"dark", "light"}) {
      write_settings([&](store::Settings& s) {
        s.welcomed = true;
        s.expanded = expanded;
        s.appearance = appearance;
        s.update_checked = "2026-12-17T00:00:00+00:00";
      });
      const ClientWindow window = start();
      EXPECT_EQ(window.height, expanded ? kScreenHeight : 720);
      save_picture(window, str_cat(expanded ? "notes-window-" : "compact-panel-", appearance));
      vorn_.reset();
    }
  }
}

TEST_F(VornDesktopTest, ASecondStartExitsAndBringsTheFirstsMainWindowBack) {
  write_settings([](store::Settings& s) {
    s.welcomed = true;
    s.expanded = false;
  });
  const ClientWindow first = start();
  request_close(x(), first.id);
  ASSERT_TRUE(XvfbSession::wait_until([&] { return !main_window_of(x(), vorn_->pid()); }));

  auto second = start_vorn({.display = session_->display_name()});
  ASSERT_TRUE(second.has_value());
  auto status = wait_for_exit(*second, 10s);
  ASSERT_TRUE(status.has_value()) << "the second vorn kept running";
  EXPECT_TRUE(status->success());
  // A closed main window comes back new.
  EXPECT_TRUE(
      XvfbSession::wait_until([&] { return main_window_of(x(), vorn_->pid()).has_value(); }));
}

// --- Typing reaches the store --------------------------------------------------------

class VornTypingTest : public VornDesktopTest {
 protected:
  std::vector<std::vector<std::string>> notes() {
    return db_.rows("SELECT text, section FROM items WHERE deleted_at IS NULL ORDER BY id");
  }
  std::string text_of(std::int64_t id) {
    auto rows = db_.rows("SELECT text FROM items WHERE id = " + std::to_string(id));
    return rows.empty() ? std::string("(none)") : rows.front().front();
  }
  // Opens note `id` in the notes window's editor and types `words` at its end.
  void type_into_note(const ClientWindow& window, std::int64_t id, const std::string& words) {
    ASSERT_TRUE(click(window, ui::ElementId("note", id)));
    auto editor = on_screen(window, "detail-editor",
                            [id](MainWindowTwin& twin) { twin.click(ui::ElementId("note", id)); });
    ASSERT_TRUE(editor.has_value()) << "the twin opened no editor";
    click_to_type(window, *editor);
    press_keys(x(), {XK_End});
    type_text(x(), words);
  }

  store::testing::RawDb db_;
};

TEST_F(VornTypingTest, ANoteTypedIntoTheComposerAndSubmittedWithEnterIsStored) {
  write_settings([](store::Settings& s) {
    s.welcomed = true;
    s.expanded = false;
  });
  const ClientWindow panel = start();
  auto composer = composer_line(panel);
  ASSERT_TRUE(composer.has_value());
  click_to_type(panel, *composer);
  type_text(x(), "Call the plumber\n");
  EXPECT_TRUE(XvfbSession::wait_until([&] { return !notes().empty(); }));
  EXPECT_THAT(notes(), ElementsAre(ElementsAre("Call the plumber", "clipped")));
}

TEST_F(VornTypingTest, TypingIntoTheEditorThenQuittingAtOnceKeepsIt) {
  const std::int64_t id = add_note("Groceries");
  write_settings([](store::Settings& s) { s.welcomed = true; });
  const ClientWindow window = start();
  type_into_note(window, id, " and coffee");
  press_keys(x(), {XK_Control_L, XK_q});  // well inside the autosave's 400 ms
  auto status = wait_for_exit(*vorn_);
  ASSERT_TRUE(status.has_value()) << "Ctrl+Q did not end the program";
  EXPECT_TRUE(status->success());
  EXPECT_EQ(text_of(id), "Groceries and coffee");
}

TEST_F(VornTypingTest, TypingIntoTheEditorThenClosingTheWindowKeepsIt) {
  const std::int64_t id = add_note("Groceries");
  write_settings([](store::Settings& s) { s.welcomed = true; });
  const ClientWindow window = start();
  type_into_note(window, id, " and tea");
  request_close(x(), window.id);
  EXPECT_TRUE(XvfbSession::wait_until([&] { return text_of(id) == "Groceries and tea"; }))
      << text_of(id);
}

TEST(VornWithoutDisplay, SaysWhyItCannotStartAndFails) {
  auto r = run({"env", "-u", "DISPLAY", VORN_EXECUTABLE}, {.timeout = 10s});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, ExitStatus::exited(1));
  EXPECT_EQ(r->err,
            "vorn: cannot start: no X display (DISPLAY is not set or refused the connection)\n");
}

}  // namespace
}  // namespace vorn::main_testing
