#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_welcome_page(ui::Window&, Context&) {
  // Filled by the welcome page work.
  return {};
}

ui::AnyElement Vorn::permission_row(std::string, std::string, ui::ElementId, bool, ui::AnyElement,
                                    Context&) {
  // Filled by the welcome page work.
  return {};
}

ui::Div Vorn::grant_button(ui::ElementId, Context&) {
  // Filled by the welcome page work.
  return ui::div();
}

void Vorn::finish_welcome(ui::Window&, Context&) {
  // Filled by the welcome page work.
}

}  // namespace vorn::app
