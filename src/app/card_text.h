#pragma once
// How a compact card styles its preview: the highlight runs over the plain
// text that strip_markdown gives.

#include <vector>

#include "markdown/markdown.h"
#include "ui/element.h"

namespace vorn::app {

// The headline weight (when the note is open and nothing styled or linked
// starts before the headline's end), the markdown runs, then an underline
// for each link that overlaps no markdown run; sorted by start, stably.
[[nodiscard]] std::vector<ui::TextHighlight> card_highlights(const markdown::PlainText& plain,
                                                             bool done);

}  // namespace vorn::app
