// The Pango shaper holds to the contract the fixed-advance shaper defines:
// these cases run against both.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/utf8.h"
#include "ui/paint/pango_text_system.h"

namespace vorn::ui {
namespace {

// Fixed face files, so that both shapers' results do not depend on which fonts the machine has
// installed.
constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A file that cannot be opened gives an empty vector, which add_fonts then refuses, so the EXPECT
// in pango_with_fixed_fonts fails rather than the test crashing.
std::vector<std::uint8_t> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the DejaVu faces are seen: the same geometry on every machine.
std::unique_ptr<TextSystem> pango_with_fixed_fonts() {
  // With system fonts off, only the two faces added below are visible, so widths are the same
  // everywhere.
  auto system = make_pango_text_system({.system_fonts = false});
  auto regular = read_bytes(kFace), bold = read_bytes(kBoldFace);
  // The spans view the two local vectors, which stay alive until add_fonts has returned.
  std::vector<std::span<const std::uint8_t>> faces{regular, bold};
  EXPECT_TRUE(system->add_fonts(faces).has_value());
  return system;
}

// One run covering every byte of the text, in the regular or the given weight; tests that need no
// font pass an empty run list instead.
std::vector<TextRun> plain(std::string_view text, FontWeight weight = {}) {
  return {TextRun{.len = text.size(), .font = {.family = "DejaVu Sans", .weight = weight}}};
}

// The parameter chooses the shaper: false for the fixed-advance one, true for Pango with the fixed
// faces, so each contract test runs once against each.
class ShaperContract : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      system = pango_with_fixed_fonts();
    } else {
      system = std::make_unique<FixedAdvanceTextSystem>();
    }
  }
  // On an error the expectation fails and an empty WrappedLine is returned, so the later checks
  // fail instead of reading a missing value.
  WrappedLine wrap(std::string_view text, WrapOptions options, float size = 16) {
    auto w = system->shape_wrapped(text, size, plain(text), options);
    EXPECT_TRUE(w.has_value());
    return w.value_or(WrappedLine{});
  }
  std::unique_ptr<TextSystem> system;
};

TEST_P(ShaperContract, PositionsByByteOffsetAndClosestOffsets) {
  // A mix of one-, two- and three-byte UTF-8 scalars, so that byte offsets and scalar counts
  // differ.
  std::string text = "Wave \xC3\xA9t\xC3\xA9 \xE2\x86\x92 ok";  // "Wave été → ok"
  ShapedLine line = system->shape_line(text, 16, plain(text));
  ASSERT_FALSE(line.glyphs.empty());
  EXPECT_GT(line.width, 0);
  EXPECT_GT(line.ascent, 0);
  EXPECT_GT(line.descent, 0);
  EXPECT_EQ(line.glyphs.front().index, 0u);
  EXPECT_EQ(line.x_for_index(0), 0);
  EXPECT_EQ(line.x_for_index(text.size()), line.width);
  for (std::size_t k = 0; k < line.glyphs.size(); ++k) {
    const GlyphPosition& g = line.glyphs[k];
    EXPECT_TRUE(is_char_boundary(text, g.index)) << g.index;
    // The right edge of the last glyph is the line's width, so x must increase strictly all the
    // way to the end.
    float next = k + 1 < line.glyphs.size() ? line.glyphs[k + 1].x : line.width;
    EXPECT_LT(g.x, next) << "x grows along the line at " << g.index;
    // Every boundary is the closest one to its own x, and the glyph under a
    // point just right of it.
    EXPECT_EQ(line.closest_index_for_x(g.x), g.index);
    EXPECT_EQ(line.index_for_x(g.x + 0.01f), g.index);
  }
  // One glyph per scalar: the accented letters and the arrow each give a single glyph, not one per
  // byte.
  EXPECT_EQ(line.glyphs.size(), count_scalars(text));
  EXPECT_EQ(line.closest_index_for_x(-10), 0u);
  EXPECT_EQ(line.closest_index_for_x(line.width + 10), text.size());
  // A point at exactly the line's width lies past the last glyph, so no glyph is under it.
  EXPECT_EQ(line.index_for_x(line.width), std::nullopt);
}

TEST_P(ShaperContract, WrapsAfterSpacesAndInsideLongWords) {
  std::string text = "one two three four five six";
  ShapedLine whole = system->shape_line(text, 16, plain(text));
  // The x of "three" is the width of "one two ", so adding one pixel lets those two words fit but
  // not "three".
  float width = whole.x_for_index(text.find("three"));  // "one two " fits, "three" does not
  WrappedLine w = wrap(text, {.width = width + 1});
  ASSERT_GE(w.rows(), 2u);
  EXPECT_EQ(w.wrap_boundaries[0], text.find("three"));
  for (std::size_t b : w.wrap_boundaries) EXPECT_EQ(text[b - 1], ' ') << b;
  ASSERT_EQ(w.row_widths.size(), w.rows());
  for (float rw : w.row_widths) EXPECT_LE(rw, width + 1.001f);
  const float lh = 20;
  // Row height comes only from the given line height: 20 times the number of rows.
  EXPECT_EQ(w.size(lh).height, lh * static_cast<float>(w.rows()));
  // A row's first character sits at its left edge, one row down.
  EXPECT_EQ(w.position_for_index(w.wrap_boundaries[0], lh), (Point{0, lh}));
  // One past the end of the text has no position.
  EXPECT_EQ(w.position_for_index(text.size() + 1, lh), std::nullopt);
  EXPECT_EQ(w.closest_index_for_position({0.1f, lh + 1}, lh), w.wrap_boundaries[0]);
  EXPECT_EQ(w.closest_index_for_position({-5, -5}, lh), 0u);
  EXPECT_EQ(w.closest_index_for_position({1e4f, 1e4f}, lh), text.size());

  // A word with no spaces that is wider than 30 must still be broken inside itself, into at least
  // three rows.
  WrappedLine word = wrap("abcdefghijklmnop", {.width = 30});
  EXPECT_GE(word.rows(), 3u);
  for (float rw : word.row_widths) EXPECT_LE(rw, 30.001f);
  // Default options mean no width limit, so the text stays on one row as wide as the unwrapped
  // line.
  WrappedLine none = wrap(text, {});
  EXPECT_EQ(none.rows(), 1u);
  EXPECT_EQ(none.width(), whole.width);
}

TEST_P(ShaperContract, EllipsisAndLineClamp) {
  std::string text = "Hello wide world";
  ShapedLine whole = system->shape_line(text, 16, plain(text));
  // Half the width and one row force a cut; the ellipsis must fit inside that half width.
  WrappedLine cut = wrap(text, {.width = whole.width / 2, .max_rows = 1, .ellipsis = true});
  EXPECT_EQ(cut.rows(), 1u);
  ASSERT_TRUE(cut.truncated_at.has_value());
  EXPECT_LT(*cut.truncated_at, text.size());
  EXPECT_GT(*cut.truncated_at, 0u);
  EXPECT_TRUE(cut.ellipsis);
  EXPECT_LE(cut.width(), whole.width / 2 + 0.001f);
  // The shown text plus the ellipsis is wider than the shown text alone.
  EXPECT_GT(cut.width(), whole.x_for_index(*cut.truncated_at));

  // Text that fits is not cut, even with ellipsis asked for.
  WrappedLine fits = wrap("Hi", {.width = whole.width, .max_rows = 1, .ellipsis = true});
  EXPECT_EQ(fits.truncated_at, std::nullopt);

  std::string many = "aaa bbb ccc ddd eee fff";
  ShapedLine m = system->shape_line(many, 16, plain(many));
  // The x of byte 8 is the width of "aaa bbb ", so each row holds two words; six words would need
  // three rows, and the clamp to two cuts inside the second row.
  WrappedLine clamp = wrap(many, {.width = m.x_for_index(8), .max_rows = 2, .ellipsis = true});
  EXPECT_EQ(clamp.rows(), 2u);
  ASSERT_TRUE(clamp.truncated_at.has_value());
  EXPECT_GE(*clamp.truncated_at, clamp.wrap_boundaries[0]);
  EXPECT_LT(*clamp.truncated_at, many.size());
  EXPECT_LE(clamp.row_widths.back(), m.x_for_index(8) + 0.001f);
}

TEST_P(ShaperContract, LineBreaksAreRefused) {
  // Shaping works on single paragraphs, so a newline is an invalid-input error from both shapers.
  auto w = system->shape_wrapped("a\nb", 16, plain("a\nb"), {});
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().kind, ErrorKind::invalid);
}

// Empty text with no runs: no glyphs, zero width, every x maps to offset 0, and one empty row that
// is not truncated.
TEST_P(ShaperContract, EmptyTextHasNoGlyphs) {
  ShapedLine line = system->shape_line("", 16, {});
  EXPECT_TRUE(line.glyphs.empty());
  EXPECT_EQ(line.width, 0);
  EXPECT_EQ(line.closest_index_for_x(5), 0u);
  auto w = system->shape_wrapped("", 16, {}, {.width = 10, .max_rows = 1, .ellipsis = true});
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->rows(), 1u);
  EXPECT_EQ(w->truncated_at, std::nullopt);
}

// The generated test names end in FixedAdvance or Pango instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Shapers, ShaperContract, ::testing::Values(false, true),
                         [](const auto& test) { return test.param ? "Pango" : "FixedAdvance"; });

TEST(PangoTextSystem, WeightsSizesAndFontsChangeTheShape) {
  auto system = pango_with_fixed_fonts();
  std::string text = "Heading";
  float regular = system->shape_line(text, 16, plain(text)).width;
  EXPECT_GT(system->shape_line(text, 16, plain(text, FontWeight{700})).width, regular);
  // Unhinted metrics scale linearly, so doubling the size doubles the width to within half a
  // pixel.
  EXPECT_NEAR(system->shape_line(text, 32, plain(text)).width, 2 * regular, 0.5f);
  // The same text shaped twice is the same line.
  EXPECT_EQ(system->shape_line(text, 16, plain(text)).glyphs,
            system->shape_line(text, 16, plain(text)).glyphs);
}

// "Geist" is not among the added faces, so shaping must fall back to another face and still
// produce width.
TEST(PangoTextSystem, UnknownFamilyFallsBackAndBadFacesAreRefused) {
  auto system = pango_with_fixed_fonts();
  std::string text = "Fallback";
  std::vector<TextRun> runs{TextRun{.len = text.size(), .font = {.family = "Geist"}}};
  EXPECT_GT(system->shape_line(text, 16, runs).width, 0);

  // Bytes that are not a font file must be refused with an invalid-input error, not ignored.
  std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
  std::vector<std::span<const std::uint8_t>> faces{junk};
  auto added = system->add_fonts(faces);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().kind, ErrorKind::invalid);
}

// The middle byte is not valid UTF-8; it still gets a glyph of its own, and "b" keeps its byte
// offset 2.
TEST(PangoTextSystem, InvalidUtf8KeepsItsByteOffsets) {
  auto system = pango_with_fixed_fonts();
  std::string text =
      "a\xFF"
      "b";
  ShapedLine line = system->shape_line(text, 16, plain(text));
  ASSERT_EQ(line.glyphs.size(), 3u);
  EXPECT_EQ(line.glyphs[2].index, 2u);
}

// The length is given explicitly so the string holds the NUL; all five bytes must be shaped, not
// only the two before it.
TEST(PangoTextSystem, ANulByteDoesNotEndTheLine) {
  auto system = pango_with_fixed_fonts();
  const std::string text("ab\0cd", 5);
  const ShapedLine line = system->shape_line(text, 16, plain(text));
  ASSERT_EQ(line.glyphs.size(), 5u);
  EXPECT_EQ(line.glyphs[4].index, 4u);
  const ShapedLine ab = system->shape_line("ab", 16, plain("ab"));
  EXPECT_GT(line.width, 2 * ab.width);  // "cd" is shaped too
}

}  // namespace
}  // namespace vorn::ui
