#pragma once
// The general pasteboard (the desktop's clipboard) and its change count.
//
// Data is kept per item and per type as raw bytes: text read from another
// program may be invalid UTF-8, and callers decode it leniently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::os {

// The plain-text type every caller reads and writes.
inline constexpr std::string_view kPlainTextType = "public.utf8-plain-text";
// The older plain-text type some senders use.
inline constexpr std::string_view kStringPboardType = "NSStringPboardType";
// Rich text, whose attributed string the capture reads when no plain text is offered.
inline constexpr std::string_view kRichTextType = "public.rtf";

// One pasteboard item: its representations, each a type and its bytes.
struct PasteboardItem {
  std::vector<std::pair<std::string, std::string>> types;
  friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

// Every item of the pasteboard at one moment, in order (empty: nothing held).
using PasteboardSnapshot = std::vector<PasteboardItem>;

class Pasteboard {
 public:
  Pasteboard() = default;
  Pasteboard(const Pasteboard&) = delete;
  Pasteboard& operator=(const Pasteboard&) = delete;
  virtual ~Pasteboard() = default;

  // A number that changes whenever the pasteboard's owner or content changes.
  [[nodiscard]] virtual int64_t change_count() const = 0;
  // The bytes of the first item offering `type`; none when no item does.
  [[nodiscard]] virtual std::optional<std::string> string_for_type(std::string_view type) const = 0;
  // The strings of the items readable as attributed strings (rich or plain
  // text), in item order; none when the read fails, empty when no item fits.
  // An entry is none when that object has no string.
  [[nodiscard]] virtual std::optional<std::vector<std::optional<std::string>>>
  read_attributed_strings() const = 0;
  // Removes every item (the change count moves).
  virtual void clear_contents() = 0;
  // Adds `text` under `type` to the pasteboard's current item; false when refused.
  virtual bool set_string(std::string_view text, std::string_view type) = 0;
  // Every item and every type, for putting back later.
  [[nodiscard]] virtual PasteboardSnapshot snapshot() const = 0;
  // Clears the pasteboard and writes `items` back (an empty snapshot leaves it
  // empty); false when the write was refused.
  virtual bool restore(const PasteboardSnapshot& items) = 0;
};

}  // namespace vorn::os
