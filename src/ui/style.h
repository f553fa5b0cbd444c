#pragma once
// Styles of elements: colours, lengths, the box and flex properties the
// layout reads, the paint properties the scene reads, and the inherited text
// style.
//
// Setters live in the Styled mixin (ui/styled.h); this header is plain data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"

namespace vorn::ui {

// A colour as hue, saturation, lightness and alpha, each in 0..1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 0;
  friend bool operator==(const Hsla&, const Hsla&) = default;
};
[[nodiscard]] constexpr Hsla hsla(float h, float s, float l, float a) {
  return Hsla{h, s, l, a};
}
[[nodiscard]] constexpr Hsla black() {
  return Hsla{0, 0, 0, 1};
}
[[nodiscard]] constexpr Hsla white() {
  return Hsla{0, 0, 1, 1};
}
[[nodiscard]] constexpr Hsla transparent() {
  return Hsla{0, 0, 0, 0};
}
// The colour with its alpha multiplied by `factor`.
[[nodiscard]] constexpr Hsla fade(Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// A length of the box model: automatic, pixels, a fraction of the parent
// (percent(50) is half) or rems of the window's rem size.
struct Length {
  enum class Kind : std::uint8_t { automatic, px, fraction, rems };
  Kind kind = Kind::automatic;
  float value = 0;
  constexpr Length() = default;
  constexpr Length(Kind k, float v) : kind(k), value(v) {}
  constexpr Length(float pixels) : kind(Kind::px), value(pixels) {}  // NOLINT: plain numbers are px
  [[nodiscard]] bool is_auto() const { return kind == Kind::automatic; }
  friend bool operator==(const Length&, const Length&) = default;
};
[[nodiscard]] constexpr Length px(float v) {
  return Length{Length::Kind::px, v};
}
[[nodiscard]] constexpr Length percent(float v) {
  return Length{Length::Kind::fraction, v / 100};
}
[[nodiscard]] constexpr Length fraction(float f) {
  return Length{Length::Kind::fraction, f};
}
[[nodiscard]] constexpr Length rems(float v) {
  return Length{Length::Kind::rems, v};
}
[[nodiscard]] constexpr Length auto_length() {
  return Length{};
}
[[nodiscard]] constexpr Length full() {
  return Length{Length::Kind::fraction, 1};
}

template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};
template <class T>
[[nodiscard]] constexpr Edges<T> all_edges(T v) {
  return Edges<T>{v, v, v, v};
}

struct Corners {
  float top_left = 0;
  float top_right = 0;
  float bottom_right = 0;
  float bottom_left = 0;
  friend bool operator==(const Corners&, const Corners&) = default;
};
[[nodiscard]] constexpr Corners all_corners(float r) {
  return Corners{r, r, r, r};
}

struct BoxShadow {
  Hsla colour;
  Point offset;
  float blur = 0;
  float spread = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

enum class CursorStyle : std::uint8_t {
  arrow,
  ibeam,
  crosshair,
  pointing_hand,
  resize_left_right,
  resize_up_down,
};

enum class FlexDirection : std::uint8_t { row, column };
enum class FlexWrap : std::uint8_t { no_wrap, wrap };
// Cross-axis alignment of items; stretch fills the line (the default).
enum class AlignItems : std::uint8_t { start, end, center, stretch };
enum class JustifyContent : std::uint8_t { start, end, center, space_between, space_around };
enum class Position : std::uint8_t { relative, absolute };
enum class Overflow : std::uint8_t { visible, hidden, scroll };
enum class TextAlign : std::uint8_t { left, center, right };
// What happens to text wider than its box: wrap, or stay on one line (cut,
// or cut with an ellipsis).
enum class WhiteSpace : std::uint8_t { normal, nowrap };
enum class TextOverflow : std::uint8_t { clip, ellipsis };

struct FontWeight {
  float value = 400;
  friend bool operator==(const FontWeight&, const FontWeight&) = default;
};

// A decoration line (underline, strike-through). No colour: the text's own.
struct Decoration {
  float thickness = 1;
  std::optional<Hsla> colour;
  friend bool operator==(const Decoration&, const Decoration&) = default;
};

// The text style a subtree inherits; each field left unset takes the parent's.
struct TextStyleRefinement {
  std::optional<std::string> font_family;
  std::optional<Length> font_size;    // px or rems
  std::optional<Length> line_height;  // px, rems, or a fraction of the font size
  std::optional<FontWeight> font_weight;
  std::optional<bool> italic;
  std::optional<Hsla> colour;
  std::optional<Hsla> background;
  std::optional<Decoration> underline;
  std::optional<Decoration> strikethrough;
  std::optional<TextAlign> align;
  std::optional<WhiteSpace> white_space;
  std::optional<TextOverflow> text_overflow;
  std::optional<std::size_t> line_clamp;  // at most this many rows
  friend bool operator==(const TextStyleRefinement&, const TextStyleRefinement&) = default;
};

// The resolved text style at an element.
struct TextStyle {
  std::string font_family = "Geist";
  float font_size = 16;  // px
  // Without a line height the rows are 1.25 times the font size: a common
  // reading default that no caller here overrides implicitly.
  Length line_height = fraction(1.25);
  FontWeight font_weight;
  bool italic = false;
  Hsla colour = black();
  std::optional<Hsla> background;
  std::optional<Decoration> underline;
  std::optional<Decoration> strikethrough;
  TextAlign align = TextAlign::left;
  WhiteSpace white_space = WhiteSpace::normal;
  std::optional<TextOverflow> text_overflow;
  std::optional<std::size_t> line_clamp;

  // The row height in px for a rem size.
  [[nodiscard]] float line_height_px(float rem_size) const;
  void refine(const TextStyleRefinement& r, float rem_size);
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Everything an element's box can set. Defaults are those of a flex container
// that is a row, does not wrap, stretches its items, has no size of its own
// and shrinks (shrink 1) but does not grow.
struct Style {
  // Layout.
  FlexDirection direction = FlexDirection::row;
  FlexWrap wrap = FlexWrap::no_wrap;
  AlignItems align_items = AlignItems::stretch;
  std::optional<AlignItems> align_self;
  JustifyContent justify = JustifyContent::start;
  float grow = 0;
  float shrink = 1;
  Length basis;
  Size gap_size;  // width: between columns of a row; height: between rows
  Length width, height;
  Length min_width, min_height;  // auto: the content's minimum, 0 when overflow clips
  Length max_width, max_height;  // auto: none
  Edges<Length> padding{px(0), px(0), px(0), px(0)};
  Edges<Length> margin{px(0), px(0), px(0), px(0)};
  Edges<float> border_widths;
  Position position = Position::relative;
  Edges<Length> inset;  // top, right, bottom, left; auto when unset
  Overflow overflow_x = Overflow::visible;
  Overflow overflow_y = Overflow::visible;
  // Paint.
  std::optional<Hsla> background;
  Hsla border_colour = transparent();
  Corners corner_radii;
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  std::optional<CursorStyle> cursor;
  bool visible = true;  // false: laid out, neither painted nor hit
  // Inherited by the text below.
  TextStyleRefinement text;
  friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace vorn::ui
