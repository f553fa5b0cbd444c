#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_sidebar(float, ui::Window&, Context&) {
  // Filled by the sidebar work.
  return {};
}

ui::AnyElement Vorn::render_delete_category_confirmation(ui::Window&, Context&) {
  // Filled by the sidebar work.
  return {};
}

void Vorn::select_all_notes(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::select_category(std::string, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::select_category_subfilter(std::string, DoneFilter, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::select_trash(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::toggle_category_expanded(std::string, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::ask_delete_category(std::string, ui::Point, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::toggle_new_category_form(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::close_new_category_form(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::pick_category_icon(std::string, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::on_new_folder_field_event(const input::TextInputEvent&, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::collapse_sidebar(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::dismiss_delete_category(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::delete_category(ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::begin_column_drag(ColumnDrag, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::drag_column(const ui::MouseMoveEvent&, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

void Vorn::end_column_drag(const ui::MouseUpEvent&, ui::Window&, Context&) {
  // Filled by the sidebar work.
}

ui::Div render_category_row(std::string_view, std::string_view, std::int64_t, bool, std::size_t) {
  // Filled by the sidebar work.
  return ui::div();
}

}  // namespace vorn::app
