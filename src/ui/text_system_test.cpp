/*
 * Tests the fixed-advance text system at font size 10, so each character advances 5 px. They cover
 * byte-offset glyph positions and hit tests on one shaped line, wrapping at a width, the ellipsis
 * and the line clamp, the refusal of line breaks, and run slicing. The fixture's wrap helper gives
 * the whole text one default run; if shaping fails it records a failed expectation and returns an
 * empty WrappedLine.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/text_system.h"

namespace vorn::ui {
namespace {

using ::testing::ElementsAre;

class FixedShaperTest : public ::testing::Test {
 protected:
  WrappedLine wrap(std::string_view text, WrapOptions options, float size = 10) {
    auto w = shaper.shape_wrapped(text, size, std::vector<TextRun>{TextRun{text.size()}}, options);
    EXPECT_TRUE(w.has_value());
    return w.value_or(WrappedLine{});
  }
  FixedAdvanceTextSystem shaper;
};

TEST_F(FixedShaperTest, GlyphsSitAtFixedAdvancesByByteOffset) {
  // "a😀b": the emoji is four bytes and one character.
  ShapedLine line = shaper.shape_line(
      "a\xF0\x9F\x98\x80"
      "b",
      10, {});
  // Every character advances 5, including the four-byte emoji, so the x values are 0, 5 and 10
  // while the indexes are the byte offsets 0, 1 and 5.
  EXPECT_THAT(line.glyphs,
              ElementsAre(GlyphPosition{0, 0}, GlyphPosition{1, 5}, GlyphPosition{5, 10}));
  EXPECT_EQ(line.width, 15);
  EXPECT_EQ(line.x_for_index(2), 10);  // inside the emoji: the next glyph
  EXPECT_EQ(line.x_for_index(6), 15);  // past the end: the width
  // The emoji spans x 5 to 10 with its middle at 7.5, so 7.4 and 7.5 snap to boundary 1 and 8
  // snaps to boundary 5.
  EXPECT_EQ(line.closest_index_for_x(7.4f), 1);
  EXPECT_EQ(line.closest_index_for_x(7.5f), 1);  // a tie goes to the earlier boundary
  EXPECT_EQ(line.closest_index_for_x(8), 5);
  // Past the middle of the last glyph (12.5), the result is the text length, 6.
  EXPECT_EQ(line.closest_index_for_x(100), 6);
  // The glyph "b" spans x 10 to 15, so 14.9 hits byte 5 and 15, the width, hits nothing.
  EXPECT_EQ(line.index_for_x(14.9f), 5u);
  EXPECT_EQ(line.index_for_x(15), std::nullopt);
}

TEST_F(FixedShaperTest, WrapsAfterSpacesAndInsideLongWords) {
  // The text is 13 bytes long.
  WrappedLine w = wrap("one two three", {.width = 40});  // 8 characters a row
  EXPECT_THAT(w.wrap_boundaries, ElementsAre(8));        // "one two " | "three"
  // The first row holds 8 characters, 40 px, but its trailing space hangs, so it measures 35;
  // "three" is 5 × 5 = 25.
  EXPECT_THAT(w.row_widths, ElementsAre(35, 25));
  // The widest row is 35, and 2 rows of 18 give a height of 36.
  EXPECT_EQ(w.size(18), (Size{35, 36}));
  // Byte 9 is the second character of the second row: x 5, y 18.
  EXPECT_EQ(w.position_for_index(9, 18), (Point{5, 18}));
  EXPECT_EQ(w.position_for_index(8, 18), (Point{0, 18}));  // a boundary starts the next row
  EXPECT_EQ(w.position_for_index(14, 18), std::nullopt);
  // A y of 20 falls in row 2. Row 2 starts at byte 8, and x 12 is short of the middle (12.5) of
  // the glyph at byte 10, so the result is 10.
  EXPECT_EQ(w.closest_index_for_position({12, 20}, 18), 10u);
  EXPECT_EQ(w.closest_index_for_position({500, 500}, 18), 13u);
  EXPECT_EQ(w.closest_index_for_position({-5, -5}, 18), 0u);

  WrappedLine word = wrap("abcdefghij", {.width = 20});
  // With no spaces, rows of 4 characters (20 px) break between characters at 4 and 8.
  EXPECT_THAT(word.wrap_boundaries, ElementsAre(4, 8));
}

TEST_F(FixedShaperTest, EllipsisAndLineClamp) {
  WrappedLine cut = wrap("Hello world", {.width = 30, .max_rows = 1, .ellipsis = true});
  EXPECT_EQ(cut.rows(), 1u);
  EXPECT_EQ(cut.truncated_at, 5u);  // "Hello" + "…" fills 30
  EXPECT_EQ(cut.width(), 30);
  WrappedLine fits = wrap("Hi", {.width = 30, .max_rows = 1, .ellipsis = true});
  EXPECT_EQ(fits.truncated_at, std::nullopt);
  // Rows are 4 characters wide. The clamp keeps "aaa " and "bbb ", and the second row drops its
  // space for the ellipsis: 3 + 1 characters = 20.
  WrappedLine clamp = wrap("aaa bbb ccc ddd", {.width = 20, .max_rows = 2, .ellipsis = true});
  EXPECT_EQ(clamp.rows(), 2u);
  EXPECT_EQ(clamp.truncated_at, 7u);  // "aaa " then "bbb" and the ellipsis
  EXPECT_EQ(clamp.row_widths.back(), 20);
}

TEST_F(FixedShaperTest, LineBreaksAreRefused) {
  // With no runs and default options, the text is still refused because it holds "\n".
  auto w = shaper.shape_wrapped("a\nb", 10, {}, {});
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().kind, ErrorKind::invalid);
}

TEST(SliceRuns, CutsRunsToARange) {
  std::vector<TextRun> runs{TextRun{.len = 3}, TextRun{.len = 4, .font = {.italic = true}}};
  // The runs cover bytes 0–3 and 3–7. The range 2–5 takes 1 byte of the first run and 2 bytes of
  // the italic one.
  auto piece = slice_runs(runs, 2, 5);
  ASSERT_EQ(piece.size(), 2u);
  EXPECT_EQ(piece[0].len, 1u);
  EXPECT_EQ(piece[1].len, 2u);
  EXPECT_TRUE(piece[1].font.italic);
}

}  // namespace
}  // namespace vorn::ui
