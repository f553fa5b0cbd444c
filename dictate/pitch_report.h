#pragma once
// The diagnostic mode `--pitch FILE`: the median voice pitch the speaker
// separation would see in an audio file, as one "PITCH " line.

#include <string>

#include "dictate/output.h"

namespace vorn::dictate {

// Sends "PITCH windows=N median=HZ" or "PITCH none" and returns 0, or sends
// "ERROR cannot read PATH" / "ERROR cannot convert" and returns 1.
[[nodiscard]] int report_pitch(const std::string& path, Output& output);

}  // namespace vorn::dictate
