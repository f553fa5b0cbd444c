/*
 * Builds the drawing board's element tree on every render. Drawer::render stacks a header holding
 * Clip it (only when the board has its own window) above a canvas area. The area forwards left
 * presses, moves and releases to the Drawer and paints a snapshot taken during that render. It
 * also adds the text box while a label is being typed, the toolbar, the pen or shapes menu picked
 * by `menu`, and, when embedded, a Discard and Clip it pair. Each button's listener calls a Drawer
 * method through on_click, so the board changes its state and the next render shows it.
 * new_embedded_drawer and build_drawer_window create the Drawer entity for the two hosts.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/color.h"
#include "base/process_values.h"
#include "drawer/clip.h"
#include "drawer/drawer.h"
#include "drawer/geometry.h"
#include "input/theme.h"

namespace vorn::drawer {

namespace {

using Cx = Drawer::Context;
using input::themed_colour;
using ui::Hsla;

constexpr float kHeaderHeight = 44;
constexpr float kTextBoxWidth = 240;

// Splits 0xRRGGBB into its three bytes and ignores anything above bit 23; 0x123456 gives red 0x12,
// green 0x34 and blue 0x56.
Hsla hex(std::uint32_t rgb) {
  return input::to_hsla(rgba8((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff));
}

Hsla accent() {
  return ui::hsla(0.608f, 0.915f, 0.584f, 1);
}
Hsla white() {
  return ui::hsla(0, 0, 1, 1);
}
Hsla canvas_colour() {
  // Reads the theme on each call, so every render picks up a theme switch without any other state.
  return light_theme() ? hex(0xffffff) : hex(0x1b1b1d);
}
Hsla panel_border() {
  // themed_colour takes the light value first and the dark one second, as the swatch-ring test
  // confirms.
  return themed_colour(Rgba{0, 0, 0, 0.133}, Rgba{1, 1, 1, 0.102});
}
// The shade of a chosen pen width or shape, and of Discard.
Hsla chosen_shade() {
  return themed_colour(Rgba{0, 0, 0, 0.102}, Rgba{1, 1, 1, 0.090});
}

// The rounded, shadowed card that the toolbar and both menus are built on.
ui::Div panel() {
  const Hsla shade = ui::hsla(0, 0, 0, 0.1f);
  return ui::div()
      .rounded(12)
      .bg(themed_colour(Rgba{0.980, 0.980, 0.976, 0.961}, Rgba{0.137, 0.137, 0.137, 0.949}))
      .border(1)
      .border_colour(panel_border())
      .shadow({ui::BoxShadow{shade, {0, 10}, 15, -3}, ui::BoxShadow{shade, {0, 4}, 6, -4}})
      // Presses on a panel never reach the canvas beneath (no stroke, no erasing).
      .block_mouse();
}

// A 30 × 30 toolbar cell.
ui::Div cell(ui::ElementId id) {
  // Tool cells share this sizing; only their fill and content vary.
  return ui::div().id(std::move(id)).size(30).rounded(8).flex().center().cursor_pointer();
}

// Runs `op` on the board when the element is clicked.
template <class Op>
ui::ClickListener on_click(Cx& cx, Op op) {
  // The listener drops the event and window and hands `op` just the board and context; `op` is
  // copied into the closure, so lambdas that capture an index or colour by value stay valid after
  // render returns.
  return cx.listener<ui::ClickEvent>(
      [op](Drawer& d, const ui::ClickEvent&, ui::Window&, Cx& c) { op(d, c); });
}
// Lets the toolbar pass a bare member pointer such as &Drawer::t_select instead of writing a
// lambda.
ui::ClickListener on_click(Cx& cx, void (Drawer::*op)(Cx&)) {
  return on_click(cx, [op](Drawer& d, Cx& c) { (d.*op)(c); });
}

ui::Div separator() {
  return ui::div().w(1).h(20).margin_x(4).bg(panel_border());
}

struct ShapeEntry {
  const char* id;
  const char* name;
  DrawItemKind kind;
};
// Array order is menu order: with three buttons a row, line, arrow and rect form the first row and
// roundrect starts the second.
constexpr std::array<ShapeEntry, 8> kShapes{{
    {"sh-line", "line", DrawItemKind::Line},
    {"sh-arrow", "arrow", DrawItemKind::Arrow},
    {"sh-rect", "rect", DrawItemKind::Rect},
    {"sh-round", "roundrect", DrawItemKind::RoundRect},
    {"sh-ellipse", "ellipse", DrawItemKind::Ellipse},
    {"sh-bubble", "bubble", DrawItemKind::Bubble},
    {"sh-star", "star", DrawItemKind::Star},
    {"sh-hex", "hexagon", DrawItemKind::Hexagon},
}};

// Picks the glyph by comparing `name` as a string: line, arrow, rect and ellipse are drawn from
// divs, and the rest load an svg.
ui::AnyElement shape_glyph(const ShapeEntry& entry) {
  const Hsla secondary = input::secondary_text_colour();
  const std::string name = entry.name;
  if (name == "line") return ui::div().w(14).h(2).rounded(1).bg(secondary);
  if (name == "arrow") return ui::div().text_size(15).text_colour(secondary).child("→");
  if (name == "rect") return ui::div().size(13).border(2).border_colour(secondary);
  if (name == "ellipse") {
    return ui::div().size(13).rounded_full().border(2).border_colour(secondary);
  }
  // Any name not matched above, hexagon included, ends on the hexagon icon.
  const char* icon = name == "roundrect" ? "icons/shape-roundrect.svg"
                     : name == "bubble"  ? "icons/shape-bubble.svg"
                     : name == "star"    ? "icons/shape-star.svg"
                                         : "icons/shape-hexagon.svg";
  return ui::div().text_colour(secondary).child(ui::svg(icon).size(16));
}

// A selected tool gets the accent fill with a white icon; otherwise it has no fill until hovered.
// The icon path is built from the name, so "pen" loads icons/pen.svg.
ui::Div render_tool_button(ui::ElementId id, const std::string& icon, bool selected) {
  ui::Div button = cell(std::move(id));
  if (selected) {
    button.bg(accent());
  } else {
    input::hover_fill_style(button);
  }
  button.text_colour(selected ? white() : input::secondary_text_colour())
      .child(ui::svg("icons/" + icon + ".svg").size(16));
  return button;
}

ui::Div render_pen_mode_button(ui::ElementId id, std::string label, bool selected) {
  ui::Div button = ui::div();
  button.id(std::move(id)).padding_y(5).padding_x(12).rounded(7).text_size(12.5f).cursor_pointer();
  if (selected) {
    button.bg(accent()).text_colour(white());
  } else {
    button.text_colour(themed_colour(Rgba{0.110, 0.110, 0.118, 1}, Rgba{0.929, 0.929, 0.929, 1}));
    input::hover_fill_style(button);
  }
  return std::move(button).child(std::move(label));
}

// Id ("pen-w", index) lets the menu and tests find each width.
ui::Div render_pen_width_button(std::size_t index, float pen_width, float board_width) {
  ui::Div button = ui::div();
  button.id(ui::ElementId("pen-w", static_cast<std::int64_t>(index)))
      .size(26)
      .rounded_full()
      .flex()
      .center()
      .cursor_pointer();
  // Widths are floats, so "chosen" means within 0.1 of the board's width rather than exactly
  // equal.
  if (std::fabs(board_width - pen_width) < 0.1f) button.bg(chosen_shade());
  // The dot grows with the width it offers: a width of 2 gives a 10 px dot.
  const float dot = 2 * pen_width + 6;
  return std::move(button).child(
      ui::div().size(dot).rounded_full().bg(input::secondary_text_colour()));
}

// Marks the board's current shape with the soft shade, not the accent used for tools.
ui::Div render_shape_button(const ShapeEntry& entry, DrawItemKind board_shape) {
  ui::Div button = ui::div();
  button.id(entry.id).size(32).rounded(8).flex().center().cursor_pointer();
  input::hover_fill_style(button);
  if (entry.kind == board_shape) button.bg(chosen_shade());
  return std::move(button).child(shape_glyph(entry));
}

// Fires on the press rather than on a full click.
ui::Div render_clip_button(Cx& cx) {
  ui::Div button = ui::div();
  button.id("clip-it")
      .flex()
      .items_center()
      .padding_x(14)
      .h(28)
      .rounded(14)
      .bg(accent())
      .text_colour(white())
      .text_size(12.5f)
      .font_weight(500)
      .cursor_pointer()
      .on_mouse_down(ui::MouseButton::left,
                     cx.listener<ui::MouseDownEvent>(
                         [](Drawer& d, const ui::MouseDownEvent&, ui::Window&, Cx& c) {
                           // Without clip services the press does nothing; the shared pointer is
                           // copied first so the services stay alive through clip_it.
                           if (const auto services = d.clip_services) clip_it(d, *services, c);
                         }));
  input::hover_accent_style(button);
  return std::move(button).child("Clip it");
}

// Also fires on the press, calling drawer_discard; only the embedded overlay adds this button.
ui::Div render_discard_button(Cx& cx) {
  ui::Div button = ui::div();
  button.id("drawer-discard")
      .flex()
      .items_center()
      .padding_x(12)
      .h(28)
      .rounded(14)
      .bg(chosen_shade())
      .text_size(12.5f)
      .text_colour(input::secondary_text_colour())
      .cursor_pointer()
      .on_mouse_down(ui::MouseButton::left, cx.listener<ui::MouseDownEvent>(
                                                [](Drawer& d, const ui::MouseDownEvent&,
                                                   ui::Window&, Cx& c) { d.drawer_discard(c); }));
  input::hover_text_style(button);
  return std::move(button).child("Discard");
}

// Left to right: select, pen, text, shapes and eraser, a separator, five swatches, another
// separator, then fill and undo.
ui::Div toolbar(const Drawer& d, Cx& cx) {
  ui::Div bar = panel();
  bar.flex_row().items_center().p(4).gap(2);
  bar.child(render_tool_button("t-select", "pointer-pick", d.tool == DrawerTool::Select)
                .on_click(on_click(cx, &Drawer::t_select)));
  bar.child(render_tool_button("t-pen", "pen", d.tool == DrawerTool::Pen)
                .on_click(on_click(cx, &Drawer::t_pen)));

  // The text tool shows a letter rather than an svg, so it repeats render_tool_button's selected
  // and hover styling by hand.
  const bool text_selected = d.tool == DrawerTool::Text;
  ui::Div text_tool = cell("t-text");
  text_tool.text_size(14).on_click(on_click(cx, &Drawer::t_text));
  if (text_selected) {
    text_tool.bg(accent()).text_colour(white());
  } else {
    text_tool.text_colour(input::secondary_text_colour());
    input::hover_fill_style(text_tool);
  }
  bar.child(std::move(text_tool).child("A"));

  bar.child(render_tool_button("t-shapes", "shape-roundrect", d.tool == DrawerTool::Shapes)
                .on_click(on_click(cx, &Drawer::t_shapes)));
  bar.child(render_tool_button("t-eraser", "eraser", d.tool == DrawerTool::Eraser)
                .on_click(on_click(cx, &Drawer::t_eraser)));
  bar.child(separator());

  // Each swatch gets id ("swatch", i) and is ringed only when its value equals the board colour
  // exactly, so a colour outside this set rings none.
  const std::array<std::uint32_t, 5> swatches = swatch_colours();
  for (std::size_t i = 0; i < swatches.size(); ++i) {
    const std::uint32_t value = swatches[i];
    ui::Div swatch = ui::div();
    swatch.id(ui::ElementId("swatch", static_cast<std::int64_t>(i)))
        .size(22)
        .rounded_full()
        .flex()
        .center()
        .cursor_pointer()
        .on_click(on_click(cx, [value](Drawer& b, Cx& c) { b.swatch(value, c); }));
    if (value == d.colour) {
      swatch.border(2).border_colour(
          themed_colour(Rgba{0.235, 0.235, 0.263, 0.349}, Rgba{1, 1, 1, 0.302}));
    }
    bar.child(std::move(swatch).child(ui::div().size(14).rounded_full().bg(hex(value))));
  }
  bar.child(separator());

  // The fill cell previews the toggle: a solid square when `fill` is on, an outline when it is
  // off.
  const Hsla secondary = input::secondary_text_colour();
  ui::Div fill_box = ui::div().size(13).rounded(3);
  if (d.fill) {
    fill_box.bg(secondary);
  } else {
    fill_box.border(2).border_colour(secondary);
  }
  ui::Div fill_button = cell("t-fill");
  input::hover_fill_style(fill_button);
  bar.child(
      std::move(fill_button).on_click(on_click(cx, &Drawer::t_fill)).child(std::move(fill_box)));

  ui::Div undo = cell("t-undo");
  input::hover_fill_style(undo);
  bar.child(std::move(undo)
                .text_size(14)
                .text_colour(secondary)
                .on_click(on_click(cx, &Drawer::t_undo))
                .child("⌫"));
  return bar;
}

// One width button per kPenWidths entry above the Pen and Marker pair; the two modes are exclusive
// because each is selected from the same `marker` flag.
ui::Div pen_menu(const Drawer& d, Cx& cx) {
  ui::Div widths = ui::div().flex_row().items_center().justify_center().gap(10);
  for (std::size_t i = 0; i < kPenWidths.size(); ++i) {
    widths.child(render_pen_width_button(i, kPenWidths[i], d.width)
                     .on_click(on_click(cx, [i](Drawer& b, Cx& c) { b.pen_w(i, c); })));
  }
  ui::Div modes = ui::div().flex_row().gap(4);
  modes.child(
      render_pen_mode_button("pen-pen", "Pen", !d.marker).on_click(on_click(cx, &Drawer::pen_pen)));
  modes.child(render_pen_mode_button("pen-marker", "Marker", d.marker)
                  .on_click(on_click(cx, &Drawer::pen_marker)));
  return panel()
      .flex_col()
      .p(8)
      .gap(8)
      .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
          [](Drawer& b, const ui::MouseDownEvent&, ui::Window&, Cx& c) { b.close_menu(c); }))
      .child(std::move(widths))
      .child(std::move(modes));
}

ui::Div shape_menu(const Drawer& d, Cx& cx) {
  ui::Div menu = panel();
  // Three buttons a row: 3 × 32 + 2 × 4 inside the padding, the border around it.
  menu.w(122).flex_row().flex_wrap().p(8).gap(4).on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
      [](Drawer& b, const ui::MouseDownEvent&, ui::Window&, Cx& c) { b.close_menu(c); }));
  for (const ShapeEntry& entry : kShapes) {
    const DrawItemKind kind = entry.kind;
    menu.child(render_shape_button(entry, d.shape).on_click(on_click(cx, [kind](Drawer& b, Cx& c) {
      b.sh_entry(kind, c);
    })));
  }
  return menu;
}

// A row across the canvas area, `bottom` above its foot, holding `content` centred.
ui::Div bottom_row(float bottom, ui::Div content) {
  // Spans the whole area and centres its content, so the toolbar stays centred whatever the canvas
  // width.
  return ui::div().absolute().left(0).right(0).bottom(bottom).flex_row().justify_center().child(
      std::move(content));
}

// Select shows an arrow, Text an I-beam, and the drawing tools a crosshair; the return after the
// switch also covers any value the cases do not list.
ui::CursorStyle cursor_for(DrawerTool tool) {
  switch (tool) {
    case DrawerTool::Select:
      return ui::CursorStyle::arrow;
    case DrawerTool::Text:
      return ui::CursorStyle::ibeam;
    case DrawerTool::Pen:
    case DrawerTool::Shapes:
    case DrawerTool::Eraser:
      break;
  }
  return ui::CursorStyle::crosshair;
}

}  // namespace

// Records the window handle on every render, so a board built without one (the embedded case)
// learns it here.
ui::AnyElement Drawer::render(ui::Window& frame_window, Context& cx) {
  window = frame_window.handle();
  // The paint closure captures this snapshot, so painting shows the board as it was when this
  // render ran.
  const DrawerSnapshot snapshot = snapshot_of(*this);

  ui::Div root = ui::div();
  root.size_full().flex_col().bg(canvas_colour()).font_family("Geist").track_focus(focus_handle);
  // An embedded board has no header, so its canvas starts at the top of the area.
  if (!embedded) {
    root.child(ui::div()
                   .h(kHeaderHeight)
                   .flex_none()
                   .padding_x(14)
                   .gap(8)
                   .flex_row()
                   .items_center()
                   .justify_end()
                   .child(render_clip_button(cx)));
  }

  ui::Div area = ui::div();
  area.id("drawer-canvas").flex_1().w_full().relative().cursor(cursor_for(tool));
  area.on_mouse_down(
      ui::MouseButton::left,
      cx.listener<ui::MouseDownEvent>([](Drawer& d, const ui::MouseDownEvent& e, ui::Window&,
                                         Cx& c) { d.drawer_mouse_down(e.position, c); }));
  area.on_mouse_move(cx.listener<ui::MouseMoveEvent>(
      [](Drawer& d, const ui::MouseMoveEvent& e, ui::Window&, Cx& c) {
        d.drawer_mouse_move(e.position, e.pressed_button, c);
      }));
  // The same finish listener is registered for releases inside and outside the area, so a stroke
  // dragged off the canvas still ends when the button is released.
  auto finish = cx.listener<ui::MouseUpEvent>(
      [](Drawer& d, const ui::MouseUpEvent&, ui::Window&, Cx& c) { d.finish_stroke(c); });
  area.on_mouse_up(ui::MouseButton::left, finish);
  area.on_mouse_up_out(ui::MouseButton::left, finish);

  // The prepaint closure holds only a weak handle and reports the canvas bounds back to the board
  // through it.
  const ui::WeakEntity<Drawer> weak = cx.weak();
  area.child(
      ui::canvas(
          [weak](ui::Bounds b, ui::Window&, ui::App& app) { drawer_canvas_prepaint(weak, b, app); },
          [snapshot](ui::Bounds, ui::Window& w, ui::App&) { drawer_canvas_paint(snapshot, w); })
          .size_full());

  if (text_field) {
    // The text anchor is in window coordinates, so the canvas origin is subtracted to place the
    // box inside the area. Before the first paint has reported bounds, the header height stands in
    // for the origin: an anchor at (820, 300) with origin (0, 44) sits at left 820, top 256.
    const ui::Point origin = canvas_bounds ? canvas_bounds->origin : ui::Point{0, kHeaderHeight};
    area.child(ui::div()
                   .id("drawer-text-box")
                   .absolute()
                   .left(text_field->text_anchor.x - origin.x)
                   .top(text_field->text_anchor.y - origin.y)
                   .w(kTextBoxWidth)
                   .padding_y(2)
                   .padding_x(6)
                   .rounded(6)
                   .border(1)
                   .border_colour(accent())
                   .bg(canvas_colour())
                   .text_size(16)
                   .text_colour(hex(colour))
                   // A press in the box edits the text; it starts nothing on the canvas.
                   .block_mouse()
                   .on_mouse_down_out(cx.listener<ui::MouseDownEvent>(
                       [](Drawer& d, const ui::MouseDownEvent&, ui::Window&, Cx& c) {
                         d.commit_text_item(c);
                       }))
                   .child(ui::view(ui::AnyView(text_field->input))));
  }

  // The toolbar sits 18 px above the foot, and the menus sit at 64 so they open above it; `menu`
  // holds one value, so at most one menu shows.
  area.child(bottom_row(18, toolbar(*this, cx)));
  if (menu == DrawerMenu::Pen) area.child(bottom_row(64, pen_menu(*this, cx)));
  if (menu == DrawerMenu::Shapes) area.child(bottom_row(64, shape_menu(*this, cx)));
  // The embedded overlay takes the place of the header: Discard, then Clip it, in the top-right
  // corner, with presses kept off the canvas.
  if (embedded) {
    area.child(ui::div()
                   .absolute()
                   .top(10)
                   .right(12)
                   .flex_row()
                   .items_center()
                   .gap(6)
                   .block_mouse()
                   .child(render_discard_button(cx))
                   .child(render_clip_button(cx)));
  }
  root.child(std::move(area));
  return root;
}

ui::Entity<Drawer> new_embedded_drawer(ui::App& app, std::int64_t note,
                                       std::shared_ptr<const ClipServices> services) {
  return app.make<Drawer>([&](Cx& cx) {
    // The window is learnt at the first render, inside the window that shows it.
    Drawer d(note, ui::AnyWindowHandle(), cx);
    // Only `embedded` and the services differ from a window board; the note id is passed straight
    // to the Drawer.
    d.embedded = true;
    d.clip_services = std::move(services);
    return d;
  });
}

// Unlike the embedded board, this one knows its window handle at construction from the window
// being opened.
Result<ui::AnyWindowHandle> build_drawer_window(ui::App& app, ui::WindowOptions options,
                                                std::optional<std::int64_t> target,
                                                std::shared_ptr<const ClipServices> services) {
  // The closure is mutable so the captured services can be moved again into the Drawer it builds.
  return app.open_window(std::move(options), [target, services = std::move(services)](
                                                 ui::Window& w, ui::App& a) mutable {
    return ui::AnyView(a.make<Drawer>([&](Cx& cx) {
      Drawer d(target, w.handle(), cx);
      d.clip_services = std::move(services);
      return d;
    }));
  });
}

}  // namespace vorn::drawer
