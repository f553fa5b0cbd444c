#pragma once
// The colour value every layer passes around: red, green, blue and alpha.

#include <cstdint>

namespace vorn {

// Channels in 0..1.
struct Rgba {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 8-bit channel values, each divided by 255: how colours are usually written.
[[nodiscard]] constexpr Rgba rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a = 255) {
  return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
}

}  // namespace vorn
