/*
 * Out-of-line parts of the string helpers: double formatting and byte-to-hex conversion.
 */
#include "base/strings.h"

namespace vorn::detail {

void append_piece(std::string& out, double v) {
  char buf[32];
  // The shortest round-trip text of any double fits in 32 chars.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace vorn::detail

namespace vorn {

std::string hex_lower(std::span<const unsigned char> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: byte 0xA7 gives "a7".
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace vorn
