#pragma once
// Small text helpers that g++ 12 lacks (it has no <format>).

#include <charconv>
#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorn {

namespace detail {
inline void append_piece(std::string& out, std::string_view s) {
  out.append(s);
}
inline void append_piece(std::string& out, const char* s) {
  out.append(s);
}
inline void append_piece(std::string& out, const std::string& s) {
  out.append(s);
}
inline void append_piece(std::string& out, char c) {
  out.push_back(c);
}
template <std::integral T>
requires(!std::same_as<T, char> && !std::same_as<T, bool>) void append_piece(std::string& out,
                                                                             T v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}
inline void append_piece(std::string& out, bool b) {
  out.append(b ? "true" : "false");
}
void append_piece(std::string& out, double v);
}  // namespace detail

// Concatenates strings, characters and numbers (shortest round-trip text for
// floating point): str_cat("id ", 42, ": ", 0.5) == "id 42: 0.5".
template <class... Args>
[[nodiscard]] std::string str_cat(const Args&... args) {
  std::string out;
  (detail::append_piece(out, args), ...);
  return out;
}

// Lower-case hexadecimal digits of `bytes`, two per byte.
[[nodiscard]] std::string hex_lower(std::span<const unsigned char> bytes);

}  // namespace vorn
