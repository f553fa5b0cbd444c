/*
 * Bridges ui::ClipboardItem to a single pasteboard type at a time. write turns the item into bytes
 * plus a type and replaces the pasteboard's content. read prefers plain text, then tries each
 * image format in kImageFormats order. change_count widens the pasteboard's counter for the UI
 * layer.
 */
#include "platform/pasteboard_clipboard.h"

#include <string>
#include <string_view>
#include <variant>

#include "base/utf8.h"

namespace vorn::platform {

namespace {

// The order in which read tries image types: a pasteboard offering both PNG and GIF reads as PNG.
constexpr ui::ClipboardImage::Format kImageFormats[] = {
    ui::ClipboardImage::Format::png, ui::ClipboardImage::Format::jpeg,
    ui::ClipboardImage::Format::webp, ui::ClipboardImage::Format::gif,
    ui::ClipboardImage::Format::bmp};

}  // namespace

Result<void> PasteboardClipboard::write(ui::ClipboardItem item) {
  std::string bytes;
  std::string_view type = os::kPlainTextType;
  if (auto* text = std::get_if<std::string>(&item)) {
    bytes = std::move(*text);
  } else {
    const auto& image = std::get<ui::ClipboardImage>(item);
    bytes.assign(image.bytes.begin(), image.bytes.end());
    type = ui::mime_type(image.format);
  }
  // The snapshot is taken before clear_contents, so a refused set_string can restore what was
  // there before.
  auto before = pasteboard_.snapshot();
  pasteboard_.clear_contents();
  if (pasteboard_.set_string(bytes, type)) return {};
  pasteboard_.restore(before);
  return fail(ErrorKind::io, 0, "the clipboard refused the copy");
}

std::optional<ui::ClipboardItem> PasteboardClipboard::read() const {
  // Text wins even when an image is also offered.
  if (auto text = pasteboard_.string_for_type(os::kPlainTextType)) return utf8_lossy(*text);
  for (auto format : kImageFormats) {
    if (auto bytes = pasteboard_.string_for_type(ui::mime_type(format))) {
      return ui::ClipboardImage{format, {bytes->begin(), bytes->end()}};
    }
  }
  return std::nullopt;
}

std::uint64_t PasteboardClipboard::change_count() const {
  return static_cast<std::uint64_t>(pasteboard_.change_count());
}

}  // namespace vorn::platform
