#pragma once
// The UI layer's clipboard over the desktop's pasteboard, so that what a text
// field copies is what a capture reads, and the other way round.

#include <cstdint>
#include <optional>

#include "os/pasteboard.h"
#include "ui/clipboard.h"

namespace vorn::platform {

class PasteboardClipboard final : public ui::Clipboard {
 public:
  explicit PasteboardClipboard(os::Pasteboard& pasteboard) : pasteboard_(pasteboard) {}

  // Text goes under the plain-text type, an image under its MIME type. A
  // refused write puts the earlier content back.
  [[nodiscard]] Result<void> write(ui::ClipboardItem item) override;
  // Plain text (invalid UTF-8 replaced) when offered, else the first image
  // type offered, in the order of ClipboardImage::Format.
  [[nodiscard]] std::optional<ui::ClipboardItem> read() const override;
  // The pasteboard's change count, which moves at every change.
  [[nodiscard]] std::uint64_t change_count() const override;

 private:
  os::Pasteboard& pasteboard_;
};

}  // namespace vorn::platform
