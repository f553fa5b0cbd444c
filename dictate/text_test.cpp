/*
 * Tests that repair keeps valid text and replaces ill-formed bytes, and that the two trims differ
 * on line breaks.
 */
#include "dictate/text.h"

#include <gtest/gtest.h>

namespace vorn::dictate {
namespace {

TEST(Utf8Repair, ReplacesEachIllFormedSequenceAndKeepsValidText) {
  EXPECT_EQ(utf8_repair("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(utf8_repair("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_repair("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence
  // A surrogate encoded in UTF-8 is rejected byte by byte, so each of its three bytes gets its own
  // replacement.
  EXPECT_EQ(utf8_repair("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceAndLineBreaksOnly) {
  EXPECT_EQ(trim_white_space(" \t\n hello world \r\n"), "hello world");
  EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xE2\x80\xA8"), "x");  // ideographic space, LS
  // U+200B is not White_Space, so nothing is trimmed.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not
  EXPECT_EQ(trim_white_space(" \n "), "");
}

TEST(TrimSpacesAndTabs, KeepsLineBreaks) {
  EXPECT_EQ(trim_spaces_and_tabs("\t\xC2\xA0stop \t"), "stop");
  // Vertical tab is white space but not a space or tab, so it stays.
  EXPECT_EQ(trim_spaces_and_tabs("\vstop"), "\vstop");
}

}  // namespace
}  // namespace vorn::dictate
