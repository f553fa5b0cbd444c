#include "dictate/cli.h"

#include <locale.h>
#include <stdlib.h>

#include "dictate/text.h"

namespace vorn::dictate {

double parse_pause(std::string_view text) {
  if (text.empty()) return 0;
  switch (text.front()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return 0;
    default:
      break;
  }
  // An embedded NUL cannot come from argv, but a view may hold one.
  std::string owned(text);
  if (owned.size() != std::char_traits<char>::length(owned.c_str())) return 0;
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  double value = strtod_l(owned.c_str(), &end, c_locale);
  if (end == owned.c_str() || *end != '\0') return 0;
  return value;
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine cl;
  if (args.size() >= 2 && args[0] == "--pitch") {
    cl.pitch_path = args[1];
    return cl;
  }
  if (!args.empty()) cl.locale = args[0];
  if (args.size() >= 2) cl.pause = parse_pause(args[1]);
  // Only ASCII letters can lower-case into the three source words.
  if (args.size() >= 3) cl.source = ascii_lower(args[2]);
  return cl;
}

}  // namespace vorn::dictate
