#pragma once
// The table the build generates from icons/, icon/ and fonts/.

#include <cstddef>
#include <string_view>

namespace vorn::ui::detail {

struct EmbeddedFile {
  std::string_view path;
  const unsigned char* begin;
  const unsigned char* end;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
extern const EmbeddedFile* const kEmbeddedFonts;  // null when there are none
extern const std::size_t kEmbeddedFontCount;

}  // namespace vorn::ui::detail
