#include "platform/study_text.h"

#include <array>

#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::platform {

namespace {

constexpr std::array<std::string_view, 8> kCitationMarkers = {
    "fragmento de", "excerpt from", "extrait de",     "auszug aus",
    "estratto da",  "trecho de",    "uittreksel van", "fragment z"};
constexpr std::array<std::string_view, 3> kExcludingWords = {"copyright", "protegido",
                                                             "apple books"};

bool is_opening_quote(char32_t c) {
  return c == U'"' || c == U'\u00AB' || c == U'\u201C' || c == U'\u201E';
}
bool is_closing_quote(char32_t c) {
  return c == U'"' || c == U'\u00BB' || c == U'\u201C' || c == U'\u201D';
}

// Whether `line` is a citation marker line: a marker alone or followed by ":".
bool is_marker_line(std::string_view line) {
  const std::string lower = to_lower_full(trim_white_space(line));
  for (std::string_view marker : kCitationMarkers) {
    if (lower == marker) return true;
    if (lower.size() > marker.size() && lower.starts_with(marker) && lower[marker.size()] == ':') {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string_view> split_study_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string strip_wrapping_quotes(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.empty()) return std::string(t);
  std::size_t i = 0;
  const char32_t first = decode_next(t, i);
  const std::size_t first_end = i;
  // The start of the last character: step back over continuation bytes.
  std::size_t last_start = t.size() - 1;
  while (last_start > 0 && (static_cast<unsigned char>(t[last_start]) & 0xC0) == 0x80) --last_start;
  std::size_t j = last_start;
  const char32_t last = decode_next(t, j);
  if (is_opening_quote(first) && is_closing_quote(last) && first_end <= last_start) {
    return std::string(trim_white_space(t.substr(first_end, last_start - first_end)));
  }
  return std::string(t);
}

std::string keep_alnum_and_space(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = decode_next(text, i);
    if (is_alphabetic(c) || is_numeric(c) || is_white_space(c))
      out.append(text.substr(start, i - start));
  }
  return out;
}

std::string normalize_for_compare(std::string_view text) {
  const std::string kept = keep_alnum_and_space(text);
  std::string joined;
  for (std::string_view piece : split_white_space(kept)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(piece);
  }
  return to_lower_full(joined);
}

bool is_citation_text_line(std::string_view line) {
  if (line.empty()) return false;
  const std::string lower = to_lower_full(line);
  for (std::string_view word : kExcludingWords) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

std::vector<std::string> collect_clean_lines(const std::vector<std::string_view>& lines) {
  std::vector<std::string> out;
  for (std::string_view line : lines) {
    const std::string_view t = trim_white_space(line);
    if (is_citation_text_line(t)) out.emplace_back(t);
  }
  return out;
}

StudySelection split_citation(std::string_view text) {
  const auto lines = split_study_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_marker_line(lines[i])) continue;
    std::string body;
    for (std::size_t k = 0; k < i; ++k) {
      if (k > 0) body.push_back('\n');
      body.append(lines[k]);
    }
    StudySelection out{strip_wrapping_quotes(body), std::nullopt};
    if (i + 1 < lines.size()) {
      const std::vector<std::string_view> rest(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                               lines.end());
      std::string title;
      for (const auto& line : collect_clean_lines(rest)) {
        if (!title.empty()) title.append(" \u2014 ");
        title.append(line);
      }
      out.citation_title = std::move(title);
    }
    return out;
  }
  return StudySelection{strip_wrapping_quotes(text), std::nullopt};
}

}  // namespace vorn::platform
