/*
 * Lays out, prepaints and paints a TextInput's text, and builds the format toolbar's button.
 * request_layout records the window's text style as a run and sizes, then asks for either a fixed
 * one-line node or a measured node whose measure function runs TextInput::layout_text_input.
 * prepaint turns the input's selection and caret into window-space quads, shaping the single line
 * itself, and leaves them in prepaint_. paint uses prepaint_, paints the text, registers the input
 * handler and writes the bounds and the single shaped line back into the input, so the three
 * phases must run in that order each frame.
 */
#include "input/text_element.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "input/theme.h"
#include "ui/app.h"
#include "ui/window.h"

namespace vorn::input {

namespace {

constexpr float kCaretWidth = 1.5f;
// Single-line carets stand this far inside the element's top and bottom.
constexpr float kSingleLineCaretInset = 2.0f;
// Without a width from the parent a multi-line input lays out this wide.
constexpr float kUnconstrainedWidth = 300.0f;

ui::PaintQuad filled(ui::Bounds b, ui::Hsla colour) {
  return ui::PaintQuad{.bounds = b, .background = colour};
}

// Scrolling comes first, so every position below, minus scroll_offset, already reflects this
// frame's scroll. A selection over several rows gives the tail of the first row, an optional block
// of whole rows and the head of the last row.
void prepaint_multi_line(TextInput& in, ui::Bounds b, TextPrepaint& out) {
  in.scroll_caret_into_view(b.size.height);
  const float h = in.line_height;
  if (!in.content.empty() && in.selection.start < in.selection.end) {
    const std::optional<ui::Point> p0 = in.position_for_index(in.selection.start);
    const std::optional<ui::Point> p1 = in.position_for_index(in.selection.end);
    // If either end has no position, this frame paints neither a selection nor a caret.
    if (!p0 || !p1) return;
    const float top0 = b.top() + p0->y - in.scroll_offset;
    const float top1 = b.top() + p1->y - in.scroll_offset;
    const ui::Hsla colour = selection_colour();
    if (p0->y == p1->y) {
      out.selection.push_back(filled({{b.left() + p0->x, top0}, {p1->x - p0->x, h}}, colour));
      return;
    }
    out.selection.push_back(filled({{b.left() + p0->x, top0}, {b.size.width - p0->x, h}}, colour));
    // Only when at least one whole row lies between: with h = 18, p0.y = 0 and p1.y = 36, the
    // block starts at top0 + 18 and is 18 px high; with p1.y = 18 the two rows touch and no block
    // is added.
    if (p1->y > p0->y + h)
      out.selection.push_back(
          filled({{b.left(), top0 + h}, {b.size.width, top1 - top0 - h}}, colour));
    out.selection.push_back(filled({{b.left(), top1}, {p1->x, h}}, colour));
    return;
  }
  // A collapsed selection, or empty content, falls through to a caret; empty content always asks
  // for offset 0.
  const std::optional<ui::Point> p = in.position_for_index(in.content.empty() ? 0 : in.caret());
  if (!p) return;
  const TextInput::RowMetrics row = in.row_metrics_at(p->y);
  // The caret is centred in its row: a 24 px row with an 18 px caret puts it 3 px below the row
  // top.
  out.caret = filled({{b.left() + p->x,
                       b.top() + p->y - in.scroll_offset + (row.row_height - row.caret_height) / 2},
                      {kCaretWidth, row.caret_height}},
                     caret_colour());
}

// Shapes the runs from build_runs, so placeholder, markdown styles and composition all count, and
// maps each source offset through laid_out_of_source before asking the shaped line for x. A
// selection fills the element's full height; the caret stands kSingleLineCaretInset inside top and
// bottom, so an 18 px element gets a 14 px caret at top + 2.
void prepaint_single_line(const TextInput& in, ui::Bounds b, const ui::TextRun& base,
                          float font_size, ui::TextSystem& text_system, TextPrepaint& out) {
  const ShapingText shaping = in.build_runs(base);
  ui::ShapedLine line = text_system.shape_line(shaping.text, font_size, shaping.runs);
  auto x_of = [&](std::size_t source) { return line.x_for_index(in.laid_out_of_source(source)); };
  if (in.selection.start < in.selection.end) {
    const float x0 = x_of(in.selection.start);
    const float x1 = x_of(in.selection.end);
    out.selection.push_back(
        filled({{b.left() + x0, b.top()}, {x1 - x0, b.size.height}}, selection_colour()));
  } else {
    out.caret = filled({{b.left() + x_of(in.caret()), b.top() + kSingleLineCaretInset},
                        {kCaretWidth, b.size.height - 2 * kSingleLineCaretInset}},
                       caret_colour());
  }
  // Handed to paint so the line is not shaped twice in one frame.
  out.line = std::move(line);
}

// Paints the rows of the lines that reach into `b`, scrolled.
void paint_lines(const TextInput& in, ui::Bounds b, ui::Window& window) {
  float y = b.top() - in.scroll_offset;
  for (std::size_t i = 0; i < in.line_layouts.size(); ++i) {
    const ui::WrappedLine& line = in.line_layouts[i];
    // Lines without their own height use the input's line_height.
    const float row = i < in.line_heights.size() ? in.line_heights[i] : in.line_height;
    const float height = row * static_cast<float>(line.rows());
    // Every later line lies lower, so the loop can stop at the first line starting at or below the
    // bottom.
    if (y >= b.bottom()) break;
    if (y + height > b.top()) {
      window.paint_text(ui::PaintText{.line = std::make_shared<const ui::WrappedLine>(line),
                                      .origin = {b.left(), y},
                                      .line_height = row,
                                      .box_width = b.size.width});
    }
    y += height;
  }
}

}  // namespace

ui::Hsla selection_colour() {
  return ui::hsla(0.6082f, 0.9151f, 0.5843f, 0.2510f);
}

ui::Hsla caret_colour() {
  return themed_colour(rgba8(28, 28, 30), rgba8(237, 237, 237));
}

ui::LayoutId TextElement::request_layout(ui::Window& window, ui::App& app) {
  const ui::TextStyle& style = window.text_style();
  // Stored for prepaint and paint, and copied by value into the measure function below.
  base_ = ui::text_run_for(style, 0);
  font_size_ = style.font_size;
  line_height_ = window.line_height();
  ui::Style node;
  node.width = ui::full();
  // A single-line input is never measured: full width and one window line high, with no children.
  if (!app.read(input_).multiline) {
    node.height = ui::px(line_height_);
    return window.request_layout(node, {});
  }
  ui::TextSystem& text_system = window.text_system();
  // The layout engine calls this while the frame is laid out, outside any
  // update; the layout fills caches only, so nothing is notified.
  // The engine may ask several times a frame; a width asked before is answered
  // from this frame's list.
  // A weak handle: the engine keeps the function until the next frame, which
  // must not keep an input its owner has dropped.
  auto measure = [&app, input = input_.downgrade(), base = base_, font_size = font_size_,
                  line_height = line_height_, &text_system, asked = std::vector<ui::Size>()](
                     std::optional<float> known_width, std::optional<float>,
                     ui::AvailableSpace available, ui::AvailableSpace) mutable {
    const float width = known_width               ? *known_width
                        : available.is_definite() ? available.value
                                                  : kUnconstrainedWidth;
    // The caches hold the layout of the last width asked, so only a repeat of it is answered here.
    if (!asked.empty() && asked.back().width == width) return asked.back();
    float height = 0;
    // height stays 0 unless the update runs the callback.
    input.update(app, [&](TextInput& in, TextInput::Context&) {
      height = in.layout_text_input(width, font_size, line_height, base, text_system);
    });
    asked.push_back({width, height});
    return asked.back();
  };
  return window.request_measured_layout(node, std::move(measure));
}

void TextElement::prepaint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
  // Cleared first, so nothing from an earlier frame can be painted if this prepaint adds no caret
  // or selection.
  prepaint_ = {};
  app.update(input_, [&](TextInput& in, TextInput::Context&) {
    if (in.multiline) {
      prepaint_multi_line(in, bounds, prepaint_);
    } else {
      prepaint_single_line(in, bounds, base_, font_size_, window.text_system(), prepaint_);
    }
  });
}

void TextElement::paint(ui::Bounds bounds, ui::Window& window, ui::App& app) {
  app.update(input_, [&](TextInput& in, TextInput::Context& cx) {
    // Registered on every paint with this frame's bounds, which the handler carries for the
    // platform's queries.
    window.handle_input(in.focus_handle, TextInput::make_input_handler(cx.weak(), bounds));
    std::optional<ui::LayerScope> clip;
    // Only multi-line inputs are clipped, since their scrolled rows can reach past the bounds.
    if (in.multiline) clip.emplace(window, bounds, 1.0f);
    // Selection quads go down before the text, so the text lies on top of them.
    for (const ui::PaintQuad& quad : prepaint_.selection) window.paint_quad(quad);
    if (in.multiline) {
      paint_lines(in, bounds, window);
    } else if (prepaint_.line) {
      // Read before the shaped line is moved out of prepaint_.
      const float width = prepaint_.line->width;
      auto line = std::make_shared<ui::WrappedLine>();
      line->line = std::move(*prepaint_.line);
      line->row_widths = {width};
      // The input keeps the line painted this frame.
      in.single_line_layout = line->line;
      window.paint_text(ui::PaintText{.line = std::move(line),
                                      .origin = bounds.origin,
                                      .line_height = line_height_,
                                      .box_width = bounds.size.width});
      // The next frame paints only a line shaped by its own prepaint.
      prepaint_.line.reset();
    }
    // Stored after painting; callers such as position lookups add this origin to layout positions.
    in.bounds = bounds;
    // Asked on every paint, caret or not: it also starts and stops the blink.
    const bool visible = in.caret_visible(window, cx);
    if (prepaint_.caret) {
      // Weak, as the layout's measure: the window keeps this until its next frame.
      window.paint_caret(*prepaint_.caret, visible, cx.entity_id(),
                         [input = input_.downgrade()](ui::Window& w, ui::App& a) {
                           bool shown = false;
                           input.update(a, [&](TextInput& field, TextInput::Context& c) {
                             shown = field.caret_visible(w, c);
                           });
                           return shown;
                         });
    }
    // As with the line, a caret is painted at most once per prepaint.
    prepaint_.caret.reset();
  });
}

// Sets height 26 and minimum width 26 with 6 px side padding, so a one-character label gives a
// square; hover_fill_style adds the hover fill last.
ui::Div format_button(ui::ElementId id, std::string label) {
  ui::Div button = ui::div();
  button.id(std::move(id))
      .flex()
      .items_center()
      .justify_center()
      .h(26)
      .min_w(26)
      .padding_x(6)
      .rounded(6)
      .text_size(12.5f)
      .text_colour(caret_colour())
      .cursor_pointer()
      .child(std::move(label));
  hover_fill_style(button);
  return button;
}

}  // namespace vorn::input
