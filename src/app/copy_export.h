#pragma once
// The texts that copying and exporting notes make: the numbered list, the
// Markdown file's name and content, and the clipboard type of an image file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/clipboard.h"

namespace vorn::app {

// The notes as a numbered list: each note's first line after its number (a
// blank note uses up its number and adds nothing), its further lines indented
// by three spaces, blank lines kept empty.
[[nodiscard]] std::string list_text(std::span<const std::string> texts);

// The Markdown file name for a note whose text is `text`: its first line
// without the heading, list and quote marks before it, at most 48 characters,
// every character that is no letter, digit or space a "-", trimmed, spaces as
// "-", lower-cased, ".md" after it; "note.md" when nothing is left.
[[nodiscard]] std::string export_file_name(std::string_view text);

// The export's content: one text as it is; several joined by a rule.
[[nodiscard]] std::string export_content(std::span<const std::string> texts);

// The clipboard format of image `bytes` by their signature (PNG, JPEG, GIF,
// BMP, WebP); none for anything else.
[[nodiscard]] std::optional<ui::ClipboardImage::Format> image_format_of(std::string_view bytes);

}  // namespace vorn::app
