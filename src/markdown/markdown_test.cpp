/*
 * Tests the markdown parser and its helpers: parse_markdown's display text, per-line heading
 * levels, style runs and offset segments, the offset maps between source and display,
 * parse_inline_spans, strip_markdown and marker_of. A segment is a (source_start, display_start,
 * len) triple that ties a stretch of shown text back to its source bytes. Runs are display-text
 * ranges with a style. All offsets are byte offsets, so multi-byte characters count by their UTF-8
 * length.
 */
#include "markdown/markdown.h"

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn::markdown {

// These overloads let gtest print runs and segments as readable triples in failure messages
// instead of raw object bytes.
void PrintTo(const StyleRun& r, std::ostream* os) {
  *os << "(" << r.start << ", " << r.end << ", " << static_cast<int>(r.style) << ")";
}
void PrintTo(const OffsetSegment& s, std::ostream* os) {
  *os << "(" << s.source_start << ", " << s.display_start << ", " << s.len << ")";
}

namespace {

using S = InlineStyle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One table row. `levels` has one entry per line, so "a\n## b\n" gives three entries, {0, 2, 0}: a
// trailing newline opens a last, empty line. `runs` are in display offsets and `segments` map
// display offsets back to source offsets.
struct ModelCase {
  std::string source;
  std::string display;
  std::vector<std::uint8_t> levels;
  std::vector<StyleRun> runs;
  std::vector<OffsetSegment> segments;
};

// Printing only the source keeps the generated parameter names and failure messages short while
// still naming the case.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.source);
}

class ParseMarkdown : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ParseMarkdown, GivesDisplayTextRunsLevelsAndSegments) {
  const ModelCase& c = GetParam();
  MarkdownModel m = parse_markdown(c.source);
  EXPECT_EQ(m.display_text, c.display);
  EXPECT_EQ(m.heading_levels, c.levels);
  EXPECT_EQ(m.runs, c.runs);
  EXPECT_EQ(m.segments, c.segments);
}

// A worked row: in "# Title" the hidden "# " takes source bytes 0..2, so one segment {2, 0, 5}
// maps display 0..5 to source 2..7. In "###  two" only one space after the hashes is consumed, so
// the display keeps " two" from source byte 4. In the non-ASCII row, "é" is 2 bytes and the emoji
// 4, so the italic run spans display bytes 6..12.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseMarkdown,
    ::testing::Values(
        ModelCase{"", "", {0}, {}, {}}, ModelCase{"# Title", "Title", {1}, {}, {{2, 0, 5}}},
        ModelCase{"#Title", "#Title", {0}, {}, {{0, 0, 6}}},
        ModelCase{"#### Four", "#### Four", {0}, {}, {{0, 0, 9}}},
        ModelCase{"#", "#", {0}, {}, {{0, 0, 1}}},
        ModelCase{"#\tTab", "#\tTab", {0}, {}, {{0, 0, 5}}},
        ModelCase{"###  two", " two", {3}, {}, {{4, 0, 4}}}, ModelCase{"# ", "", {1}, {}, {}},
        ModelCase{"a\n## b\n", "a\nb\n", {0, 2, 0}, {}, {{0, 0, 2}, {5, 2, 2}}},
        ModelCase{"**bold** x", "bold x", {0}, {{0, 4, S::Bold}}, {{2, 0, 4}, {8, 4, 2}}},
        ModelCase{"****", "****", {0}, {}, {{0, 0, 4}}},
        ModelCase{"**a\nb**", "**a\nb**", {0, 0}, {}, {{0, 0, 7}}},
        ModelCase{"***x***", "*x*", {0}, {{0, 2, S::Bold}}, {{2, 0, 2}, {6, 2, 1}}},
        ModelCase{"*a\n*b*", "*a\nb", {0, 0}, {{3, 4, S::Italic}}, {{0, 0, 3}, {4, 3, 1}}},
        ModelCase{"==hi==", "hi", {0}, {{0, 2, S::Mark}}, {{2, 0, 2}}},
        ModelCase{"~~no~~", "no", {0}, {{0, 2, S::Strike}}, {{2, 0, 2}}},
        ModelCase{"`c`", "c", {0}, {{0, 1, S::Code}}, {{1, 0, 1}}},
        ModelCase{"# **Big**", "Big", {1}, {{0, 3, S::Bold}}, {{4, 0, 3}}},
        ModelCase{"- [ ] item", "- [ ] item", {0}, {}, {{0, 0, 10}}},
        ModelCase{"> quote", "> quote", {0}, {}, {{0, 0, 7}}},
        // Markers around non-ASCII text, and a lone "=" and "~" that open nothing.
        ModelCase{"a=b~c *é😀*", "a=b~c é😀", {0}, {{6, 12, S::Italic}}, {{0, 0, 6}, {7, 6, 6}}},
        // Spans run on where the previous one closed; a heading's body may hold several.
        ModelCase{
            "## *a*`b`", "ab", {2}, {{0, 1, S::Italic}, {1, 2, S::Code}}, {{4, 0, 1}, {7, 1, 1}}}));

// For "**bold** x" the segments are {2, 0, 4} and {8, 4, 2}. A source offset inside a hidden
// marker maps to the display end of the segment before it: 7 gives 4. A display offset at a
// segment's end maps to that segment's source end, not to the next segment's start: 4 gives 6, not
// 8. Offsets past the end clamp to the last segment's end.
TEST(ParseMarkdown, OffsetMapMovesWithShownTextAndSkipsHiddenMarkers) {
  MarkdownModel m = parse_markdown("**bold** x");
  EXPECT_EQ(m.to_source(4), 6u);   // after "bold": before the closing marker
  EXPECT_EQ(m.to_display(7), 4u);  // inside the closing marker
  EXPECT_EQ(m.to_display(0), 0u);  // before the first segment
  EXPECT_EQ(m.to_display(1), 0u);
  EXPECT_EQ(m.to_display(2), 0u);
  EXPECT_EQ(m.to_display(4), 2u);
  EXPECT_EQ(m.to_display(9), 5u);
  EXPECT_EQ(m.to_display(10), 6u);
  EXPECT_EQ(m.to_display(99), 6u);  // past the end: the last segment's display end
  EXPECT_EQ(m.to_source(0), 2u);
  EXPECT_EQ(m.to_source(5), 9u);
  EXPECT_EQ(m.to_source(6), 10u);
  EXPECT_EQ(m.to_source(99), 10u);

  // Without any segments both maps answer 0, whatever offset is asked.
  MarkdownModel empty = parse_markdown("");
  EXPECT_EQ(empty.to_display(3), 0u);
  EXPECT_EQ(empty.to_source(3), 0u);
  MarkdownModel hidden_only = parse_markdown("# ");
  EXPECT_EQ(hidden_only.to_display(2), 0u);
  EXPECT_EQ(hidden_only.to_source(0), 0u);
}

// Each InlineSpan holds three byte ranges, opener, content and closer, then the style. In "x **a**
// `b`" the opener is 2..4, the content 4..5 and the closer 5..7.
TEST(ParseInlineSpans, FindsNonOverlappingSpansWithTheirRanges) {
  EXPECT_THAT(parse_inline_spans("x **a** `b`"),
              ElementsAre(InlineSpan{{2, 4}, {4, 5}, {5, 7}, S::Bold},
                          InlineSpan{{8, 9}, {9, 10}, {10, 11}, S::Code}));
  // The closer is the next occurrence even inside a longer run of markers.
  EXPECT_THAT(parse_inline_spans("**a***"),
              ElementsAre(InlineSpan{{0, 2}, {2, 3}, {3, 5}, S::Bold}));
  // A failed opener is skipped as a whole and never tried as two "*".
  EXPECT_THAT(parse_inline_spans("**\n*x*"),
              ElementsAre(InlineSpan{{3, 4}, {4, 5}, {5, 6}, S::Italic}));
  // A marker with no matching closer on its line yields no span.
  EXPECT_THAT(parse_inline_spans("a * b"), IsEmpty());
  EXPECT_THAT(parse_inline_spans("*"), IsEmpty());
}

// Only inline markers are removed. Heading, list and quote prefixes stay in the text, and runs are
// in offsets of the stripped text.
TEST(StripMarkdown, RemovesInlineMarkersOnly) {
  PlainText p = strip_markdown("# **Hi** `x`");
  EXPECT_EQ(p.text, "# Hi x");
  EXPECT_THAT(p.runs, ElementsAre(StyleRun{2, 4, S::Bold}, StyleRun{5, 6, S::Code}));

  EXPECT_EQ(strip_markdown("- [ ] a\n> ==b==\n").text, "- [ ] a\n> b\n");
  EXPECT_EQ(strip_markdown("").text, "");
  EXPECT_THAT(strip_markdown("plain").runs, IsEmpty());
}

// Each style maps to the marker text the parser recognises for it.
TEST(MarkerOf, NamesEachStylesMarker) {
  EXPECT_EQ(marker_of(S::Bold), "**");
  EXPECT_EQ(marker_of(S::Italic), "*");
  EXPECT_EQ(marker_of(S::Code), "`");
  EXPECT_EQ(marker_of(S::Mark), "==");
  EXPECT_EQ(marker_of(S::Strike), "~~");
}

}  // namespace
}  // namespace vorn::markdown
