/*
 * Turns style lengths into pixels for text. A font size resolves against the font size it
 * replaces, while a line height stays a Length and resolves later against the final font size.
 */
#include "ui/style.h"

namespace vorn::ui {

namespace {
// Fractions scale the font size. An automatic length yields the font size itself.
float to_px(const Length& l, float rem, float font_size) {
  switch (l.kind) {
    case Length::Kind::px:
      return l.value;
    case Length::Kind::rems:
      return l.value * rem;
    case Length::Kind::fraction:
      return l.value * font_size;
    case Length::Kind::automatic:
      break;
  }
  return font_size;
}
}  // namespace

float TextStyle::line_height_px(float rem_size) const {
  // An automatic line height means rows 1.25 times the font size: 16 px gives 20 px.
  if (line_height.is_auto()) return font_size * 1.25f;
  return to_px(line_height, rem_size, font_size);
}

void TextStyle::refine(const TextStyleRefinement& r, float rem_size) {
  if (r.font_family) font_family = *r.font_family;
  // Uses the font size before this refinement: with 16 px, fraction(1.5) gives 24 px.
  if (r.font_size) font_size = to_px(*r.font_size, rem_size, font_size);
  // Kept unresolved, so a fraction line height follows the refined font size.
  if (r.line_height) line_height = *r.line_height;
  if (r.font_weight) font_weight = *r.font_weight;
  if (r.italic) italic = *r.italic;
  if (r.colour) colour = *r.colour;
  if (r.background) background = *r.background;
  if (r.underline) underline = *r.underline;
  if (r.strikethrough) strikethrough = *r.strikethrough;
  if (r.align) align = *r.align;
  if (r.white_space) white_space = *r.white_space;
  if (r.text_overflow) text_overflow = *r.text_overflow;
  if (r.line_clamp) line_clamp = *r.line_clamp;
}

}  // namespace vorn::ui
