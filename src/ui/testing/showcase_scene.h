#pragma once
// One view with a bit of everything (styled and wrapped text, clamps,
// ellipsis, every icon, a shadowed card, a cover-fit picture, opacity), in
// the light or the dark appearance: for the pictures of the painting tests.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "ui/assets/embedded_assets.h"
#include "ui/element.h"
#include "ui/paint/pango_text_system.h"
#include "ui/paint/renderer.h"
#include "ui/scene.h"
#include "ui/style.h"
#include "ui/testing/icon_names.h"

namespace vorn::ui::test_support {

inline constexpr Hsla kShowcaseAccent = hsla(0.6082f, 0.9151f, 0.5843f, 1);

// Pango with only the embedded faces: the Geist faces when they were fetched,
// else DejaVu for "Geist" to fall back on (the same pixels on every machine).
inline Result<std::unique_ptr<TextSystem>> showcase_text_system() {
  auto system = make_pango_text_system({.system_fonts = false});
  auto fonts = embedded_fonts();
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  std::vector<std::uint8_t> dejavu{std::istreambuf_iterator<char>(in), {}};
  fonts.push_back(dejavu);
  if (auto added = system->add_fonts(fonts); !added) return std::unexpected(added.error());
  return system;
}

// A small picture with a red and an accent half, as PNG bytes (for img_file).
inline std::string showcase_picture_png() {
  Scene s;
  s.push(PaintQuad{.bounds = {{0, 0}, {30, 20}}, .background = hsla(0, 0.8f, 0.55f, 1)});
  s.push(PaintQuad{.bounds = {{30, 0}, {30, 20}}, .background = kShowcaseAccent});
  Renderer r;
  auto png = r.render(s, {60, 20}).encode_png();
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// The scene; `picture` is a file holding showcase_picture_png(). Ids: "icons", "card", "faded".
inline AnyElement showcase_scene(const std::string& picture, bool light = true) {
  Hsla ink = light ? hsla(0, 0, 0.11f, 1) : hsla(0, 0, 0.92f, 1);
  Hsla background = light ? hsla(0, 0, 0.97f, 1) : hsla(0, 0, 0.12f, 1);
  Hsla card = light ? white() : hsla(0, 0, 0.2f, 1);
  Hsla card_border = light ? hsla(0, 0, 0.8f, 1) : hsla(0, 0, 0.3f, 1);
  std::vector<AnyElement> icons;
  for (const std::string& name : icon_names())
    icons.push_back(svg(std::string("icons/") + name + ".svg").size(20).text_colour(ink));
  std::string styled = "Bold, italic, accent and struck words";
  std::string paragraph =
      "A longer paragraph that wraps at the width of its box, row after row, "
      "with a line clamp that cuts it after the second row.";
  return div()
      .size_full()
      .bg(background)
      .flex_col()
      .p(16)
      .gap(12)
      .text_colour(ink)
      .child(styled_text(styled, {TextHighlight{0, 4, {.font_weight = FontWeight{700}}},
                                  TextHighlight{6, 12, {.italic = true}},
                                  TextHighlight{14, 20, {.colour = kShowcaseAccent}},
                                  TextHighlight{25, 31, {.strikethrough = Decoration{}}}}))
      .child(div().w(220).text_size(13).child(text(paragraph)))
      .child(div().w(220).text_size(13).line_clamp(2).child(text(paragraph)))
      .child(div().w(160).text_ellipsis().child(text("One line cut with an ellipsis")))
      .child(div().id("icons").flex().flex_wrap().gap(6).w(400).children(std::move(icons)))
      .child(div()
                 .flex()
                 .gap(16)
                 .child(div()
                            .id("card")
                            .w(80)
                            .h(60)
                            .bg(card)
                            .rounded(12)
                            .border(1)
                            .border_colour(card_border)
                            .shadow({BoxShadow{fade(black(), 0.35f), {0, 6}, 12, 0}}))
                 .child(img_file(picture).object_fit(ObjectFit::cover).w(60).h(60).rounded(30))
                 .child(div().id("faded").w(60).h(60).bg(kShowcaseAccent).opacity(0.4f)));
}

}  // namespace vorn::ui::test_support
