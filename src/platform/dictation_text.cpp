/*
 * Holds the text rules of dictation as pure functions: the helper's pause argument, speaker
 * labels, the splitting of labelled final text, the badge's tail, and the sorting of helper output
 * lines by prefix. split_speaker_pieces first asks parse_dictated_text whether the text opens with
 * a label, and only then cuts it at each later label that helper_label_length recognises.
 * parse_dictated_text accepts a label word only through speaker_label. Calls share no state.
 */
#include "platform/dictation_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::platform {

namespace {

// This is true only for a non-empty run of '0' to '9', so "speaker " with nothing after it is not
// a numbered label.
bool all_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Length of the label the helper writes at `at` ("you: ", "speaker 2: "...), 0 when none.
std::size_t helper_label_length(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  for (std::string_view word :
       {std::string_view("you: "), std::string_view("them: "), std::string_view("speaker: ")}) {
    if (rest.starts_with(word)) return word.size();
  }
  // Example: for "speaker 12: hi" the digits sit at 8 and 9, so i stops at 10, and "speaker : x"
  // fails because i stays at 8. The result, 10 + 2 = 12, covers the label and its ": ".
  if (rest.starts_with("speaker ")) {
    std::size_t i = 8;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    if (i > 8 && rest.substr(i).starts_with(": ")) return i + 2;
  }
  return 0;
}

}  // namespace

std::string format_pause_argument(bool auto_file, float pause) {
  if (!auto_file) return "0";
  // A pause that is not a number is held to the shortest pause.
  if (!(pause >= 0.6f)) pause = 0.6f;
  if (pause > 10.0f) pause = 10.0f;
  char buf[64];
  // With a format and no precision, to_chars writes the shortest fixed form that reads back the
  // same. r.ptr ends the text, and no terminator is written.
  const auto r = std::to_chars(buf, buf + sizeof buf, pause, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::optional<std::string> speaker_label(std::string_view word) {
  if (word == "you") return "You";
  if (word == "them" || word == "speaker") return "Speaker";
  if (word.starts_with("speaker ") && all_ascii_digits(word.substr(8))) {
    return "Speaker " + std::string(word.substr(8));
  }
  return std::nullopt;
}

DictatedPiece parse_dictated_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  // Only the first ": " counts, so "you: a: b" gives the label "You" and the body "a: b".
  std::size_t colon = t.find(": ");
  // "you: " trims to "you:": a label with nothing said.
  if (colon == std::string_view::npos && t.ends_with(':')) colon = t.size() - 1;
  if (colon != std::string_view::npos) {
    // A prefix that is not a label word, such as "note: x", falls through, and the text stays
    // whole and unlabelled.
    if (auto label = speaker_label(trim_white_space(t.substr(0, colon)))) {
      return DictatedPiece{std::move(label),
                           std::string(trim_white_space(t.substr(std::min(colon + 2, t.size()))))};
    }
  }
  return DictatedPiece{std::nullopt, std::string(t)};
}

std::vector<std::string> split_speaker_pieces(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (!parse_dictated_text(t).label) return {std::string(t)};
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // A cut needs a space at index 1 or later followed by a helper label. The space is dropped and
  // the next piece starts at the label. For "you: hi speaker 1: hello" the space at 7 gives "you:
  // hi" and "speaker 1: hello".
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i] != ' ' || helper_label_length(t, i + 1) == 0) continue;
    pieces.emplace_back(trim_white_space(t.substr(start, i - start)));
    start = i + 1;
  }
  pieces.emplace_back(trim_white_space(t.substr(start)));
  return pieces;
}

std::string partial_badge_tail(std::string_view text) {
  constexpr std::size_t kShown = 48;
  // Counting scalars rather than bytes keeps a multi-byte character from being cut in half.
  const std::size_t count = count_scalars(text);
  if (count <= kShown) return std::string(text);
  // This skips the first count-48 scalars. With 50 scalars it skips 2 and keeps "…" plus the last
  // 48.
  return "\u2026" + std::string(text.substr(prefix_bytes_of_scalars(text, count - kShown)));
}

HelperLine classify_helper_line(std::string_view line) {
  static constexpr std::array<std::pair<std::string_view, HelperLine::Kind>, 4> kPrefixes = {{
      {"SEGMENT ", HelperLine::Kind::segment},
      {"PARTIAL ", HelperLine::Kind::partial},
      {"FINAL ", HelperLine::Kind::final_text},
      {"ERROR ", HelperLine::Kind::error},
  }};
  // Each prefix includes its trailing space, so a bare "FINAL" is other. rest views the caller's
  // line and lives only as long as it.
  for (const auto& [prefix, kind] : kPrefixes) {
    if (line.starts_with(prefix)) return HelperLine{kind, line.substr(prefix.size())};
  }
  return HelperLine{};
}

}  // namespace vorn::platform
