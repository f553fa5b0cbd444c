#pragma once
// Paints a frame's scene with Cairo into an image, and encodes it as PNG.
//
// Icons come from the asset lookup (our icon SVG, drawn once per size and used as
// a mask in the element's colour); images from files or assets through the
// system's image loaders (a source that cannot be read draws nothing). Both
// are cached by the renderer, so keep one per window.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/geometry.h"
#include "ui/scene.h"
#include "ui/style.h"

namespace vorn::ui {

class App;
class Window;

struct Pixel {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;  // not premultiplied
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

// Premultiplied 32-bit ARGB in native byte order, rows `stride` bytes apart.
class Image {
 public:
  Image() = default;
  Image(int width, int height);
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] int stride() const { return stride_; }
  [[nodiscard]] std::uint8_t* data() { return data_.data(); }
  [[nodiscard]] const std::uint8_t* data() const { return data_.data(); }
  // The pixel at (x, y); transparent outside the image.
  [[nodiscard]] Pixel pixel(int x, int y) const;
  void clear();  // every pixel transparent
  [[nodiscard]] Result<std::vector<std::uint8_t>> encode_png() const;

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  std::vector<std::uint8_t> data_;
};

// Pixels another owner holds, laid out as an Image's: premultiplied 32-bit
// ARGB in native byte order, rows `stride` bytes apart.
struct PixelTarget {
  std::uint8_t* data = nullptr;
  int width = 0, height = 0, stride = 0;
};

// Device pixels [x, x + width) × [y, y + height).
struct PixelArea {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

using AssetLookup = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view)>;

class Renderer {
 public:
  explicit Renderer(AssetLookup assets = {});
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  // Paints `scene` on a transparent image of `size` logical px times `scale`.
  [[nodiscard]] Image render(const Scene& scene, Size size, float scale = 1);
  // The same into `image`, whose pixels are reused when it has that size
  // (a window's frames).
  void render(const Scene& scene, Size size, float scale, Image& image);
  // The same into `target`, which is `size` × `scale` big. With `area` only
  // those pixels are cleared and painted; the others keep what they show.
  void render(const Scene& scene, float scale, PixelTarget target,
              std::optional<PixelArea> area = std::nullopt);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The pixel size of the picture in `file`, read from its header (for layouts
// that keep an image's aspect ratio); none when it cannot be read.
[[nodiscard]] std::optional<Size> image_file_size(const std::string& file);

// The picture in `file`, decoded by the system's image loaders, as PNG bytes;
// none when it cannot be read or decoded.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> image_file_as_png(const std::string& file);

// Where a frame `width` × `height` at `scale` may show `after` differently
// from `before`: a rectangle round every primitive the two lists do not share
// (those between their common start and their common end), the whole frame
// when their layers differ, none when they paint alike.
[[nodiscard]] std::optional<PixelArea> changed_area(const Scene& before, const Scene& after,
                                                    float scale, int width, int height);

// The last frame of `window` as an image (its content size, scale 1).
[[nodiscard]] Image render_window(const Window& window, const App& app, Renderer& renderer);

}  // namespace vorn::ui
