#pragma once
// The drawing board: its state, the record of one drawn item, the tools and
// toolbar menus, and every operation that changes them.
//
// A Drawer is an entity of the UI layer. Its operations run on the main
// thread inside an update of it (the Context argument) and end with a redraw
// (notify) unless a comment says otherwise. Positions are window
// coordinates: logical pixels of the content area, y growing downwards.
//
// Tool and menu form one state machine; the toolbar operations below are its
// transitions, plus one more: every canvas press closes the menu.
//   tool: Select | Pen | Text | Shapes | Eraser
//   menu: Closed | Pen (only while the tool is Pen) | Shapes (from any tool)
// A stroke or shape lives in `drawing` from press to release; only
// finish_stroke moves it into `items`. A drag of the selected item lasts from
// a select press that hit it to the next release. There is at most one text
// field, from a text-tool press to Submit, Cancel or the next commit.
//
// `items` is replaced, never changed in place, so a frame's snapshot of the
// board is a handle copy however many points the items hold.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "input/text_input.h"
#include "ui/app.h"

namespace vorn::drawer {

struct ClipServices;

// What an item is; one byte.
enum class DrawItemKind : std::uint8_t {
  Freehand = 0,
  Rect = 1,
  RoundRect = 2,
  Ellipse = 3,
  Arrow = 4,
  Line = 5,
  Star = 6,
  Hexagon = 7,
  Bubble = 8,
  Text = 9,
};

enum class DrawerTool : std::uint8_t { Select = 0, Pen = 1, Text = 2, Shapes = 3, Eraser = 4 };

// The open toolbar sub-menu; at most one is open.
enum class DrawerMenu : std::uint8_t { Pen = 0, Shapes = 1, Closed = 2 };

// One drawn annotation.
struct DrawItem {
  // Freehand: every sampled position, starting with the press point twice;
  // shapes: the press point and the end point; text: the anchor.
  std::vector<ui::Point> points;
  std::optional<std::string> text;  // text items: the trimmed label
  std::uint32_t colour = 0;         // 0xRRGGBB
  float width = 3.5f;
  float alpha = 1.0f;  // 0.42 for marker strokes
  bool fill = false;
  DrawItemKind kind = DrawItemKind::Freehand;
  friend bool operator==(const DrawItem&, const DrawItem&) = default;
};

using DrawItems = std::shared_ptr<const std::vector<DrawItem>>;

// The board's one event: it is finished (Discard, or clipped into its note
// while embedded). Carries nothing.
struct DrawerDone {
  friend bool operator==(const DrawerDone&, const DrawerDone&) = default;
};

// The text tool's open field and where it was opened.
struct DrawerTextField {
  ui::Point text_anchor;
  ui::Entity<input::TextInput> input;
  ui::Subscription subscription;  // on_text_field_event, while both live
};

// The pen widths of the pen menu, in order.
inline constexpr std::array<float, 3> kPenWidths{2.0f, 3.5f, 6.0f};
// The default ink: 0x1c1c1e in the light appearance, else 0xf2f2f2.
[[nodiscard]] std::uint32_t default_ink();
// The five swatches as the toolbar shows them now (the first is default_ink()).
[[nodiscard]] std::array<std::uint32_t, 5> swatch_colours();

class Drawer final {
 public:
  using Context = ui::Context<Drawer>;

  // A board for `target` (none: Clip it stages the image) in `window`, with
  // the ink of the appearance at this moment.
  Drawer(std::optional<std::int64_t> target, ui::AnyWindowHandle window, Context& cx);

  // --- Toolbar controls, named after their elements -------------------------------
  void t_select(Context& cx);  // tool Select, menu closed
  void t_pen(Context& cx);     // Pen: toggles the pen menu; else tool Pen, menu closed
  void t_text(Context& cx);    // tool Text, menu closed
  void t_shapes(Context& cx);  // toggles the shape menu; the tool stays
  void t_eraser(Context& cx);  // tool Eraser, menu closed
  void swatch(std::uint32_t value, Context& cx);  // ink = value
  void t_fill(Context& cx);                       // new shapes filled or not
  void t_undo(Context& cx) { drawer_undo(cx); }
  void pen_w(std::size_t index, Context& cx);     // width = kPenWidths[index]; menu stays
  void pen_pen(Context& cx);                      // marker off; menu stays
  void pen_marker(Context& cx);                   // marker on; menu stays
  void sh_entry(DrawItemKind kind, Context& cx);  // shape = kind, tool Shapes, menu closed
  void close_menu(Context& cx);                   // a press outside the open menu's panel
  void drawer_discard(Context& cx);               // emits DrawerDone

  // --- Canvas ---------------------------------------------------------------------
  // Left press at `p`: commits the text field, closes the menu, then acts by tool.
  void drawer_mouse_down(ui::Point p, Context& cx);
  // Pointer at `p` with `button` held (none: no button): erases, drags the
  // selected item, or extends the drawing; only with the left button.
  void drawer_mouse_move(ui::Point p, std::optional<ui::MouseButton> button, Context& cx);
  // Left release, inside the canvas or not: ends a drag, keeps the drawing
  // when it has more than 3 points or spans more than 2 px (|dx| + |dy|).
  void finish_stroke(Context& cx);
  // Removes the selected item, else the last one; no redo.
  void drawer_undo(Context& cx);
  // Turns the open text field into a Text item when its trimmed text is not
  // empty, and drops the field. Nothing (no redraw) without a field.
  void commit_text_item(Context& cx);
  // The field's events: Submit commits, Cancel drops it, Changed does nothing.
  void on_text_field_event(input::TextInputEvent event, Context& cx);
  // Where the canvas was laid out (its prepaint); no redraw.
  void set_canvas_bounds(ui::Bounds bounds) { canvas_bounds = bounds; }

  [[nodiscard]] const std::vector<DrawItem>& item_list() const { return *items; }

  // The board: canvas, toolbar and its menus, the text field, Clip it (and
  // Discard while embedded). Learns the window it is drawn in.
  ui::AnyElement render(ui::Window& window, Context& cx);

  // --- State ------------------------------------------------------------------------
  std::optional<std::int64_t> target;
  std::optional<std::size_t> selected;
  DrawItems items;  // never null; oldest first, later ones paint over earlier
  std::optional<DrawItem> drawing;
  ui::FocusHandle focus_handle;
  std::optional<DrawerTextField> text_field;
  std::optional<ui::Bounds> canvas_bounds;
  std::optional<ui::Point> drag;  // the pointer at the last drag step
  std::uint32_t colour = 0;       // 0xRRGGBB
  float width = 3.5f;
  bool fill = false;
  bool marker = false;
  bool embedded = false;  // set by whoever embeds the board in a note's window
  DrawerMenu menu = DrawerMenu::Closed;
  DrawerTool tool = DrawerTool::Pen;
  DrawItemKind shape = DrawItemKind::Rect;
  ui::AnyWindowHandle window;
  std::shared_ptr<const ClipServices> clip_services;  // none: Clip it does nothing

 private:
  // Replaces `items` with `next`.
  void set_items(std::vector<DrawItem> next);
  // Removes items[index]; clears the selection.
  void remove_item(std::size_t index);
  // The field of the text tool at `p`, focused.
  void open_text_field(ui::Point p, Context& cx);
};

// The single-line field of the text tool, placeholder "Text": Enter submits,
// Escape cancels.
[[nodiscard]] input::TextInput new_drawer_text_field(input::TextInput::Context& cx);

// A board for note `note`, embedded in the window that shows it (its owner
// subscribes to DrawerDone and drops it then).
[[nodiscard]] ui::Entity<Drawer> new_embedded_drawer(ui::App& app, std::int64_t note,
                                                     std::shared_ptr<const ClipServices> services);

// A window with `options` whose root is a new board for `target` (none: Clip
// it stages the image). Closing the window drops the board and its drawing.
[[nodiscard]] Result<ui::AnyWindowHandle> build_drawer_window(
    ui::App& app, ui::WindowOptions options, std::optional<std::int64_t> target,
    std::shared_ptr<const ClipServices> services);

}  // namespace vorn::drawer
