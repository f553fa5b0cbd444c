#pragma once
// Text rules of dictation: the helper's arguments and lines, speaker labels,
// and the badge's tail of the words being heard. Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// The pause argument of the helper: "0" when automatic filing is off,
// otherwise `pause` held to [0.6, 10] as the shortest decimal that reads back
// as the same 32-bit float, never with an exponent ("2", "0.6", "10").
[[nodiscard]] std::string format_pause_argument(bool auto_file, float pause);

// The label of a label word ("you" → "You"; "them", "speaker" → "Speaker";
// "speaker 12" → "Speaker 12"); none for any other word (case matters).
[[nodiscard]] std::optional<std::string> speaker_label(std::string_view word);

// A dictated text taken apart: its label (none for plain text) and its body,
// both trimmed. The label word is the trimmed text before the first ": ".
struct DictatedPiece {
  std::optional<std::string> label;
  std::string body;
  friend bool operator==(const DictatedPiece&, const DictatedPiece&) = default;
};
[[nodiscard]] DictatedPiece parse_dictated_text(std::string_view text);

// A final text of several speakers ("you: hi speaker 1: hello") cut before
// each later label the helper writes (" you: ", " them: ", " speaker: ",
// " speaker N: "); a text that does not start with a label stays whole.
[[nodiscard]] std::vector<std::string> split_speaker_pieces(std::string_view text);

// What the badge shows of a partial text: the whole text up to 48 Unicode
// scalar values, otherwise "…" and its last 48.
[[nodiscard]] std::string partial_badge_tail(std::string_view text);

// One line of the helper's output.
struct HelperLine {
  enum class Kind { segment, partial, final_text, error, other };
  Kind kind = Kind::other;
  std::string_view rest;  // the text after the prefix
};
// Sorts a line by its prefix ("SEGMENT ", "PARTIAL ", "FINAL ", "ERROR ").
[[nodiscard]] HelperLine classify_helper_line(std::string_view line);

}  // namespace vorn::platform
