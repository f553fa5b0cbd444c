// The platform's text-input handler of a TextInput: typed text, input-method
// composition and the queries an input method makes, in UTF-16 units.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "input/text_input.h"
#include "ui/app.h"

namespace vorn::input {

namespace {

// Multi-line inputs answer a caret-like rectangle this wide for a range.
constexpr float kRangeMarkerWidth = 2.0f;

// Connects one TextInput to the platform's input-method protocol. Queries go through read() and
// answer nullopt when the input cannot be read. Edits go through input_.update, which hands the
// lambda a mutable input and its context. element_ is captured at creation and used only to place
// range rectangles.
class TextInputHandler final : public ui::InputHandler {
 public:
  TextInputHandler(ui::WeakEntity<TextInput> input, ui::Bounds element)
      : input_(std::move(input)), element_(element) {}

  // The selection is converted from bytes to UTF-16 units, and the reversed flag tells the input
  // method which end holds the caret.
  std::optional<ui::Utf16Selection> selected_text_range(bool, ui::Window&, ui::App& app) override {
    const TextInput* in = read(app);
    if (!in) return std::nullopt;
    return ui::Utf16Selection{in->to_utf16_range(in->selection), in->selection_reversed};
  }
  std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override {
    const TextInput* in = read(app);
    // No composition is in progress when marked_range is empty, and the protocol expects nullopt
    // rather than an empty range then.
    if (!in || !in->marked_range) return std::nullopt;
    return in->to_utf16_range(*in->marked_range);
  }
  // adjusted receives the UTF-16 range actually returned after the request is snapped to whole
  // characters.
  std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range& adjusted,
                                            ui::Window&, ui::App& app) override {
    const TextInput* in = read(app);
    if (!in) return std::nullopt;
    return in->text_for_utf16_range(range, adjusted);
  }
  void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                             ui::Window&, ui::App& app) override {
    // Edits need the mutable input and its context, so they go through update instead of read();
    // the range and text are captured by reference and used only inside the call.
    input_.update(
        app, [&](TextInput& in, TextInput::Context& cx) { in.replace_range(range, text, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                      std::optional<ui::Utf16Range> selected, ui::Window&,
                                      ui::App& app) override {
    input_.update(app, [&](TextInput& in, TextInput::Context& cx) {
      in.replace_and_mark_range(range, text, selected, cx);
    });
  }
  void unmark_text(ui::Window&, ui::App& app) override {
    // Ending a composition only changes the input's own state, so the context is not used.
    input_.update(app, [](TextInput& in, TextInput::Context&) { in.unmark_text(); });
  }
  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, ui::Window&,
                                             ui::App& app) override {
    const TextInput* in = read(app);
    if (!in) return std::nullopt;
    // element_ lets the input offset its layout positions into the element's coordinates.
    return in->bounds_for_utf16_range(range, element_);
  }
  std::optional<std::size_t> character_index_for_point(ui::Point point, ui::Window&,
                                                       ui::App& app) override {
    const TextInput* in = read(app);
    if (!in) return std::nullopt;
    // The returned index is in UTF-16 units, as the protocol requires.
    return in->index_for_point(point);
  }

 private:
  // The input for a query; null when it is gone or in an update.
  const TextInput* read(ui::App& app) const {
    // upgrade fails once the input entity has been dropped.
    const std::optional<ui::Entity<TextInput>> in = input_.upgrade();
    // try_read gives null while the entity is borrowed for an update, so a query arriving during
    // an edit answers nothing instead of reading half-changed state.
    return in ? app.try_read(*in) : nullptr;
  }

  // Held weakly so the handler does not keep the input alive.
  ui::WeakEntity<TextInput> input_;
  // The element's bounds as given to make_input_handler; they are not refreshed afterwards.
  ui::Bounds element_;
};

}  // namespace

std::unique_ptr<ui::InputHandler> TextInput::make_input_handler(ui::WeakEntity<TextInput> input,
                                                                ui::Bounds element) {
  // The handler takes the weak reference and the bounds by value.
  return std::make_unique<TextInputHandler>(std::move(input), element);
}

// The range is snapped to bytes first and converted back, so adjusted reports what was really
// covered; in "a😀b" a request for {1,2} becomes bytes {1,5} and adjusted {1,3}.
std::string TextInput::text_for_utf16_range(ui::Utf16Range range, ui::Utf16Range& adjusted) const {
  const ByteRange bytes = from_utf16_range(range);
  adjusted = to_utf16_range(bytes);
  return std::string(content.view().substr(bytes.start, bytes.size()));
}

std::optional<ui::Bounds> TextInput::bounds_for_utf16_range(ui::Utf16Range range,
                                                            ui::Bounds element) const {
  const ByteRange bytes = from_utf16_range(range);
  // Multi-line inputs answer only a thin marker at the range's start, not the range's full extent.
  if (multiline) {
    const std::optional<ui::Point> p = position_for_index(bytes.start);
    // position_for_index fails when the offset lies in no laid-out line.
    if (!p) return std::nullopt;
    // scroll_offset is subtracted because positions are measured from the top of the whole
    // content, not from the visible part.
    return ui::Bounds{{element.left() + p->x, element.top() + p->y - scroll_offset},
                      {kRangeMarkerWidth, line_height}};
  }
  if (!single_line_layout) return std::nullopt;
  // Source offsets are mapped to laid-out offsets because rendered Markdown lays out display text
  // without the hidden markers.
  const float x0 = single_line_layout->x_for_index(laid_out_of_source(bytes.start));
  const float x1 = single_line_layout->x_for_index(laid_out_of_source(bytes.end));
  // The rectangle spans from the range's start to its end and takes the element's full height.
  return ui::Bounds{{element.left() + x0, element.top()}, {x1 - x0, element.size.height}};
}

std::optional<std::size_t> TextInput::index_for_point(ui::Point point) const {
  // Without bounds the input has not been placed yet, so no point can be hit.
  if (!bounds) return std::nullopt;
  if (multiline) {
    const std::size_t at =
        index_for_position({point.x - bounds->left(), point.y - bounds->top() + scroll_offset});
    // An empty byte range converts to the UTF-16 index of that offset.
    return to_utf16_range({at, at}).start;
  }
  // Unlike the multi-line path, a single-line input answers only for points inside its bounds.
  if (!single_line_layout || !bounds->contains(point)) return std::nullopt;
  const std::optional<std::size_t> glyph =
      single_line_layout->index_for_x(point.x - bounds->left());
  if (!glyph) return std::nullopt;
  // The index found in the laid-out text is mapped back to a source offset before conversion.
  const std::size_t at = source_of_laid_out(*glyph);
  return to_utf16_range({at, at}).start;
}

}  // namespace vorn::input
