#pragma once
// The system clipboard: one item, plain text or an image (format and bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace vorn::ui {

struct ClipboardImage {
  enum class Format { png, jpeg, webp, gif, bmp };
  Format format = Format::png;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const ClipboardImage&, const ClipboardImage&) = default;
};

using ClipboardItem = std::variant<std::string, ClipboardImage>;

// The text of `item`, none for an image.
[[nodiscard]] std::optional<std::string> clipboard_text(const ClipboardItem& item);
// The MIME type of an image format: "image/png", ...
[[nodiscard]] const char* mime_type(ClipboardImage::Format format);

class Clipboard {
 public:
  Clipboard() = default;
  Clipboard(const Clipboard&) = delete;
  Clipboard& operator=(const Clipboard&) = delete;
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content with `item`; an error leaves it as it was.
  [[nodiscard]] virtual Result<void> write(ClipboardItem item) = 0;
  // The current item; none when the clipboard is empty or holds nothing we read.
  [[nodiscard]] virtual std::optional<ClipboardItem> read() const = 0;
  // Grows by one at every change of the content, ours or another program's.
  [[nodiscard]] virtual std::uint64_t change_count() const = 0;
};

}  // namespace vorn::ui
