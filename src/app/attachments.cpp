/*
 * Manages file attachments for `Vorn`. Incoming paths (dropped, picked in a panel, or staged by
 * drawing boards) are filtered to regular files and de-duplicated by path components into
 * `pending_attachments`. When a note is stored, `copy_attachments` copies each pending file under
 * "{id}-{name}" into the attachments folder and records the copy in the store.
 * `attach_files_to_note` does the same for an existing note and reloads. Copies never overwrite:
 * each destination is created exclusively, and partial copies are removed. Staged drawings are
 * deleted only after a successful copy.
 */
#include "app/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>

#include "app/panel_answers.h"
#include "app/vorn.h"
#include "base/fd.h"
#include "base/process_values.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "store/data_dir.h"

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
    // Empty parts from repeated or trailing separators and "." parts are dropped. For example,
    // "/tmp//./a.png/" gives {"/", "tmp", "a.png"}, the same as "/tmp/a.png".
    if (!part.empty() && part != ".") out.push_back(part);
    i = slash + 1;
  }
  return out;
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  // The error-code overload returns false for missing or unreadable paths instead of throwing.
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
    // Each new path is compared against the whole pending list, so duplicates within one call are
    // also caught.
    if (std::ranges::any_of(pending, [&](const std::string& p) { return same_path(p, path); })) {
      continue;
    }
    pending.push_back(path);
    ++added;
  }
  return added;
}

std::size_t add_staged_images(std::vector<std::string>& pending) {
  // The attachments test expects the staged list to be empty after this call, even when every
  // staged path is rejected.
  auto staged = take_staged_images();
  return add_pending_attachments(pending, staged);
}

namespace {

namespace fs = std::filesystem;
using Cx = Vorn::Context;

// The attachments folder; made (with its parents) when missing, failures left
// to the copies into it.
fs::path attachments_folder() {
  fs::path folder = store::data_dir() / "attachments";
  std::error_code ec;
  // The error is ignored here. A folder that cannot be made shows up as a failed exclusive create
  // in `create_destination`.
  fs::create_directories(folder, ec);
  return folder;
}

// The last component of `path` when it is an ordinary file name in UTF-8, else `fallback`.
std::string attachment_name(const std::string& path, std::string_view fallback) {
  const std::string name = fs::path(path).filename().string();
  // An empty name, ".", ".." or a name that is not UTF-8 gets the caller's fallback, "image" for
  // composing and "file" for later attaching.
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
    return std::string(fallback);
  }
  return name;
}

// "{id}-{name}" in `folder`, or with "-2", "-3", … before the extension when
// that exists, created exclusively so no attachment replaces another.
std::optional<std::pair<fs::path, UniqueFd>> create_destination(const fs::path& folder,
                                                                std::int64_t id,
                                                                const std::string& name) {
  const std::string base = str_cat(id, "-", name);
  const std::size_t dot = base.rfind('.');
  // The number goes before the last dot only when that dot lies past the character after the id's
  // dash. For id 7, "a.txt" gives "7-a-2.txt", while ".bashrc" gives "7-.bashrc-2" and "a" gives
  // "7-a-2".
  const std::size_t split =
      dot != std::string::npos && dot > base.find('-') + 1 ? dot : base.size();
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate =
        n == 1 ? base : str_cat(base.substr(0, split), "-", n, base.substr(split));
    fs::path destination = folder / candidate;
    // O_EXCL makes creation fail with EEXIST when the name is taken, so an existing attachment is
    // never truncated.
    UniqueFd fd(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return std::pair(std::move(destination), std::move(fd));
    // Any other error, such as a missing folder or a file in its place, ends the search at once
    // instead of trying more numbers.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Opens `path` for reading when it is a regular file (links followed),
// without waiting on a pipe or a device.
UniqueFd open_regular_file(const std::string& path) {
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer. The type check uses `fstat` on the
  // opened descriptor, so it describes the object that will actually be read.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return fd;
}

// Copies the regular file `source` to a new file named after `name` in
// `folder`; the new path, none when nothing was copied (and nothing left behind).
std::optional<fs::path> copy_into(const fs::path& folder, std::int64_t id,
                                  const std::string& source, const std::string& name) {
  UniqueFd in = open_regular_file(source);
  if (!in) return std::nullopt;
  auto destination = create_destination(folder, id, name);
  if (!destination) return std::nullopt;
  auto& [path, out] = *destination;
  bool copied = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero read is end of file and counts as success. A negative read is a failure.
      copied = n == 0;
      break;
    }
    if (!write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(n)))) {
      copied = false;
      break;
    }
  }
  // `release` hands the descriptor over, so it is closed once. A failing close also counts as a
  // failed copy.
  if (::close(out.release()) != 0) copied = false;
  if (!copied) {
    std::error_code ec;
    // The partly written destination is removed, so a failed copy leaves no file behind.
    fs::remove(path, ec);
    return std::nullopt;
  }
  return path;
}

// Whether `path` lies directly in the data directory's staging folder, where
// drawing boards leave their clips; links and ".." resolved on both sides.
bool is_staged_drawing(const std::string& path) {
  std::error_code ec;
  // `canonical` needs the folder to exist. Any error means the path is not a staged drawing.
  const fs::path parent = fs::canonical(fs::path(path).parent_path(), ec);
  if (ec) return false;
  const fs::path staging = fs::canonical(store::data_dir() / "staging", ec);
  return !ec && parent == staging;
}

// The chosen files as path texts.
std::optional<std::vector<std::string>> path_texts(std::optional<std::vector<fs::path>> chosen) {
  // A cancelled panel stays none, so the caller can tell it from an empty choice.
  if (!chosen) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(chosen->size());
  for (const fs::path& path : *chosen) texts.push_back(path.string());
  return texts;
}

}  // namespace

std::optional<std::string> read_regular_file(const std::string& path) {
  UniqueFd fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  auto bytes = read_all(fd.get());
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

void Vorn::copy_attachments(std::int64_t id, Context&) {
  if (pending_attachments.empty()) return;
  const fs::path folder = attachments_folder();
  // The pending list is emptied before copying, so files whose copy fails are dropped from it, not
  // kept for the next note.
  const std::vector<std::string> taken = std::exchange(pending_attachments, {});
  for (const std::string& source : taken) {
    auto copied = copy_into(folder, id, source, attachment_name(source, "image"));
    if (!copied) continue;  // a staged drawing stays for another try
    (void)store::add_attachment(store, id, utf8_lossy(copied->string()));
    // A source is deleted only after a successful copy, and only when it lies directly in the
    // staging folder.
    if (is_staged_drawing(source)) {
      std::error_code ec;
      fs::remove(source, ec);
    }
  }
}

void Vorn::attach_files_to_note(std::int64_t id, std::vector<std::string> paths, Context& cx) {
  const fs::path folder = attachments_folder();
  for (const std::string& source : paths) {
    auto copied = copy_into(folder, id, source, attachment_name(source, "file"));
    if (copied) (void)store::add_attachment(store, id, utf8_lossy(copied->string()));
  }
  // Reloading makes the note list show the new attachments.
  reload(cx);
  cx.notify();
}

void Vorn::on_pending_attachment_remove(std::size_t index, ui::Window& w, Context& cx) {
  w.stop_propagation();
  // An index past the end is ignored.
  if (index < pending_attachments.size()) {
    pending_attachments.erase(pending_attachments.begin() + static_cast<std::ptrdiff_t>(index));
  }
  cx.notify();
}

void Vorn::on_note_attachment_remove(std::int64_t id, std::string path, ui::Window& w,
                                     Context& cx) {
  w.stop_propagation();
  (void)store::remove_attachment(store, id, path);
  reload(cx);
  cx.notify();
}

void Vorn::on_paths_dropped(const ui::FileDropEvent& event, ui::Window&, Context& cx) {
  (void)add_pending_attachments(pending_attachments, event.paths);
  cx.notify();
}

void Vorn::open_drawer(std::int64_t id, ui::Window&, Context& cx) {
  // Calling this while a board is embedded closes it instead of opening another, so the id is used
  // only when opening.
  if (embedded_drawer) {
    // Whatever it shows, and whatever was drawn on it unclipped, goes.
    embedded_drawer.reset();
    cx.notify();
    return;
  }
  auto board = drawer::new_embedded_drawer(cx.app(), id, services.clip);
  subscribe_in_window(cx, board, &Vorn::on_drawer_event);
  embedded_drawer = std::move(board);
  cx.notify();
}

void Vorn::open_drawer_window(ui::Window&, Context& cx) {
  plus_menu_open = false;
  ui::WindowOptions options{
      .title = "Drawer",
      .size = {860, 600},
      .titlebar = ui::TitlebarOptions{.transparent = true,
                                      .full_size_content = true,
                                      .traffic_light_position = ui::Point{12, 14}},
  };
  // A window that cannot open leaves the main window as it was.
  (void)drawer::build_drawer_window(cx.app(), std::move(options), std::nullopt, services.clip);
  cx.notify();
}

void Vorn::prompt_attach_compose(Context& cx) {
  services.integration.desktop().file_panels.prompt_for_paths(
      answer_in_update<std::optional<std::vector<fs::path>>>(
          cx, [](Vorn& v, std::optional<std::vector<fs::path>> chosen, Cx& c) {
            v.task_attach_prompt_compose(path_texts(std::move(chosen)), c);
          }));
}

void Vorn::prompt_attach_note(std::int64_t id, Context& cx) {
  services.integration.desktop().file_panels.prompt_for_paths(
      answer_in_update<std::optional<std::vector<fs::path>>>(
          cx, [id](Vorn& v, std::optional<std::vector<fs::path>> chosen, Cx& c) {
            v.task_attach_prompt_note(id, path_texts(std::move(chosen)), c);
          }));
}

void Vorn::task_attach_prompt_compose(std::optional<std::vector<std::string>> paths, Context& cx) {
  if (!paths) return;
  (void)add_pending_attachments(pending_attachments, *paths);
  cx.notify();
}

void Vorn::task_attach_prompt_note(std::int64_t id, std::optional<std::vector<std::string>> paths,
                                   Context& cx) {
  if (paths) attach_files_to_note(id, std::move(*paths), cx);
}

bool is_image_path(std::string_view path) {
  static constexpr std::string_view kImageExtensions[] = {"png",  "jpg",  "gif", "bmp",
                                                          "jpeg", "webp", "heic"};
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".png" is not an image. A trailing dot
  // leaves an empty extension, which matches nothing.
  if (name == ".." || dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (!is_valid_utf8(extension)) return false;
  // The extension is compared in lower case, so "JPG" and "HeIc" both match.
  return std::ranges::find(kImageExtensions, to_lower_full(extension)) !=
         std::end(kImageExtensions);
}

}  // namespace vorn::app
