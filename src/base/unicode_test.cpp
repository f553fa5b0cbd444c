#include "base/unicode.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Unicode, TrimsUnicodeWhiteSpaceOnly) {
  // U+00A0 no-break space, U+2003 em space, U+3000 ideographic space are White_Space;
  // U+200B zero-width space is not.
  EXPECT_EQ(trim_white_space(" \t\n\xC2\xA0 hi there\xE2\x80\x83\xE3\x80\x80"), "hi there");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx\xE2\x80\x8B"), "\xE2\x80\x8Bx\xE2\x80\x8B");
  EXPECT_EQ(trim_white_space(" \r\n "), "");
  EXPECT_TRUE(is_blank(" \xC2\xA0"));
  EXPECT_FALSE(is_blank(" . "));
}

TEST(Unicode, SplitsAtRunsOfWhiteSpace) {
  auto pieces = split_white_space("  a  b\xC2\xA0\tcaf\xC3\xA9 ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], "b");
  EXPECT_EQ(pieces[2], "caf\xC3\xA9");
  EXPECT_TRUE(split_white_space(" \t ").empty());
}

TEST(Unicode, AlphabeticAndNumericProperties) {
  EXPECT_TRUE(is_alphabetic(U'a'));
  EXPECT_TRUE(is_alphabetic(U'\u00E9'));
  EXPECT_TRUE(is_alphabetic(U'\u4E2D'));  // CJK ideograph
  EXPECT_TRUE(is_alphabetic(U'\u2160'));  // Roman numeral one: Nl and Alphabetic
  EXPECT_FALSE(is_alphabetic(U'_'));
  EXPECT_FALSE(is_alphabetic(U'-'));
  EXPECT_TRUE(is_numeric(U'7'));
  EXPECT_TRUE(is_numeric(U'\u0663'));  // Arabic-Indic three (Nd)
  EXPECT_TRUE(is_numeric(U'\u00BD'));  // one half (No)
  EXPECT_FALSE(is_numeric(U'x'));
}

TEST(Unicode, LowerCasesFully) {
  EXPECT_EQ(to_lower_full("Hello WORLD"), "hello world");
  // U+0130 (I with dot above) lower-cases to two characters: i + U+0307.
  EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(to_lower_full("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
}

TEST(Unicode, UpperCasesFully) {
  EXPECT_EQ(to_upper_full("Today, 3 notes"), "TODAY, 3 NOTES");
  // U+00DF (sharp s) upper-cases to two characters.
  EXPECT_EQ(to_upper_full("Stra\xC3\x9F"
                          "e"),
            "STRASSE");
  EXPECT_EQ(to_upper_full("\xC3\xA9t\xC3\xA9"), "\xC3\x89T\xC3\x89");
  EXPECT_EQ(to_upper_full(""), "");
}

TEST(Unicode, GraphemeClustersKeepCombiningMarksAndEmojiSequencesWhole) {
  const std::string e_acute = "e\xCC\x81";                                    // e + combining acute
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                // regional D E
  const std::string text = "a" + e_acute + family + flag + "\r\n";
  std::vector<std::size_t> expected{0,
                                    1,
                                    1 + e_acute.size(),
                                    1 + e_acute.size() + family.size(),
                                    1 + e_acute.size() + family.size() + flag.size(),
                                    text.size()};
  EXPECT_EQ(grapheme_boundaries(text), expected);
  EXPECT_EQ(next_grapheme_boundary(text, 1), expected[2]);
  EXPECT_EQ(prev_grapheme_boundary(text, expected[3]), expected[2]);
  EXPECT_EQ(prev_grapheme_boundary(text, 0), 0u);
  EXPECT_EQ(next_grapheme_boundary(text, text.size()), text.size());
  EXPECT_EQ(grapheme_boundaries(""), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace vorn
