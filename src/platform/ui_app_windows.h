#pragma once
// The application's windows as the desktop helpers see them, over the UI
// layer's App: what the window helpers (size limits, float on top, pinned
// panels, window buttons, showing and hiding the main window) ask of
// AppWindows reaches the App's real windows.
//
// A WindowRef is the WindowId's value. A panel whose title bar the content
// covers (transparent, full-size content: the pinned notes) counts as one
// without a title bar (style mask 0); every other window, the main window
// under its transparent title bar included, has style mask 15.
// The window system draws the buttons, so each window hides them together,
// once all three are asked to hide. Main thread only, never inside an update
// of a window's root.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/time.h"
#include "os/app_windows.h"
#include "os/desktop.h"
#include "ui/app.h"

namespace vorn::platform {

class UiAppWindows final : public os::AppWindows {
 public:
  // `app` outlives this.
  explicit UiAppWindows(ui::App& app) : app_(app) {}

  [[nodiscard]] bool is_active() const override;
  // Hides every visible window; unhide_app shows those again.
  void hide_app() override;
  void unhide_app() override;
  void activate_ignoring_other_apps() override { app_.activate(); }

  [[nodiscard]] std::vector<os::WindowRef> windows() const override;
  [[nodiscard]] std::optional<os::WindowRef> key_window() const override;
  [[nodiscard]] std::uint64_t style_mask(os::WindowRef w) const override;
  [[nodiscard]] bool is_panel(os::WindowRef w) const override;
  [[nodiscard]] bool is_visible(os::WindowRef w) const override;
  [[nodiscard]] bool is_miniaturized(os::WindowRef w) const override;
  [[nodiscard]] std::optional<os::Size> content_view_size(os::WindowRef w) const override;

  void deminiaturize(os::WindowRef w) override;
  void make_key_and_order_front(os::WindowRef w) override;
  // The floating level and above keep the window on top; below it, not.
  void set_level(os::WindowRef w, int level) override;
  void set_content_min_size(os::WindowRef w, os::Size size) override;
  void set_content_max_size(os::WindowRef w, os::Size size) override;
  bool set_button_hidden(os::WindowRef w, os::WindowButton button, bool hidden) override;
  // Linux windows do not hide when the application loses the keyboard: nothing to change.
  void set_hides_on_deactivate(os::WindowRef, bool) override {}
  // kCanJoinAllSpaces: on every workspace; the other bits mean nothing here.
  void set_collection_behavior(os::WindowRef w, std::uint64_t behavior) override;

 private:
  struct Limits {
    std::optional<ui::Size> min;
    std::optional<ui::Size> max;
  };
  [[nodiscard]] ui::Window* find(os::WindowRef w) const;
  // The limits last set here, else those the window opened with.
  Limits& limits_of(os::WindowRef w, const ui::Window& window);

  ui::App& app_;
  std::set<os::WindowRef> hidden_by_app_;
  std::map<os::WindowRef, Limits> limits_;
  std::map<os::WindowRef, std::set<os::WindowButton>> hidden_buttons_;
};

// `base` as the UI layer runs it: its delays on `run_loop` over `clock` (the
// App's), its window helpers over `windows` (a UiAppWindows), and the key
// events of `key_events` when given; every other service is the backend's.
[[nodiscard]] os::Desktop bridged_to_ui(const os::Desktop& base, const Clock& clock,
                                        os::RunLoop& run_loop, os::AppWindows& windows,
                                        os::KeyEvents* key_events = nullptr);

}  // namespace vorn::platform
