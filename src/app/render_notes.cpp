#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_notes_window(ui::Window&, Context&) {
  // Filled by the notes window work.
  return {};
}

ui::AnyElement Vorn::column_divider(ColumnDrag, ui::ElementId, ui::Window&, Context&) {
  // Filled by the notes window work.
  return {};
}

ui::AnyElement Vorn::render_note_attachment(std::size_t, const std::string&, std::int64_t,
                                            ui::Window&, Context&) {
  // Filled by the notes window work.
  return {};
}

void Vorn::expand_sidebar(ui::Window&, Context&) {
  // Filled by the notes window work.
}

void Vorn::toggle_paragraph_menu(ui::Window&, Context&) {
  // Filled by the notes window work.
}

void Vorn::apply_paragraph_style(std::string_view, ui::Window&, Context&) {
  // Filled by the notes window work.
}

void Vorn::open_source_url(std::string, ui::Window&, Context&) {
  // Filled by the notes window work.
}

}  // namespace vorn::app
