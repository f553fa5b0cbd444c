/*
 * UTF-8 text helpers built on ICU's U8_NEXT. next_scalar decodes one scalar and flags ill-formed
 * input. utf8_repair copies valid sequences and puts U+FFFD in place of each ill-formed one.
 * trim_if strips matching scalars from both ends using two predicates: White_Space, and Zs plus
 * tab. The remaining helpers work byte by byte.
 */
#include "dictate/text.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace vorn::dictate {

namespace {

// Decodes the scalar at `i` and advances past it; an ill-formed sequence
// (its maximal subpart, as ICU consumes it) gives U+FFFD.
char32_t next_scalar(std::string_view text, std::size_t& i, bool& ill_formed) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  auto pos = static_cast<int32_t>(i);
  UChar32 c;
  // U8_NEXT moves pos past the bytes it consumed, at least one, and sets c negative on ill-formed
  // input, so callers' loops always advance.
  U8_NEXT(s, pos, static_cast<int32_t>(text.size()), c);
  i = static_cast<std::size_t>(pos);
  ill_formed = c < 0;
  return ill_formed ? U'\uFFFD' : static_cast<char32_t>(c);
}

// An ill-formed sequence is treated as not matching, so it stops trimming on either side and is
// kept as is. For " a b ", begin becomes 1 and last_kept_end 4, giving "a b"; all-matching text
// gives an empty string.
template <class Pred>
std::string trim_if(std::string_view text, Pred pred) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Leading.
  while (begin < end) {
    std::size_t i = begin;
    bool bad = false;
    char32_t c = next_scalar(text, i, bad);
    if (bad || !pred(c)) break;
    begin = i;
  }
  // Trailing: walk forward remembering where the last non-matching scalar ended.
  std::size_t last_kept_end = begin;
  for (std::size_t i = begin; i < end;) {
    bool bad = false;
    char32_t c = next_scalar(text, i, bad);
    if (bad || !pred(c)) last_kept_end = i;
  }
  return std::string(text.substr(begin, last_kept_end - begin));
}

}  // namespace

// ASCII bytes are copied directly; for other bytes, each ill-formed maximal subpart becomes one
// U+FFFD, so ED A0 80 gives three.
std::string utf8_repair(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    std::size_t start = i;
    bool bad = false;
    next_scalar(bytes, i, bad);
    if (bad) {
      // The UTF-8 encoding of U+FFFD.
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(bytes.substr(start, i - start));
    }
  }
  return out;
}

bool is_space_or_tab(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// 0x09–0x0D covers tab, line feed, vertical tab, form feed and carriage return; 0x85 is NEL, and
// 0x2028 and 0x2029 are the line and paragraph separators.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || is_space_or_tab(c);
}

std::string trim_white_space(std::string_view text) {
  return trim_if(text, is_white_space);
}

std::string trim_spaces_and_tabs(std::string_view text) {
  return trim_if(text, is_space_or_tab);
}

// Works on UTF-8 because byte 0x0A never occurs inside a multi-byte sequence; carriage returns
// stay.
std::string line_feeds_to_spaces(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

// Bytes of 0x80 and above are left as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// No parts give an empty string, and no separator follows the last part.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace vorn::dictate
