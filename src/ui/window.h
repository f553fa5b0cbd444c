#pragma once
// Windows: the App's record of each open window, its root view, its keyboard
// focus and the dispatch tree of its last frame.
//
// A Window is reached only on the main thread, by reference from the App
// (listeners, builders, App::update_window). Keep an AnyWindowHandle, never a
// Window&, past the call that handed it out. Commands go to the backend's
// PlatformWindow; removal is a deferred effect.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "ui/action.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/geometry.h"
#include "ui/input_handler.h"
#include "ui/platform.h"
#include "ui/view.h"

namespace vorn::ui {

struct WindowId {
  std::uint64_t value = 0;
  friend bool operator==(const WindowId&, const WindowId&) = default;
};

// Names an open window; a copyable value that may outlive it.
class AnyWindowHandle final {
 public:
  AnyWindowHandle() = default;
  explicit AnyWindowHandle(WindowId id) : id_(id) {}
  [[nodiscard]] WindowId id() const { return id_; }
  // The window's root view as a T; none when the window is gone, its root is
  // not a T, or the root is in an update (it cannot be read now).
  template <class T>
  [[nodiscard]] std::optional<Entity<T>> root_as(const App& app) const;
  friend bool operator==(const AnyWindowHandle&, const AnyWindowHandle&) = default;

 private:
  WindowId id_;
};

class Window final {
 public:
  Window(App& app, WindowId id, WindowOptions options, std::unique_ptr<PlatformWindow> platform);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  [[nodiscard]] WindowId id() const { return id_; }
  [[nodiscard]] AnyWindowHandle handle() const { return AnyWindowHandle(id_); }
  [[nodiscard]] const WindowOptions& options() const { return options_; }
  [[nodiscard]] const std::optional<AnyView>& root() const { return root_; }

  // Focus.
  void focus(const FocusHandle& handle);  // redraws
  void blur();                            // no focus; redraws
  [[nodiscard]] std::optional<FocusId> focused() const { return focused_; }
  [[nodiscard]] bool is_active() const;  // the window has the keyboard
  // The key contexts declared from the root down to the focused element of the
  // last frame; from the root alone when nothing focused is in the frame.
  [[nodiscard]] std::vector<std::string> key_context_path() const;
  // Whether the last frame has an element tracking `id`.
  [[nodiscard]] bool is_in_frame(FocusId id) const;
  // Whether the focus is `id` or inside the element that tracks `id`.
  [[nodiscard]] bool focus_is_within(FocusId id) const;
  // Whether the element with `id` was in the last frame.
  [[nodiscard]] bool has_element(const ElementId& id) const;

  // Window commands.
  void remove_window();  // deferred: the window closes after the current update
  void activate();
  void zoom();                   // toggles between zoomed and windowed
  void titlebar_double_click();  // the platform's title-bar double-click action
  [[nodiscard]] bool is_zoomed() const;
  [[nodiscard]] Bounds bounds() const;
  [[nodiscard]] Size content_size() const;
  void set_content_size(Size size);
  void set_content_size_limits(std::optional<Size> min, std::optional<Size> max);
  void start_window_move();
  void set_title(std::string_view title);
  void set_always_on_top(bool on);
  void set_sticky(bool on);
  void set_buttons_hidden(bool hidden);
  // Opens the system character palette; false when the platform has none.
  bool show_character_palette();

  // Frames.
  void refresh() { dirty_ = true; }  // draw again at the next turn
  [[nodiscard]] bool is_dirty() const { return dirty_; }
  [[nodiscard]] std::size_t frame_count() const { return frames_; }
  [[nodiscard]] bool showed(EntityId view) const { return rendered_.contains(view.value); }

  // Called by elements while a frame is built (prepaint).
  void push_dispatch_node(const std::optional<ElementId>& id,
                          const std::optional<std::string>& key_context,
                          std::optional<FocusId> focus);
  void on_action(std::type_index type, ActionListener listener);
  void pop_dispatch_node();
  void record_view(EntityId view) { rendered_.insert(view.value); }
  // Registers the text-input handler of the element tracking `focus`, for this frame.
  void handle_input(const FocusHandle& focus, std::unique_ptr<InputHandler> handler);

  // The handler registered in the last frame for the focused handle; null when
  // nothing focused takes text (no focus, or its element registered none).
  [[nodiscard]] InputHandler* focused_input_handler();

 private:
  friend class App;
  struct DispatchNode {
    std::optional<std::size_t> parent;
    std::optional<ElementId> id;
    std::optional<std::string> key_context;
    std::optional<FocusId> focus;
    std::vector<std::pair<std::type_index, ActionListener>> listeners;
  };
  // Renders the root view and builds the dispatch tree (App::draw_dirty_windows).
  void draw();
  // The nodes from the focused element up to the root; the root alone when
  // the focus is not in the frame; empty before the first frame.
  std::vector<std::size_t> focus_chain() const;
  std::optional<std::size_t> node_of(FocusId id) const;
  // Runs the first listener for `action` from the focused element up. True when one ran.
  bool dispatch_to_elements(const Action& action);

  App& app_;
  WindowId id_;
  WindowOptions options_;
  std::unique_ptr<PlatformWindow> platform_;
  std::optional<AnyView> root_;
  std::optional<FocusId> focused_;
  bool dirty_ = true;
  std::size_t frames_ = 0;
  std::set<std::uint64_t> rendered_;
  std::vector<DispatchNode> nodes_;
  std::vector<std::pair<FocusId, std::unique_ptr<InputHandler>>> input_handlers_;
  std::vector<std::size_t> stack_;
};

}  // namespace vorn::ui
