/*
 * UTF-8 decoding, encoding and checking built on ICU's U8_NEXT and U8_APPEND macros. utf8_lossy
 * uses is_valid_utf8 as a fast path and decode_next otherwise. count_scalars,
 * prefix_bytes_of_scalars and is_char_boundary only test whether a byte is a continuation byte
 * (10xxxxxx), so they give correct answers only on valid text.
 */
#include "base/utf8.h"

#include <unicode/utf8.h>

#include <cassert>
#include <cstdint>

namespace vorn {

char32_t decode_next(std::string_view text, std::size_t& i) {
  assert(i < text.size());
  // ICU's U8_NEXT consumes exactly the maximal subpart of an ill-formed
  // sequence, which is what the U+FFFD substitution practice asks for.
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t pos = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(s, pos, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(pos);
  // U8_NEXT stores a negative value for an ill-formed sequence.
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), len, 4, static_cast<UChar32>(c), error);
  // U8_APPEND reports an error for surrogates and values above U+10FFFF; the three bytes of U+FFFD
  // are written instead.
  if (error) {
    out.append("\xEF\xBF\xBD");
    return;
  }
  out.append(buf, static_cast<std::size_t>(len));
}

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is returned as is, without decoding each scalar.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t start = i;
    char32_t c = decode_next(bytes, i);
    if (c == U'\uFFFD') {
      append_utf8(out, c);  // the replacement, or a literal U+FFFD: same bytes
    } else {
      // A well-formed scalar keeps its own input bytes.
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto n = static_cast<int32_t>(bytes.size());
  int32_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::size_t count_scalars(std::string_view text) {
  std::size_t n = 0;
  // Only lead bytes are counted, so "a é 😀 z" gives 4 however long each encoding is.
  for (unsigned char b : text) n += (b & 0xC0) != 0x80;
  return n;
}

std::size_t prefix_bytes_of_scalars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The index of the (n+1)th lead byte is the length of the first n scalars; for n = 2 in
      // "aé😀z" that is 3.
      if (seen == n) return i;
      ++seen;
    }
  }
  return text.size();
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
  // 0 and size() are boundaries even for empty text; any offset past the end is not.
  if (offset == 0 || offset == text.size()) return true;
  if (offset > text.size()) return false;
  return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace vorn
