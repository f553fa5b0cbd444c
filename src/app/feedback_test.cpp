/*
 * Tests the feedback form and the notes import through the main view, using a local HTTPS server
 * and a background executor that only runs jobs when told to. A feedback test opens the main
 * window and the form, types into both fields, clicks send, and then runs the held jobs with
 * finish_jobs. This lets it watch the phase move from Editing through Sending to Sent or Failed,
 * one step at a time. The VORN_FEEDBACK_URL variable picks the server path the form posts to.
 * SetUp points it at /feedback, tests switch it to failing paths, and the destructor clears it.
 * NotesImportTest reuses the helpers and points the import's osascript tool at a shell script, so
 * the import job reads fixed records.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/strings.h"
#include "base/testing/test_env.h"
#include "import/feedback.h"
#include "import/testing/test_support.h"
#include "store/testing/store_fixture.h"

namespace vorn::app {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The background executor in manual mode: a job runs when the test says so.
class FeedbackTest : public testing::AppFixture {
 protected:
  // Jobs queue until run_manual_jobs is called. The actions and bindings must be in place before
  // any test presses keys such as escape.
  FeedbackTest() : AppFixture(ui::AppOptions{.background = ui::BackgroundExecutor::Mode::manual}) {
    EXPECT_TRUE(register_app_actions());
    EXPECT_TRUE(t.app().bind_keys(app_bindings()));
  }
  // Clearing the variable keeps one test's path out of the next test's environment.
  ~FeedbackTest() override { ::unsetenv("VORN_FEEDBACK_URL"); }

  void SetUp() override {
    // Each test gets its own server. The ASSERT stops the test here, because every later helper
    // dereferences server_.
    server_ = import::testing::HttpsServer::start();
    ASSERT_TRUE(server_);
    answer_at("/feedback");
  }
  // The third argument of setenv overwrites any earlier value, so a test can change the endpoint
  // between two sends.
  void answer_at(const std::string& path) {
    ::setenv("VORN_FEEDBACK_URL", server_->url(path).c_str(), 1);
  }

  // The view with its start-up update check already run, so the jobs a test
  // counts are its own.
  ui::AnyWindowHandle open_main(bool welcome = false, ui::Size size = {1160, 780}) {
    // The parent opens the window. Parking, running the held start-up jobs and parking again
    // applies their results, so a later finish_jobs counts only the jobs the test itself caused.
    const ui::AnyWindowHandle handle = AppFixture::open_main(welcome, size);
    t.run_until_parked();
    (void)t.app().background().run_manual_jobs();
    t.run_until_parked();
    return handle;
  }
  void open_form() {
    // The form opens through the view's own method. The draw afterwards lays out its elements so
    // clicks and queries can find them.
    with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.open_feedback_form(w, cx); });
    draw();
  }
  void write(const std::string& message, const std::string& email = "") {
    type_into(vorn().feedback_form->message, message);
    type_into(vorn().feedback_form->email, email);
  }
  // Drawing first gives the element bounds to click on. Drawing afterwards makes the click's
  // effect visible to shows and shows_text.
  void click(const ui::ElementId& id) {
    draw();
    t.click(main, id);
    draw();
  }
  bool shows(const ui::ElementId& id) {
    draw();
    return main_window().has_element(id);
  }
  bool shows_text(std::string_view text) {
    draw();
    return !main_window().find_text(text).empty();
  }
  // Runs the held jobs and their results; how many ran.
  std::size_t finish_jobs() {
    // After the jobs run, parking lets their results reach the view. The returned count is what
    // the tests compare with 0 or 1.
    const std::size_t ran = t.app().background().run_manual_jobs();
    t.run_until_parked();
    draw();
    return ran;
  }
  FeedbackPhase phase() { return vorn().feedback_status.phase; }
  // Each request the server received, formatted as method and path, in arrival order.
  std::vector<std::string> posts() { return server_->requests(); }

  std::unique_ptr<import::testing::HttpsServer> server_;
};

// Bytes count, not letters: two accented letters are four bytes.
TEST_F(FeedbackTest, OnlyMessagesOfThreeBytesOrMoreAreSent) {
  open_main();
  struct Case {
    const char* message;
    bool sent;
  };
  // Surrounding whitespace is trimmed before the count. "  ab \n" becomes "ab", which is 2 bytes
  // and refused, and "éé" is 4 bytes and sent.
  for (const Case& c :
       {Case{"ab", false}, Case{"  ab \n", false}, Case{"abc", true}, Case{"éé", true}}) {
    SCOPED_TRACE(c.message);
    open_form();
    write(c.message);
    click("feedback-send");
    // A refused message stays in Editing and queues no job, so finish_jobs returns 0.
    EXPECT_EQ(phase(), c.sent ? FeedbackPhase::Sending : FeedbackPhase::Editing);
    EXPECT_EQ(finish_jobs(), c.sent ? 1u : 0u);
    EXPECT_EQ(phase(), c.sent ? FeedbackPhase::Sent : FeedbackPhase::Editing);
  }
  // There are two POSTs, one for each case that was sent.
  EXPECT_THAT(posts(), ElementsAre("POST /feedback", "POST /feedback"));
  // Bodies are numbered from 0 in arrival order, so 1.body holds the fourth case.
  const auto body =
      nlohmann::json::parse(vorn::testing::read_file(server_->root() / "posts/1.body"));
  EXPECT_EQ(body["message"], "éé");
  // An empty email field is sent as an empty reply.
  EXPECT_EQ(body["reply"], "");
  EXPECT_EQ(body["about"], "Vorn 0.2.2 on Linux 6.1 (fake)");
  EXPECT_THAT(body["machine"].get<std::string>(), MatchesRegex("[0-9a-f]{32}"));
}

TEST_F(FeedbackTest, SendingShowsOnTheButtonAndCannotSendAgain) {
  open_main();
  open_form();
  // Both fields have padding; the body checks below show that each is trimmed.
  write("  it broke  ", " me@example.test ");
  click("feedback-send");
  // While the send is out, the button shows "Sending…".
  EXPECT_TRUE(shows_text("Sending…"));
  // A click during Sending queues nothing; finish_jobs below still counts only 1.
  click("feedback-send");
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_TRUE(shows_text("Thank you."));
  const auto body =
      nlohmann::json::parse(vorn::testing::read_file(server_->root() / "posts/0.body"));
  EXPECT_EQ(body["message"], "it broke");
  EXPECT_EQ(body["reply"], "me@example.test");
  // Closing clears feedback_form and removes the backdrop from the frame.
  click("feedback-close");
  EXPECT_FALSE(vorn().feedback_form);
  EXPECT_FALSE(shows("feedback-backdrop"));
}

// Closing does not stop a send, and a second one waits for it: the result
// lands in the form shown by then.
TEST_F(FeedbackTest, AResultAfterCloseAndReopenGoesToTheNewFormAndOnlyOneSendIsOut) {
  open_main();
  open_form();
  write("first try");
  click("feedback-send");
  // A press and release at (5,5), on the backdrop, closes the form even though its send is still
  // held.
  t.mouse_down(main, {5, 5});  // the backdrop, outside the panel
  t.mouse_up(main, {5, 5});
  EXPECT_FALSE(vorn().feedback_form);

  open_form();
  // The reopened form starts in Editing, even though the first send has not finished.
  EXPECT_EQ(phase(), FeedbackPhase::Editing);
  write("second try");
  click("feedback-send");
  // While the first send is out, the new click neither enters Sending nor queues a job.
  EXPECT_EQ(phase(), FeedbackPhase::Editing);
  EXPECT_EQ(finish_jobs(), 1u);
  // The first send's result lands in the reopened form.
  EXPECT_EQ(phase(), FeedbackPhase::Sent);
  EXPECT_TRUE(shows_text("Thank you."));
  // Only one request reached the server, so "second try" was never posted.
  EXPECT_THAT(posts(), ElementsAre("POST /feedback"));

  // Once it is back, sending works again.
  open_form();
  write("third try");
  click("feedback-send");
  EXPECT_EQ(finish_jobs(), 1u);
}

TEST_F(FeedbackTest, APressInsideThePanelKeepsTheFormOpenAndEscapeClosesIt) {
  open_main();
  open_form();
  // A point 4 px inside the panel's top-left corner.
  const ui::Point corner = t.bounds_of(main, "feedback-panel")->origin;
  t.mouse_down(main, {corner.x + 4, corner.y + 4});
  t.mouse_up(main, {corner.x + 4, corner.y + 4});
  draw();
  EXPECT_TRUE(vorn().feedback_form);
  // A press inside the panel leaves focus in the message field.
  EXPECT_EQ(main_window().focused(), input(vorn().feedback_form->message).focus_handle.id());
  // Escape, with focus inside the form, closes it.
  ASSERT_TRUE(t.press(main, "escape"));
  draw();
  EXPECT_FALSE(vorn().feedback_form);
}

// A redirected POST would reach its target as a GET without the message.
TEST_F(FeedbackTest, ARedirectedSendFailsAndKeepsTheTextForAnotherTry) {
  open_main();
  // This path makes the send fail; the check below shows that only the POST reached the server.
  answer_at("/feedback-302");
  open_form();
  write("lost in a redirect", "me@example.test");
  click("feedback-send");
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_EQ(phase(), FeedbackPhase::Failed);
  EXPECT_THAT(posts(), ElementsAre("POST /feedback-302"));
  ASSERT_TRUE(shows("feedback-failure"));
  EXPECT_TRUE(
      shows_text(str_cat("That did not go through. Check your connection and try again, "
                         "or write to ",
                         import::support_address(), ".")));
  // After a failure the message field keeps its text.
  EXPECT_EQ(input(vorn().feedback_form->message).content.str(), "lost in a redirect");

  // Sending again from the same failed form posts once more, and the 500 path fails it again.
  answer_at("/feedback-500");
  click("feedback-send");
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_EQ(phase(), FeedbackPhase::Failed);
}

TEST_F(FeedbackTest, PicturesOfTheForm) {
  use_picture_fonts();
  // At 620x560 the form is drawn in the small window.
  open_main(/*welcome=*/false, {620, 560});
  // The first picture shows the failure and the second shows the success.
  answer_at("/feedback-500");
  open_form();
  write("The copy toast hides the capture field.", "me@example.test");
  click("feedback-send");
  finish_jobs();
  save_pictures("feedback-failed");
  answer_at("/feedback");
  click("feedback-send");
  finish_jobs();
  save_pictures("feedback-sent");
}

// --- The notes import --------------------------------------------------------------

class NotesImportTest : public FeedbackTest {
 protected:
  // This replaces FeedbackTest::SetUp, so no server starts and VORN_FEEDBACK_URL stays unset; only
  // the main window opens.
  void SetUp() override { open_main(); }
  // A stand-in osascript printing `records`; none at all when empty.
  void notes_source(const std::string& records) {
    // With no records the tool path points at a file that this code never creates.
    std::string tool = (vorn::testing::test_home() / "no-osascript").string();
    if (!records.empty()) {
      // printf '%s' prints the records as they are, without treating them as a format. Because
      // they sit inside single quotes, the records must contain no single quote.
      tool = import::testing::write_script(vorn::testing::test_home() / "osascript",
                                           "#!/bin/sh\nprintf '%s' '" + records + "'\n")
                 .string();
    }
    // The tool path is copied into the lambda and sets the program that the import job runs.
    with_vorn(
        [tool](Vorn& v, ui::Window&, Vorn::Context&) { v.services.jobs.tools.osascript = tool; });
  }
  void start() {
    with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.start_notes_import(w, cx); });
  }
  std::string toast() {
    // What the toast window shows; nothing while it is hidden.
    auto* window = d.fake.toast_surface.window;
    // The result is empty when there is no toast window or it is hidden.
    return window && window->visible ? window->text : "";
  }
  // One record: a folder named Work and an HTML body.
  const std::string one_note_ = "@@CLIPFOLDER@@Work@@CLIPBODY@@<div>from notes</div>@@CLIPEND@@";
};

TEST_F(NotesImportTest, WithoutANotesSourceTheImportIsARefusal) {
  notes_source("");
  start();
  // importing_notes is set as soon as the import starts and is cleared when the job's result
  // arrives.
  EXPECT_TRUE(vorn().importing_notes);
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_FALSE(vorn().importing_notes);
  EXPECT_EQ(toast(), "Notes access denied");
}

TEST_F(NotesImportTest, NewNotesAreCountedAndASecondRunFindsNothingNew) {
  notes_source(one_note_);
  // An open header menu lets the test show that starting the import closes it.
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.header_menu_anchor = ui::Point{4, 4}; });
  add_note("written elsewhere");
  start();
  // While importing_notes is set, the second start queues nothing, so only 1 job runs.
  start();  // ignored while the first runs
  EXPECT_FALSE(vorn().header_menu_anchor);
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_EQ(toast(), "Imported 1 notes");
  // The reloaded list holds the note added directly and the imported one. The imported note comes
  // first, with its folder lowercased to "work".
  ASSERT_EQ(vorn().list.notes.size(), 2u);  // reloaded
  EXPECT_EQ(vorn().list.notes[0].section(), "work");

  // A run over the same record finds it already stored.
  start();
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_EQ(toast(), "Already up to date");
}

TEST_F(NotesImportTest, AStoreThatRefusesTheNotesSaysImportFailed) {
  notes_source(one_note_);
  add_note("written elsewhere");  // would show if the list were reloaded
  // The trigger aborts every insert into items, so the import's write fails.
  store::testing::RawDb().exec(
      "CREATE TRIGGER fail_all BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'x'); END;");
  start();
  EXPECT_EQ(finish_jobs(), 1u);
  EXPECT_EQ(toast(), "Import failed");
  EXPECT_FALSE(vorn().importing_notes);
  // The list is not reloaded after a failure, so even the directly added note is absent.
  EXPECT_TRUE(vorn().list.notes.empty());
}

}  // namespace
}  // namespace vorn::app
