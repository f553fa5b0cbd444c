/*
 * Holds the text geometry that does not depend on a shaping engine: turning a style into a run,
 * index and x lookups on shaped lines, row lookups on wrapped lines, run slicing, and equality of
 * painted text. A text system shapes a line into glyph starts (byte index and x) and chooses the
 * glyph that opens each row. It then hands those glyph numbers to finish_wrapped_line, which
 * records byte boundaries and row widths and applies the line clamp and ellipsis.
 * FixedAdvanceTextSystem does both steps with one width for every glyph. The lookups assume glyphs
 * ascend in both index and x.
 */
#include "ui/text_system.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "ui/scene.h"

namespace vorn::ui {

// The run covers `len` bytes; font size, line height and alignment are not carried in it.
TextRun text_run_for(const TextStyle& style, std::size_t len) {
  TextRun run;
  run.len = len;
  run.font = FontFace{style.font_family, style.font_weight, style.italic};
  run.colour = style.colour;
  run.background = style.background;
  run.underline = style.underline;
  run.strikethrough = style.strikethrough;
  return run;
}

// Returns the x of the first glyph starting at or after `index`, so an index inside a multibyte
// glyph maps to the next glyph's start; past the last glyph it returns the width.
float ShapedLine::x_for_index(std::size_t index) const {
  for (const GlyphPosition& g : glyphs) {
    if (g.index >= index) return g.x;
  }
  return width;
}

// Returns the nearer of the two boundaries around x, the earlier on a tie. With glyph starts at x
// 0, 10 and 20 and x = 14, the loop stops at 20, and 14 - 10 = 4 beats 20 - 14 = 6, so the glyph
// at 10 wins.
std::size_t ShapedLine::closest_index_for_x(float x) const {
  std::size_t previous = 0;
  float previous_x = 0;
  for (const GlyphPosition& g : glyphs) {
    if (g.x >= x) {
      return (x - previous_x) <= (g.x - x) ? previous : g.index;
    }
    previous = g.index;
    previous_x = g.x;
  }
  // Past the last glyph's start: the last boundary or the end, whichever is nearer.
  if (glyphs.empty()) return 0;
  return (x - previous_x) <= (width - x) ? previous : len();
}

// Returns the last glyph starting at or before x, so a negative x gives 0.
std::optional<std::size_t> ShapedLine::index_for_x(float x) const {
  if (x >= width || glyphs.empty()) return std::nullopt;
  std::size_t found = 0;
  for (const GlyphPosition& g : glyphs) {
    if (g.x <= x) found = g.index;
  }
  return found;
}

// The widest row, or 0 when there are no rows.
float WrappedLine::width() const {
  float w = 0;
  for (float r : row_widths) w = std::max(w, r);
  return w;
}

Size WrappedLine::size(float line_height) const {
  return Size{width(), line_height * static_cast<float>(rows())};
}

namespace {
// The start offset of row `r` of `w`.
std::size_t row_start(const WrappedLine& w, std::size_t r) {
  return r == 0 ? 0 : w.wrap_boundaries[r - 1];
}
std::size_t row_end(const WrappedLine& w, std::size_t r) {
  return r + 1 < w.rows() ? w.wrap_boundaries[r] : w.len();
}
}  // namespace

std::optional<Point> WrappedLine::position_for_index(std::size_t index, float line_height) const {
  if (index > len()) return std::nullopt;
  std::size_t r = 0;
  while (r + 1 < rows() && index >= wrap_boundaries[r]) ++r;
  float origin_x = line.x_for_index(row_start(*this, r));
  return Point{line.x_for_index(index) - origin_x, line_height * static_cast<float>(r)};
}

std::size_t WrappedLine::closest_index_for_position(Point p, float line_height) const {
  if (line_height <= 0) return 0;
  float row_f = std::floor(p.y / line_height);
  // A negative y gives row 0, and a y below the last row is clamped to it. x is then moved into
  // line coordinates before the search.
  std::size_t r = row_f <= 0 ? 0 : static_cast<std::size_t>(row_f);
  r = std::min(r, rows() - 1);
  std::size_t start = row_start(*this, r), end = row_end(*this, r);
  float origin_x = line.x_for_index(start);
  float x = p.x + origin_x;
  std::size_t best = start;
  float best_d = std::abs(line.x_for_index(start) - x);
  for (const GlyphPosition& g : line.glyphs) {
    // The row's start is already the first candidate. The row's end is weighed below, because no
    // glyph starts at len(), so the line width stands in for it.
    if (g.index <= start || g.index > end) continue;
    float d = std::abs(g.x - x);
    if (d < best_d) {
      best = g.index;
      best_d = d;
    }
  }
  float end_x = end == len() ? line.width : line.x_for_index(end);
  if (std::abs(end_x - x) < best_d) best = end;
  return best;
}

// Keeps the parts of `runs` that overlap [start, end), with lengths trimmed and other attributes
// copied. Runs of 4 and 6 bytes sliced 2..7 give lengths 2 and 3.
std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t start, std::size_t end) {
  std::vector<TextRun> out;
  std::size_t at = 0;
  for (const TextRun& run : runs) {
    std::size_t run_end = at + run.len;
    std::size_t s = std::max(at, start), e = std::min(run_end, end);
    if (s < e) {
      TextRun piece = run;
      piece.len = e - s;
      out.push_back(std::move(piece));
    }
    at = run_end;
    if (at >= end) break;
  }
  return out;
}

void finish_wrapped_line(WrappedLine& w, std::string_view text,
                         const std::vector<std::size_t>& starts, const WrapOptions& options,
                         float ellipsis_width) {
  constexpr float kEpsilon = 0.001f;
  const auto& g = w.line.glyphs;
  // A one-row limit never wraps; the cut then depends only on the width.
  const bool by_characters = options.max_rows == std::size_t{1};
  auto x_at = [&](std::size_t k) { return k < g.size() ? g[k].x : w.line.width; };
  auto is_space = [&](std::size_t k) {
    const char c = text[g[k].index];
    return c == ' ' || c == '\t';
  };
  // Trailing spaces and tabs are left out of a row's width, since they hang past the wrap.
  auto row_width = [&](std::size_t r) {
    std::size_t b = starts[r], e = r + 1 < starts.size() ? starts[r + 1] : g.size();
    while (e > b && is_space(e - 1)) --e;
    return x_at(e) - x_at(b);
  };
  for (std::size_t r = 1; r < starts.size(); ++r) w.wrap_boundaries.push_back(g[starts[r]].index);
  for (std::size_t r = 0; r < starts.size(); ++r) w.row_widths.push_back(row_width(r));

  // Line clamp, and the ellipsis of the last row kept.
  std::size_t keep = options.max_rows.value_or(starts.size());
  // max_rows of 0 still keeps one row.
  if (keep == 0) keep = 1;
  const bool overflows_rows = starts.size() > keep;
  const bool overflows_width =
      by_characters && options.width && w.line.width > *options.width + kEpsilon;
  if (!overflows_rows && !overflows_width) return;
  const std::size_t last = std::min(keep, starts.size()) - 1;
  const std::size_t b = starts[last];
  const std::size_t e =
      by_characters ? g.size() : (last + 1 < starts.size() ? starts[last + 1] : g.size());
  const float room = options.width.value_or(w.line.width);
  const float reserve = options.ellipsis ? ellipsis_width : 0;
  std::size_t cut = b;
  while (cut < e && x_at(cut + 1) - x_at(b) + reserve <= room + kEpsilon) ++cut;
  // Drops the boundaries and widths from the last kept row onward, then stores the cut width in
  // place of the last row's width.
  w.wrap_boundaries.resize(last);
  w.row_widths.resize(last);
  w.truncated_at = cut < g.size() ? g[cut].index : w.len();
  w.ellipsis = options.ellipsis;
  w.row_widths.push_back(x_at(cut) - x_at(b) + reserve);
}

// Rejects the whole call when any face is empty, before counting. Otherwise it only counts faces,
// since glyph widths never depend on them.
Result<void> FixedAdvanceTextSystem::add_fonts(
    std::span<const std::span<const std::uint8_t>> faces) {
  for (const auto& face : faces) {
    if (face.empty()) return fail(ErrorKind::invalid, 0, "empty font face");
  }
  fonts_ += faces.size();
  return {};
}

// Each UTF-8 sequence becomes one glyph that advances font_size * advance_. Ascent and descent are
// 80% and 20% of the size. With a step of 5, "aé" (3 bytes) gives glyphs at (0, 0) and (1, 5) and
// a width of 10.
ShapedLine FixedAdvanceTextSystem::shape_line(std::string_view text, float font_size,
                                              std::span<const TextRun> runs) {
  ShapedLine line;
  line.text = std::string(text);
  line.font_size = font_size;
  line.runs.assign(runs.begin(), runs.end());
  line.ascent = font_size * 0.8f;
  line.descent = font_size * 0.2f;
  const float step = font_size * advance_;
  std::size_t i = 0;
  float x = 0;
  line.glyphs.reserve(text.size());
  while (i < text.size()) {
    line.glyphs.push_back(GlyphPosition{i, x});
    std::size_t before = i;
    (void)decode_next(text, i);
    // When decoding does not move i, it still steps one byte, so the loop cannot stall and the
    // byte becomes its own glyph.
    if (i == before) ++i;
    x += step;
  }
  line.width = x;
  return line;
}

Result<WrappedLine> FixedAdvanceTextSystem::shape_wrapped(std::string_view text, float font_size,
                                                          std::span<const TextRun> runs,
                                                          const WrapOptions& options) {
  // Rows come only from the width here, so a newline is refused as invalid.
  if (text.find('\n') != std::string_view::npos)
    return fail(ErrorKind::invalid, 0, "a wrapped line holds no line break");
  WrappedLine w;
  w.line = shape_line(text, font_size, runs);
  const float step = font_size * advance_;
  const auto& g = w.line.glyphs;
  const bool by_characters = options.max_rows == std::size_t{1};
  auto x_at = [&](std::size_t k) { return k < g.size() ? g[k].x : w.line.width; };
  auto is_space = [&](std::size_t k) { return text[g[k].index] == ' '; };

  // Greedy rows over glyph positions.
  std::vector<std::size_t> starts{0};  // glyph numbers
  if (options.width && !by_characters) {
    const float limit = *options.width;
    std::size_t row = 0;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t after_space = kNone;
    for (std::size_t k = 0; k < g.size(); ++k) {
      if (is_space(k)) {
        after_space = k + 1;
        continue;  // spaces hang at the end of a row
      }
      // Breaks when glyph k would end past the limit and the row already holds an earlier glyph,
      // so an over-wide glyph gets a row of its own.
      if (x_at(k + 1) - x_at(row) > limit + 0.001f && k > row) {
        // Restarts after the row's last space, or at k to break inside a word. With step 10 and
        // limit 50, "abc defg" breaks at k = 5 (ending at 60), and the new row starts at glyph 4
        // after the space.
        row = (after_space != kNone && after_space > row && after_space <= k) ? after_space : k;
        starts.push_back(row);
        after_space = kNone;
      }
    }
  }
  // The ellipsis is reserved as one glyph step wide.
  finish_wrapped_line(w, text, starts, options, options.ellipsis ? step : 0);
  return w;
}

}  // namespace vorn::ui

namespace vorn::ui {

// Equal when the placement fields match and both point to the same wrapped line, or when both
// lines have equal text, metrics, runs, glyphs and wrap results. A null line equals only another
// null line.
bool operator==(const PaintText& a, const PaintText& b) {
  if (a.origin != b.origin || a.line_height != b.line_height || a.align != b.align ||
      a.box_width != b.box_width) {
    return false;
  }
  if (a.line == b.line) return true;
  if (!a.line || !b.line) return false;
  const WrappedLine& x = *a.line;
  const WrappedLine& y = *b.line;
  return x.line.text == y.line.text && x.line.font_size == y.line.font_size &&
         x.line.width == y.line.width && x.line.ascent == y.line.ascent &&
         x.line.descent == y.line.descent && x.line.runs == y.line.runs &&
         x.line.glyphs == y.line.glyphs && x.wrap_boundaries == y.wrap_boundaries &&
         x.row_widths == y.row_widths && x.truncated_at == y.truncated_at &&
         x.ellipsis == y.ellipsis;
}

}  // namespace vorn::ui
