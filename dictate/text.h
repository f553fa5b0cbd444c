#pragma once
// Small text helpers of the dictation helper: UTF-8 repair, Unicode white
// space and the line clean-up the line protocol relies on. The helper links
// against no other deliverable, so these are its own.

#include <string>
#include <string_view>
#include <vector>

namespace vorn::dictate {

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_repair(std::string_view bytes);

// Unicode White_Space (line breaks included).
[[nodiscard]] bool is_white_space(char32_t c);

// Unicode space separators (Zs) and the tab character.
[[nodiscard]] bool is_space_or_tab(char32_t c);

// `text` without leading and trailing white space (valid UTF-8 expected).
[[nodiscard]] std::string trim_white_space(std::string_view text);

// `text` without leading and trailing spaces and tabs.
[[nodiscard]] std::string trim_spaces_and_tabs(std::string_view text);

// `text` with every line feed replaced by one space.
[[nodiscard]] std::string line_feeds_to_spaces(std::string_view text);

// `text` with A-Z lower-cased; other bytes unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);

// The parts joined with `separator` between neighbours.
[[nodiscard]] std::string join(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace vorn::dictate
