#include "app/vorn.h"

namespace vorn::app {

void Vorn::task_startup_check(Context&) {
  // Filled by the updates work.
}

void Vorn::task_periodic_check(Context&) {
  // Filled by the updates work.
}

void Vorn::start_background_check(Context&) {
  // Filled by the updates work.
}

void Vorn::apply_check_result(std::optional<import::Release>, Context&) {
  // Filled by the updates work.
}

void Vorn::start_update_install(ui::Window&, Context&) {
  // Filled by the updates work.
}

void Vorn::task_update_progress(Context&) {
  // Filled by the updates work.
}

void Vorn::apply_install_result(import::UpdateResult<std::filesystem::path>, Context&) {
  // Filled by the updates work.
}

void Vorn::on_update_chip_click(ui::Window&, Context&) {
  // Filled by the updates work.
}

ui::AnyElement Vorn::render_update_chip(ui::Window&, Context&) {
  // Filled by the updates work.
  return {};
}

}  // namespace vorn::app
