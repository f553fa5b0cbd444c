/*
 * Starts the program and handles reopen and quit. launch registers the actions before the bindings
 * that name them, and fatal stops the program if either step fails. It then sets the quit handler
 * and the theme, opens the main window and the pinned windows, installs the status item, hotkeys
 * and study mode, applies the window's buttons and limits, and activates the App. vorn_services
 * builds the services bundle that the main view and the pins share, wrapping the integration's
 * toast in a lambda. on_quit flushes each main view's open note, then saves each pin, before
 * quitting.
 */
#include "app/launch.h"

#include <utility>
#include <vector>

#include "app/actions.h"
#include "app/window_sizes.h"
#include "base/fatal.h"
#include "drawer/clip.h"
#include "input/theme.h"
#include "pin/pin.h"
#include "platform/system_helpers.h"
#include "store/settings.h"
#include "ui/assets/embedded_assets.h"

namespace vorn::app {

namespace {

void apply_size_limits(os::AppWindows& windows, const WindowSizeSet& set) {
  // A size set without limits leaves the window as it opened.
  if (!set.limits) return;
  platform::set_window_size_limits(windows, set.limits->min_width, set.limits->min_height,
                                   set.limits->max_width);
}

}  // namespace

VornServices vorn_services(ui::App& app, const LaunchServices& services) {
  platform::Integration& integration = services.integration;
  // The lambda holds the integration by reference, so the integration must outlive every service
  // that keeps this toast.
  auto toast = [&integration](std::string_view text) {
    integration.show_toast(text, platform::ToastStyle::plain, platform::ToastDismissal::automatic);
  };
  return VornServices{
      .integration = integration,
      .open_store = services.open_store,
      .clip =
          std::make_shared<const drawer::ClipServices>(drawer::default_clip_services(app, toast)),
      .pins = pin::PinServices{.toast = toast,
                               .open_store = services.open_store,
                               .app_windows = integration.desktop().app_windows},
      .jobs = services.jobs,
      .startup_reads = services.startup_reads,
  };
}

void launch(ui::App& app, const LaunchServices& services) {
  // A face that does not register leaves the family to fall back; nothing to tell.
  (void)app.text_system().add_fonts(ui::embedded_fonts());
  // The bindings name their actions, so the actions are entered first.
  if (auto registered = register_app_actions(); !registered) {
    fatal("the actions do not register: " + registered.error().message);
  }
  const std::vector<ui::KeyBinding> bindings = app_bindings();
  if (auto bound = app.bind_keys(bindings); !bound) {
    fatal("the key bindings do not parse: " + bound.error().message);
  }
  app.on_action<vorn::Quit>([](const vorn::Quit&, ui::App& a) { on_quit(a); });
  {
    const store::Settings theme = store::load_settings();
    input::apply_theme_settings(theme.appearance, theme.glass_opacity);
  }
  const store::Settings settings = store::load_settings();
  open_main_window(app, services);
  const VornServices view_services = vorn_services(app, services);
  // Ids handed over by startup_reads are used when present. Otherwise reopen_pinned_windows finds
  // the pinned notes itself.
  if (auto pinned =
          services.startup_reads ? services.startup_reads->take_pinned_ids() : std::nullopt) {
    pin::open_pinned_windows(app, view_services.pins, *pinned);
  } else {
    pin::reopen_pinned_windows(app, view_services.pins);
  }
  platform::Integration& integration = services.integration;
  integration.install_status_item();
  integration.register_hotkeys(settings);
  // A refusal (no accessibility trust) leaves the setting as it is.
  if (settings.study_mode) (void)integration.set_study_mode(true);
  os::AppWindows& windows = integration.desktop().app_windows;
  // Buttons are shown only in the expanded layout.
  platform::set_window_buttons_visible(windows, settings.expanded);
  // Limits are applied only after the welcome, and then for the welcomed set of the current
  // layout.
  if (settings.welcomed) apply_size_limits(windows, size_set_for(true, settings.expanded));
  app.activate();
}

void open_main_window(ui::App& app, const LaunchServices& services) {
  const store::Settings settings = store::load_settings();
  const WindowSizeSet set = size_set_for(settings.welcomed, settings.expanded);
  auto opened = app.open_window(
      main_window_options(set, app.primary_display()), [&services](ui::Window& window, ui::App& a) {
        return ui::AnyView(a.make<Vorn>(
            [&](Vorn::Context& cx) { return Vorn(window, cx, vorn_services(a, services)); }));
      });
  if (!opened) fatal("failed to open window");
}

void on_reopen(ui::App& app, const LaunchServices& services) {
  // A main window opens only when no window of any kind is open; after that every window is shown.
  if (app.windows().empty()) open_main_window(app, services);
  services.integration.show_main_window();
}

void on_quit(ui::App& app) {
  for (const ui::AnyWindowHandle& handle : app.windows()) {
    // Each main view flushes its open note. A failed flush is ignored, so the quit goes on.
    if (auto view = handle.root_as<Vorn>(app))
      app.update(*view, [&](Vorn& v, Vorn::Context&) { (void)v.flush_open_note(app); });
  }
  // Pinned windows are saved after the main views and before app.quit.
  save_pinned_windows(app);
  app.quit();
}

void save_pinned_windows(ui::App& app) {
  for (const ui::AnyWindowHandle& handle : app.windows()) {
    if (auto pinned = handle.root_as<pin::Pin>(app))
      app.update(*pinned, [&](pin::Pin& p, pin::Pin::Context&) { (void)p.save_edit(app); });
  }
}

}  // namespace vorn::app
