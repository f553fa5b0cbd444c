#pragma once
// The capture log: a plain diagnostic trace of what the capture paths saw and decided.
//
// Lines go to "capture.log" in the data directory, which is never created
// here; nothing in the program reads them back.

#include <string_view>

#include "base/time.h"

namespace vorn::platform {

// Appends "HH:MM:SS.mmm message\n" (local time, message unchanged) to the log.
// Does nothing when HOME is unset, empty or not UTF-8, or when the data
// directory does not exist; every other failure is ignored too. Callable from
// any thread: each line reaches the file in one append, so lines of two
// threads never mix.
void capture_log(std::string_view message);
// As above, stamping the line with `clock`'s time.
void capture_log(std::string_view message, const Clock& clock);

}  // namespace vorn::platform
