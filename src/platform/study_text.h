#pragma once
// Text rules of study mode: splitting a selection into its passage and the
// citation that e-book readers append, and comparing selections loosely.
// Pure functions; every argument is valid UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// Lines at line feeds; a carriage return before a line feed is dropped, and a
// final line feed gives no empty last line.
[[nodiscard]] std::vector<std::string_view> split_study_lines(std::string_view text);

// The trimmed text without one pair of wrapping quotation marks (opening " « “ „,
// closing " » “ ”), trimmed again; a lone quote character is kept.
[[nodiscard]] std::string strip_wrapping_quotes(std::string_view text);

// Only the alphabetic, numeric and white-space characters of `text`.
[[nodiscard]] std::string keep_alnum_and_space(std::string_view text);

// keep_alnum_and_space, white-space runs collapsed to single blanks, trimmed,
// lower-cased: "The  Quick, fox!" → "the quick fox".
[[nodiscard]] std::string normalize_for_compare(std::string_view text);

// Whether a citation line may go into a title: not empty and free of the
// excluding words ("copyright", "protegido", "apple books"; any case).
[[nodiscard]] bool is_citation_text_line(std::string_view line);

// Each line trimmed, keeping those that pass is_citation_text_line, in order.
[[nodiscard]] std::vector<std::string> collect_clean_lines(
    const std::vector<std::string_view>& lines);

// A selection taken apart: the candidate passage (quotes stripped, not yet
// trimmed) and the citation title when a citation marker line was found and
// lines follow it.
struct StudySelection {
  std::string text;
  std::optional<std::string> citation_title;
  friend bool operator==(const StudySelection&, const StudySelection&) = default;
};
[[nodiscard]] StudySelection split_citation(std::string_view text);

}  // namespace vorn::platform
