#pragma once
// The helper's command line: either `--pitch FILE`, or up to three
// positional arguments (locale, pause in seconds, audio source).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::dictate {

struct CommandLine {
  // Set in pitch report mode: the file to report on. Nothing else applies then.
  std::optional<std::string> pitch_path;
  // The preferred locale text; none without arguments (the empty text is kept).
  std::optional<std::string> locale;
  // Seconds of silence before a segment; not greater than 0 turns segments off.
  double pause = 0;
  // The source word, lower-cased ("mic" by default).
  std::string source = "mic";

  [[nodiscard]] bool wants_microphone() const { return source == "mic" || source == "both"; }
  [[nodiscard]] bool wants_system() const { return source == "system" || source == "both"; }
};

// Reads the arguments after the program name.
[[nodiscard]] CommandLine parse_command_line(const std::vector<std::string>& args);

// The whole text as one C-locale strtod number; 0 for the empty text, a
// leading white-space character or anything left over after the number.
[[nodiscard]] double parse_pause(std::string_view text);

}  // namespace vorn::dictate
