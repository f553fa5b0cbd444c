#include "app/attachments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/vorn.h"
#include "base/process_values.h"

namespace vorn::app {

namespace {

// The components of `path` that count: the root separator stays, so "/a" and
// "a" differ.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.starts_with('/')) out.push_back("/");
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    auto part = path.substr(i, slash - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = slash + 1;
  }
  return out;
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool same_path(std::string_view a, std::string_view b) {
  return components(a) == components(b);
}

std::size_t add_pending_attachments(std::vector<std::string>& pending,
                                    std::span<const std::string> paths) {
  std::size_t added = 0;
  for (const auto& path : paths) {
    if (!is_regular_file(path)) continue;
    if (std::ranges::any_of(pending, [&](const std::string& p) { return same_path(p, path); })) {
      continue;
    }
    pending.push_back(path);
    ++added;
  }
  return added;
}

std::size_t add_staged_images(std::vector<std::string>& pending) {
  auto staged = take_staged_images();
  return add_pending_attachments(pending, staged);
}

void Vorn::copy_attachments(std::int64_t, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::attach_files_to_note(std::int64_t, std::vector<std::string>, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::on_pending_attachment_remove(std::size_t, ui::Window&, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::on_note_attachment_remove(std::int64_t, std::string, ui::Window&, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::on_paths_dropped(const ui::FileDropEvent&, ui::Window&, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::open_drawer(std::int64_t, ui::Window&, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::open_drawer_window(ui::Window&, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::task_attach_prompt_compose(std::optional<std::vector<std::string>>, Context&) {
  // Filled by the attachment operations work.
}

void Vorn::task_attach_prompt_note(std::int64_t, std::optional<std::vector<std::string>>,
                                   Context&) {
  // Filled by the attachment operations work.
}

bool is_image_path(std::string_view) {
  // Filled by the attachment operations work.
  return false;
}

}  // namespace vorn::app
