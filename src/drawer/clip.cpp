#include "drawer/clip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fd.h"
#include "base/process_values.h"
#include "drawer/png.h"
#include "input/theme.h"
#include "store/data_dir.h"

namespace vorn::drawer {

namespace {

// How many later milliseconds a clip tries when its own name is taken.
constexpr int kNameAttempts = 1000;

// The canvas rectangle: where it was last laid out, else under the 44 px
// header across the whole content area.
ui::Bounds canvas_rect(const Drawer& drawer, ui::App& app) {
  if (drawer.canvas_bounds) return *drawer.canvas_bounds;
  const ui::Window* window = app.window(drawer.window);
  return ui::Bounds{{0, 44}, window ? window->content_size() : ui::Size{}};
}

// A temporary file, removed when dropped (after the link, or on failure).
class TempFile final {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { ::unlink(path_.c_str()); }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes `png` under staging/sketch-<ms>.png for the first free ms from
// `millis`: the bytes go to a temporary file that is then linked under the
// name, which fails rather than replaces when the name exists. Returns the
// path; none when the folder or the file cannot be written.
std::optional<std::filesystem::path> write_sketch(const std::filesystem::path& staging,
                                                  std::span<const std::uint8_t> png,
                                                  std::uint64_t millis) {
  // A temporary name of this process's own; a leftover of a killed earlier
  // run with the same id is skipped, not reused.
  std::optional<TempFile> temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < kNameAttempts && !fd; ++attempt) {
    std::string name =
        (staging / (".sketch-" + std::to_string(millis) + "-" + std::to_string(::getpid()) + "-" +
                    std::to_string(attempt) + ".tmp"))
            .string();
    fd.reset(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) temp.emplace(std::move(name));
    if (!fd && errno != EEXIST) return std::nullopt;
  }
  if (!fd) return std::nullopt;
  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  if (!write_all(fd.get(), bytes) || ::fsync(fd.get()) != 0) return std::nullopt;
  fd.reset();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::filesystem::path target = staging / sketch_file_name(millis);
    if (::link(temp->path().c_str(), target.c_str()) == 0) return target;
    if (errno != EEXIST || millis == std::numeric_limits<std::uint64_t>::max()) break;
    ++millis;
  }
  return std::nullopt;
}

void put_on_clipboard(const ClipServices& services, std::vector<std::uint8_t> png) {
  // A clipboard that refuses the image leaves the user's content; the file
  // holds the picture all the same, so the clip goes on.
  (void)services.clipboard.write(
      ui::ClipboardImage{.format = ui::ClipboardImage::Format::png, .bytes = std::move(png)});
}

}  // namespace

ClipServices default_clip_services(ui::App& app, std::function<void(std::string_view)> toast) {
  const Clock& clock = app.clock();
  return ClipServices{
      .toast = std::move(toast),
      .open_store = [&clock] { return store::store_open(clock); },
      .clock = clock,
      .clipboard = app.clipboard(),
      .data_dir = [] { return store::data_dir(); },
      .stage_image = [](std::string path) { stage_image(std::move(path)); },
      .set_reload_flag = [] { vorn::set_reload_flag(); },
  };
}

DrawItem offset_item(const DrawItem& item, ui::Point origin) {
  DrawItem out = item;
  for (ui::Point& p : out.points) {
    p.x -= origin.x;
    p.y -= origin.y;
  }
  return out;
}

std::uint64_t epoch_millis(Timestamp t) {
  if (t.seconds < 0) return 0;
  const auto seconds = static_cast<std::uint64_t>(t.seconds);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t extra = static_cast<std::uint64_t>(t.nanos) / 1'000'000;
  if (seconds > (max - extra) / 1000) return max;
  return seconds * 1000 + extra;
}

std::string sketch_file_name(std::uint64_t millis) {
  return "sketch-" + std::to_string(millis) + ".png";
}

void clip_it(Drawer& drawer, const ClipServices& services, Drawer::Context& cx) {
  drawer.commit_text_item(cx);
  if (drawer.items->empty()) {
    services.toast("Nothing to save");
    return;
  }
  const ui::Bounds canvas = canvas_rect(drawer, cx.app());
  std::vector<DrawItem> moved;
  moved.reserve(drawer.items->size());
  for (const DrawItem& item : *drawer.items) moved.push_back(offset_item(item, canvas.origin));
  const std::uint32_t background = light_theme() ? 0xffffff : 0x1b1b1d;
  auto png = render_drawing_png(moved, background, canvas.size.width, canvas.size.height);
  if (!png) {
    services.toast("Render failed");
    return;
  }

  const std::filesystem::path staging = services.data_dir() / "staging";
  std::error_code ignored;  // a folder that cannot be made fails the write below
  std::filesystem::create_directories(staging, ignored);
  auto path = write_sketch(staging, *png, epoch_millis(services.clock.now()));
  if (!path) {
    services.toast("Save failed");
    return;
  }

  if (!drawer.target) {
    services.stage_image(path->string());
    put_on_clipboard(services, std::move(*png));
    services.toast("Clipped");
    return;
  }
  bool filed = false;
  if (auto opened = services.open_store()) {
    filed = store::add_attachment(*opened, *drawer.target, path->string()).has_value();
    if (filed) services.set_reload_flag();
  }
  put_on_clipboard(services, std::move(*png));
  if (!filed) {
    // The board stays open with its drawing for another try; the file is kept.
    services.toast("Save failed");
    return;
  }
  services.toast("Clipped to note");
  if (drawer.embedded) cx.emit(DrawerDone{});
}

}  // namespace vorn::drawer
