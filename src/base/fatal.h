#pragma once
// Stopping the program when nothing sensible is left to show.

#include <string_view>

namespace vorn {

// Writes `message` and a line feed to standard error and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vorn
