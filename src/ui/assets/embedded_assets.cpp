/*
 * Serves assets from a built-in table of embedded files. load returns a span over the bytes of the
 * first entry whose path equals the request exactly, with no copy. embedded_assets hands every
 * caller one shared source, and embedded_fonts lists a span for each embedded font.
 */
#include "ui/assets/embedded_assets.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "ui/assets/embedded_files.h"

namespace vorn::ui {
namespace {

std::span<const std::uint8_t> bytes(const detail::EmbeddedFile& f) {
  return {f.begin, static_cast<std::size_t>(f.end - f.begin)};
}

class EmbeddedAssets final : public AssetSource {
 public:
  std::optional<std::span<const std::uint8_t>> load(std::string_view path) const override {
    std::span<const detail::EmbeddedFile> files(detail::kEmbeddedFiles, detail::kEmbeddedFileCount);
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const detail::EmbeddedFile& f) { return f.path == path; });
    if (it == files.end()) return std::nullopt;
    return bytes(*it);
  }
};

}  // namespace

std::shared_ptr<const AssetSource> embedded_assets() {
  // A function-local static is built once, on the first call, with initialisation made thread-safe
  // by the language; later calls share it.
  static const auto source = std::make_shared<const EmbeddedAssets>();
  return source;
}

std::vector<std::span<const std::uint8_t>> embedded_fonts() {
  std::vector<std::span<const std::uint8_t>> out;
  for (std::size_t i = 0; i < detail::kEmbeddedFontCount; ++i)
    out.push_back(bytes(detail::kEmbeddedFonts[i]));
  return out;
}

}  // namespace vorn::ui
