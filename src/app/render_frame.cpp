#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_search_area(ui::Window&, Context&) {
  // Filled by the frame and header work.
  return {};
}

ui::AnyElement Vorn::render_mode_button(ui::Window&, Context&) {
  // Filled by the frame and header work.
  return {};
}

ui::AnyElement Vorn::render_feedback_button(ui::Window&, Context&) {
  // Filled by the frame and header work.
  return {};
}

ui::AnyElement Vorn::render_menu_button(ui::Window&, Context&) {
  // Filled by the frame and header work.
  return {};
}

ui::Div Vorn::window_drag_area(ui::ElementId, ui::Div, Context&) {
  // Filled by the frame and header work.
  return ui::div();
}

ui::Div selection_bar_button(ui::ElementId, std::string) {
  // Filled by the frame and header work.
  return ui::div();
}

ui::Div toolbar_text_button(ui::ElementId, std::string) {
  // Filled by the frame and header work.
  return ui::div();
}

}  // namespace vorn::app
