/*
 * Helpers over the clipboard item types: the text held by a ClipboardItem variant, with none for
 * an image, and the MIME type string for each image format.
 */
#include "ui/clipboard.h"

namespace vorn::ui {

std::optional<std::string> clipboard_text(const ClipboardItem& item) {
  if (const auto* text = std::get_if<std::string>(&item)) return *text;
  return std::nullopt;
}

const char* mime_type(ClipboardImage::Format format) {
  switch (format) {
    case ClipboardImage::Format::png:
      return "image/png";
    case ClipboardImage::Format::jpeg:
      return "image/jpeg";
    case ClipboardImage::Format::webp:
      return "image/webp";
    case ClipboardImage::Format::gif:
      return "image/gif";
    case ClipboardImage::Format::bmp:
      return "image/bmp";
  }
  // Reached only for a value outside the five listed enumerators.
  return "application/octet-stream";
}

}  // namespace vorn::ui
