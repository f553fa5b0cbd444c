#pragma once
// The text system on Pango and fontconfig: real fonts, real shaping.
//
// Families resolve through fontconfig; a family that is not there (such as
// "Geist" before its faces are registered) falls back to fontconfig's sans.
// Font options are fixed (grey antialiasing, no hinting, unhinted metrics) so
// the same fonts give the same geometry and pixels on every machine.

#include <memory>

#include "ui/text_system.h"

namespace vorn::ui {

struct PangoTextOptions {
  // false: only the faces given to add_fonts are seen, nothing installed on
  // the machine (deterministic tests).
  bool system_fonts = true;
};

[[nodiscard]] std::unique_ptr<TextSystem> make_pango_text_system(PangoTextOptions options = {});

}  // namespace vorn::ui
