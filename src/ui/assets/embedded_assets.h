#pragma once
// The application's embedded files: the SVG icons and the two PNG logos,
// answered by exact path ("icons/pen.svg", "icon/logo.png"), and the Geist
// font faces when the set-up step fetched them.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ui/app.h"

namespace vorn::ui {

// The icons and logos; none for any other path (the match is exact and case-sensitive).
[[nodiscard]] std::shared_ptr<const AssetSource> embedded_assets();

// The Geist faces in registration order (Regular, Medium, SemiBold, Bold),
// then the Geist Mono faces (Regular, Medium); each family is left out when its
// faces were not there at build time ("Geist" then falls back to fontconfig's
// sans, "Geist Mono" to its monospace).
[[nodiscard]] std::vector<std::span<const std::uint8_t>> embedded_fonts();

}  // namespace vorn::ui
