/*
 * Carries out the drawing board's state changes. Toolbar controls set the tool, menu, ink, width,
 * marker and fill. A canvas press, moves and the release build a stroke or shape in `drawing` and
 * move it into `items`, while the select and eraser tools act on existing items by hit testing.
 * The text tool keeps one TextInput field whose Submit or Cancel events commit or drop it. Every
 * change to the item list goes through set_items, and most operations end with cx.notify to
 * request a redraw.
 */
#include "drawer/drawer.h"

#include <cassert>
#include <cmath>
#include <string>
#include <utility>

#include "base/process_values.h"
#include "base/unicode.h"
#include "drawer/geometry.h"

namespace vorn::drawer {

namespace {

// The marker multiplies the chosen pen width (3.5 becomes 11.2) and draws at this alpha. Shapes
// and text ignore both values.
constexpr float kMarkerWidthFactor = 3.2f;
constexpr float kMarkerAlpha = 0.42f;

}  // namespace

// Read at call time. A board copies it into `colour` when it is built, so a later theme change
// leaves that board's ink alone.
std::uint32_t default_ink() {
  return light_theme() ? 0x1c1c1e : 0xf2f2f2;
}

// Only the first swatch follows the current theme; the other four are fixed.
std::array<std::uint32_t, 5> swatch_colours() {
  return {default_ink(), 0xe5484d, 0x3478f6, 0x30a46c, 0xf5a524};
}

input::TextInput new_drawer_text_field(input::TextInput::Context& cx) {
  // The defaults are the text tool's: one line, Enter submits, Escape cancels.
  return input::TextInput("Text", cx);
}

// The item list starts as an empty vector rather than null, so item_list and hit tests can
// dereference it at once.
Drawer::Drawer(std::optional<std::int64_t> target_note, ui::AnyWindowHandle board_window,
               Context& cx)
    : target(target_note),
      items(std::make_shared<const std::vector<DrawItem>>()),
      focus_handle(cx.focus_handle()),
      colour(default_ink()),
      window(board_window) {}

// --- Toolbar ---------------------------------------------------------------------------

void Drawer::t_select(Context& cx) {
  tool = DrawerTool::Select;
  menu = DrawerMenu::Closed;
  cx.notify();
}

void Drawer::t_pen(Context& cx) {
  // Pressing the pen button while the pen is already active toggles the pen menu. An open Shapes
  // menu is replaced by the Pen menu.
  if (tool == DrawerTool::Pen) {
    menu = menu == DrawerMenu::Pen ? DrawerMenu::Closed : DrawerMenu::Pen;
  } else {
    tool = DrawerTool::Pen;
    menu = DrawerMenu::Closed;
  }
  cx.notify();
}

void Drawer::t_text(Context& cx) {
  tool = DrawerTool::Text;
  menu = DrawerMenu::Closed;
  cx.notify();
}

void Drawer::t_shapes(Context& cx) {
  // The tool stays as it is; only picking an entry through sh_entry switches to Shapes.
  menu = menu == DrawerMenu::Shapes ? DrawerMenu::Closed : DrawerMenu::Shapes;
  cx.notify();
}

void Drawer::t_eraser(Context& cx) {
  tool = DrawerTool::Eraser;
  menu = DrawerMenu::Closed;
  cx.notify();
}

void Drawer::swatch(std::uint32_t value, Context& cx) {
  colour = value;
  cx.notify();
}

void Drawer::t_fill(Context& cx) {
  fill = !fill;
  cx.notify();
}

void Drawer::pen_w(std::size_t index, Context& cx) {
  // A bad index stops debug builds at the assert. Other builds keep the old width but still
  // redraw.
  assert(index < kPenWidths.size());
  if (index < kPenWidths.size()) width = kPenWidths[index];
  cx.notify();
}

void Drawer::pen_pen(Context& cx) {
  marker = false;
  cx.notify();
}

void Drawer::pen_marker(Context& cx) {
  marker = true;
  cx.notify();
}

void Drawer::sh_entry(DrawItemKind kind, Context& cx) {
  shape = kind;
  tool = DrawerTool::Shapes;
  menu = DrawerMenu::Closed;
  cx.notify();
}

void Drawer::close_menu(Context& cx) {
  menu = DrawerMenu::Closed;
  cx.notify();
}

void Drawer::drawer_discard(Context& cx) {
  cx.emit(DrawerDone{});
  cx.notify();
}

// --- Canvas ----------------------------------------------------------------------------

void Drawer::drawer_mouse_down(ui::Point p, Context& cx) {
  // The pending label is committed before anything else, so a press with any tool keeps what was
  // typed.
  commit_text_item(cx);
  menu = DrawerMenu::Closed;
  switch (tool) {
    case DrawerTool::Select:
      // A miss clears both the selection and the drag.
      selected = hit_test_item(*items, p);
      drag = selected ? std::optional(p) : std::nullopt;
      break;
    case DrawerTool::Pen:
    case DrawerTool::Shapes: {
      const bool pen = tool == DrawerTool::Pen;
      // The marker affects only the pen, and fill affects only shapes.
      const bool highlighter = pen && marker;
      // Both points start at the press: a freehand stroke starts with the press point twice, and a
      // shape's second point is the one that moves overwrite.
      drawing = DrawItem{
          .points = {p, p},
          .text = std::nullopt,
          .colour = colour,
          .width = highlighter ? kMarkerWidthFactor * width : width,
          .alpha = highlighter ? kMarkerAlpha : 1.0f,
          .fill = pen ? false : fill,
          .kind = pen ? DrawItemKind::Freehand : shape,
      };
      // A new drawing drops the selection, so a later undo removes the last item instead of an old
      // index.
      selected.reset();
      break;
    }
    case DrawerTool::Text:
      open_text_field(p, cx);
      break;
    case DrawerTool::Eraser:
      // A miss leaves the selection in place; a hit clears it through remove_item.
      if (auto hit = hit_test_item(*items, p)) remove_item(*hit);
      break;
  }
  cx.notify();
}

void Drawer::drawer_mouse_move(ui::Point p, std::optional<ui::MouseButton> button, Context& cx) {
  // Hover moves and other buttons never change the board.
  if (button != ui::MouseButton::left) return;
  if (tool == DrawerTool::Eraser) {
    if (auto hit = hit_test_item(*items, p)) {
      remove_item(*hit);
      cx.notify();
    }
    return;
  }
  // The index check skips a selection that no longer points at an item.
  if (drag && selected && *selected < items->size()) {
    // The delta is measured from the last drag step, not from the press. A press at (30, 0)
    // followed by moves to (35, 10) and (40, 20) shifts the item by (5, 10) twice.
    const ui::Point delta{p.x - drag->x, p.y - drag->y};
    std::vector<DrawItem> next = *items;
    for (ui::Point& q : next[*selected].points) {
      q.x += delta.x;
      q.y += delta.y;
    }
    set_items(std::move(next));
    drag = p;
    cx.notify();
    return;
  }
  if (drawing) {
    if (drawing->kind == DrawItemKind::Freehand) {
      drawing->points.push_back(p);
    } else {
      // A shape keeps exactly two points: the press and the latest pointer position.
      assert(drawing->points.size() == 2);
      drawing->points.back() = p;
    }
    cx.notify();
  }
}

void Drawer::finish_stroke(Context& cx) {
  // A release always ends a drag, even when nothing is being drawn.
  drag.reset();
  if (!drawing) return;
  DrawItem item = std::move(*drawing);
  drawing.reset();
  const ui::Point first = item.points.front();
  const ui::Point last = item.points.back();
  // The ends are compared by |dx| + |dy|. With a press at (10, 10), one move to (12, 10) gives
  // three points and a span of 2, so the stroke is dropped; a move to (12, 11) gives a span of 3,
  // so it is kept.
  const float span = std::fabs(last.x - first.x) + std::fabs(last.y - first.y);
  // The point count keeps a freehand stroke that returns to its start. A shape always has two
  // points, so only its span counts.
  if (item.points.size() > 3 || span > 2) {
    std::vector<DrawItem> next = *items;
    next.push_back(std::move(item));
    set_items(std::move(next));
  }
  cx.notify();
}

void Drawer::drawer_undo(Context& cx) {
  // The selection is taken and cleared in one step, so it is gone afterwards even when it no
  // longer points at an item.
  const std::optional<std::size_t> was = std::exchange(selected, std::nullopt);
  if (was) {
    if (*was < items->size()) remove_item(*was);
  } else if (!items->empty()) {
    remove_item(items->size() - 1);
  }
  cx.notify();
}

// --- Text tool -------------------------------------------------------------------------

void Drawer::open_text_field(ui::Point p, Context& cx) {
  commit_text_item(cx);  // finds nothing by now; kept so no field is ever lost
  // The field is a separate entity. Its events reach this board through the subscription, and both
  // are stored together in text_field.
  auto field = cx.app().make<input::TextInput>(
      [](input::TextInput::Context& fcx) { return new_drawer_text_field(fcx); });
  ui::Subscription subscription = cx.template subscribe<input::TextInputEvent>(
      field, [](Drawer& self, const input::TextInputEvent& event, Context& scx) {
        self.on_text_field_event(event, scx);
      });
  // Focus is given only while the board's window can still be found; otherwise the field stays
  // unfocused.
  if (ui::Window* w = cx.app().window(window)) cx.app().read(field).focus_handle.focus(*w);
  text_field = DrawerTextField{p, std::move(field), std::move(subscription)};
}

void Drawer::commit_text_item(Context& cx) {
  if (!text_field) return;
  // The field is moved out and reset before the label is examined, so it is gone whether or not an
  // item is added.
  DrawerTextField field = std::move(*text_field);
  text_field.reset();
  const std::string_view typed = cx.app().read(field.input).content.view();
  // The trim also removes tabs and an ideographic space. An all-blank label adds no item, but the
  // field is still dropped.
  const std::string_view label = trim_white_space(typed);
  if (!label.empty()) {
    std::vector<DrawItem> next = *items;
    // Text items take the current ink and width but always have full alpha and no fill, whatever
    // the marker and fill settings are.
    next.push_back(DrawItem{
        .points = {field.text_anchor},
        .text = std::string(label),
        .colour = colour,
        .width = width,
        .alpha = 1.0f,
        .fill = false,
        .kind = DrawItemKind::Text,
    });
    set_items(std::move(next));
  }
  cx.notify();
}

void Drawer::on_text_field_event(input::TextInputEvent event, Context& cx) {
  switch (event) {
    case input::TextInputEvent::Submit:
      commit_text_item(cx);
      break;
    case input::TextInputEvent::Cancel:
      // Cancel drops the typed text without committing it.
      text_field.reset();
      cx.notify();
      break;
    case input::TextInputEvent::Changed:
      // The typed text lives in the field; the board reads it only when committing.
      break;
  }
}

// --- Items -------------------------------------------------------------------------------

void Drawer::set_items(std::vector<DrawItem> next) {
  items = std::make_shared<const std::vector<DrawItem>>(std::move(next));
}

void Drawer::remove_item(std::size_t index) {
  assert(index < items->size());
  std::vector<DrawItem> next = *items;
  // Later items shift down one index, which is why the selection is cleared afterwards.
  next.erase(next.begin() + static_cast<std::ptrdiff_t>(index));
  set_items(std::move(next));
  selected.reset();
}

}  // namespace vorn::drawer
