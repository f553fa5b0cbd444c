#pragma once
// The text system: shapes text with styled runs into lines whose glyph
// positions, wrap points and hit tests the layout, the text input and the
// painter read.
//
// All offsets are UTF-8 byte offsets on character boundaries. A shaped line is
// a value (text, runs, glyph positions, width); a backend may attach its own
// data (`native`) for painting. Two implementations: FixedAdvanceTextSystem
// below (every character advance is a fixed share of the font size: exact and
// deterministic, for tests) and the Pango one of the painting layer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace vorn::ui {

// The face a run is set in: family, weight and slant (the size is the line's).
struct FontFace {
  std::string family = "Geist";
  FontWeight weight;
  bool italic = false;
  friend bool operator==(const FontFace&, const FontFace&) = default;
};

// Styles `len` bytes of the text; consecutive runs cover the text from its start.
struct TextRun {
  std::size_t len = 0;
  FontFace font;
  Hsla colour = black();
  std::optional<Hsla> background;
  std::optional<Decoration> underline;
  std::optional<Decoration> strikethrough;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// A run of `len` bytes in `style`'s face, colour and decorations.
[[nodiscard]] TextRun text_run_for(const TextStyle& style, std::size_t len);

// One glyph: the byte offset of the character it shows and its x from the line start.
struct GlyphPosition {
  std::size_t index = 0;
  float x = 0;
  friend bool operator==(const GlyphPosition&, const GlyphPosition&) = default;
};

// One line of text without wrapping.
class ShapedLine {
 public:
  std::string text;
  float font_size = 16;
  std::vector<TextRun> runs;
  std::vector<GlyphPosition> glyphs;  // in text order
  float width = 0;
  float ascent = 0;  // above the baseline, px
  float descent = 0;
  std::shared_ptr<const void> native;  // the backend's own shaping result, if any

  [[nodiscard]] std::size_t len() const { return text.size(); }
  // The x of the first glyph at or after `index`; the width when there is none.
  [[nodiscard]] float x_for_index(std::size_t index) const;
  // The character boundary nearest to `x` (the earlier one on a tie); the
  // length past the last glyph's middle.
  [[nodiscard]] std::size_t closest_index_for_x(float x) const;
  // The byte offset of the glyph under `x`; none at or beyond the width.
  [[nodiscard]] std::optional<std::size_t> index_for_x(float x) const;
};

// One source line (no "\n") wrapped into rows at a width.
class WrappedLine {
 public:
  ShapedLine line;  // the whole line, unwrapped
  // Byte offsets where the second, third, ... rows start.
  std::vector<std::size_t> wrap_boundaries;
  std::vector<float> row_widths;  // one per row
  // When rows were cut (line clamp, or one row with an ellipsis): the byte
  // offset where the shown text ends; an ellipsis glyph follows it when
  // `ellipsis` is set.
  std::optional<std::size_t> truncated_at;
  bool ellipsis = false;

  [[nodiscard]] std::size_t len() const { return line.len(); }
  [[nodiscard]] std::size_t rows() const { return wrap_boundaries.size() + 1; }
  [[nodiscard]] float width() const;  // the widest row
  [[nodiscard]] Size size(float line_height) const;
  // The top-left of the character at `index` (or the end of its row), rows
  // `line_height` apart; none past the end of the line.
  [[nodiscard]] std::optional<Point> position_for_index(std::size_t index, float line_height) const;
  // The nearest character boundary to `p` (relative to the line's top left).
  [[nodiscard]] std::size_t closest_index_for_position(Point p, float line_height) const;
};

struct WrapOptions {
  std::optional<float> width;           // none: no wrapping
  std::optional<std::size_t> max_rows;  // line clamp
  bool ellipsis = false;  // cut rows end in "…" (with no width and no clamp: nothing to cut)
};

class TextSystem {
 public:
  TextSystem() = default;
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;
  virtual ~TextSystem() = default;

  // Registers font faces (TrueType or OpenType bytes) for their families.
  [[nodiscard]] virtual Result<void> add_fonts(
      std::span<const std::span<const std::uint8_t>> faces) = 0;
  // Shapes `text` (one line, no "\n") with `runs` at `font_size` px.
  [[nodiscard]] virtual ShapedLine shape_line(std::string_view text, float font_size,
                                              std::span<const TextRun> runs) = 0;
  // Shapes one line and wraps it as `options` say; `invalid` for text holding "\n".
  [[nodiscard]] virtual Result<WrappedLine> shape_wrapped(std::string_view text, float font_size,
                                                          std::span<const TextRun> runs,
                                                          const WrapOptions& options) = 0;
};

// The runs of `runs` that cover bytes [start, end), shifted to start at 0.
[[nodiscard]] std::vector<TextRun> slice_runs(std::span<const TextRun> runs, std::size_t start,
                                              std::size_t end);

// For text systems: fills `w`'s row boundaries and widths from `row_starts`
// (glyph numbers of w.line, the first 0) and applies the line clamp and the
// ellipsis of `options`, whose width is `ellipsis_width`. The same rules for
// every shaper: spaces and tabs hang at the end of a row; max_rows of 1 cuts by
// characters at the width.
void finish_wrapped_line(WrappedLine& w, std::string_view text,
                         const std::vector<std::size_t>& row_starts, const WrapOptions& options,
                         float ellipsis_width);

// Every character advances by `advance` × font size (0.5 unless given); rows
// break after the last space that fits, or between characters inside a word
// wider than the row. Ascent 0.8 and descent 0.2 of the font size. The
// ellipsis is one character like any other.
class FixedAdvanceTextSystem final : public TextSystem {
 public:
  explicit FixedAdvanceTextSystem(float advance = 0.5f) : advance_(advance) {}
  Result<void> add_fonts(std::span<const std::span<const std::uint8_t>> faces) override;
  ShapedLine shape_line(std::string_view text, float font_size,
                        std::span<const TextRun> runs) override;
  Result<WrappedLine> shape_wrapped(std::string_view text, float font_size,
                                    std::span<const TextRun> runs,
                                    const WrapOptions& options) override;
  [[nodiscard]] std::size_t fonts_added() const { return fonts_; }

 private:
  float advance_;
  std::size_t fonts_ = 0;
};

}  // namespace vorn::ui
