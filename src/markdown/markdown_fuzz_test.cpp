// A seeded random loop over marker soup: the model's invariants hold and the
// offset maps never leave the text or a character boundary.

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "markdown/markdown.h"

namespace vorn::markdown {
namespace {

// Every marker appears alone and doubled, "***" mixes bold and italic, "#" and "#### " are heading
// prefixes that must stay visible, and "é" and the emoji are multi-byte characters, so hidden
// stretches land next to character boundaries.
constexpr std::array<std::string_view, 17> kPieces = {"*",  "**", "***", "=",  "==",  "~",
                                                      "~~", "`",  "#",   "# ", "## ", "#### ",
                                                      "\n", "a",  " ",   "é",  "😀"};

// Joins 0 to 40 pieces; each piece is whole UTF-8, so the source is always valid UTF-8. For
// example, "**" + "é" + "**" gives one bold span over a two-byte character.
std::string random_text(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string out;
  for (int n = len(rng); n > 0; --n) out += kPieces[pick(rng)];
  return out;
}

std::size_t count_newlines(std::string_view t) {
  return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
}

// Checks one source against the MarkdownModel invariants and the span shape; each assertion is
// fatal, so the first failure ends the check.
void check_model(const std::string& source) {
  SCOPED_TRACE(source);
  const MarkdownModel m = parse_markdown(source);
  const std::string& display = m.display_text;

  // One level per source line, so the empty text still has one entry and k line breaks give k + 1.
  ASSERT_EQ(m.heading_levels.size(), count_newlines(source) + 1);
  ASSERT_EQ(count_newlines(display), count_newlines(source));
  ASSERT_TRUE(is_valid_utf8(display));

  // Segments tile the display text and copy the source; hidden stretches hold no line break.
  std::size_t d = 0;
  std::size_t source_end = 0;
  for (const OffsetSegment& s : m.segments) {
    ASSERT_GT(s.len, 0u);
    ASSERT_EQ(s.display_start, d);
    // source_end is the previous segment's source end, so this proves the segments ascend without
    // overlap; the next check proves the hidden gap between them holds no line break.
    ASSERT_GE(s.source_start, source_end);
    ASSERT_EQ(std::string_view(source).substr(s.source_start, s.len),
              std::string_view(display).substr(s.display_start, s.len));
    ASSERT_EQ(std::string_view(source).substr(source_end, s.source_start - source_end).find('\n'),
              std::string_view::npos);
    d += s.len;
    source_end = s.source_start + s.len;
  }
  ASSERT_EQ(d, display.size());

  std::size_t run_end = 0;
  for (const StyleRun& r : m.runs) {
    ASSERT_LT(r.start, r.end);
    ASSERT_GE(r.start, run_end);
    ASSERT_LE(r.end, display.size());
    run_end = r.end;
  }

  // A whole hidden stretch collapses to one display point, so a source round trip need not return
  // `s`. It must only map to the same display offset: in "**a**", source 0 maps to display 0,
  // which maps back to source 2.
  for (std::size_t s = 0; s <= source.size(); ++s) {
    if (!is_char_boundary(source, s)) continue;
    const std::size_t to_d = m.to_display(s);
    ASSERT_LE(to_d, display.size());
    ASSERT_TRUE(is_char_boundary(display, to_d)) << s;
    const std::size_t back = m.to_source(to_d);
    ASSERT_LE(back, source.size());
    ASSERT_TRUE(is_char_boundary(source, back)) << s;
    ASSERT_EQ(m.to_display(back), to_d) << s;
  }
  // Display offsets are never hidden, so every display boundary must survive the round trip
  // exactly.
  for (std::size_t x = 0; x <= display.size(); ++x) {
    if (!is_char_boundary(display, x)) continue;
    const std::size_t s = m.to_source(x);
    ASSERT_TRUE(is_char_boundary(source, s)) << x;
    ASSERT_EQ(m.to_display(s), x) << x;
  }

  std::size_t hidden_markers = 0;
  for (const InlineSpan& span : parse_inline_spans(source)) {
    ASSERT_GT(span.content.size(), 0u);
    ASSERT_EQ(span.open.end, span.content.start);
    ASSERT_EQ(span.content.end, span.close.start);
    ASSERT_EQ(source.substr(span.open.start, span.open.size()),
              source.substr(span.close.start, span.close.size()));
    ASSERT_EQ(source.substr(span.content.start, span.content.size()).find('\n'), std::string::npos);
    hidden_markers += span.open.size() + span.close.size();
  }
  const PlainText plain = strip_markdown(source);
  // Only span markers are removed: "**a**" strips to "a", and 1 + 4 = 5.
  ASSERT_EQ(plain.text.size() + hidden_markers, source.size());
  ASSERT_TRUE(is_valid_utf8(plain.text));
  // Both results come from parse_inline_spans, one run per span.
  ASSERT_EQ(plain.runs.size(), m.runs.size());
}

TEST(MarkdownFuzz, RandomMarkerSoupKeepsTheModelsInvariants) {
  std::mt19937 rng(20261216);
  for (int i = 0; i < 4000; ++i) {
    check_model(random_text(rng));
    // Stops at the first failing input so its trace is not buried under later ones.
    if (HasFatalFailure()) return;
  }
}

TEST(MarkdownFuzz, ArbitraryBytesStayInsideTheText) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(0, 30);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    for (int n = len(rng); n > 0; --n) bytes += static_cast<char>(byte(rng));
    const MarkdownModel m = parse_markdown(bytes);
    // Random bytes need not be UTF-8, so only the bounds are checked, one offset past the end
    // included.
    for (std::size_t s = 0; s <= bytes.size() + 1; ++s) {
      ASSERT_LE(m.to_display(s), m.display_text.size());
      ASSERT_LE(m.to_source(s), bytes.size());
    }
  }
}

}  // namespace
}  // namespace vorn::markdown
