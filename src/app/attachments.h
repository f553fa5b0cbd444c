#pragma once
// The pending attachments of the note being composed: files chosen, dropped
// or drawn, copied in once the note is stored.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::app {

// Whether two paths name the same place, component by component: repeated
// separators and "." components do not count; ".." and links are kept as
// written.
[[nodiscard]] bool same_path(std::string_view a, std::string_view b);

// Appends each of `paths` that is an existing regular file (links followed)
// and not yet pending, in order. Returns how many were added.
std::size_t add_pending_attachments(std::vector<std::string>& pending,
                                    std::span<const std::string> paths);

// The bytes of `path` when it is a regular file (links followed); none for
// anything else, which is never waited on, or a failed read.
[[nodiscard]] std::optional<std::string> read_regular_file(const std::string& path);

// Takes the drawings staged by drawing boards without a note into `pending`.
std::size_t add_staged_images(std::vector<std::string>& pending);

}  // namespace vorn::app
