// Notes out of the application: plain text and images on the clipboard, the
// sharing picker, and Markdown files written where the save panel says.

#include "app/copy_export.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/attachments.h"
#include "app/panel_answers.h"
#include "app/vorn.h"
#include "base/atomic_file.h"
#include "base/env.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "ui/paint/renderer.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;
using Format = ui::ClipboardImage::Format;

// How long the copied mark stays on a card before task_copied_reset clears it.
constexpr std::chrono::milliseconds kCopiedMarkTime{1200};
// The export file name keeps at most this many Unicode scalars of the first line, counted before
// any character is mapped.
constexpr std::size_t kFileNameScalars = 48;

// `text` without the White_Space at its end.
std::string_view trim_end(std::string_view text) {
  // end is the byte offset just past the last non-white-space scalar. decode_next advances i by
  // whole scalars, so a multi-byte character is never cut. "ab  " gives 2, and text that is all
  // white space gives 0, an empty view.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_next(text, i);
    if (!is_white_space(c)) end = i;
  }
  return text.substr(0, end);
}

// The lines of `text` split at "\n", each without a "\r" before its break; a
// final break gives no empty line after it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\r\n\nb\n" gives "a", "", "b". An empty text gives no lines, and a "\r" with no "\n" after
  // it stays in the line.
  while (!text.empty()) {
    std::size_t br = text.find('\n');
    std::string_view line = text.substr(0, br);
    if (br != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (br == std::string_view::npos) break;
    text.remove_prefix(br + 1);
  }
  return lines;
}

std::string join(std::span<const std::string> texts, std::string_view separator) {
  // The separator goes only between items; an empty span gives an empty string.
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

// $HOME/Documents (/Documents without HOME); the folder above it when it is missing.
std::filesystem::path export_folder() {
  // Without HOME the base is "/", so "/Documents" is tried. The error_code overload makes a failed
  // check return false instead of throwing.
  const std::filesystem::path base = env_get("HOME").value_or("/");
  std::filesystem::path documents = base / "Documents";
  std::error_code ec;
  if (std::filesystem::is_directory(documents, ec)) return documents;
  return base;
}

void toast(Vorn& v, std::string_view text) {
  v.services.integration.show_toast(text, platform::ToastStyle::plain,
                                    platform::ToastDismissal::automatic);
}

void copy_toast(Vorn& v, std::string_view text) {
  // Copy toasts depend on the toast_on_copy setting. Export results call toast directly and always
  // show.
  if (v.settings.toast_on_copy) toast(v, text);
}

// Callers get nothing back from the write.
void write_clipboard(Cx& cx, ui::ClipboardItem item) {
  (void)cx.app().clipboard().write(std::move(item));
}

}  // namespace

// --- Pure texts ------------------------------------------------------------------------------

std::string list_text(std::span<const std::string> texts) {
  // Example: {"Buy milk\n  \nthen bread", "", "Call"} gives "1. Buy milk", an empty line, "   then
  // bread", then "3. Call". Leading and trailing white space of each note is trimmed first, so
  // blank lines at its edges never count.
  std::string out;
  int number = 0;
  for (const std::string& text : texts) {
    ++number;  // a blank note uses up its number
    const std::vector<std::string_view> lines = split_lines(trim_white_space(text));
    if (lines.empty()) continue;
    if (!out.empty()) out += '\n';
    out += str_cat(number, ". ", trim_end(lines.front()));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      out += '\n';
      // Continuation lines are indented three spaces under the number. A blank inner line is kept
      // as an empty line.
      if (!is_blank(lines[i])) out += str_cat("   ", trim_end(lines[i]));
    }
  }
  return out;
}

std::string export_file_name(std::string_view text) {
  // Otherwise the name comes from the first line. Example: "## My Note: v2!" loses its leading "##
  // ". ":" and "!" map to "-", spaces become "-", and the result is lower-cased:
  // "my-note--v2-.md".
  if (text.empty()) return "note.md";
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  // Only a leading run of spaces, "#", "-" and ">" is dropped. A line made only of these becomes
  // empty and falls back to "note".
  const std::size_t marks = line.find_first_not_of(" #->");
  line.remove_prefix(marks == std::string_view::npos ? line.size() : marks);
  // Cutting by scalars before mapping means a multi-byte letter is never split and a name is never
  // longer than 48 characters.
  line = line.substr(0, prefix_bytes_of_scalars(line, kFileNameScalars));
  std::string kept;
  for (std::size_t i = 0; i < line.size();) {
    const char32_t c = decode_next(line, i);
    if (c == U' ' || is_alphabetic(c) || is_numeric(c)) {
      append_utf8(kept, c);
    } else {
      kept += '-';
    }
  }
  // kept now holds only spaces, letters, digits and "-", so the trim removes spaces at the ends
  // before the rest turn into "-".
  std::string name(trim_white_space(kept));
  std::ranges::replace(name, ' ', '-');
  // The full lowercase mapping runs after the ASCII replacement; it can change the string's byte
  // length.
  name = to_lower_full(name);
  if (name.empty()) name = "note";
  return name + ".md";
}

std::string export_content(std::span<const std::string> texts) {
  // Notes are separated by a "---" line with a blank line on each side.
  return join(texts, "\n\n---\n\n");
}

std::optional<Format> image_format_of(std::string_view bytes) {
  // The format is chosen only from the leading signature bytes, checked in this order. The WebP
  // check needs at least 12 bytes, so it can compare the four bytes at offset 8.
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return Format::png;
  if (bytes.starts_with("\xFF\xD8\xFF")) return Format::jpeg;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return Format::gif;
  if (bytes.starts_with("BM")) return Format::bmp;
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return Format::webp;
  }
  return std::nullopt;
}

// --- Copy ------------------------------------------------------------------------------------

void Vorn::copy_note(std::int64_t id, ui::Window&, Context& cx) {
  auto text = store::item_text(store, id);
  // A note that cannot be read copies nothing and sets no mark.
  if (!text) return;
  std::string copied = std::move(*text);
  // Each attachment path follows the text on its own line.
  for (const std::string& path : store::attachments_for(store, id)) copied += "\n" + path;
  write_clipboard(cx, std::move(copied));
  copy_toast(*this, "Copied");
  copied_note = id;
  // Each copy takes a new generation and schedules a reset keyed to it. Example: copies at 0 ms
  // and 500 ms take generations 1 and 2. At 1200 ms the first reset sees 2 ≠ 1 and leaves the
  // mark, and at 1700 ms the second clears it.
  ++copy_generation;
  task_copied_reset(copy_generation, cx);
  cx.notify();
}

void Vorn::task_copied_reset(std::uint64_t generation, Context& cx) {
  cx.after(kCopiedMarkTime, [generation](Vorn& v, Cx& c) {
      // A later copy owns the mark and its own reset.
      if (v.copy_generation != generation) return;
      v.copied_note.reset();
      c.notify();
    }).detach();
}

void Vorn::copy_selected_notes(std::int64_t id, ui::Window& w, Context& cx) {
  // A single target goes through copy_note, so it keeps its attachment paths, the mark and the
  // "Copied" toast. Several targets are joined with blank lines, without attachments or a mark.
  const std::vector<std::int64_t> targets = targets_for(list, id);
  if (targets.size() == 1) {
    copy_note(targets.front(), w, cx);
    return;
  }
  const std::vector<std::string> texts = texts_for_ids(store, targets);
  write_clipboard(cx, join(texts, "\n\n"));
  copy_toast(*this, str_cat("Copied ", texts.size(), " notes"));
  cx.notify();
}

void Vorn::copy_as_list(std::int64_t id, ui::Window&, Context& cx) {
  const std::vector<std::string> texts = texts_for_ids(store, targets_for(list, id));
  // With no readable targets, nothing is written and no toast is shown.
  if (texts.empty()) return;
  write_clipboard(cx, list_text(texts));
  copy_toast(*this, "List copied");
  cx.notify();
}

void Vorn::copy_attachment_image(std::string path, ui::Window& w, Context& cx) {
  // The type comes from the bytes: a name says nothing of what a file holds.
  std::optional<ui::ClipboardImage> image;
  // A file with a known signature is copied byte for byte. Any other readable file is converted
  // with image_file_as_png. A file that cannot be read, or that neither path can handle, leaves
  // the clipboard unchanged with no toast.
  if (auto bytes = read_regular_file(path)) {
    if (auto format = image_format_of(*bytes)) {
      image = ui::ClipboardImage{.format = *format, .bytes = {bytes->begin(), bytes->end()}};
    } else if (auto png = ui::image_file_as_png(path)) {
      image = ui::ClipboardImage{.format = Format::png, .bytes = std::move(*png)};
    }
  }
  if (image) {
    write_clipboard(cx, std::move(*image));
    copy_toast(*this, "Image copied");
  }
  // The item menu closes whether or not an image was copied.
  close_item_menu(w, cx);
}

// --- Share -------------------------------------------------------------------------------------

void Vorn::share_open_note(std::int64_t id, ui::Window&, Context& cx) {
  // A missing note shares nothing, but the view is still notified.
  if (auto text = store::item_text(store, id)) {
    platform::share_text(services.integration.desktop(), *text);
  }
  cx.notify();
}

void Vorn::share_targets(std::int64_t id, ui::Window& w, Context& cx) {
  // The texts are gathered before the menu closes. The picker opens only when at least one text
  // was found.
  const std::vector<std::string> texts = texts_for_ids(store, targets_for(list, id));
  close_item_menu(w, cx);
  if (!texts.empty()) platform::share_text(services.integration.desktop(), join(texts, "\n\n"));
}

// --- Export ------------------------------------------------------------------------------------

void Vorn::export_notes(std::int64_t id, ui::Window&, Context& cx) {
  // The suggested name comes from the first target's text only. The save panel opens in
  // export_folder(), and its answer comes back through answer_in_update into task_export_result.
  std::vector<std::string> texts = texts_for_ids(store, targets_for(list, id));
  if (texts.empty()) return;
  const std::string name = export_file_name(texts.front());
  services.integration.desktop().file_panels.prompt_for_new_path(
      export_folder(), name,
      answer_in_update<std::optional<std::filesystem::path>>(
          cx, [content = export_content(texts)](
                  Vorn& v, std::optional<std::filesystem::path> chosen, Cx& c) {
            // The content as it was when the export began.
            v.task_export_result(content, std::move(chosen), c);
          }));
}

void Vorn::task_export_result(std::string content, std::optional<std::filesystem::path> chosen,
                              Context&) {
  // No path means the panel was dismissed: nothing is written and no toast is shown.
  if (!chosen) return;
  // Written beside the target and renamed over it: a failure leaves an old file whole.
  toast(*this, replace_file(*chosen, content) ? "Exported" : "Export failed");
}

}  // namespace vorn::app
