#pragma once
// Clip it: the board's drawing as a PNG in the data directory's `staging`
// folder, on the clipboard, and filed with the board's note or staged for the
// note being written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "drawer/drawer.h"
#include "store/store.h"
#include "ui/app.h"
#include "ui/clipboard.h"

namespace vorn::drawer {

// What Clip it reaches outside the board. Every reference outlives the record.
struct ClipServices {
  // A passing toast, not accented (the main window passes the integration's).
  std::function<void(std::string_view)> toast;
  std::function<Result<store::Store>()> open_store;
  const Clock& clock;  // the wall clock names the file
  ui::Clipboard& clipboard;
  std::function<std::filesystem::path()> data_dir;
  std::function<void(std::string)> stage_image;
  std::function<void()> set_reload_flag;
};

// The services of the running program: `app`'s clock and clipboard,
// store_open on that clock, store::data_dir and the process-wide queue and
// flag, with `toast` for the messages.
[[nodiscard]] ClipServices default_clip_services(ui::App& app,
                                                 std::function<void(std::string_view)> toast);

// A copy of `item` with `origin` subtracted from every point.
[[nodiscard]] DrawItem offset_item(const DrawItem& item, ui::Point origin);

// "sketch-<ms>.png" for a wall-clock reading: whole milliseconds since the
// epoch, 0 before it, the largest value when it does not fit.
[[nodiscard]] std::string sketch_file_name(std::uint64_t millis);
[[nodiscard]] std::uint64_t epoch_millis(Timestamp t);

// Commits the text field, renders the items in the canvas rectangle
// (canvas_bounds, else (0, 44) and the window's content size) and writes
// staging/sketch-<ms>.png, taking the next free millisecond when the name is
// taken, so no earlier sketch is replaced. Without a target: stages the path,
// puts the PNG on the clipboard, "Clipped". With one: attaches the file, sets
// the reload flag, clipboard, "Clipped to note", and DrawerDone when embedded;
// a store that does not open or a row that is not written gives "Save failed"
// instead (file and clipboard stay; no flag, no DrawerDone). Other toasts:
// "Nothing to save", "Render failed", "Save failed" (nothing written). The
// board keeps its drawing.
void clip_it(Drawer& drawer, const ClipServices& services, Drawer::Context& cx);

}  // namespace vorn::drawer
