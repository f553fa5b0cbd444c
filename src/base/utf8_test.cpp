/*
 * Tests for the UTF-8 helpers. A table of ill-formed inputs checks utf8_lossy's exact output and
 * that the output is valid. The other tests check scalar counting, prefixes and boundaries on one
 * mixed-width string, and that append_utf8 round-trips through decode_next.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

struct LossyCase {
  const char* name;
  std::string bytes;
  std::string expected;
};

// Each case name states how many maximal ill-formed subparts the input holds, and so how many
// U+FFFD appear in the expected text.
TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"valid text is unchanged", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"truncated three-byte sequence is one subpart", "a\xE2\x82z", "a" + fffd + "z"},
      {"truncated at the end", "ab\xF0\x9F\x98", "ab" + fffd},
      {"overlong two-byte form: two replacements", "\xC0\xAF", fffd + fffd},
      {"encoded surrogate: three replacements", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"invalid lead byte", "\xFFx", fffd + "x"},
      {"literal U+FFFD stays", fffd + "\xFF", fffd + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.expected) << c.name;
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes))) << c.name;
    // An input counts as valid exactly when utf8_lossy is expected to leave it unchanged.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << c.name;
  }
}

TEST(Utf8, CountsAndPrefixesScalars) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  EXPECT_EQ(count_scalars(text), 4u);
  EXPECT_EQ(prefix_bytes_of_scalars(text, 0), 0u);
  EXPECT_EQ(prefix_bytes_of_scalars(text, 2), 3u);
  EXPECT_EQ(prefix_bytes_of_scalars(text, 3), 7u);
  EXPECT_EQ(prefix_bytes_of_scalars(text, 99), text.size());
  EXPECT_TRUE(is_char_boundary(text, 3));
  EXPECT_FALSE(is_char_boundary(text, 2));
  EXPECT_FALSE(is_char_boundary(text, 99));
}

TEST(Utf8, AppendRoundTripsThroughDecode) {
  // U+10FFFF is the largest scalar and takes four bytes.
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U0010FFFF'}) {
    std::string s;
    append_utf8(s, c);
    std::size_t i = 0;
    EXPECT_EQ(decode_next(s, i), c);
    EXPECT_EQ(i, s.size());
  }
}

}  // namespace
}  // namespace vorn
