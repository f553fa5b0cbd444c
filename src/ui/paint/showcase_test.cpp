// One window with a bit of everything, painted headless with the embedded
// assets and fonts: set VORN_UI_PNG_DIR to keep the picture for a look.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/env.h"
#include "base/testing/test_env.h"
#include "ui/assets/embedded_assets.h"
#include "ui/paint/renderer.h"
#include "ui/testing/scratch_view.h"
#include "ui/testing/showcase_scene.h"

namespace vorn::ui {
namespace {

class ShowcaseTest : public ElementTest {
 protected:
  void SetUp() override {
    auto system = test_support::showcase_text_system();
    ASSERT_TRUE(system.has_value()) << system.error().message;
    t.platform().use_text_system(std::move(*system));
    t.app().set_assets(embedded_assets());
  }
};

TEST_F(ShowcaseTest, AWindowOfEverythingLooksRight) {
  auto dir = testing::make_temp_dir();
  std::string picture = (dir / "photo.png").string();
  testing::write_file(picture, test_support::showcase_picture_png());
  open([&](Window&, auto&) -> AnyElement { return test_support::showcase_scene(picture); },
       {440, 460});
  Image img = t.render(win);
  if (auto out = env_get("VORN_UI_PNG_DIR")) {
    ASSERT_TRUE(t.save_png(win, std::filesystem::path(*out) / "showcase.png").has_value());
  }

  // The first icon takes its tint: some pixel of it is the ink colour, opaque.
  Bounds icons = at("icons");
  bool tinted = false;
  for (int y = 0; y < 20 && !tinted; ++y)
    for (int x = 0; x < 20 && !tinted; ++x) {
      Pixel p =
          img.pixel(static_cast<int>(icons.origin.x) + x, static_cast<int>(icons.origin.y) + y);
      tinted = p.r < 40 && p.g < 40 && p.b < 40;
    }
  EXPECT_TRUE(tinted);
  // The card's shadow darkens the background just below it, not far away.
  Bounds card = at("card");
  Pixel background = img.pixel(430, 450);
  Pixel below =
      img.pixel(static_cast<int>(card.origin.x + 40), static_cast<int>(card.bottom() + 4));
  EXPECT_LT(below.r, background.r - 20);
  EXPECT_EQ(img.pixel(static_cast<int>(card.origin.x + 40), static_cast<int>(card.origin.y + 30)),
            (Pixel{255, 255, 255, 255}));
  // The rounded card leaves its corner to the background (and the shadow).
  EXPECT_NE(img.pixel(static_cast<int>(card.origin.x) + 1, static_cast<int>(card.origin.y) + 1),
            (Pixel{255, 255, 255, 255}));
  // The faded square is the accent at 40 % over the background.
  Bounds faded = at("faded");
  Pixel f = img.pixel(static_cast<int>(faded.origin.x + 30), static_cast<int>(faded.origin.y + 30));
  EXPECT_GT(f.b, f.r + 30);
  EXPECT_GT(f.r, 100);
}

}  // namespace
}  // namespace vorn::ui
