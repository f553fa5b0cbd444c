#pragma once
// A styled run of text handed to shaping: a byte length and how that stretch
// looks. Runs are laid end to end over one text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "input/theme.h"

namespace vorn::input {

enum class FontStyle : std::uint8_t { normal, italic };

// An underline or strike-through line.
struct Decoration {
  float thickness = 1.0f;
  std::optional<Hsla> colour;  // none: the run's text colour
  bool wavy = false;
  friend bool operator==(const Decoration&, const Decoration&) = default;
};

struct TextRun {
  std::size_t len = 0;  // bytes of UTF-8
  std::string font_family;
  std::uint16_t font_weight = 400;
  FontStyle font_style = FontStyle::normal;
  Hsla colour;
  std::optional<Hsla> background;
  std::optional<Decoration> underline;
  std::optional<Decoration> strikethrough;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

}  // namespace vorn::input
