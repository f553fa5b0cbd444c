// The update offer: the checks at start and every half hour, the chip that
// shows the offer and the install's progress, and what a click on it does.
//
// UpdateState (the install the user started):
//   available ──click, in a bundle──▶ downloading (progress redrawn every 200 ms)
//   downloading ──job done──▶ ready (installed_app_path set) | failed (error text)
//   failed ──click──▶ toast of the error, then as a click while available
//   ready ──click──▶ relaunch after exit, quit
// Outside a bundle a click opens the download page and the state stays.
// offered_version changes only at construction, with a stale offer and with a
// check result, whatever the install does.

#include <chrono>
#include <string>
#include <utility>

#include "app/launch.h"
#include "app/vorn.h"
#include "base/time.h"
#include "input/theme.h"
#include "platform/system_helpers.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

constexpr std::chrono::seconds kPeriodicCheckInterval{1800};
constexpr std::chrono::milliseconds kProgressInterval{200};

// Where a click sends a copy that cannot update itself: the offered release's
// page when it is an https one, else the maker's download page.
std::string download_page(const store::Settings& settings) {
  if (settings.update_url && settings.update_url->starts_with("https://"))
    return *settings.update_url;
  return import::maker_origin() + "/download";
}

std::string chip_text(const UpdateState& state, const std::string& version,
                      const import::DownloadProgress& progress) {
  switch (state.phase) {
    case UpdatePhase::available:
      return "Vorn " + version + " is out \u2192";
    case UpdatePhase::downloading:
      return "Downloading " + std::to_string(progress ? progress->load() : 0) + "%";
    case UpdatePhase::ready:
      return "Restart to finish";
    case UpdatePhase::failed:
      return "Update failed";
  }
  return {};
}

}  // namespace

void Vorn::task_startup_check(Context& cx) {
  cx.defer([](Vorn& view, Context& c) {
    import::clear_stale_update(view.offered_version, view.settings);
    view.start_background_check(c);
  });
}

void Vorn::task_periodic_check(Context& cx) {
  cx.every(kPeriodicCheckInterval, [](Vorn& view, Context& c) {
      view.start_background_check(c);
      return true;
    }).detach();
}

void Vorn::start_background_check(Context& cx) {
  // The file, not the copy: another window or a page being edited may differ.
  const bool due =
      import::update_check_due(store::load_settings().update_checked, cx.app().clock());
  cx.background([due, config = services.jobs] { return import::background_check_job(due, config); },
                [due](Vorn& view, std::optional<import::Release> release, Context& c) {
                  view.apply_check_result(std::move(release), due, c);
                })
      .detach();
}

void Vorn::apply_check_result(std::optional<import::Release> release, bool due, Context& cx) {
  const std::string checked_at = format_stored_time(cx.app().clock().now());
  // Saved also when not due, as a check that found nothing to record.
  const store::Settings saved = store::update_settings([&](store::Settings& s) {
    if (!due) return;
    s.update_checked = checked_at;
    s.update_available = release ? std::optional(release->version) : std::nullopt;
    s.update_url = release ? release->url : std::nullopt;
  });
  auto take = [&](store::Settings& s) {
    s.update_checked = saved.update_checked;
    s.update_available = saved.update_available;
    s.update_url = saved.update_url;
  };
  take(settings);
  if (settings_snapshot) take(*settings_snapshot);
  offered_version = saved.update_available;
  cx.notify();
}

void Vorn::start_update_install(ui::Window&, Context& cx) {
  if (update_state.phase == UpdatePhase::downloading) return;
  if (!services.jobs.app_bundle) {
    (void)platform::open_url(services.integration.desktop().workspace, download_page(settings));
    return;
  }
  update_state = UpdateState{.phase = UpdatePhase::downloading, .error = {}};
  download_progress->store(0);
  cx.notify();
  task_update_progress(cx);
  cx.background(
        [bundle = *services.jobs.app_bundle, progress = download_progress, config = services.jobs] {
          return import::install_update_job(bundle, progress, config);
        },
        [](Vorn& view, import::UpdateResult<std::filesystem::path> result, Context& c) {
          view.apply_install_result(std::move(result), c);
        })
      .detach();
}

void Vorn::task_update_progress(Context& cx) {
  cx.every(kProgressInterval, [](Vorn& view, Context& c) {
      c.notify();
      return view.update_state.phase == UpdatePhase::downloading;
    }).detach();
}

void Vorn::apply_install_result(import::UpdateResult<std::filesystem::path> result, Context& cx) {
  if (result) {
    update_state = UpdateState{.phase = UpdatePhase::ready, .error = {}};
    installed_app_path = std::move(*result);
  } else {
    update_state = UpdateState{.phase = UpdatePhase::failed, .error = result.error().line()};
  }
  cx.notify();
}

void Vorn::on_update_chip_click(ui::Window& w, Context& cx) {
  switch (update_state.phase) {
    case UpdatePhase::available:
      start_update_install(w, cx);
      return;
    case UpdatePhase::downloading:
      return;
    case UpdatePhase::ready:
      // Nothing typed is lost to the relaunch.
      (void)flush_open_note(cx.app());
      save_pinned_windows(cx.app());
      if (installed_app_path) import::relaunch_after_exit(*installed_app_path, services.jobs);
      cx.app().quit();
      return;
    case UpdatePhase::failed:
      services.integration.show_toast(update_state.error, platform::ToastStyle::plain,
                                      platform::ToastDismissal::automatic);
      start_update_install(w, cx);
      return;
  }
}

ui::AnyElement Vorn::render_update_chip(ui::Window&, Context& cx) {
  if (!offered_version) return {};
  ui::Div chip = ui::div()
                     .id("update-chip")
                     .absolute()
                     .left(8)
                     .right(8)
                     .bottom(46)
                     .padding_y(6)
                     .padding_x(10)
                     .rounded(8)
                     .border(1)
                     .border_colour(input::themed_colour({0, 0, 0, 0.133}, {1, 1, 1, 0.102}))
                     .bg(input::themed_colour({0, 0, 0, 0.102}, {1, 1, 1, 0.090}))
                     .text_size(11)
                     .text_colour(input::secondary_text_colour())
                     .cursor_pointer()
                     .child(chip_text(update_state, *offered_version, download_progress))
                     .on_click(cx.listener<ui::ClickEvent>(
                         [](Vorn& view, const ui::ClickEvent&, ui::Window& w, Context& c) {
                           view.on_update_chip_click(w, c);
                         }));
  return input::hover_light_fill_style(std::move(chip));
}

}  // namespace vorn::app
