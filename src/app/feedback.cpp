#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_feedback_form(ui::Window&, Context&) {
  // Filled by the feedback and import work.
  return {};
}

void Vorn::open_feedback_form(ui::Window&, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::close_feedback_form(ui::Window&, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::on_feedback_send_click(ui::Window&, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::send_feedback(ui::Window&, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::task_send_feedback(std::string, std::string, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::apply_feedback_result(std::optional<std::string>, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::start_notes_import(ui::Window&, Context&) {
  // Filled by the feedback and import work.
}

void Vorn::task_import_notes(Context&) {
  // Filled by the feedback and import work.
}

void Vorn::apply_import_result(std::expected<std::vector<store::ImportNote>, std::string>,
                               Context&) {
  // Filled by the feedback and import work.
}

}  // namespace vorn::app
