#pragma once
// Test support: the names of every embedded icon (icons/NAME.svg), read from
// the table the build embeds, so the tests see each icon the views can ask for.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/assets/embedded_files.h"

namespace vorn::ui::test_support {

// In the table's order; "pen" for icons/pen.svg.
[[nodiscard]] inline std::vector<std::string> icon_names() {
  constexpr std::string_view prefix = "icons/";
  constexpr std::string_view suffix = ".svg";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < detail::kEmbeddedFileCount; ++i) {
    const std::string_view path = detail::kEmbeddedFiles[i].path;
    if (path.starts_with(prefix) && path.ends_with(suffix)) {
      names.emplace_back(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
    }
  }
  return names;
}

}  // namespace vorn::ui::test_support
