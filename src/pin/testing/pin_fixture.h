/*
 * PinFixture wires pin windows to a TestApp. services() builds PinServices whose toasts land in
 * toasts and whose open_store honours fail_open. The helpers read a Pin and its editor back
 * through pin_window_for. Each store helper opens a fresh connection, so a test sees what was
 * committed. raw, on its own connection, can make later updates or reads of items fail while the
 * open windows keep their own stores.
 */
#pragma once
// Test support: pinned-note windows on the headless app, beside a main
// window, with a real store on the test's HOME, the App's windows as the
// desktop sees them, and the toasts collected.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/process_values.h"
#include "pin/pin.h"
#include "platform/ui_app_windows.h"
#include "store/store.h"
#include "store/testing/store_fixture.h"
#include "ui/headless/test_app.h"
#include "ui/testing/scratch_view.h"

namespace vorn::pin::testing {

class PinFixture : public ::testing::Test {
 protected:
  PinFixture() {
    (void)take_reload_flag();
    t.clock().set_now(store::testing::kNow);
  }
  // Puts the theme back to dark, which a test may have switched to light.
  ~PinFixture() override { set_light_theme(false); }

  PinServices services() {
    return PinServices{
        .toast = [this](std::string_view text) { toasts.emplace_back(text); },
        .open_store = [this]() -> Result<store::Store> {
          // An io failure, so open_pin_window_for and reopen_pinned_windows open nothing.
          if (fail_open) return fail(ErrorKind::io, 13, "refused");
          return store::store_open(t.clock());
        },
        .app_windows = app_windows,
    };
  }

  // The main window: an empty view.
  ui::AnyWindowHandle open_main() {
    auto opened =
        t.open_window(ui::WindowOptions{.title = "vorn"}, [this](ui::Window&, ui::App& app) {
          main_view = app.make<ui::ScratchView>([](ui::Context<ui::ScratchView>&) {
            return ui::ScratchView{[](ui::Window&, auto&) -> ui::AnyElement { return ui::div(); }};
          });
          return ui::AnyView(*main_view);
        });
    EXPECT_TRUE(opened.has_value());
    return opened.value_or(ui::AnyWindowHandle());
  }

  // A note with `text`, its id.
  std::int64_t add_note(const std::string& text, bool pinned = true) {
    auto s = store();
    EXPECT_TRUE(store::add_item(s, text, "notes").has_value());
    // -1 when no id comes back; the EXPECT above has already failed in that case.
    const std::int64_t id = store::last_item_id(s).value_or(-1);
    if (pinned) {
      EXPECT_TRUE(store::set_pinned(s, id, true).has_value());
    }
    return id;
  }
  store::Store store() {
    auto opened = store::store_open(t.clock());
    EXPECT_TRUE(opened.has_value());
    return std::move(*opened);
  }
  std::optional<std::string> stored(std::int64_t id) { return store::item_text(store(), id); }
  void store_text(std::int64_t id, const std::string& text) {
    auto s = store();
    EXPECT_TRUE(store::update_text(s, id, text).has_value());
  }
  bool is_pinned(std::int64_t id) {
    const auto ids = store::pinned_ids(store());
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  void open_pin(std::int64_t id) { open_pin_window_for(t.app(), services(), id); }
  std::optional<ui::Entity<Pin>> pin(std::int64_t id) { return pin_window_for(t.app(), id); }
  const Pin& read(std::int64_t id) { return t.app().read(*pin(id)); }
  ui::AnyWindowHandle window_of(std::int64_t id) { return read(id).window; }
  const input::TextInput& editor(std::int64_t id) { return t.app().read(read(id).editor); }
  std::string editor_text(std::int64_t id) { return editor(id).content.str(); }
  // Replaces the editor's text as typing would.
  void type_over(std::int64_t id, const std::string& text) {
    // Selecting all and then backspacing or replacing goes through the editor's own edit paths, as
    // typing would. An empty text uses backspace to delete the selection.
    t.app().update(read(id).editor, [&](input::TextInput& in, input::TextInput::Context& cx) {
      in.select_all(cx);
      if (text.empty()) {
        in.backspace(cx);
      } else {
        in.replace_range(std::nullopt, text, cx);
      }
    });
  }
  template <class F>
  void with_pin(std::int64_t id, F f) {
    t.app().update(*pin(id), [&](Pin& p, Pin::Context& cx) { f(p, cx); });
  }
  void poll() { t.advance(kPinPollInterval); }
  std::size_t pin_windows() {
    std::size_t n = 0;
    // Counts only windows whose root view is a Pin, leaving out the main window.
    for (const auto& h : t.app().windows()) n += h.root_as<Pin>(t.app()).has_value();
    return n;
  }

  // A second connection that makes the store fail: every later change of a
  // note, or every read of one while the table is away.
  store::testing::RawDb raw;
  void fail_writes(bool on) {
    // The trigger aborts every UPDATE on items, so saves fail while inserts and reads still work.
    raw.exec(on ? "CREATE TRIGGER no_writes BEFORE UPDATE ON items BEGIN "
                  "SELECT RAISE(ABORT, 'refused'); END"
                : "DROP TRIGGER no_writes");
  }
  void fail_reads(bool on) {
    // With the table renamed, every query on items fails until it is renamed back.
    raw.exec(on ? "ALTER TABLE items RENAME TO items_away"
                : "ALTER TABLE items_away RENAME TO items");
  }

  ui::TestApp t;
  // Declared after t, so it is built from an app that already exists.
  platform::UiAppWindows app_windows{t.app()};
  std::optional<ui::Entity<ui::ScratchView>> main_view;
  std::vector<std::string> toasts;
  bool fail_open = false;
};

}  // namespace vorn::pin::testing
