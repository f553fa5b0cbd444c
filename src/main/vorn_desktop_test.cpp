// The program a user starts, end to end on a private X server with a window
// manager: `vorn` runs as a child on the test's HOME, is driven through XTest
// like a user would, and is judged by what it stores and what the screen and
// the selections show. Pictures for review go to VORN_DESKTOP_PICTURES.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "base/process.h"
#include "base/strings.h"
#include "base/testing/test_env.h"
#include "main/testing/desktop_probe.h"
#include "main/testing/main_window_twin.h"
#include "os/testing/xvfb_session.h"
#include "os/x11/testing/helper_client.h"
#include "store/data_dir.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/testing/store_fixture.h"
#include "ui/testing/x11_desktop_tools.h"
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
  // Past the welcome page, in the compact panel.
  static void use_compact_panel() {
    write_settings([](store::Settings& s) {
      s.welcomed = true;
      s.expanded = false;
    });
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
  use_compact_panel();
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
  use_compact_panel();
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

// --- Capture and the toast --------------------------------------------------------------

class VornCaptureTest : public VornDesktopTest {
 protected:
  void SetUp() override {
    VornDesktopTest::SetUp();
    if (HasFatalFailure()) return;
    use_compact_panel();
    auto helper = os::x11::testing::HelperClient::start(
        session_->display_name(), {.instance = "gedit", .class_name = "Gedit", .pid = 6001});
    ASSERT_TRUE(helper) << helper.error().message;
    editor_ = std::move(*helper);
  }
  void TearDown() override {
    editor_.reset();
    VornDesktopTest::TearDown();
  }

  std::vector<std::vector<std::string>> notes() {
    return db_.rows("SELECT text, section, ifnull(source_app, 'NULL') FROM items ORDER BY id");
  }
  std::optional<ClientWindow> toast() {
    for (ClientWindow& w : override_redirect_windows(x())) {
      if (w.class_name == "Vorn") return w;
    }
    return std::nullopt;
  }
  // Presses the capture hotkey ("ctrl-cmd-c": Super+Ctrl+C here) in front of the editor.
  void press_capture_hotkey() {
    ASSERT_TRUE(editor_->activate());
    press_keys(x(), {XK_Control_L, XK_Super_L, XK_c});
  }

  std::unique_ptr<os::x11::testing::HelperClient> editor_;
  store::testing::RawDb db_;
};

TEST_F(VornCaptureTest, TheHotkeyFilesTheSelectionAndAToastShowsAtTheTopCentreWithoutTheFocus) {
  start();
  ASSERT_TRUE(editor_->own("PRIMARY", "  a sentence the user selected \n"));
  press_capture_hotkey();
  EXPECT_TRUE(XvfbSession::wait_until([&] { return !notes().empty(); }));
  EXPECT_THAT(notes(),
              ElementsAre(ElementsAre("a sentence the user selected", "clipped", "Gedit")));

  std::optional<ClientWindow> shown;
  ASSERT_TRUE(XvfbSession::wait_until([&] { return (shown = toast()).has_value(); }));
  save_picture(*shown, "toast");
  EXPECT_EQ(shown->height, 40);
  EXPECT_NEAR(shown->x + shown->width / 2.0, kScreenWidth / 2.0, 1.0);
  EXPECT_EQ(shown->y, 10);
  // The editor keeps the focus, and the toast goes by itself.
  EXPECT_TRUE(wait_focused(x(), ClientWindow{.id = editor_->window()}, 0ms));
  EXPECT_TRUE(XvfbSession::wait_until([&] { return !toast(); }, 5s));
}

TEST_F(VornCaptureTest, WithNothingSelectedTheCopyTheHotkeyAsksForIsFiled) {
  start();
  editor_->copy_on_ctrl_c("words the editor copied");
  press_capture_hotkey();
  EXPECT_TRUE(XvfbSession::wait_until([&] { return !notes().empty(); }));
  EXPECT_THAT(notes(), ElementsAre(ElementsAre("words the editor copied", "clipped", "Gedit")));
}

// --- One clipboard -------------------------------------------------------------------------

class VornClipboardTest : public VornDesktopTest {
 protected:
  // The CLIPBOARD as another program reads it.
  std::string clipboard(const char* target) {
    auto r = run(
        {"env", session_->display_env(), "xclip", "-o", "-selection", "clipboard", "-t", target},
        {.timeout = 5s});
    return r && r->status.success() ? r->out : std::string("(xclip failed)");
  }
};

TEST_F(VornClipboardTest, ACardClickPutsItsTextOnTheClipboard) {
  use_compact_panel();
  const std::int64_t id = add_note("Pick up the parcel before noon", "clipped");
  const ClientWindow panel = start();
  ASSERT_TRUE(click(panel, ui::ElementId("item", id)));
  EXPECT_TRUE(XvfbSession::wait_until([&] {
    return clipboard("UTF8_STRING") == "Pick up the parcel before noon";
  })) << clipboard("UTF8_STRING");
}

TEST_F(VornClipboardTest, ClipItOnTheBoardPutsTheStagedPngOnTheClipboard) {
  use_compact_panel();
  const ClientWindow panel = start();
  auto open_board = [](MainWindowTwin& twin) { twin.click("plus-button"); };
  ASSERT_TRUE(click(panel, "plus-button"));
  auto drawer_item = on_screen(panel, "plus-drawer", open_board);
  ASSERT_TRUE(drawer_item.has_value());
  click_at(*drawer_item);

  std::vector<ClientWindow> boards;
  ASSERT_TRUE(XvfbSession::wait_until([&] {
    boards =
        windows_of(x(), vorn_->pid(), [](const ClientWindow& w) { return w.title == "Drawer"; });
    return !boards.empty();
  }));
  const ClientWindow board = boards.front();
  ASSERT_TRUE(wait_painted(x(), board));
  // Where the board's canvas and button are, from the board the twin opens the same way.
  std::optional<ui::Point> canvas, clip;
  {
    MainWindowTwin twin({static_cast<float>(panel.width), static_cast<float>(panel.height)});
    twin.click("plus-button");
    twin.app().click(twin.main(), "plus-drawer");
    twin.app().run_until_parked();
    canvas = twin.centre_of(twin.newest_window(), "drawer-canvas");
    clip = twin.centre_of(twin.newest_window(), "clip-it");
  }
  ASSERT_TRUE(canvas && clip);

  // A stroke across the canvas, then "Clip it".
  const int cx = board.x + static_cast<int>(canvas->x), cy = board.y + static_cast<int>(canvas->y);
  session_->move_pointer(cx - 80, cy - 40);
  session_->button_down(1);
  for (int step = 1; step <= 8; ++step) {
    session_->move_pointer(cx - 80 + step * 20, cy - 40 + step * 10);
    std::this_thread::sleep_for(10ms);
  }
  session_->button_up(1);
  click_at({board.x + static_cast<int>(clip->x), board.y + static_cast<int>(clip->y)});

  const std::filesystem::path staging = store::data_dir() / "staging";
  std::filesystem::path sketch;
  ASSERT_TRUE(XvfbSession::wait_until([&] {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(staging, ec)) {
      if (entry.path().extension() == ".png" && !entry.path().filename().string().starts_with('.'))
        sketch = entry.path();
    }
    return !sketch.empty();
  })) << "nothing staged";
  const std::string png = vorn::testing::read_file(sketch);
  ASSERT_TRUE(png.starts_with("\x89PNG"));
  EXPECT_TRUE(XvfbSession::wait_until([&] { return clipboard("image/png") == png; }));
}

// --- Files in and out ------------------------------------------------------------------------

class VornFilesTest : public VornDesktopTest {
 protected:
  std::vector<std::vector<std::string>> attachments() {
    return db_.rows(
        "SELECT i.text, a.path FROM attachments a JOIN items i ON i.id = a.item_id ORDER BY a.id");
  }
  // The store comes to hold one attachment, a copy holding `content`, of a note `text`.
  void expect_one_attachment(const std::string& text, const std::string& content) {
    ASSERT_TRUE(XvfbSession::wait_until([&] { return !attachments().empty(); }));
    const auto rows = attachments();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], text);
    EXPECT_EQ(vorn::testing::read_file(rows[0][1]), content);
  }
  // The file panel once it is up, with the keyboard in it.
  std::optional<ClientWindow> file_panel() {
    std::vector<ClientWindow> panels;
    XvfbSession::wait_until(
        [&] {
          panels.clear();
          for (ClientWindow& w : managed_windows(x())) {
            if (w.class_name == "Zenity" && w.viewable) panels.push_back(w);
          }
          return !panels.empty();
        },
        15s);
    if (panels.empty()) return std::nullopt;
    if (!wait_painted(x(), panels.front()) || !wait_focused(x(), panels.front()))
      return std::nullopt;
    return panels.front();
  }
  bool file_panel_gone() {
    for (const ClientWindow& w : managed_windows(x())) {
      if (w.class_name == "Zenity" && w.viewable) return false;
    }
    return true;
  }
  // Answers a file panel with `path`, typed as a person would into its
  // location field (Ctrl+L opens it in the open panel; the save panel's name
  // field has the keyboard, Ctrl+A takes its suggestion). The panel drops a
  // Return that follows the typing too closely.
  void answer_panel(const std::string& path, bool save) {
    press_keys(x(), {XK_Control_L, static_cast<unsigned long>(save ? XK_a : XK_l)});
    std::this_thread::sleep_for(300ms);
    type_text(x(), path);
    std::this_thread::sleep_for(700ms);
    press_keys(x(), {XK_Return});
  }
  // Types `text` into the composer and submits it: Ctrl+N takes the keyboard
  // there in the compact panel, wherever it was.
  void submit_in_composer(const ClientWindow& panel, const std::string& text) {
    if (!wait_focused(x(), panel, 2s)) click_at({panel.x + panel.width / 2, panel.y + 8});
    ASSERT_TRUE(wait_focused(x(), panel));
    press_keys(x(), {XK_Control_L, XK_n});
    type_text(x(), text + "\n");
  }

  store::testing::RawDb db_;
};

TEST_F(VornFilesTest, AFileDroppedOnTheComposerIsAttachedToTheNextNote) {
  use_compact_panel();
  const std::filesystem::path file = vorn::testing::write_file(
      vorn::testing::test_home() / "outside" / "receipt.txt", "paid in full\n");
  const ClientWindow panel = start();
  auto composer = on_screen(panel, "composer");
  ASSERT_TRUE(composer.has_value());
  const Pixels before = grab(x(), panel);
  {
    ui::test_support::XdndDrag drag({.display = session_->display_name(),
                                     .target = panel.id,
                                     .positions = {{composer->first, composer->second}},
                                     .paths = {file.string()}});
    EXPECT_TRUE(drag.wait().has_value());
  }
  // The chip grows the composer.
  EXPECT_TRUE(XvfbSession::wait_until([&] { return grab(x(), panel) != before; }));
  ASSERT_TRUE(wait_painted(x(), panel));
  save_picture(panel, "compact-dropped-file");

  submit_in_composer(panel, "The receipt");
  expect_one_attachment("The receipt", "paid in full\n");
}

TEST_F(VornFilesTest, AttachFileAsksThePanelAndAttachesWhatIsChosen) {
  use_compact_panel();
  const std::filesystem::path file = vorn::testing::write_file(
      vorn::testing::test_home() / "outside" / "minutes.txt", "decided: ship it\n");
  const ClientWindow panel = start();
  ASSERT_TRUE(click(panel, "plus-button"));
  auto attach =
      on_screen(panel, "plus-attach", [](MainWindowTwin& twin) { twin.click("plus-button"); });
  ASSERT_TRUE(attach.has_value());
  click_at(*attach);
  ASSERT_TRUE(file_panel().has_value()) << "no open panel";
  answer_panel(file.string(), false);
  ASSERT_TRUE(XvfbSession::wait_until([&] { return file_panel_gone(); }, 10s));

  ASSERT_TRUE(wait_painted(x(), panel));
  submit_in_composer(panel, "Meeting minutes");
  expect_one_attachment("Meeting minutes", "decided: ship it\n");
}

TEST_F(VornFilesTest, ExportWritesTheNoteWhereTheSavePanelSays) {
  const std::int64_t id = add_note("Quarterly plan\nShip the notes window");
  write_settings([](store::Settings& s) { s.welcomed = true; });
  const ClientWindow window = start();
  ASSERT_TRUE(click(window, ui::ElementId("note", id)));
  ASSERT_TRUE(wait_painted(x(), window));
  press_keys(x(), {XK_Control_L, XK_Shift_L, XK_e});
  ASSERT_TRUE(file_panel().has_value()) << "no save panel";
  // The name field holds the suggested name, selected: a typed path replaces it.
  const std::filesystem::path target = vorn::testing::test_home() / "exported-plan.md";
  answer_panel(target.string(), true);
  ASSERT_TRUE(XvfbSession::wait_until([&] { return std::filesystem::exists(target); }, 10s));
  EXPECT_THAT(vorn::testing::read_file(target),
              ::testing::HasSubstr("Quarterly plan\nShip the notes window"));
}

// --- Pinned notes --------------------------------------------------------------------------

TEST_F(VornDesktopTest, APinnedNoteFloatsAboveOtherWindowsAndItsHeaderMovesIt) {
  use_compact_panel();
  const std::int64_t id = add_note("Keep me in sight");
  {
    auto s = store::store_open();
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(store::set_pinned(*s, id, true).has_value());
  }
  start();
  const std::string title = "Pinned " + std::to_string(id);
  auto pinned = [&] {
    auto found =
        windows_of(x(), vorn_->pid(), [&](const ClientWindow& w) { return w.title == title; });
    return found.empty() ? std::optional<ClientWindow>() : found.front();
  };
  ASSERT_TRUE(XvfbSession::wait_until([&] { return pinned().has_value(); })) << "no " << title;
  const ClientWindow pin = *pinned();
  ASSERT_TRUE(wait_painted(x(), pin));

  // Another application comes to the front: the note stays above it.
  auto other = os::x11::testing::HelperClient::start(session_->display_name(), {});
  ASSERT_TRUE(other) << other.error().message;
  ASSERT_TRUE((*other)->activate());
  auto stacking_index = [&](unsigned long window) {
    const auto stack = managed_windows(x());
    for (std::size_t i = 0; i < stack.size(); ++i) {
      if (stack[i].id == window) return static_cast<int>(i);
    }
    return -1;
  };
  EXPECT_GT(stacking_index(pin.id), stacking_index((*other)->window()));

  // Its header is its title bar: a drag on it moves the window.
  const int from_x = pin.x + pin.width / 2, from_y = pin.y + 13;  // the 26-pixel header's middle
  session_->move_pointer(from_x, from_y);
  session_->button_down(1);
  for (int step = 1; step <= 10; ++step) {
    session_->move_pointer(from_x + step * 12, from_y + step * 6);
    std::this_thread::sleep_for(15ms);
  }
  session_->button_up(1);
  std::optional<ClientWindow> moved;
  EXPECT_TRUE(XvfbSession::wait_until([&] {
    moved = pinned();
    return moved && std::abs(moved->x - (pin.x + 120)) <= 2 &&
           std::abs(moved->y - (pin.y + 60)) <= 2;
  })) << "from "
      << pin.x << "," << pin.y << " to " << (moved ? moved->x : -1) << ","
      << (moved ? moved->y : -1);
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
