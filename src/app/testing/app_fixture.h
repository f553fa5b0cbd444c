#pragma once
// Test support: the main view in a headless window, on the test's own HOME
// (a fresh one per test) with a real store, the fake desktop bridged to the
// UI layer (UiRunLoop, the TestApp clock, one clipboard, the App's windows as
// the desktop sees them) and an Integration on it. The toasts that the
// drawing board and pinned windows show are collected.
//
// Pictures: use_picture_fonts() gives the window the embedded faces; then
// save_pictures("name") writes name-light.png and name-dark.png into
// $VORN_APP_PNG_DIR when it is set (and renders both either way).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/launch.h"
#include "app/vorn.h"
#include "base/env.h"
#include "base/process_values.h"
#include "drawer/clip.h"
#include "input/theme.h"
#include "platform/integration.h"
#include "platform/testing/ui_desktop.h"
#include "platform/ui_app_windows.h"
#include "store/settings.h"
#include "store/store.h"
#include "ui/assets/embedded_assets.h"
#include "ui/headless/test_app.h"
#include "ui/testing/showcase_scene.h"

namespace vorn::app::testing {

class AppFixture : public ::testing::Test {
 protected:
  explicit AppFixture(ui::AppOptions options = {})
      : d(options),
        integration(d.desktop(&app_windows), {.open_store = [this] { return open_store(); }}) {
    (void)take_reload_flag();
    (void)take_staged_images();
  }
  ~AppFixture() override {
    set_light_theme(false);
    (void)take_reload_flag();
    (void)take_staged_images();
  }

  // --- Services ---------------------------------------------------------------------
  Result<store::Store> open_store() {
    if (fail_open) return fail(ErrorKind::io, 13, "refused");
    return store::store_open(t.clock());
  }
  VornServices services() {
    auto toast = [this](std::string_view text) { toasts.emplace_back(text); };
    return VornServices{
        .integration = integration,
        .open_store = [this] { return open_store(); },
        .clip = std::make_shared<const drawer::ClipServices>(
            drawer::default_clip_services(t.app(), toast)),
        .pins = pin::PinServices{.toast = toast,
                                 .open_store = [this] { return open_store(); },
                                 .app_windows = app_windows},
    };
  }

  // --- The main window --------------------------------------------------------------
  // Opens a window whose root is a new main view (no launch steps); `welcomed`
  // set in the settings file first unless `welcome` is asked for.
  ui::AnyWindowHandle open_main(bool welcome = false, ui::Size size = {1160, 780}) {
    if (!welcome) store::update_settings([](store::Settings& s) { s.welcomed = true; });
    auto opened = t.open_window(
        ui::WindowOptions{.title = "Vorn", .size = size, .app_id = "vorn"},
        [this](ui::Window& w, ui::App& app) {
          auto view = app.make<Vorn>([&](Vorn::Context& cx) { return Vorn(w, cx, services()); });
          return ui::AnyView(view);
        });
    EXPECT_TRUE(opened.has_value());
    main = opened.value_or(ui::AnyWindowHandle());
    return main;
  }
  // The launch step as the program runs it; `main` is the main window then.
  void launch() {
    app::launch(t.app(), launch_services);
    main = main_window_handle().value_or(ui::AnyWindowHandle());
  }
  // The open window whose root is a main view; none when there is none.
  std::optional<ui::AnyWindowHandle> main_window_handle() {
    for (const ui::AnyWindowHandle& h : t.app().windows()) {
      if (h.root_as<Vorn>(t.app())) return h;
    }
    return std::nullopt;
  }
  // Writes the settings file with `change` applied to the defaults.
  void write_settings(const std::function<void(store::Settings&)>& change) {
    store::Settings s = store::default_settings();
    change(s);
    store::save_settings(s);
  }

  // The main view of the main window; fails the test when there is none.
  ui::Entity<Vorn> vorn_entity() {
    auto entity = main.root_as<Vorn>(t.app());
    EXPECT_TRUE(entity.has_value()) << "no main view";
    return *entity;
  }
  const Vorn& vorn() { return t.app().read(vorn_entity()); }
  // Runs `f(Vorn&, ui::Window&, Vorn::Context&)` in an update of the main view.
  template <class F>
  void with_vorn(F f) {
    const ui::Entity<Vorn> entity = vorn_entity();
    (void)t.app().update_window(main, [&](ui::Window& w, ui::App& app) {
      app.update(entity, [&](Vorn& v, Vorn::Context& cx) { f(v, w, cx); });
    });
  }
  // Gives the main view an editor on note `id` with the focus in it, as
  // opening the note does.
  ui::Entity<input::TextInput> open_in_editor(std::int64_t id) {
    std::optional<ui::Entity<input::TextInput>> editor;
    with_vorn([&](Vorn& v, ui::Window& w, Vorn::Context& cx) {
      editor = cx.app().make<input::TextInput>([&](input::TextInput::Context& ecx) {
        return new_note_editor(ecx, stored(id).value_or(""), true);
      });
      v.open = OpenNote{id, *editor};
      cx.app().read(*editor).focus_handle.focus(w);
    });
    return *editor;
  }
  const input::TextInput& input(const ui::Entity<input::TextInput>& field) {
    return t.app().read(field);
  }
  // Replaces the text of `field` as typing would.
  void type_into(const ui::Entity<input::TextInput>& field, std::string_view text) {
    t.app().update(field, [&](input::TextInput& in, input::TextInput::Context& cx) {
      in.select_all(cx);
      if (text.empty()) {
        in.backspace(cx);
      } else {
        in.replace_range(std::nullopt, text, cx);
      }
    });
  }
  ui::Window& main_window() { return t.window(main); }
  ui::WindowRecord& main_record() { return t.record(0); }
  void draw() { t.draw(main); }

  // --- The store ----------------------------------------------------------------------
  store::Store store() {
    auto opened = store::store_open(t.clock());
    EXPECT_TRUE(opened.has_value());
    return std::move(*opened);
  }
  // A note with `text` in `section`; its id.
  std::int64_t add_note(const std::string& text, const std::string& section = "clipped") {
    auto s = store();
    EXPECT_TRUE(store::add_item(s, text, section).has_value());
    return store::last_item_id(s).value_or(-1);
  }
  std::optional<std::string> stored(std::int64_t id) { return store::item_text(store(), id); }

  // --- Pictures -----------------------------------------------------------------------
  void use_picture_fonts() {
    auto system = ui::test_support::showcase_text_system();
    ASSERT_TRUE(system.has_value());
    t.platform().use_text_system(std::move(*system));
    t.app().set_assets(ui::embedded_assets());
  }
  // Renders the main window in the light and the dark theme, each as
  // `name`-light.png / -dark.png in $VORN_APP_PNG_DIR when it is set.
  void save_pictures(const std::string& name) {
    for (const bool light : {true, false}) {
      input::apply_theme_settings(light ? "light" : "dark", 0.55f);
      t.app().notify(vorn_entity().id());
      const ui::Image image = t.render(main);
      EXPECT_GT(image.width(), 0);
      if (auto dir = env_get("VORN_APP_PNG_DIR")) {
        const auto path =
            std::filesystem::path(*dir) / (name + (light ? "-light" : "-dark") + ".png");
        EXPECT_TRUE(t.save_png(main, path).has_value()) << path;
      }
    }
    input::apply_theme_settings("dark", 0.55f);
  }

  platform::testing::UiDesktop d;
  ui::TestApp& t = d.t;
  platform::UiAppWindows app_windows{d.t.app()};
  platform::Integration integration;
  LaunchServices launch_services{.integration = integration,
                                 .open_store = [this] { return open_store(); }};
  ui::AnyWindowHandle main;
  std::vector<std::string> toasts;
  bool fail_open = false;
};

}  // namespace vorn::app::testing
