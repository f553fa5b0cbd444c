#pragma once
// UTF-8 handling: lenient decoding of outside bytes, validation, counting.
//
// Text inside the program is UTF-8. Bytes that come from outside (other
// programs, the environment, files) go through utf8_lossy first.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Valid UTF-8 of `bytes`, each maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlongs, ≤ U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 `text`.
[[nodiscard]] std::size_t count_scalars(std::string_view text);

// Byte length of the first `n` scalar values of valid UTF-8 `text` (all of it when shorter).
[[nodiscard]] std::size_t prefix_bytes_of_scalars(std::string_view text, std::size_t n);

// Whether `offset` (≤ size) falls between two scalar values of valid UTF-8 `text`.
[[nodiscard]] bool is_char_boundary(std::string_view text, std::size_t offset);

// Decodes the scalar at `i` of valid UTF-8 `text` and advances `i` past it.
// An ill-formed sequence yields U+FFFD and advances past its maximal subpart.
char32_t decode_next(std::string_view text, std::size_t& i);

// Appends the UTF-8 form of scalar `c` to `out`.
void append_utf8(std::string& out, char32_t c);

}  // namespace vorn
