#pragma once
// The colour pairs and popup look that the notes window, its sidebar and its
// rows share, each resolved by the light-theme flag at render time.

#include <vector>

#include "base/color.h"
#include "input/theme.h"
#include "ui/element.h"
#include "ui/style.h"

namespace vorn::app::notes_palette {

inline ui::Hsla primary_text() {
  return input::themed_colour(Rgba{0.110, 0.110, 0.118, 1}, Rgba{0.929, 0.929, 0.929, 1});
}
inline ui::Hsla tertiary_text() {
  return input::themed_colour(Rgba{0.235, 0.235, 0.263, 0.349}, Rgba{1, 1, 1, 0.302});
}
inline ui::Hsla accent() {
  return input::themed_colour(Rgba{0.204, 0.471, 0.965, 0.8}, Rgba{0.298, 0.553, 1.0, 0.702});
}
inline ui::Hsla chip_fill() {
  return input::themed_colour(Rgba{0, 0, 0, 0.102}, Rgba{1, 1, 1, 0.090});
}
inline ui::Hsla raised_fill() {
  return input::themed_colour(Rgba{1, 1, 1, 0.902}, Rgba{1, 1, 1, 0.078});
}
inline ui::Hsla card_fill() {
  return input::toolbar_background_colour();
}
inline ui::Hsla hairline() {
  return input::toolbar_border_colour();
}
inline ui::Hsla sidebar_tint() {
  return input::themed_colour(Rgba{0, 0, 0, 0.071}, Rgba{1, 1, 1, 0.039});
}
inline ui::Hsla open_row_fill() {
  return input::themed_colour(Rgba{1, 1, 1, 0.980}, Rgba{1, 1, 1, 0.122});
}
inline ui::Hsla pick_border() {
  return input::themed_colour(Rgba{0.780, 0.780, 0.800, 1}, Rgba{1, 1, 1, 0.302});
}
// The same red in both appearances.
inline ui::Hsla danger_red() {
  return input::to_hsla(Rgba{0.898, 0.349, 0.369, 1});
}

// The two-layer shadow of popups.
inline std::vector<ui::BoxShadow> popup_shadow() {
  const ui::Hsla shade = input::to_hsla(Rgba{0, 0, 0, 0.1});
  return {ui::BoxShadow{shade, {0, 10}, 15, -3}, ui::BoxShadow{shade, {0, 4}, 6, -4}};
}

// The look popups share: card fill, hairline border, radius 10, padding 4,
// the shadow; a column of `width`.
inline ui::Div popup_box(float width) {
  return ui::div()
      .w(width)
      .p(4)
      .rounded(10)
      .bg(card_fill())
      .border(1)
      .border_colour(hairline())
      .shadow(popup_shadow())
      .flex_col();
}

}  // namespace vorn::app::notes_palette
