#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_note_row(const store::ItemRow&, ui::Window&, Context&) {
  // Filled by the note rows work.
  return {};
}

void Vorn::toggle_note_selection(std::int64_t, ui::Window&, Context&) {
  // Filled by the note rows work.
}

void Vorn::on_note_row_click(std::int64_t, const ui::ClickEvent&, ui::Window&, Context&) {
  // Filled by the note rows work.
}

}  // namespace vorn::app
