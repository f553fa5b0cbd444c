#include "app/vorn.h"

namespace vorn::app {

void Vorn::attach_root_listeners(ui::Div&, Context&) {
  // Filled by the note operations work.
}

void Vorn::new_note(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::new_note_or_focus_capture(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::submit_capture_input(const input::TextInputEvent&, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::open_note(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::open_next_note(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::open_previous_note(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::save_open_note(Context&) {
  // Filled by the note operations work.
}

void Vorn::autosave_open_note(Context&) {
  // Filled by the note operations work.
}

void Vorn::on_note_editor_event(const input::TextInputEvent&, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::task_autosave_debounce(std::uint64_t, Context&) {
  // Filled by the note operations work.
}

void Vorn::autosave_if_current(std::uint64_t, Context&) {
  // Filled by the note operations work.
}

void Vorn::close_note(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::close_detail(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::begin_edit_note(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::on_edit_field_event(const input::TextInputEvent&, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::save_edit_note(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::trash_note(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::trash_targets(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::restore_targets(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::delete_targets_forever(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::toggle_done_targets(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::toggle_pin(std::int64_t, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::move_targets_to_section(std::int64_t, std::string, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::focus_search(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::focus_or_open_search(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::close_search(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::on_search_input_event(const input::TextInputEvent&, ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::close_item_menu(ui::Window&, Context&) {
  // Filled by the note operations work.
}

void Vorn::on_drawer_event(const drawer::DrawerDone&, ui::Window&, Context&) {
  // Filled by the note operations work.
}

}  // namespace vorn::app
