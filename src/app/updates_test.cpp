/*
 * Tests the update offer through the main view in a headless window. Background jobs run only when
 * a test calls run_jobs(), so state can be set between a check's start and its result. The
 * manifest is served by a local https server named in VORN_FEED_URL. ChipHost draws the chip alone
 * in a second window, and chip() reads its text back from the element records. set_file edits the
 * settings file itself, which start_background_check reads, rather than the view's copy.
 */
#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/app_fixture.h"
#include "app/vorn.h"
#include "base/process_values.h"
#include "base/testing/test_env.h"
#include "base/time.h"
#include "import/testing/test_support.h"
#include "store/settings.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The chip as the sidebar footer holds it: 264 wide, at the window's bottom.
struct ChipHost {
  // The main view whose chip is drawn; the host holds only this handle and renders nothing of its
  // own state.
  ui::Entity<Vorn> vorn;
  ui::AnyElement render(ui::Window& w, ui::Context<ChipHost>& cx) {
    // render_update_chip needs the main view's own context to build its click listener, so it is
    // called inside an update of that entity.
    ui::AnyElement chip = cx.app().update(
        vorn, [&](Vorn& v, Vorn::Context& vc) { return v.render_update_chip(w, vc); });
    // Opaque, as the window's glass is over the desktop.
    const ui::Hsla base =
        light_theme() ? ui::hsla(0.111f, 0.158f, 0.963f, 1) : ui::hsla(0, 0, 0.031f, 1);
    return ui::div().size_full().bg(base).font_family("Geist").child(
        ui::div()
            .absolute()
            .left(0)
            .bottom(0)
            .w(264)
            .h(46)
            .bg(input::toolbar_background_colour())
            .child(std::move(chip)));
  }
};

// Jobs run when the test says so; the manifest comes from the test's server.
class Updates : public testing::AppFixture {
 protected:
  // In manual mode a job queued by cx.background waits until run_manual_jobs(), so no check or
  // install finishes on its own.
  Updates() : AppFixture(ui::AppOptions{.background = ui::BackgroundExecutor::Mode::manual}) {}
  void SetUp() override {
    // Points TMPDIR into the test's own home, so temporary files made through it stay with this
    // test and are gone with it.
    const fs::path tmp = vorn::testing::test_home() / "tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    server_ = import::testing::HttpsServer::start();
    ASSERT_TRUE(server_);
    ::setenv("VORN_FEED_URL", server_->url("/files/version.json").c_str(), 1);
  }
  // The variables belong to the whole process; unsetting them keeps them out of tests that run
  // later in it.
  void TearDown() override {
    ::unsetenv("VORN_FEED_URL");
    ::unsetenv("TMPDIR");
  }

  // Stored as "version.json" and served under /files/, which is the path the feed URL names.
  void serve_manifest(const std::string& json) { server_->put_file("version.json", json); }
  // Runs the jobs waiting so far and applies their results.
  void run_jobs() {
    // Order matters: the jobs run first, and only run_until_parked then delivers their results to
    // the view's callbacks, such as apply_check_result.
    t.app().background().run_manual_jobs();
    t.run_until_parked();
  }
  void set_file(const std::function<void(store::Settings&)>& change) {
    (void)store::update_settings(change);
  }
  // A stored time at an offset from the test clock; at(-3600s) is one hour before now.
  std::string at(std::chrono::seconds from_now) {
    return format_stored_time(vorn::add(t.clock().now(), from_now));
  }
  // Only the install state changes; offered_version is left as it was, so the chip shows whatever
  // version the test set.
  void set_phase(UpdatePhase phase, std::string error = {}) {
    with_vorn([&](Vorn& v, ui::Window&, Vorn::Context&) {
      v.update_state = UpdateState{.phase = phase, .error = error};
    });
  }
  // The app bundle the view runs from, with the test's tools and team.
  fs::path run_from_bundle(const std::string& version = "0.2.2") {
    // With app_bundle set, start_update_install takes the download-and-install path instead of
    // opening a web page.
    const fs::path bundle =
        import::testing::make_bundle(vorn::testing::make_temp_dir("apps") / "Vorn.app", version);
    with_vorn([&](Vorn& v, ui::Window&, Vorn::Context&) {
      v.services.jobs = import::testing::test_config();
      v.services.jobs.app_bundle = bundle;
    });
    return bundle;
  }

  // --- The chip in a window of its own ---------------------------------------------
  void open_chip_host(ui::Size size = {264, 120}) {
    const ui::Entity<Vorn> v = vorn_entity();
    auto opened = t.open_window(
        ui::WindowOptions{.title = "chip", .size = size}, [&](ui::Window&, ui::App& app) {
          // host_ is made inside the window builder, and the lambda captures the entity `v` taken
          // beforehand.
          host_ = app.make<ChipHost>([&](ui::Context<ChipHost>&) { return ChipHost{v}; });
          return ui::AnyView(*host_);
        });
    ASSERT_TRUE(opened);
    host_window_ = *opened;
  }
  void redraw_host() {
    t.app().notify(host_->id());
    t.draw(host_window_);
  }
  // The chip's text; none while there is no chip.
  std::optional<std::string> chip() {
    // Redraws first so the text reflects the latest state. It gives none when no element has the
    // chip's id, which is the case while offered_version is unset. Otherwise it gives the first
    // text whose origin lies inside the chip's bounds, or "" when there is none.
    redraw_host();
    const ui::Window& w = t.window(host_window_);
    const ui::ElementRecord* c = w.find_element("update-chip");
    if (!c) return std::nullopt;
    for (const ui::ElementRecord& r : w.element_records())
      if (r.text && c->bounds.contains(r.bounds.origin)) return *r.text;
    return std::string();
  }
  void click_chip() {
    // The redraw lays the chip out again so the click finds its current bounds.
    redraw_host();
    t.click(host_window_, "update-chip");
  }
  std::string toast_text() {
    // Empty when no toast window is up.
    return d.fake.toast_surface.window ? d.fake.toast_surface.window->text : std::string();
  }

  std::unique_ptr<import::testing::HttpsServer> server_;
  std::optional<ui::Entity<ChipHost>> host_;
  ui::AnyWindowHandle host_window_;
};

TEST_F(Updates, AStaleOfferOfTheRunningVersionIsClearedAtStartAndShowsNoChip) {
  set_file([](store::Settings& s) {
    s.update_available = "0.2.2";
    s.update_url = "https://vorn.test/r";
  });
  open_main();
  // Lets the deferred start-up task run clear_stale_update before the chip is read.
  t.run_until_parked();
  open_chip_host();
  EXPECT_EQ(chip(), std::nullopt);
  EXPECT_FALSE(vorn().offered_version);
  EXPECT_FALSE(store::load_settings().update_available);
  EXPECT_FALSE(store::load_settings().update_url);
}

// The network went away: the next due check withdraws the offer whatever the
// install is doing, and leaves the install alone.
TEST_F(Updates, ADueCheckThatFailsClearsTheOfferWhileDownloadingOrReadyToo) {
  open_main();
  // No manifest is served yet, so the start-up check finds no release.
  run_jobs();  // the start-up check: no manifest yet
  open_chip_host();
  for (const UpdatePhase phase :
       {UpdatePhase::available, UpdatePhase::downloading, UpdatePhase::ready}) {
    SCOPED_TRACE(static_cast<int>(phase));
    set_file([](store::Settings& s) {
      // With no last check on file the check is due, so its result is saved.
      s.update_checked.reset();
      s.update_available = "9.0";
    });
    with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.offered_version = "9.0"; });
    set_phase(phase);
    // Asserts the chip is present before the check, so the later nullopt proves that the check
    // removed it.
    ASSERT_TRUE(chip());
    with_vorn([](Vorn& v, ui::Window&, Vorn::Context& cx) { v.start_background_check(cx); });
    run_jobs();
    EXPECT_EQ(chip(), std::nullopt);
    EXPECT_FALSE(vorn().offered_version);
    // apply_check_result never touches update_state, so the install keeps its phase while the
    // offer goes.
    EXPECT_EQ(vorn().update_state.phase, phase);
    const store::Settings file = store::load_settings();
    EXPECT_FALSE(file.update_available);
    // A due check stamps the time even when it found nothing.
    EXPECT_EQ(file.update_checked, format_stored_time(t.clock().now()));
  }
}

TEST_F(Updates, AFoundReleaseIsOfferedAndSavedWithoutTouchingAnOpenSettingsPage) {
  serve_manifest(R"({"version":"9.1","url":"https://vorn.test/r"})");
  open_main();
  open_chip_host();
  with_vorn([](Vorn& v, ui::Window& w, Vorn::Context& cx) { v.open_settings(w, cx); });
  draw();
  // Changes the settings page's copy only; nothing is saved yet.
  t.click(main, "th-light");
  run_jobs();
  EXPECT_EQ(chip(), "Vorn 9.1 is out \u2192");
  const store::Settings file = store::load_settings();
  EXPECT_EQ(file.update_available, "9.1");
  EXPECT_EQ(file.update_url, "https://vorn.test/r");
  // The check's update_settings call writes only the three update fields, so the file keeps its
  // theme.
  EXPECT_EQ(file.appearance, "dark");
  EXPECT_EQ(vorn().settings.appearance, "light");  // the page's edit survives the result
  t.click(main, "set-cancel");
  // Cancel brings back the copy from before the page opened. It matches the file because
  // apply_check_result also wrote the update fields into settings_snapshot.
  EXPECT_EQ(vorn().settings, store::load_settings());
}

TEST_F(Updates, ChecksThatAreNotDueSaveWithoutARequest) {
  // One hour ago, so neither the start-up check nor the tick after 1800 s is due.
  const std::string recent = at(std::chrono::seconds(-3600));
  set_file([&](store::Settings& s) {
    s.update_checked = recent;
    s.update_available = "9.0";
  });
  serve_manifest(R"({"version":"9.5"})");
  open_main();
  run_jobs();
  t.advance(std::chrono::seconds(1800));  // a periodic tick, still within six hours
  run_jobs();
  // A check that is not due makes no request, although a newer version is served.
  EXPECT_THAT(server_->requests(), IsEmpty());
  // The update_settings lambda returns at once when not due, so the stamp stays as it was.
  EXPECT_EQ(store::load_settings().update_checked, recent);
  // The offer is the one already in the file: saved.update_available is read back even when
  // nothing was written.
  EXPECT_EQ(vorn().offered_version, "9.0");

  // A last check dated more than a day ahead is a clock once set wrong: due.
  set_file([&](store::Settings& s) { s.update_checked = at(std::chrono::hours(72)); });
  t.advance(std::chrono::seconds(1800));
  run_jobs();
  // Exactly one fetch, made by the first tick after the file was dated ahead.
  EXPECT_THAT(server_->requests(), ElementsAre("GET /files/version.json"));
  EXPECT_EQ(vorn().offered_version, "9.5");
}

TEST_F(Updates, TheChipTellsEachStateOfTheInstall) {
  open_main();
  run_jobs();
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) {
    v.offered_version = "1.4.0";
    // The progress value shows only in the downloading text.
    v.download_progress->store(42);
  });
  open_chip_host();
  struct Case {
    UpdatePhase phase;
    const char* text;
  };
  for (const Case& c : {Case{UpdatePhase::available, "Vorn 1.4.0 is out \u2192"},
                        Case{UpdatePhase::downloading, "Downloading 42%"},
                        Case{UpdatePhase::ready, "Restart to finish"},
                        Case{UpdatePhase::failed, "Update failed"}}) {
    // The error text "why" is set for every case, yet only the phase decides the chip's text.
    set_phase(c.phase, "why");
    EXPECT_EQ(chip(), c.text);
  }
}

TEST_F(Updates, OutsideABundleTheChipOpensTheReleasePageOrTheDownloadPage) {
  open_main();
  run_jobs();
  open_chip_host();
  struct Case {
    std::optional<std::string> url;
    std::string opened;
  };
  const Case cases[] = {
      {"https://vorn.test/r", "https://vorn.test/r"},
      {std::nullopt, import::maker_origin() + "/download"},
      {"http://vorn.test/r", import::maker_origin() + "/download"},  // only https leaves the file
  };
  for (const Case& c : cases) {
    with_vorn([&](Vorn& v, ui::Window&, Vorn::Context&) {
      v.offered_version = "9.0";
      v.settings.update_url = c.url;
    });
    // Cleared before each case, so each expectation sees only the one click.
    d.fake.workspace.opened_urls.clear();
    click_chip();
    EXPECT_THAT(d.fake.workspace.opened_urls, ElementsAre(c.opened));
    // Outside a bundle the state stays available.
    EXPECT_EQ(chip(), "Vorn 9.0 is out \u2192");
  }
}

// An install from the bundle: the progress redraws while it downloads and
// stop when the state changes; a manifest without a size shows 0 %, then 100.
TEST_F(Updates, TheInstallShowsItsProgressThenAsksForARestart) {
  open_main();
  run_jobs();
  // The running bundle is at 0.2.2 by default, below the 0.3.0 release served here.
  const fs::path bundle = run_from_bundle();
  const fs::path dir = vorn::testing::make_temp_dir("release");
  const fs::path release = import::testing::make_bundle(dir / "Vorn.app", "0.3.0");
  // Signed with the trusted key and the team that test_config() sets, then zipped and served with
  // its sha256 in the manifest.
  ASSERT_TRUE(import::testing::sign_bundle(release, import::testing::trusted_signing_key(),
                                           import::testing::test_config().signing_team));
  import::testing::zip_folder(dir / "update.zip", release);
  const std::string zip = vorn::testing::read_file(dir / "update.zip");
  server_->put_file("update.zip", zip);
  serve_manifest(R"({"version":"0.3.0","artifact":{"url":")" + server_->url("/files/update.zip") +
                 R"(","sha256":")" + import::testing::sha256_hex(zip) + R"("}})");
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.offered_version = "0.3.0"; });
  open_chip_host();
  // One timer step: how many windows it redrew.
  auto tick = [&] {
    // Advances exactly one progress interval of 200 ms and returns how many windows were drawn
    // again.
    t.clock().advance(std::chrono::milliseconds(200));
    t.app().run_due_timers();
    return t.app().draw_dirty_windows();
  };
  click_chip();
  // start_update_install stores 0 before the job runs.
  EXPECT_EQ(chip(), "Downloading 0%");
  EXPECT_EQ(tick(), 1u);
  EXPECT_EQ(tick(), 1u);
  click_chip();  // a click while downloading does nothing
  // Only one job was queued, so the second click started no second install.
  EXPECT_EQ(t.app().background().run_manual_jobs(), 1u);
  EXPECT_EQ(vorn().download_progress->load(), 100);
  // The job has finished, but its result is not applied until the next run_until_parked.
  EXPECT_EQ(vorn().update_state.phase, UpdatePhase::downloading);
  t.run_until_parked();
  EXPECT_EQ(vorn().update_state.phase, UpdatePhase::ready);
  // The installed path is the running bundle itself, now at the release's version.
  EXPECT_EQ(vorn().installed_app_path, bundle);
  EXPECT_EQ(vorn::testing::read_file(bundle / "share" / "version"), "0.3.0");
  EXPECT_EQ(chip(), "Restart to finish");
  // The loop redraws once more, sees the state changed and stops.
  EXPECT_EQ(tick(), 1u);
  EXPECT_EQ(tick(), 0u);
  EXPECT_EQ(tick(), 0u);
}

TEST_F(Updates, AFailureIsToastedAtTheNextClickWhichTriesAgain) {
  // The served version equals the bundle's 0.2.2, so the retried install finds nothing newer and
  // fails.
  serve_manifest(R"({"version":"0.2.2"})");
  open_main();
  run_jobs();
  run_from_bundle();
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) { v.offered_version = "0.3.0"; });
  set_phase(UpdatePhase::failed, "downloading the update: timed out");
  open_chip_host();
  EXPECT_EQ(chip(), "Update failed");
  click_chip();
  // The toast shows the previous error before the retry starts.
  EXPECT_EQ(toast_text(), "downloading the update: timed out");
  EXPECT_EQ(chip(), "Downloading 0%");
  run_jobs();
  EXPECT_EQ(vorn().update_state.phase, UpdatePhase::failed);
  EXPECT_EQ(vorn().update_state.error, "no update to install");
}

// "Restart to finish" keeps what was typed, and quits even when the relaunch
// cannot start.
TEST_F(Updates, RestartFlushesTheOpenNoteAndQuitsEvenWhenTheRelaunchFails) {
  const std::int64_t id = add_note("before");
  open_main();
  run_jobs();
  run_from_bundle();
  with_vorn([&](Vorn& v, ui::Window&, Vorn::Context& cx) {
    // With sh pointing nowhere the relaunch cannot start, so the test checks that quit still
    // follows.
    v.services.jobs.tools.sh = "/nonexistent/sh";
    v.offered_version = "0.3.0";
    v.update_state = UpdateState{.phase = UpdatePhase::ready, .error = {}};
    v.installed_app_path = "/nonexistent/Vorn.app";
    v.open = OpenNote{.id = id,
                      .editor = cx.app().make<input::TextInput>([](input::TextInput::Context& c) {
                        // The editor holds "after" while the store still holds "before".
                        return new_note_editor(c, "after", false);
                      })};
  });
  open_chip_host();
  click_chip();
  EXPECT_TRUE(t.platform().quit_requested());
  // The open note was flushed before quitting.
  EXPECT_EQ(stored(id), "after");
}

TEST_F(Updates, ResultsArrivingAfterTheViewIsGoneAreIgnored) {
  serve_manifest(R"({"version":"9.1"})");
  open_main();
  // The deferred start-up check has queued its job, which has not run.
  t.run_until_parked();  // the start-up check is waiting
  main_window().remove_window();
  t.run_until_parked();
  ASSERT_FALSE(main.root_as<Vorn>(t.app()));
  run_jobs();
  // The job ran, but its result had no view to go to. apply_check_result is where the file is
  // written, so nothing was saved, not even the check time.
  EXPECT_FALSE(store::load_settings().update_available);
  EXPECT_FALSE(store::load_settings().update_checked);
}

TEST_F(Updates, PicturesOfTheChipInEachState) {
  use_picture_fonts();
  open_main();
  run_jobs();
  with_vorn([](Vorn& v, ui::Window&, Vorn::Context&) {
    v.offered_version = "0.3.0";
    v.download_progress->store(37);
  });
  open_chip_host({264, 90});
  struct Shot {
    UpdatePhase phase;
    const char* name;
  };
  for (const Shot& s :
       {Shot{UpdatePhase::available, "chip-available"},
        Shot{UpdatePhase::downloading, "chip-downloading"}, Shot{UpdatePhase::ready, "chip-ready"},
        Shot{UpdatePhase::failed, "chip-failed"}}) {
    // The progress of 37 shows only in the downloading picture.
    set_phase(s.phase);
    for (const bool light : {true, false}) {
      input::apply_theme_settings(light ? "light" : "dark", 0.55f);
      redraw_host();
      if (auto dir = env_get("VORN_APP_PNG_DIR")) {
        const fs::path path =
            fs::path(*dir) / (std::string(s.name) + (light ? "-light" : "-dark") + ".png");
        EXPECT_TRUE(t.save_png(host_window_, path).has_value()) << path;
      }
    }
  }
  // Leaves the dark theme set, the same state the fixture's save_pictures ends in.
  input::apply_theme_settings("dark", 0.55f);
}

}  // namespace
}  // namespace vorn::app
