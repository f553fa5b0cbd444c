#include "app/vorn.h"

namespace vorn::app {

void Vorn::copy_note(std::int64_t, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::copy_selected_notes(std::int64_t, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::copy_as_list(std::int64_t, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::copy_attachment_image(std::string, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::share_open_note(std::int64_t, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::share_targets(std::int64_t, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::export_notes(std::int64_t, ui::Window&, Context&) {
  // Filled by the copy and export work.
}

void Vorn::task_copied_reset(std::uint64_t, Context&) {
  // Filled by the copy and export work.
}

void Vorn::task_export_result(std::string, std::optional<std::filesystem::path>, Context&) {
  // Filled by the copy and export work.
}

}  // namespace vorn::app
