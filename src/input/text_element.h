#pragma once
// The elements of a TextInput's view: the text element that lays out, hit
// tests and paints the text (one per render of the input), and the format
// toolbar's button.
//
// TextElement's three phases:
//   request_layout  a full-width node: one window line high for a single-line
//                   input, measured by TextInput::layout_text_input otherwise;
//   prepaint        scrolls the caret into view and builds the TextPrepaint;
//   paint           registers the input handler, paints selection, lines and
//                   caret, and stores `bounds` (and the single line) in the input.

#include <optional>
#include <string>
#include <vector>

#include "input/text_input.h"
#include "ui/element.h"
#include "ui/scene.h"
#include "ui/text_system.h"

namespace vorn::input {

// What prepaint hands to paint, in window coordinates.
struct TextPrepaint {
  std::vector<ui::PaintQuad> selection;  // 0 to 3 quads
  std::optional<ui::ShapedLine> line;    // single-line inputs only
  std::optional<ui::PaintQuad> caret;    // painted at most once
};

class TextElement final : public ui::Element {
 public:
  explicit TextElement(ui::Entity<TextInput> input) : input_(std::move(input)) {}
  ui::LayoutId request_layout(ui::Window& window, ui::App& app) override;
  void prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;
  void paint(ui::Bounds bounds, ui::Window& window, ui::App& app) override;

 private:
  ui::Entity<TextInput> input_;
  // The window's text style where the element stands, as a run, and its sizes.
  ui::TextRun base_;
  float font_size_ = 16;
  float line_height_ = 18;
  TextPrepaint prepaint_;
};

// The selection colour, the same in both appearances: (52, 120, 246) at 64/255.
[[nodiscard]] ui::Hsla selection_colour();
// The caret colour and the toolbar's label colour: (28, 28, 30), dark (237, 237, 237).
[[nodiscard]] ui::Hsla caret_colour();

// One format toolbar button in the common button style; the caller adds the
// label style and the mouse-down listener.
[[nodiscard]] ui::Div format_button(ui::ElementId id, std::string label);

}  // namespace vorn::input
