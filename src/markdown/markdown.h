#pragma once
// The markdown dialect of notes: five inline styles between marker characters
// and three heading levels ("# ", "## ", "### " at a line start).
//
// parse_markdown gives the text as rendered mode shows it (syntax hidden), the
// styled runs over it, a heading level per line and the map between source and
// display offsets; strip_markdown gives one-line previews; parse_inline_spans is
// the scanner both stand on. Block prefixes ("- ", "> ", "1. ", ...) are plain
// text here.
//
// Every offset is a byte offset into UTF-8 text. Every function is pure and
// never fails; text that is not valid UTF-8 gives offsets on byte positions the
// scan reached, which are character boundaries for valid input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::markdown {

enum class InlineStyle : std::uint8_t {
  Bold = 0,    // "**"
  Italic = 1,  // "*"
  Code = 2,    // "`"
  Mark = 3,    // "=="
  Strike = 4,  // "~~"
};

// The marker text that opens and closes `style`.
[[nodiscard]] std::string_view marker_of(InlineStyle style);

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  [[nodiscard]] std::size_t size() const { return end - start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// One recognised span: three adjacent ranges (open.end == content.start,
// content.end == close.start); content is never empty and holds no "\n".
struct InlineSpan {
  ByteRange open;
  ByteRange content;
  ByteRange close;
  InlineStyle style = InlineStyle::Bold;
  friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

// A styled stretch [start, end) of a display or plain text.
struct StyleRun {
  std::size_t start = 0;
  std::size_t end = 0;
  InlineStyle style = InlineStyle::Bold;
  friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

// A piece of source text that is shown, and where it lands in the display text.
struct OffsetSegment {
  std::size_t source_start = 0;
  std::size_t display_start = 0;
  std::size_t len = 0;
  friend bool operator==(const OffsetSegment&, const OffsetSegment&) = default;
};

// The rendered form of a source text.
//
// Invariants: segments ascend in both offsets; they tile display_text from 0
// without gaps; the source stretches between them are exactly the hidden
// heading prefixes and span markers, which never hold "\n", so display line i
// is source line i (heading_levels is indexed by either).
struct MarkdownModel {
  std::string display_text;
  std::vector<StyleRun> runs;                // one per span, in text order, over display_text
  std::vector<std::uint8_t> heading_levels;  // one per source line: 0 body, 1..3 heading
  std::vector<OffsetSegment> segments;

  // The display offset of source offset `source`: inside a shown segment (ends
  // included) it moves with the segment; in a hidden stretch, or past the last
  // segment, it is the preceding segment's display end; before the first
  // segment, or with no segments, 0.
  [[nodiscard]] std::size_t to_display(std::size_t source) const;
  // The source offset of display offset `display`: the earlier segment wins at
  // a shared boundary (so the end of a styled word maps before its closing
  // marker); past the last segment, its source end; with no segments, 0.
  [[nodiscard]] std::size_t to_source(std::size_t display) const;

  friend bool operator==(const MarkdownModel&, const MarkdownModel&) = default;
};

// The inline spans of `text`, in text order, not overlapping and not nested.
[[nodiscard]] std::vector<InlineSpan> parse_inline_spans(std::string_view text);

// The rendered model of `text`.
[[nodiscard]] MarkdownModel parse_markdown(std::string_view text);

// `text` without the markers of its inline spans, and a run over each span's
// content. Heading prefixes, block prefixes and line breaks stay.
struct PlainText {
  std::string text;
  std::vector<StyleRun> runs;
  friend bool operator==(const PlainText&, const PlainText&) = default;
};
[[nodiscard]] PlainText strip_markdown(std::string_view text);

}  // namespace vorn::markdown
