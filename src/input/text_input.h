#pragma once
// TextInput: the one editable text field of the program, an entity of the UI
// layer. Every text field (capture, search, note editor, hotkey fields, the
// pinned-note editor, the drawing board's text tool) is one of these.
//
// Owners create it with App::make, set its configuration flags (multiline,
// formatting, newline_on_enter, max_height, set_rendered_markdown) right after
// construction inside the same closure, read `content` and `focus_handle`
// directly, and subscribe to TextInputEvent.
//
// Offsets. Every offset here is a byte offset into the UTF-8 `content`, on a
// character boundary; UTF-16 offsets appear only in the *_utf16_* conversions
// for the platform's input methods. Offsets from outside (the platform, the
// pointer) are clamped to the text and snapped down to a character boundary.
//
// Invariants: selection.start <= selection.end <= content.size(); the marked
// range, when present, lies inside content; while rendered_markdown is on,
// markdown_model is parse_markdown(content).
//
// Every operation runs on the main thread inside an update of the entity
// (the Context argument); those that change `content` emit
// TextInputEvent::Changed and notify.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/shared_text.h"
#include "input/theme.h"
#include "markdown/markdown.h"
#include "ui/app.h"
#include "ui/events.h"
#include "ui/input_handler.h"
#include "ui/text_system.h"

namespace vorn::input {

// What a TextInput tells its owner; one byte.
enum class TextInputEvent : std::uint8_t {
  Changed = 0,  // content changed, by any path
  Submit = 1,   // Enter in an input whose newline_on_enter is off
  Cancel = 2,   // Escape; the input changes nothing
};

// A byte range [start, end) of content, start <= end.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  [[nodiscard]] bool empty() const { return start == end; }
  [[nodiscard]] std::size_t size() const { return end - start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// One entry of the undo or redo history: the whole text (a shared handle, not
// a copy) and the selection at that time.
struct UndoSnapshot {
  SharedText content;
  std::size_t selection_start = 0;
  std::size_t selection_end = 0;
};

// The text to shape and its runs, whose lengths add up to the text's size.
struct ShapingText {
  SharedText text;
  std::vector<ui::TextRun> runs;
};

class TextInput final {
 public:
  using Context = ui::Context<TextInput>;

  // Undo grouping: a push within this long of the previous one joins its step.
  static constexpr std::chrono::milliseconds kUndoGroupInterval{700};
  static constexpr std::size_t kUndoLimit = 200;

  // --- Construction ----------------------------------------------------------------
  // Empty text, caret at 0, every flag off but follow_caret, a new focus handle.
  TextInput(std::string_view placeholder, Context& cx);
  // The same, taking an owned placeholder.
  [[nodiscard]] static TextInput with_placeholder(std::string placeholder, Context& cx);

  // --- What owners call ---------------------------------------------------------
  // Replaces the text wholesale, empties both undo stacks, puts the caret at
  // the end. Emits Changed.
  void set_text(std::string text, Context& cx);
  // Replaces the placeholder; notifies, no event.
  void set_placeholder(std::string text, Context& cx);
  // Empties the text, keeping the undo history (an undo then restores the
  // state saved before the last recorded step). Emits Changed.
  void clear(Context& cx);
  // Rendered mode (syntax hidden) = formatting && on; builds the markdown
  // model when it turns on. No notification, no event.
  void set_rendered_markdown(bool on);
  // Replaces the block prefix of the caret's line ("# ", "- [ ] ", "" ...);
  // one undo step that ends the current group. Emits Changed.
  void set_block_prefix(std::string_view prefix, Context& cx);
  // Wraps or unwraps the selection in `marker` ("**", "*", "`", "==", "~~"),
  // or inserts a pair at the caret. Only with formatting on. Emits Changed.
  void toggle_wrap(std::string_view marker, Context& cx);

  // --- Editing (what the text_input::* actions run) -------------------------------
  void backspace(Context& cx);       // the selection, else one caret stop back
  void delete_forward(Context& cx);  // the selection, else one caret stop forward
  void left(Context& cx);            // collapse to the start, else one stop back
  void right(Context& cx);           // collapse to the end, else one stop forward
  void select_left(Context& cx);     // the active end one stop back
  void select_right(Context& cx);    // the active end one stop forward
  void select_all(Context& cx);      // (0, length), caret at the end
  void home(Context& cx);            // caret to 0 (of the whole text)
  void end(Context& cx);             // caret to the length (of the whole text)
  void copy(Context& cx);            // the selection's source text to the clipboard
  void cut(Context& cx);             // copy, then delete the selection (only once copied)
  void paste(Context& cx);           // clipboard text over the composition or selection
  // Enter: Submit when newline_on_enter is off; else a line break that
  // continues a list item ("- ", "- [ ] ", "> ", "N. "), or ends the list on
  // an empty item.
  void submit(Context& cx);
  void insert_newline(Context& cx);  // Shift-Enter: "\n" in a multi-line input only
  void undo(Context& cx);
  void redo(Context& cx);
  void cancel(Context& cx);  // Escape: emits Cancel, changes nothing

  // --- Shared by the actions, the platform bridge and the markdown commands ---------
  // The next (or previous) caret stop from `offset`: extended grapheme cluster
  // boundaries, taken over the display text in rendered mode so hidden
  // markers hold no stop.
  [[nodiscard]] std::size_t move_offset(std::size_t offset, bool forward) const;
  // Caret at `offset`; shows it at once and scrolls it into view. Notifies.
  void move_to(std::size_t offset, Context& cx);
  // Moves the active end to `offset`, flipping selection_reversed when the
  // ends cross. Notifies.
  void select_to(std::size_t offset, Context& cx);
  // The one path by which typed, pasted and deleted text enters `content`:
  // replaces `range` (UTF-16, from the platform), else the composition, else
  // the selection, with `text`, and puts the caret after it. Records an undo
  // step unless a composition is in progress. Emits Changed.
  void replace_range(std::optional<ui::Utf16Range> range, std::string_view text, Context& cx);
  // Composition text from an input method, over `range`, else the composition,
  // else the selection; `selected` is UTF-16 relative to the new text (the
  // caret goes after the text without one). Empty text ends the composition.
  // Records no undo step. Emits Changed.
  void replace_and_mark_range(std::optional<ui::Utf16Range> range, std::string_view text,
                              std::optional<ui::Utf16Range> selected, Context& cx);
  // Ends the composition, keeping its text; no event, no notification.
  void unmark_text() { marked_range.reset(); }

  // Records the state before an edit (grouped by time; see kUndoGroupInterval).
  void push_undo(Context& cx);
  // Puts `snapshot` back (undo and redo). Emits Changed.
  void restore(const UndoSnapshot& snapshot, Context& cx);

  // The text to lay out (content, the display text in rendered mode, or the
  // placeholder when empty) and its runs styled on top of `base`.
  [[nodiscard]] ShapingText build_runs(const ui::TextRun& base) const;

  // UTF-16 conversions of offsets into content. A byte offset counts the
  // UTF-16 units of the characters that begin before it; a UTF-16 offset
  // inside a surrogate pair moves forward to the character's end; offsets past
  // the end clamp. The byte range's ends come out ordered.
  [[nodiscard]] ui::Utf16Range to_utf16_range(ByteRange range) const;
  [[nodiscard]] ByteRange from_utf16_range(ui::Utf16Range range) const;

  // The active end: the selection start when reversed, else its end.
  [[nodiscard]] std::size_t caret() const {
    return selection_reversed ? selection.start : selection.end;
  }

  // --- View (text_input_view.cpp): the element tree owners embed -----------------
  // The root: key context "TextInput", focus, the action and pointer
  // listeners, the text element and, while a selection is up, the format toolbar.
  [[nodiscard]] ui::AnyElement render(ui::Window& window, Context& cx);
  // Pointer: a left press places the caret (Shift: extends the selection) and
  // starts a drag; moves extend it while dragging; a release anywhere ends it.
  void on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window, Context& cx);
  void on_mouse_move(const ui::MouseMoveEvent& event, ui::Window& window, Context& cx);
  void on_mouse_up(const ui::MouseUpEvent& event, ui::Window& window, Context& cx);
  // Scrolls a painted multi-line input whose text overflows; otherwise the
  // event goes on to the views behind.
  void on_scroll_wheel(const ui::ScrollWheelEvent& event, ui::Window& window, Context& cx);
  // Whether paint draws the caret now: only focused in the active window, and
  // then in 530 ms phases from last_edit_at. Starts the blink task while
  // focused and drops it otherwise.
  [[nodiscard]] bool caret_visible(ui::Window& window, Context& cx);
  static constexpr std::chrono::milliseconds kBlinkInterval{530};

  // --- Layout and hit tests (text_input_layout.cpp) ---------------------------------
  // Lays every line out at `width` (headings enlarged in rendered mode), fills
  // the layout caches and clamps scroll_offset; returns the visible height.
  // Lines whose text, runs, size and width did not change keep their layout.
  float layout_text_input(float width, float font_size, float line_height_px,
                          const ui::TextRun& base, ui::TextSystem& text_system);
  // Scrolls so that the caret's row is inside `visible_height` (while follow_caret).
  void scroll_caret_into_view(float visible_height);
  // The source offset under a window point (0 before the first paint).
  [[nodiscard]] std::size_t index_for_mouse_position(ui::Point point) const;
  // The source offset at a point relative to the text origin, scroll
  // included (multi-line layout).
  [[nodiscard]] std::size_t index_for_position(ui::Point point) const;
  // The top left of source offset `offset` relative to the text origin; none
  // when the layout holds no such offset.
  [[nodiscard]] std::optional<ui::Point> position_for_index(std::size_t offset) const;
  // Source offset `offset` in the laid-out text (the display text in rendered
  // mode, unless a composition shows the source).
  [[nodiscard]] std::size_t laid_out_of_source(std::size_t offset) const;
  // The height of one visual row and of the caret on the line whose rows reach below `y`.
  struct RowMetrics {
    float row_height = 0;
    float caret_height = 0;
  };
  [[nodiscard]] RowMetrics row_metrics_at(float y) const;

  // --- Platform text input (text_input_handler.cpp) ---------------------------------
  // The source text of a UTF-16 range; `adjusted` gets the range as used.
  [[nodiscard]] std::string text_for_utf16_range(ui::Utf16Range range,
                                                 ui::Utf16Range& adjusted) const;
  // Where a UTF-16 range is in the window, for the candidate window; none
  // before a layout holds it.
  [[nodiscard]] std::optional<ui::Bounds> bounds_for_utf16_range(ui::Utf16Range range,
                                                                 ui::Bounds element) const;
  // The UTF-16 offset under a window point; none before the first paint, and
  // in a single-line input off the text.
  [[nodiscard]] std::optional<std::size_t> index_for_point(ui::Point point) const;
  // The handler a painted, focused input registers with its window.
  [[nodiscard]] static std::unique_ptr<ui::InputHandler> make_input_handler(
      ui::WeakEntity<TextInput> input, ui::Bounds element);

  // --- State -----------------------------------------------------------------------
  // Owners read content and focus_handle and write the four configuration
  // fields once, right after construction; the rest belongs to the input and
  // to its view (layout, paint, pointer).
  SharedText content;
  SharedText placeholder;
  ByteRange selection;
  bool selection_reversed = false;  // the caret is the selection start
  std::optional<ByteRange> marked_range;

  // Configuration.
  bool multiline = false;         // wraps and grows; Shift-Enter breaks lines; pasted breaks stay
  bool formatting = false;        // markdown commands, syntax colouring, toolbar, rendered mode
  bool newline_on_enter = false;  // Enter breaks the line instead of emitting Submit
  std::optional<float> max_height;

  // Set through set_rendered_markdown, which builds the model; only ever on with formatting.
  bool rendered_markdown = false;
  markdown::MarkdownModel markdown_model;  // meaningful while rendered_markdown is on

  std::vector<UndoSnapshot> undo_stack;                       // oldest first, at most kUndoLimit
  std::vector<UndoSnapshot> redo_stack;                       // most recently undone last
  std::optional<std::chrono::nanoseconds> last_undo_push_at;  // monotonic
  std::chrono::nanoseconds last_edit_at{};  // monotonic; the caret blink counts from it

  // For the view: pointer drag, caret blink, layout and scrolling.
  bool follow_caret = true;  // scroll the caret into view at the next paint
  bool selecting = false;    // a pointer drag selection is in progress
  std::optional<ui::Task> blink_task;
  ui::FocusHandle focus_handle;
  float line_height = 18.0f;  // until the first layout stores the window's
  float scroll_offset = 0.0f;
  float content_height = 0.0f;
  std::optional<ui::Bounds> bounds;  // where the text was last painted
  // Per laid-out line of a multi-line input, index-aligned. They may lag
  // behind `content` until the next layout; every reader clamps.
  std::vector<ui::WrappedLine> line_layouts;
  std::vector<std::size_t> line_starts;  // into the laid-out text
  std::vector<float> line_heights;       // one visual row: line_height × heading scale
  std::vector<float> line_font_sizes;    // font size × heading scale
  // A single-line input's line as last painted; set_text and clear drop it.
  std::optional<ui::ShapedLine> single_line_layout;

 private:
  // Rendered mode, nothing selected: deletes the source bytes of the shown
  // character before (or after) the caret, and the markers of a span left
  // empty. False when this is not such a deletion.
  bool delete_shown_character(bool forward, Context& cx);
  // An insertion point at the start of a heading line moved past its hidden
  // prefix (rendered mode); any other range unchanged.
  [[nodiscard]] ByteRange past_hidden_prefix(ByteRange target) const;
  // Replaces `range` of content with valid UTF-8 `text` and rebuilds the model.
  void splice(ByteRange range, std::string_view text);
  void set_content(SharedText text);
  void rebuild_model();
  // `offset` clamped to the text and snapped down to a character boundary.
  [[nodiscard]] std::size_t clamp_offset(std::size_t offset) const;
  void changed(Context& cx);
  void check_invariants() const;

  // build_runs into `out`, whose run list keeps its storage from one layout to the next.
  void build_runs_into(const ui::TextRun& base, ShapingText& out) const;
  // Whether the laid-out text is the display text (rendered, no composition,
  // not the placeholder), so offsets go through the markdown model.
  [[nodiscard]] bool lays_out_display_text() const;
  // The source offset of display offset `d` when the layout shows the display text.
  [[nodiscard]] std::size_t source_of_laid_out(std::size_t d) const;

  SharedText display_text_;  // the model's display text, shared for shaping
  // What the line layouts were made from; a layout of the same inputs
  // (a blink, a hover) keeps them as they are.
  struct LayoutKey {
    SharedText text;  // the content, or the placeholder when it is empty
    bool placeholder = false;
    std::optional<ByteRange> marked;
    bool rendered = false;
    bool formatting = false;
    bool light = false;
    float width = 0, font_size = 0, line_height = 0;
    std::optional<float> max_height;
    ui::TextRun base;
    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
  };
  std::optional<LayoutKey> layout_key_;
  float layout_width_ = 0;  // the wrap width the line layouts were shaped at
  // Storage kept between layouts (a long note's lists are large): the runs,
  // and the previous layouts while the new ones are made.
  ShapingText shaping_;
  std::vector<ui::WrappedLine> previous_layouts_;
};

}  // namespace vorn::input
