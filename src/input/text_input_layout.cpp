// Line layout of a TextInput and the hit tests over it. The caches may hold
// the layout of an earlier text (set_text and clear keep them until the next
// layout), so every read here clamps to the current text.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "input/text_input.h"

#include "base/process_values.h"

namespace vorn::input {

namespace {

// Row and font scale of heading levels 1 to 3.
constexpr std::array<float, 3> kHeadingScale{1.55f, 1.30f, 1.12f};
// A caret on a row no line reaches is this share of the line height.
constexpr float kLooseCaretShare = 0.8f;
// The caret of a line is this many times its font size.
constexpr float kCaretPerFontSize = 1.25f;
// The caret of a line whose font size is not known.
constexpr float kDefaultCaretHeight = 17.5f;

}  // namespace

bool TextInput::lays_out_display_text() const {
  return rendered_markdown && !marked_range && !content.empty();
}

std::size_t TextInput::source_of_laid_out(std::size_t d) const {
  return clamp_offset(lays_out_display_text() ? markdown_model.to_source(d) : d);
}

std::size_t TextInput::laid_out_of_source(std::size_t offset) const {
  const std::size_t at = clamp_offset(offset);
  return lays_out_display_text() ? markdown_model.to_display(at) : at;
}

float TextInput::layout_text_input(float width, float font_size, float line_height_px,
                                   const ui::TextRun& base, ui::TextSystem& text_system) {
  LayoutKey key{content.empty() ? placeholder : content,
                content.empty(),
                marked_range,
                rendered_markdown,
                formatting,
                light_theme(),
                width,
                font_size,
                line_height_px,
                max_height,
                base};
  if (layout_key_ == key && !line_layouts.empty()) {
    const float visible = max_height ? std::min(content_height, *max_height) : content_height;
    scroll_offset = std::clamp(scroll_offset, 0.0f, std::max(content_height - visible, 0.0f));
    return visible;
  }
  // Only the text changed: the lines it shares with the last layout at its
  // start and at its end keep their layouts untouched, since a line's runs
  // and heading level depend on that line's source alone.
  std::size_t keep_head = 0;
  std::size_t keep_tail = 0;
  if (layout_key_ && !key.marked && !layout_key_->marked && !key.placeholder &&
      !layout_key_->placeholder) {
    LayoutKey only_text = *layout_key_;
    only_text.text = key.text;
    if (only_text == key) {
      const std::string_view was = layout_key_->text;
      const std::string_view now = key.text;
      const std::size_t head =
          static_cast<std::size_t>(std::ranges::mismatch(was, now).in1 - was.begin());
      std::size_t tail = 0;
      const std::size_t room = std::min(was.size(), now.size()) - head;
      while (tail < room && was[was.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
      const auto lines_of = [](std::string_view t) {
        return static_cast<std::size_t>(std::ranges::count(t, '\n'));
      };
      if (lines_of(was) + 1 == line_layouts.size()) {
        keep_head = lines_of(now.substr(0, head));
        keep_tail = lines_of(now.substr(now.size() - tail));
      }
    }
  }
  layout_key_ = std::move(key);
  build_runs_into(base, shaping_);
  const ShapingText& shaping = shaping_;
  const std::string_view text = shaping.text;
  const bool headings = rendered_markdown && !content.empty();

  // The previous layout, for lines that did not change: looked up at the same
  // index, then at the same distance from the end (lines after an insertion).
  previous_layouts_.clear();
  std::swap(previous_layouts_, line_layouts);
  std::vector<ui::WrappedLine>& old = previous_layouts_;
  std::vector<float> old_sizes = std::move(line_font_sizes);
  const float old_width = std::exchange(layout_width_, width);
  const bool same_width = old_width == width;
  line_layouts.reserve(old.size());
  line_starts.clear();
  line_heights.clear();
  line_font_sizes.clear();

  std::size_t line_count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  auto reusable = [&](std::size_t k, std::string_view line, float size,
                      std::span<const ui::TextRun> runs) {
    return k < old.size() && k < old_sizes.size() && same_width && old_sizes[k] == size &&
           old[k].line.text == line && std::ranges::equal(old[k].line.runs, runs);
  };

  // The runs over [from, to), walking the runs once over all the lines.
  std::size_t run = 0;
  std::size_t run_start = 0;
  auto runs_of_line = [&](std::size_t from, std::size_t to) {
    while (run < shaping.runs.size() && run_start + shaping.runs[run].len <= from) {
      run_start += shaping.runs[run].len;
      ++run;
    }
    std::vector<ui::TextRun> out;
    std::size_t at = run_start;
    for (std::size_t k = run; k < shaping.runs.size() && at < to; at += shaping.runs[k++].len) {
      const std::size_t a = std::max(at, from);
      const std::size_t b = std::min(at + shaping.runs[k].len, to);
      if (a >= b) continue;
      out.push_back(shaping.runs[k]);
      out.back().len = b - a;
    }
    return out;
  };

  float total = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line_count; ++i) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    float scale = 1.0f;
    if (headings && i < markdown_model.heading_levels.size()) {
      const std::uint8_t level = markdown_model.heading_levels[i];
      if (level >= 1 && level <= kHeadingScale.size()) scale = kHeadingScale[level - 1];
    }
    const float size = font_size * scale;

    std::optional<ui::WrappedLine> shaped;
    const std::size_t from_end = old.size() + i - line_count;  // wraps when old is shorter
    if (i < keep_head) {
      shaped = std::move(old[i]);
    } else if (i >= line_count - keep_tail) {
      shaped = std::move(old[from_end]);
    } else if (const std::vector<ui::TextRun> runs = runs_of_line(start, end);
               reusable(i, line, size, runs)) {
      shaped = std::move(old[i]);
    } else if (i + old.size() >= line_count && reusable(from_end, line, size, runs)) {
      shaped = std::move(old[from_end]);
    } else if (auto fresh = text_system.shape_wrapped(line, size, runs, {.width = width})) {
      shaped = std::move(*fresh);
    }
    // A line the text system cannot shape takes no room; the lines after it
    // keep their own heading levels.
    if (shaped) {
      const float row = line_height_px * scale;
      total += row * static_cast<float>(shaped->rows());
      line_starts.push_back(start);
      line_layouts.push_back(std::move(*shaped));
      line_heights.push_back(row);
      line_font_sizes.push_back(size);
    }
    start = end + 1;
  }

  line_height = line_height_px;
  content_height = std::max(total, line_height);
  const float visible = max_height ? std::min(content_height, *max_height) : content_height;
  scroll_offset = std::clamp(scroll_offset, 0.0f, std::max(content_height - visible, 0.0f));
  return visible;
}

void TextInput::scroll_caret_into_view(float visible_height) {
  if (!follow_caret) return;
  const std::optional<ui::Point> p = position_for_index(content.empty() ? 0 : caret());
  if (!p) return;
  // The unscaled line height, on heading rows too: their lower part may stay hidden.
  if (p->y < scroll_offset) {
    scroll_offset = p->y;
  } else if (p->y + line_height > scroll_offset + visible_height) {
    scroll_offset = p->y + line_height - visible_height;
  }
}

std::optional<ui::Point> TextInput::position_for_index(std::size_t offset) const {
  const std::size_t at = laid_out_of_source(offset);
  const std::size_t n = std::min(line_layouts.size(), line_starts.size());
  float top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ui::WrappedLine& line = line_layouts[i];
    const float row = i < line_heights.size() ? line_heights[i] : line_height;
    const std::size_t start = line_starts[i];
    if (at >= start && at <= start + line.len()) {
      const std::optional<ui::Point> p = line.position_for_index(at - start, row);
      if (!p) return std::nullopt;
      return ui::Point{p->x, p->y + top};
    }
    top += row * static_cast<float>(line.rows());
  }
  return std::nullopt;
}

std::size_t TextInput::index_for_position(ui::Point point) const {
  if (point.y < 0) return 0;
  const std::size_t laid_out_len = lays_out_display_text() ? display_text_.size() : content.size();
  const std::size_t n = std::min(line_layouts.size(), line_starts.size());
  float top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const ui::WrappedLine& line = line_layouts[i];
    const float row = i < line_heights.size() ? line_heights[i] : line_height;
    const float height = row * static_cast<float>(line.rows());
    if (point.y < top + height) {
      const std::size_t index =
          line.closest_index_for_position({std::max(point.x, 0.0f), point.y - top}, row);
      return source_of_laid_out(std::min(line_starts[i] + index, laid_out_len));
    }
    top += height;
  }
  return source_of_laid_out(laid_out_len);
}

std::size_t TextInput::index_for_mouse_position(ui::Point point) const {
  if (content.empty() || !bounds) return 0;
  const ui::Point local{point.x - bounds->left(), point.y - bounds->top()};
  if (multiline) return index_for_position({local.x, local.y + scroll_offset});
  if (!single_line_layout || point.y < bounds->top()) return 0;
  if (point.y >= bounds->bottom()) return content.size();
  return source_of_laid_out(single_line_layout->closest_index_for_x(local.x));
}

TextInput::RowMetrics TextInput::row_metrics_at(float y) const {
  float bottom = 0;
  for (std::size_t i = 0; i < line_layouts.size(); ++i) {
    const float row = i < line_heights.size() ? line_heights[i] : line_height;
    bottom += row * static_cast<float>(line_layouts[i].rows());
    if (bottom > y) {
      const float caret_height =
          i < line_font_sizes.size() ? line_font_sizes[i] * kCaretPerFontSize : kDefaultCaretHeight;
      return {row, caret_height};
    }
  }
  return {line_height, line_height * kLooseCaretShare};
}

}  // namespace vorn::input
