#pragma once
// Unicode properties, case mapping and grapheme clusters (backed by ICU).
//
// All text arguments are valid UTF-8; offsets are byte offsets.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// The White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);
// The Alphabetic property.
[[nodiscard]] bool is_alphabetic(char32_t c);
// General category Nd, Nl or No.
[[nodiscard]] bool is_numeric(char32_t c);

// `text` without leading and trailing White_Space characters.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
// Whether `text` is empty or only White_Space.
[[nodiscard]] bool is_blank(std::string_view text);
// Pieces of `text` between runs of White_Space, in order, none empty.
[[nodiscard]] std::vector<std::string_view> split_white_space(std::string_view text);

// Full lower-casing in the root locale (one character may become several).
[[nodiscard]] std::string to_lower_full(std::string_view text);
// Full upper-casing in the root locale ("ß" becomes "SS").
[[nodiscard]] std::string to_upper_full(std::string_view text);

// Extended grapheme cluster boundaries. Each returns a boundary offset:
// the next one after `offset` (size() at the end), the previous one before it
// (0 at the start). `offset` must lie on a character boundary.
[[nodiscard]] std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);
[[nodiscard]] std::size_t prev_grapheme_boundary(std::string_view text, std::size_t offset);
// Every boundary of `text`, 0 and size() included, ascending.
[[nodiscard]] std::vector<std::size_t> grapheme_boundaries(std::string_view text);

}  // namespace vorn
