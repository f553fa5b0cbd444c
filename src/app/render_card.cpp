#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_note_card(const store::ItemRow&, ui::Window&, Context&) {
  // Filled by the note card work.
  return {};
}

ui::AnyElement Vorn::render_card_attachment(const std::string&, ui::Window&, Context&) {
  // Filled by the note card work.
  return {};
}

ui::AnyElement Vorn::render_pending_attachment(std::size_t, const std::string&, ui::Window&,
                                               Context&) {
  // Filled by the note card work.
  return {};
}

void Vorn::on_card_mouse_move(std::int64_t, const ui::MouseMoveEvent&, ui::Window&, Context&) {
  // Filled by the note card work.
}

void Vorn::on_card_mouse_up(std::int64_t, const ui::MouseUpEvent&, ui::Window&, Context&) {
  // Filled by the note card work.
}

void Vorn::on_card_click(std::int64_t, const ui::ClickEvent&, ui::Window&, Context&) {
  // Filled by the note card work.
}

std::vector<DetectedLink> detect_links(std::string_view) {
  // Filled by the note card work.
  return {};
}

std::optional<std::size_t> headline_end(std::string_view) {
  // Filled by the note card work.
  return std::nullopt;
}

}  // namespace vorn::app
