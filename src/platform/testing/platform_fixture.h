#pragma once
// Test support for the desktop integration: a fake desktop, an Integration
// on it whose store opener a test can make fail, and readers for the capture
// log and the notes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/process_values.h"
#include "base/testing/test_env.h"
#include "os/fake/fake_desktop.h"
#include "platform/glue.h"
#include "platform/integration.h"
#include "store/data_dir.h"
#include "store/store.h"
#include "store/testing/store_fixture.h"

namespace vorn::platform::testing {

using std::chrono::milliseconds;

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)take_reload_flag();
    set_study_mode_flag(false);
    set_dictation_running(false);
    // The data directory exists, so the capture log is written.
    auto opened = store::store_open(desktop_.clock);
    ASSERT_TRUE(opened) << opened.error().message;
    make_integration();
  }

  void TearDown() override {
    integration_.reset();
    set_study_mode_flag(false);
    set_dictation_running(false);
  }

  // (Re)builds the Integration with the given options; its store opener is the fixture's.
  void make_integration(IntegrationOptions options = {}) {
    integration_.reset();
    options.open_store = [this]() -> Result<store::Store> {
      ++store_opens_;
      if (failing_opens_ > 0) {
        --failing_opens_;
        return fail(ErrorKind::io, 0, "store made to fail");
      }
      return store::store_open(desktop_.clock);
    };
    integration_ = std::make_unique<Integration>(desktop_.desktop(), std::move(options));
  }

  Integration& in() { return *integration_; }
  // Installs the status item, so the glue instance exists.
  void install() { in().install_status_item(); }

  // An application of that name, bundle identifier and pid.
  static os::fake::FakeApp app(std::optional<std::string> name, std::optional<std::string> bundle,
                               pid_t pid) {
    os::fake::FakeApp a;
    a.info.name = std::move(name);
    a.info.bundle_id = std::move(bundle);
    a.info.pid = pid;
    return a;
  }
  // An application whose accessibility read gives `selection`.
  static os::fake::FakeApp app_with_selection(std::optional<std::string> name,
                                              std::optional<std::string> bundle, pid_t pid,
                                              std::string selection) {
    auto a = app(std::move(name), std::move(bundle), pid);
    a.ax_status = os::AxRead::Status::text;
    a.selection = std::move(selection);
    return a;
  }
  // Adds an application and brings it to the front.
  os::fake::FakeApp& front_app(os::fake::FakeApp app) {
    auto& a = desktop_.add_app(std::move(app));
    desktop_.set_frontmost(a.info.pid);
    return a;
  }

  void advance(int64_t ms) { desktop_.run_loop.advance(milliseconds(ms)); }

  // The capture log's messages without their time stamps.
  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    const std::string text = vorn::testing::read_file(store::data_dir() / "capture.log");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t nl = text.find('\n', start);
      const std::string line = text.substr(start, nl - start);
      out.push_back(line.size() > 13 ? line.substr(13) : line);
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    return out;
  }

  // Every note as (text, section, source_app, source_url, source_title), by id.
  std::vector<std::vector<std::string>> notes() {
    return db_.rows(
        "SELECT text, section, ifnull(source_app,'NULL'), ifnull(source_url,'NULL'), "
        "ifnull(source_title,'NULL') FROM items ORDER BY id");
  }
  std::vector<std::string> note_texts() {
    std::vector<std::string> out;
    for (const auto& row : db_.rows("SELECT text FROM items ORDER BY id")) out.push_back(row[0]);
    return out;
  }
  // Makes every insert or update whose text is `text` fail.
  void fail_writes_of(const std::string& text) {
    db_.exec("CREATE TRIGGER fail_insert BEFORE INSERT ON items WHEN new.text = '" + text +
             "' BEGIN SELECT RAISE(ABORT, 'boom'); END;");
    db_.exec("CREATE TRIGGER fail_update BEFORE UPDATE OF text ON items WHEN new.text = '" + text +
             "' BEGIN SELECT RAISE(ABORT, 'boom'); END;");
  }

  // Puts a regular file where the data directory goes, so no store can be
  // opened (the directory waits beside it); unblock_store puts it back.
  void block_store() {
    std::filesystem::rename(store::data_dir(), aside_data_dir());
    vorn::testing::write_file(store::data_dir(), "not a folder");
  }
  void unblock_store() {
    std::filesystem::remove(store::data_dir());
    std::filesystem::rename(aside_data_dir(), store::data_dir());
  }
  static std::filesystem::path aside_data_dir() {
    return store::data_dir().parent_path() / "Vorn.aside";
  }

  // The toast window (created at the first toast).
  os::fake::FakeToastWindow* toast() { return desktop_.toast_surface.window; }
  std::string toast_text() { return toast() ? toast()->text : ""; }
  bool toast_visible() { return toast() && toast()->visible; }

  os::fake::FakeDesktop desktop_;
  store::testing::RawDb db_;
  int failing_opens_ = 0;
  int store_opens_ = 0;
  std::unique_ptr<Integration> integration_;
};

inline const Rgba kWhite{1, 1, 1, 1};
inline const Rgba kGreen{46.0 / 255, 158.0 / 255, 87.0 / 255, 1};

}  // namespace vorn::platform::testing
