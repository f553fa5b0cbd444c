#pragma once
// Pango pieces shared by the text system and the painter (backend only).

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "ui/text_system.h"

namespace vorn::ui::detail {

struct GObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

[[nodiscard]] Rgba to_rgba(Hsla c);

// Sets the fixed font options every context of ours uses.
void configure_context(PangoContext* context);

// A layout of `text` (one paragraph) styled by `runs` at `font_size` px.
GPtr<PangoLayout> make_layout(PangoContext* context, std::string_view text, float font_size,
                              std::span<const TextRun> runs);

// What the Pango text system attaches to a shaped line: its context, so the
// painter shapes rows with the same fonts, and the row layouts once painted.
struct PangoNative {
  GPtr<PangoContext> context;
  // The rows of the last wrapping painted, and what they were cut at.
  mutable std::vector<GPtr<PangoLayout>> rows;
  mutable std::vector<std::size_t> rows_key;
};

// Paints the rows of `line` with their tops `line_height` apart from
// `origin`, each placed in a box `box_width` wide by `align`. A line of
// another text system is shaped here with `fallback`.
void paint_wrapped_line(cairo_t* cr, const WrappedLine& line, Point origin, float line_height,
                        TextAlign align, float box_width, PangoContext* fallback);

}  // namespace vorn::ui::detail
