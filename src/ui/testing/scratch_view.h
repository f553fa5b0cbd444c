#pragma once
// A view whose render is a function: the fixture of element and layout tests.

#include <functional>
#include <ostream>
#include <utility>

#include <gtest/gtest.h>

#include "ui/app.h"
#include "ui/headless/test_app.h"

namespace vorn::ui {

inline void PrintTo(const Bounds& b, std::ostream* os) {
  *os << "{" << b.origin.x << ", " << b.origin.y << ", " << b.size.width << " x " << b.size.height
      << "}";
}

struct ScratchView {
  std::function<AnyElement(Window&, Context<ScratchView>&)> build;
  AnyElement render(Window& window, Context<ScratchView>& cx) { return build(window, cx); }
};

class ElementTest : public ::testing::Test {
 protected:
  using Build = std::function<AnyElement(Window&, Context<ScratchView>&)>;
  // Opens a window of `size` whose root renders `build`, and draws it.
  AnyWindowHandle open(Build build, Size size = {800, 600}) {
    auto handle = t.open_window(WindowOptions{.size = size}, [&](Window&, App& app) {
      view = app.make<ScratchView>([&](Context<ScratchView>&) { return ScratchView{build}; });
      return AnyView(*view);
    });
    EXPECT_TRUE(handle);
    win = handle.value_or(AnyWindowHandle());
    return win;
  }
  // Bounds of `id` in the last frame (visible part); an empty box when absent.
  Bounds at(const ElementId& id) {
    auto b = t.bounds_of(win, id);
    EXPECT_TRUE(b.has_value()) << "no element " << id.name;
    return b.value_or(Bounds{});
  }
  bool has(const ElementId& id) { return t.bounds_of(win, id).has_value(); }
  void redraw() {
    if (view) t.app().notify(view->id());
    t.run_until_parked();
  }

  TestApp t;
  AnyWindowHandle win;
  std::optional<Entity<ScratchView>> view;
};

inline Bounds box(float x, float y, float w, float h) {
  return Bounds{Point{x, y}, Size{w, h}};
}

}  // namespace vorn::ui
