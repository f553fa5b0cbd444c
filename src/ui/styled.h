#pragma once
// Style setters shared by every element with a box (Div, images, icons,
// canvases, lists) and by the style refinements of hover and group hover.
//
// Each setter works in place on a named element (d.p(4)) and chains on a
// temporary (div().p(4).gap(2)). Plain numbers are pixels.

#include <string>
#include <utility>
#include <vector>

#include "ui/style.h"

namespace vorn::ui {

// Defines setter `name` with parameters `params`, calling itself with `args`
// on the rvalue side; `body` changes `s`, the element's Style.
#define VORN_STYLE_SETTER(name, params, args, body)     \
  D& name params& {                                     \
    [[maybe_unused]] Style& s = this->style_;           \
    body;                                               \
    return static_cast<D&>(*this);                      \
  }                                                     \
  D&& name params&& {                                   \
    return std::move(static_cast<D&>(*this).name args); \
  }

template <class D>
class Styled {
 public:
  [[nodiscard]] const Style& style() const { return style_; }
  [[nodiscard]] Style& style_mut() { return style_; }

  // Flex container.
  VORN_STYLE_SETTER(flex, (), (), )
  VORN_STYLE_SETTER(flex_row, (), (), s.direction = FlexDirection::row)
  VORN_STYLE_SETTER(flex_col, (), (), s.direction = FlexDirection::column)
  VORN_STYLE_SETTER(flex_wrap, (), (), s.wrap = FlexWrap::wrap)
  VORN_STYLE_SETTER(items_start, (), (), s.align_items = AlignItems::start)
  VORN_STYLE_SETTER(items_end, (), (), s.align_items = AlignItems::end)
  VORN_STYLE_SETTER(items_center, (), (), s.align_items = AlignItems::center)
  VORN_STYLE_SETTER(items_stretch, (), (), s.align_items = AlignItems::stretch)
  VORN_STYLE_SETTER(self_start, (), (), s.align_self = AlignItems::start)
  VORN_STYLE_SETTER(self_center, (), (), s.align_self = AlignItems::center)
  VORN_STYLE_SETTER(self_end, (), (), s.align_self = AlignItems::end)
  VORN_STYLE_SETTER(justify_start, (), (), s.justify = JustifyContent::start)
  VORN_STYLE_SETTER(justify_end, (), (), s.justify = JustifyContent::end)
  VORN_STYLE_SETTER(justify_center, (), (), s.justify = JustifyContent::center)
  VORN_STYLE_SETTER(justify_between, (), (), s.justify = JustifyContent::space_between)
  VORN_STYLE_SETTER(justify_around, (), (), s.justify = JustifyContent::space_around)
  // Content centred on both axes.
  VORN_STYLE_SETTER(center, (), (), s.align_items = AlignItems::center;
                    s.justify = JustifyContent::center)
  VORN_STYLE_SETTER(gap, (float v), (v), s.gap_size.width = v; s.gap_size.height = v)
  VORN_STYLE_SETTER(gap_x, (float v), (v), s.gap_size.width = v)
  VORN_STYLE_SETTER(gap_y, (float v), (v), s.gap_size.height = v)

  // Flex item.
  VORN_STYLE_SETTER(grow, (float v = 1), (v), s.grow = v)
  VORN_STYLE_SETTER(shrink, (float v = 1), (v), s.shrink = v)
  VORN_STYLE_SETTER(basis, (Length v), (v), s.basis = v)
  // grow 1, shrink 1, basis 0.
  VORN_STYLE_SETTER(flex_1, (), (), s.grow = 1; s.shrink = 1; s.basis = px(0))
  // Neither grows nor shrinks.
  VORN_STYLE_SETTER(flex_none, (), (), s.grow = 0; s.shrink = 0)

  // Sizes.
  VORN_STYLE_SETTER(w, (Length v), (v), s.width = v)
  VORN_STYLE_SETTER(h, (Length v), (v), s.height = v)
  VORN_STYLE_SETTER(size, (Length v), (v), s.width = v; s.height = v)
  VORN_STYLE_SETTER(w_full, (), (), s.width = full())
  VORN_STYLE_SETTER(h_full, (), (), s.height = full())
  VORN_STYLE_SETTER(size_full, (), (), s.width = full(); s.height = full())
  VORN_STYLE_SETTER(min_w, (Length v), (v), s.min_width = v)
  VORN_STYLE_SETTER(min_h, (Length v), (v), s.min_height = v)
  VORN_STYLE_SETTER(max_w, (Length v), (v), s.max_width = v)
  VORN_STYLE_SETTER(max_h, (Length v), (v), s.max_height = v)

  // Padding and margin (margins may be negative).
  VORN_STYLE_SETTER(p, (Length v), (v), s.padding = all_edges(v))
  VORN_STYLE_SETTER(padding_x, (Length v), (v), s.padding.left = v; s.padding.right = v)
  VORN_STYLE_SETTER(padding_y, (Length v), (v), s.padding.top = v; s.padding.bottom = v)
  VORN_STYLE_SETTER(pt, (Length v), (v), s.padding.top = v)
  VORN_STYLE_SETTER(pr, (Length v), (v), s.padding.right = v)
  VORN_STYLE_SETTER(pb, (Length v), (v), s.padding.bottom = v)
  VORN_STYLE_SETTER(pl, (Length v), (v), s.padding.left = v)
  VORN_STYLE_SETTER(m, (Length v), (v), s.margin = all_edges(v))
  VORN_STYLE_SETTER(margin_x, (Length v), (v), s.margin.left = v; s.margin.right = v)
  VORN_STYLE_SETTER(margin_y, (Length v), (v), s.margin.top = v; s.margin.bottom = v)
  VORN_STYLE_SETTER(mt, (Length v), (v), s.margin.top = v)
  VORN_STYLE_SETTER(mr, (Length v), (v), s.margin.right = v)
  VORN_STYLE_SETTER(mb, (Length v), (v), s.margin.bottom = v)
  VORN_STYLE_SETTER(ml, (Length v), (v), s.margin.left = v)

  // Position: relative children are offset by their insets; absolute ones are
  // placed by them against the parent's padding box.
  VORN_STYLE_SETTER(relative, (), (), s.position = Position::relative)
  VORN_STYLE_SETTER(absolute, (), (), s.position = Position::absolute)
  VORN_STYLE_SETTER(top, (Length v), (v), s.inset.top = v)
  VORN_STYLE_SETTER(right, (Length v), (v), s.inset.right = v)
  VORN_STYLE_SETTER(bottom, (Length v), (v), s.inset.bottom = v)
  VORN_STYLE_SETTER(left, (Length v), (v), s.inset.left = v)
  VORN_STYLE_SETTER(inset, (Length v), (v), s.inset = all_edges(v))

  // Overflow.
  VORN_STYLE_SETTER(overflow_hidden, (), (), s.overflow_x = Overflow::hidden;
                    s.overflow_y = Overflow::hidden)
  VORN_STYLE_SETTER(overflow_x_hidden, (), (), s.overflow_x = Overflow::hidden)
  VORN_STYLE_SETTER(overflow_y_hidden, (), (), s.overflow_y = Overflow::hidden)
  // Scrolls vertically; needs an element id to keep its offset across frames.
  VORN_STYLE_SETTER(overflow_y_scroll, (), (), s.overflow_y = Overflow::scroll)

  // Paint.
  VORN_STYLE_SETTER(bg, (Hsla c), (c), s.background = c)
  VORN_STYLE_SETTER(border, (float v), (v), s.border_widths = all_edges(v))
  VORN_STYLE_SETTER(border_t, (float v), (v), s.border_widths.top = v)
  VORN_STYLE_SETTER(border_r, (float v), (v), s.border_widths.right = v)
  VORN_STYLE_SETTER(border_b, (float v), (v), s.border_widths.bottom = v)
  VORN_STYLE_SETTER(border_l, (float v), (v), s.border_widths.left = v)
  VORN_STYLE_SETTER(border_colour, (Hsla c), (c), s.border_colour = c)
  VORN_STYLE_SETTER(rounded, (float r), (r), s.corner_radii = all_corners(r))
  VORN_STYLE_SETTER(rounded_full, (), (), s.corner_radii = all_corners(9999))
  VORN_STYLE_SETTER(corners, (Corners c), (c), s.corner_radii = c)
  VORN_STYLE_SETTER(shadow, (std::vector<BoxShadow> v), (std::move(v)), s.shadows = std::move(v))
  VORN_STYLE_SETTER(opacity, (float v), (v), s.opacity = v)
  VORN_STYLE_SETTER(cursor, (CursorStyle c), (c), s.cursor = c)
  VORN_STYLE_SETTER(cursor_pointer, (), (), s.cursor = CursorStyle::pointing_hand)
  VORN_STYLE_SETTER(invisible, (), (), s.visible = false)

  // Text, inherited by everything inside.
  VORN_STYLE_SETTER(font_family, (std::string f), (std::move(f)), s.text.font_family = std::move(f))
  VORN_STYLE_SETTER(text_size, (Length v), (v), s.text.font_size = v)
  VORN_STYLE_SETTER(line_height, (Length v), (v), s.text.line_height = v)
  VORN_STYLE_SETTER(font_weight, (float v), (v), s.text.font_weight = FontWeight{v})
  VORN_STYLE_SETTER(italic, (), (), s.text.italic = true)
  VORN_STYLE_SETTER(text_colour, (Hsla c), (c), s.text.colour = c)
  VORN_STYLE_SETTER(text_bg, (Hsla c), (c), s.text.background = c)
  VORN_STYLE_SETTER(underline, (float thickness = 1), (thickness),
                    s.text.underline = Decoration{thickness})
  VORN_STYLE_SETTER(strikethrough, (float thickness = 1), (thickness),
                    s.text.strikethrough = Decoration{thickness})
  VORN_STYLE_SETTER(text_left, (), (), s.text.align = TextAlign::left)
  VORN_STYLE_SETTER(text_center, (), (), s.text.align = TextAlign::center)
  VORN_STYLE_SETTER(text_right, (), (), s.text.align = TextAlign::right)
  VORN_STYLE_SETTER(whitespace_nowrap, (), (), s.text.white_space = WhiteSpace::nowrap)
  VORN_STYLE_SETTER(whitespace_normal, (), (), s.text.white_space = WhiteSpace::normal)
  // One line cut with an ellipsis.
  VORN_STYLE_SETTER(text_ellipsis, (), (), s.text.white_space = WhiteSpace::nowrap;
                    s.text.text_overflow = TextOverflow::ellipsis)
  // At most `rows` rows; the last one shown ends in an ellipsis.
  VORN_STYLE_SETTER(line_clamp, (std::size_t rows), (rows), s.text.line_clamp = rows;
                    s.text.text_overflow = TextOverflow::ellipsis)

 protected:
  Style style_;
};

// A style refinement under construction: what hover and group-hover functions
// receive (the element's style, to change with the same setters).
class StyleRefinement final : public Styled<StyleRefinement> {
 public:
  explicit StyleRefinement(Style base) { style_ = std::move(base); }
  [[nodiscard]] Style take() && { return std::move(style_); }
};

}  // namespace vorn::ui
