#pragma once
// The platform text-input handler: how typed text and input-method composition
// reach the focused text field, in UTF-16 code units as input methods count.
//
// A text element registers a handler for its focus handle each frame
// (Window::handle_input); the platform calls it between frames, only while
// that handle is focused, through App::send_text, send_composition and
// send_unmark (or, for queries, Window::focused_input_handler). An
// implementation reaches its entity through an update of it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/geometry.h"

namespace vorn::ui {

class App;
class Window;

struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct Utf16Selection {
  Utf16Range range;
  bool reversed = false;  // the caret is at the start
  friend bool operator==(const Utf16Selection&, const Utf16Selection&) = default;
};

class InputHandler {
 public:
  InputHandler() = default;
  InputHandler(const InputHandler&) = delete;
  InputHandler& operator=(const InputHandler&) = delete;
  virtual ~InputHandler() = default;

  // The selection; none when the handler has no text.
  virtual std::optional<Utf16Selection> selected_text_range(bool ignore_disabled_input,
                                                            Window& window, App& app) = 0;
  // The composition in progress; none when there is none.
  virtual std::optional<Utf16Range> marked_text_range(Window& window, App& app) = 0;
  // The text of `range`; `adjusted` receives the range actually used.
  virtual std::optional<std::string> text_for_range(Utf16Range range, Utf16Range& adjusted,
                                                    Window& window, App& app) = 0;
  // Inserts or commits `text` over `range`, else the composition, else the selection.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                     Window& window, App& app) = 0;
  // Sets composition text over `range` (else the composition, else the
  // selection); `selected` is relative to the start of the new text.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                              std::string_view text,
                                              std::optional<Utf16Range> selected, Window& window,
                                              App& app) = 0;
  // Ends the composition, keeping its text.
  virtual void unmark_text(Window& window, App& app) = 0;
  // Where `range` is in the window (the candidate window goes there); none when unknown.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range, Window& window, App& app) = 0;
  // The UTF-16 offset under a window point; none when the point is off the text.
  virtual std::optional<std::size_t> character_index_for_point(Point point, Window& window,
                                                               App& app) = 0;
  // Whether text input goes here at all.
  virtual bool accepts_text_input(Window&, App&) { return true; }
};

}  // namespace vorn::ui
