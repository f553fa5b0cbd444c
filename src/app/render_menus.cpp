#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_header_menu(ui::Window&, Context&) {
  // Filled by the menus work.
  return {};
}

ui::AnyElement Vorn::render_item_menu(ui::Window&, Context&) {
  // Filled by the menus work.
  return {};
}

void Vorn::toggle_header_menu(const ui::ClickEvent&, ui::Window&, Context&) {
  // Filled by the menus work.
}

void Vorn::open_item_menu_at(std::int64_t, ui::Point, ui::Window&, Context&) {
  // Filled by the menus work.
}

ui::Div Vorn::item_menu_entry(std::string, std::optional<std::string>, bool, Context&) {
  // Filled by the menus work.
  return ui::div();
}

ui::Div Vorn::menu_row(std::string, Context&) {
  // Filled by the menus work.
  return ui::div();
}

void Vorn::toggle_study_mode(ui::Window&, Context&) {
  // Filled by the menus work.
}

}  // namespace vorn::app
