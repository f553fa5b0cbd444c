#include "app/vorn.h"

namespace vorn::app {

ui::AnyElement Vorn::render_settings(ui::Window&, Context&) {
  // Filled by the settings page work.
  return {};
}

void Vorn::open_settings(ui::Window&, Context&) {
  // Filled by the settings page work.
}

void Vorn::commit_settings_page(ui::Window&, Context&) {
  // Filled by the settings page work.
}

void Vorn::cancel_settings_page(ui::Window&, Context&) {
  // Filled by the settings page work.
}

void Vorn::on_hotkey_field_event(const input::TextInputEvent&, ui::Window&, Context&) {
  // Filled by the settings page work.
}

ui::Div settings_row(std::string, std::string, ui::AnyElement) {
  // Filled by the settings page work.
  return ui::div();
}

ui::Div settings_switch(ui::ElementId, bool) {
  // Filled by the settings page work.
  return ui::div();
}

ui::Div settings_button(ui::ElementId, std::string, bool) {
  // Filled by the settings page work.
  return ui::div();
}

ui::Div segment_button(ui::ElementId, std::string, std::string_view, std::string_view) {
  // Filled by the settings page work.
  return ui::div();
}

std::vector<std::string> shortcut_key_caps(std::string_view) {
  // Filled by the settings page work.
  return {};
}

std::string shortcut_token_symbol(std::string_view) {
  // Filled by the settings page work.
  return {};
}

}  // namespace vorn::app
