#pragma once
// Test support: where the running program draws an element, found without
// asking it. A headless main view of the same size, with the embedded faces,
// is laid out on a snapshot of the program's data (database and settings
// file), so its element boxes are the real window's. The twin runs under a
// HOME of its own for its whole life, so nothing it does reaches the
// program's files.
//
// Valid while the real window shows what its data says (no menu open, no
// unsaved typing); a test that opens a menu does the same in the twin first.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ui/element.h"
#include "ui/geometry.h"
#include "ui/headless/test_app.h"

namespace vorn::main_testing {

class MainWindowTwin final {
 public:
  // Snapshots the data directory of the current HOME and opens the twin at
  // `size`. The test's HOME is back when the twin is dropped.
  explicit MainWindowTwin(ui::Size size);
  MainWindowTwin(const MainWindowTwin&) = delete;
  MainWindowTwin& operator=(const MainWindowTwin&) = delete;
  ~MainWindowTwin();

  [[nodiscard]] ui::TestApp& app();
  [[nodiscard]] ui::AnyWindowHandle main() const;
  // The centre of element `id` in `window` (default: the main one), in its
  // own coordinates; none when the last frame has no such element.
  [[nodiscard]] std::optional<ui::Point> centre_of(const ui::ElementId& id);
  [[nodiscard]] std::optional<ui::Point> centre_of(ui::AnyWindowHandle window,
                                                   const ui::ElementId& id);
  // Clicks element `id` of the main window, as the test is about to do in the
  // real one (to open a menu in both).
  void click(const ui::ElementId& id);
  // The window opened last (a board the main window opened, say).
  [[nodiscard]] ui::AnyWindowHandle newest_window();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vorn::main_testing
