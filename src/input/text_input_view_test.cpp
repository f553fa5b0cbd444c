// The text field as users meet it: keys, layout and painting, pointer, caret
// blink, input methods and the format toolbar, on the headless backend with
// the fixed-advance shaper (7 px per character at 14 px).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/testing/view_fixture.h"
#include "input/text_input_bindings.h"

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using testing::Config;
using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::FloatNear;
using testing::ViewFixture;
using Cx = TextInput::Context;

// Turns on rendered Markdown, under which the heading test expects larger rows and clicks resolve
// to offsets in the source text.
constexpr Config kRendered{.rendered = true};
// The toolbar and wheel scrolling in render and on_scroll_wheel both require multiline, so inputs
// built from this never show a toolbar and never take the wheel.
constexpr Config kSingleLine{.multiline = false, .newline_on_enter = false};

MATCHER_P4(IsBox, x, y, w, h, "") {
  const ui::Bounds& b = arg;
  return std::abs(b.left() - x) < 0.01f && std::abs(b.top() - y) < 0.01f &&
         std::abs(b.size.width - w) < 0.01f && std::abs(b.size.height - h) < 0.01f;
}

// --- Keys ---------------------------------------------------------------------------

struct KeyCase {
  // In before and after, "|" is the caret and braces enclose the selection. For example, "a{|b}"
  // is b selected with the caret at its start.
  std::string keystroke;
  std::string before;
  std::string after;
  // Runs after focus and before the keystroke, for cases that need a clipboard value or an undo
  // history.
  std::function<void(ViewFixture&)> setup = {};
  // Runs after the shown text has been compared, for effects the text cannot show, such as the
  // clipboard or the reported events.
  std::function<void(ViewFixture&)> check = {};
};

// gtest prints the parameter in test names and failure messages, so only the keystroke is printed.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.keystroke;
}

class KeyTable : public ViewFixture, public ::testing::WithParamInterface<KeyCase> {};

// Every case, including escape and the palette key that leave the text alone, must get Result 1
// back from press.
TEST_P(KeyTable, RunsItsOperation) {
  const KeyCase& c = GetParam();
  add(c.before);
  open();
  focus();
  if (c.setup) c.setup(*this);
  EXPECT_EQ(t.press(win, c.keystroke), Result<std::size_t>(1));
  EXPECT_EQ(shown(), c.after);
  if (c.check) c.check(*this);
}

// Moves the clock on a second, then types b, so undo has a typed edit to take back. The cmd-z case
// expects only that b to go, leaving the opening "a|".
void type_b(ViewFixture& f) {
  f.t.clock().advance(1s);
  EXPECT_TRUE(f.t.type(f.win, "b"));
}

// The 25 keystrokes reach the 23 distinct actions counted by the bindings test. cmd-left and home
// expect the same move, as do cmd-right and end.
INSTANTIATE_TEST_SUITE_P(
    TheTwentyFiveBindings, KeyTable,
    ::testing::Values(
        KeyCase{"backspace", "ab|", "a|"}, KeyCase{"delete", "|ab", "|b"},
        KeyCase{"left", "ab|", "a|b"}, KeyCase{"right", "|ab", "a|b"},
        KeyCase{"shift-left", "ab|", "a{|b}"}, KeyCase{"shift-right", "|ab", "{a|}b"},
        KeyCase{"cmd-a", "a|b", "{ab|}"},
        KeyCase{"cmd-v", "a|", "aX|",
                [](ViewFixture& f) { f.t.clipboard().set_from_outside(std::string("X")); }},
        KeyCase{
            "cmd-c",
            "{ab|}",
            "{ab|}",
            {},
            [](ViewFixture& f) { EXPECT_EQ(ui::clipboard_text(*f.t.clipboard().read()), "ab"); }},
        KeyCase{
            "cmd-x",
            "{ab|}c",
            "|c",
            {},
            [](ViewFixture& f) { EXPECT_EQ(ui::clipboard_text(*f.t.clipboard().read()), "ab"); }},
        KeyCase{"cmd-left", "ab|", "|ab"}, KeyCase{"cmd-right", "|ab", "ab|"},
        KeyCase{"home", "ab|", "|ab"}, KeyCase{"end", "|ab", "ab|"},
        KeyCase{"enter", "- a|", "- a\n- |"}, KeyCase{"shift-enter", "a|", "a\n|"},
        KeyCase{"cmd-z", "a|", "a|", type_b},
        KeyCase{"shift-cmd-z", "a|", "ab|",
                [](ViewFixture& f) {
                  // Redo needs an undone step. Here b is typed and then undone, so shift-cmd-z
                  // must bring back "ab|".
                  type_b(f);
                  EXPECT_EQ(f.t.press(f.win, "cmd-z"), Result<std::size_t>(1));
                }},
        KeyCase{"escape",
                "a|",
                "a|",
                {},
                [](ViewFixture& f) { EXPECT_THAT(f.events, ElementsAre(TextInputEvent::Cancel)); }},
        // No palette on this desktop: nothing changes and nothing is reported.
        KeyCase{"ctrl-cmd-space",
                "a|",
                "a|",
                {},
                [](ViewFixture& f) { EXPECT_TRUE(f.events.empty()); }},
        KeyCase{"cmd-b", "{w|}", "**{w|}**"}, KeyCase{"cmd-i", "{w|}", "*{w|}*"},
        KeyCase{"cmd-e", "{w|}", "`{w|}`"}, KeyCase{"shift-cmd-h", "{w|}", "=={w|}=="},
        KeyCase{"shift-cmd-x", "{w|}", "~~{w|}~~"}));

// render sets key_context("TextInput") on its root, so a binding in any other context would never
// reach these listeners.
TEST(TextInputBindings, CoverEveryActionInTheTextInputContext) {
  // A set collapses keystrokes that share an action, which is why 25 keys give 23.
  std::set<std::string_view> actions;
  for (const TextInputKey& k : kTextInputKeys) actions.insert(k.action);
  EXPECT_EQ(actions.size(), 23u);
  for (const ui::KeyBinding& b : text_input_bindings()) EXPECT_EQ(b.context, "TextInput");
}

// --- Layout and painting ------------------------------------------------------------

TEST_F(ViewFixture, RenderedHeadingIsLaidOutLargerWithItsOwnCaret) {
  add("# Title\nbody|", kRendered);
  open();
  focus();
  const TextInput& input = in();
  // 21.7 and 14 give rows of 27.9 and 18: both use the same 18/14 ratio, and 27.9 + 18 is the 45.9
  // content height.
  EXPECT_THAT(input.line_font_sizes, ElementsAre(FloatEq(21.7f), FloatEq(14)));
  EXPECT_THAT(input.line_heights, ElementsAre(FloatEq(27.9f), FloatEq(18)));
  EXPECT_THAT(input.content_height, FloatEq(45.9f));
  const std::vector<ui::PaintText> lines = texts();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1].origin.y - lines[0].origin.y, FloatEq(27.9f));
  ASSERT_EQ(carets().size(), 1u);
  // The caret follows "body" at 4 × 7 = 28 px on the second row. It is 17.5 of the 18 px row high,
  // with the 0.25 left over above it.
  EXPECT_THAT(carets()[0].bounds, IsBox(28, 27.9f + 0.25f, 1.5f, 17.5f));

  edit(0, [](TextInput& in, Cx& cx) { in.move_to(4, cx); });
  ASSERT_EQ(carets().size(), 1u);
  // In the heading the caret keeps the same ratio to its row: 27.9 × 17.5 / 18 = 27.125.
  EXPECT_THAT(carets()[0].bounds.size.height, FloatEq(27.125f));
}

TEST_F(ViewFixture, PlaceholderAndATrailingLineBreakTakeARowEach) {
  add("");
  add("a\n|");
  open();
  focus(1);
  EXPECT_THAT(in(0).content_height, FloatEq(18));
  EXPECT_THAT(in(1).content_height, FloatEq(36));
  ASSERT_EQ(carets().size(), 1u);
  // The second input sits below the first one's 18 px placeholder row, and its caret is on its own
  // second row: 18 + 18 + 0.25.
  EXPECT_THAT(carets()[0].bounds.top(), FloatEq(18 + 18 + 0.25f));
  focus(0);
  EXPECT_THAT(carets()[0].bounds, IsBox(0, 0.25f, 1.5f, 17.5f));  // at the placeholder's start
}

// The input sits in a div with no width inside an items_start row, so its parent gives it no width
// to fill.
TEST_F(ViewFixture, WithoutAWidthFromItsParentAnInputIsThreeHundredWide) {
  add("a");
  auto handle = t.open_window({}, [&](ui::Window&, ui::App& app) {
    return ui::AnyView(app.make<ui::ScratchView>([&](ui::Context<ui::ScratchView>&) {
      return ui::ScratchView{[&](ui::Window&, ui::Context<ui::ScratchView>&) {
        return ui::AnyElement(
            ui::div().flex_row().items_start().child(ui::div().child(ui::view(inputs[0]))));
      }};
    }));
  });
  ASSERT_TRUE(handle);
  win = *handle;
  EXPECT_THAT(in().bounds->size.width, FloatEq(300));
}

TEST_F(ViewFixture, MaxHeightClipsScrollsAndPaintsOnlyVisibleLines) {
  // Five rows of 18 px give 90 px in a 40 px box, so scrolling runs from 0 to 50.
  add("a\nb\nc\nd\ne|", {}, 40.0f);  // 90 px of text
  open();
  focus();
  EXPECT_THAT(in().bounds->size.height, FloatEq(40));
  EXPECT_THAT(in().scroll_offset, FloatEq(50));  // the caret's row ends at the bottom
  // on_scroll_wheel subtracts the delta, so a negative delta pushes past 50 and is clamped back to
  // 50, and a large positive one clamps to 0.
  t.scroll(win, {5, 20}, -1000);
  EXPECT_THAT(in().scroll_offset, FloatEq(50));
  t.scroll(win, {5, 20}, 1000);
  EXPECT_THAT(in().scroll_offset, FloatEq(0));

  // The caret scrolls into view both ways.
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(6, cx); });  // row 3, top 54
  // Index 6 is d on row 3, at 54 to 72. Its bottom must meet the 40 px box, which needs an offset
  // of 32.
  EXPECT_THAT(in().scroll_offset, FloatEq(54 + 18 - 40));
  // Rows 0 (at -32) and 4 (at 40) lie outside the element.
  EXPECT_EQ(texts().size(), 3u);
  // Row 1 starts at 18, above the offset of 32, so the offset drops to that row's top.
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(2, cx); });  // row 1, top 18
  EXPECT_THAT(in().scroll_offset, FloatEq(18));
}

TEST_F(ViewFixture, SelectionsGiveOneTwoOrThreeQuads) {
  add("aaaa\nbbbb\ncccc\ndddd");
  open();
  focus();
  auto select = [&](std::size_t a, std::size_t b) {
    edit(0, [&](TextInput& in, Cx& cx) {
      in.move_to(a, cx);
      in.select_to(b, cx);
    });
    return quads(selection_colour());
  };
  // Index 2 is x 14 on row 0, and index 17 is x 14 on row 3. That gives a quad from 14 to the 200
  // px right edge, one block for the whole rows 1 and 2, and a quad from 0 to 14.
  std::vector<ui::PaintQuad> q = select(2, 17);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_THAT(q[0].bounds, IsBox(14, 0, 186, 18));
  EXPECT_THAT(q[1].bounds, IsBox(0, 18, 200, 36));
  EXPECT_THAT(q[2].bounds, IsBox(0, 54, 14, 18));
  // No caret is painted while the selection is not empty.
  EXPECT_TRUE(carets().empty());
  EXPECT_EQ(select(1, 3).size(), 1u);
  // Indexes 2 to 7 cross one line break with no whole row between, so there is a start quad and an
  // end quad and no block.
  EXPECT_EQ(select(2, 7).size(), 2u);
}

TEST_F(ViewFixture, SingleLineCaretIsFourPixelsShorterAndTwoDown) {
  add("ab|", kSingleLine);
  open(200, 10);
  focus();
  EXPECT_THAT(in().bounds->size.height, FloatEq(18));
  ASSERT_EQ(carets().size(), 1u);
  // The element top is 10, as in the candidate-window test. The caret is at 10 + 2 and 18 − 4 = 14
  // high, after two 7 px characters.
  EXPECT_THAT(carets()[0].bounds, IsBox(14, 12, 1.5f, 14));
}

// Set_text keeps the per-line layout until the next frame; nothing reads past the new text.
TEST_F(ViewFixture, QueriesBetweenSetTextAndTheNextLayoutClamp) {
  // inputs is cleared each pass so the same two inputs are built once plain and once rendered.
  for (Config config : {Config{}, kRendered}) {
    inputs.clear();
    add("# **long** line\nanother long line\nand a third|", config);
    add("a long single line|", kSingleLine);
    open();
    focus();
    for (std::size_t i : {0u, 1u})
      edit(i, [](TextInput& in, Cx& cx) {
        in.set_text("ab", cx);
        in.select_all(cx);
      });
    for (std::size_t i : {0u, 1u}) {
      const TextInput& input = in(i);
      // The kept layout still describes the long lines, so points over their text must still give
      // an index no greater than the new length of 2.
      EXPECT_LE(input.index_for_mouse_position({150, 40}), 2u);
      EXPECT_LE(input.index_for_point({150, 40}).value_or(0), 2u);
      EXPECT_LE(input.index_for_point({100, 5}).value_or(0), 2u);
      (void)input.position_for_index(30);
      (void)input.bounds_for_utf16_range({1, 30}, *input.bounds);
    }
    // The next frame shapes again, and the two-character text is a single line.
    t.draw(win);
    EXPECT_EQ(in(0).line_layouts.size(), 1u);
  }
}

// (Lines long enough that their text lives on the heap, so a kept layout keeps its address.)
TEST_F(ViewFixture, AnUnchangedLineIsNotShapedAgain) {
  add("the first line here\nthe second line here\nthe third line here|");
  open();
  focus();
  // The buffer's address shows whether the same layout object survived; shaping again would give a
  // new string.
  const void* two = in().line_layouts[1].line.text.data();
  t.advance(530ms);  // a blink frame
  EXPECT_EQ(in().line_layouts[1].line.text.data(), two);
  edit(0, [](TextInput& in, Cx& cx) {
    in.move_to(0, cx);
    // Adding a line before it moves the second line's layout to index 2 without shaping it again.
    in.replace_range(std::nullopt, "x\n", cx);  // a line comes before it
  });
  ASSERT_EQ(in().line_layouts.size(), 4u);
  EXPECT_EQ(in().line_layouts[2].line.text.data(), two);
}

// --- Pointer and blink --------------------------------------------------------------

TEST_F(ViewFixture, ShiftClicksExtendFromTheAnchor) {
  add("0123456789", {.formatting = false});  // no toolbar over the text
  open();
  focus();
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(5, cx); });
  // The caret at 5 is the anchor, so a shift-click at 2 selects 2 to 5 with the caret at 2.
  t.click_at(win, point_of(2), ui::MouseButton::left, {.shift = true});
  EXPECT_EQ(shown(), "01{|234}56789");
  // The next shift-click selects from the anchor at 5, not from the caret at 2.
  t.click_at(win, point_of(8), ui::MouseButton::left, {.shift = true});
  EXPECT_EQ(shown(), "01234{567|}89");
}

TEST_F(ViewFixture, ADragReleasedOutsideEndsTheSelection) {
  add("0123456789");
  open();
  focus();
  t.mouse_down(win, point_of(1));
  t.mouse_move(win, point_of(4));
  EXPECT_EQ(shown(), "0{123|}456789");
  EXPECT_TRUE(in().selecting);
  t.mouse_move(win, {300, 200});
  // The same up listener is also registered for releases outside the element, so selecting ends
  // here too.
  t.mouse_up(win, {300, 200});
  EXPECT_FALSE(in().selecting);
  const std::string after = shown();
  // on_mouse_move returns early once selecting is false, so the pointer no longer changes the
  // selection.
  t.mouse_move(win, point_of(6));
  EXPECT_EQ(shown(), after);
}

TEST_F(ViewFixture, DoubleClicksPlaceTheCaret) {
  add("one two");
  open();
  focus();
  t.click_at(win, point_of(5));
  // on_mouse_down ignores the click count, so the second click moves the caret to 5 and selects no
  // word.
  t.click_at(win, point_of(5));
  EXPECT_EQ(shown(), "one t|wo");
}

TEST_F(ViewFixture, WheelScrollsBetweenTheEndsAndPassesOnWhenTheTextFits) {
  row_px = 20;
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += i ? "\nx" : "x";
  // With 20 px rows, 50 rows make 1000 px in a 200 px box, so the largest offset is 800.
  add(fifty, {}, 200.0f);  // 1000 px of text in 200 px
  add("short");
  open();
  focus();
  t.scroll(win, {5, 50}, 5000);
  EXPECT_THAT(in().scroll_offset, FloatEq(0));
  // At offset 0 the wheel is still stopped, because the text overflows. The host sees a wheel only
  // when the text fits.
  EXPECT_EQ(host_wheels, 0);
  t.scroll(win, {5, 50}, -5000);
  EXPECT_THAT(in().scroll_offset, FloatEq(800));
  t.scroll(win, {5, 50}, 3, ui::ScrollWheelEvent::Unit::lines);
  // A three-line wheel becomes 3 × 20 = 60 px through pixel_delta_y(line_height): 800 − 60.
  EXPECT_THAT(in().scroll_offset, FloatEq(740));
  EXPECT_EQ(host_wheels, 0);
  t.scroll(win, {5, 205}, -10);  // over the short one
  // The short input's text fits, so on_scroll_wheel returns before stop_propagation and the host
  // receives the wheel.
  EXPECT_EQ(host_wheels, 1);

  // Typing brings the caret back into view.
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(in.content.size(), cx); });
  t.scroll(win, {5, 50}, 5000);
  // Scrolling clears follow_caret, so the caret at the end is left out of view.
  EXPECT_THAT(in().scroll_offset, FloatEq(0));
  EXPECT_TRUE(t.type(win, "y"));
  // The typed y lengthens the last row without adding one, so bringing the caret back restores the
  // old 800.
  EXPECT_THAT(in().scroll_offset, FloatEq(800));
}

TEST_F(ViewFixture, RenderedClicksMapToSourceOffsets) {
  add("**ab**", kRendered);
  open();
  focus();
  // The ** markers take no width here, so x 7 is between a and b, and that is source offset 3
  // after "**a".
  t.click_at(win, {7, 9});
  EXPECT_EQ(in().caret(), 3u);
  t.click_at(win, {14, 9});
  EXPECT_EQ(in().caret(), 4u);
}

TEST_F(ViewFixture, CaretBlinksOnlyInTheFocusedInputOfTheActiveWindow) {
  add("a|");
  add("b|");
  open();
  EXPECT_TRUE(carets().empty());
  focus();
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(1, cx); });
  EXPECT_EQ(carets().size(), 1u);
  // caret_visible divides the time since the last edit by the interval: at 0 the quotient is even
  // and the caret shows, at one interval it is odd and the caret hides.
  t.advance(530ms);
  EXPECT_TRUE(carets().empty());
  t.advance(530ms);
  EXPECT_EQ(carets().size(), 1u);
  // Typing resets last_edit_at, so the elapsed time starts again at zero and the caret shows.
  EXPECT_TRUE(t.type(win, "x"));  // an edit shows it at once
  EXPECT_EQ(carets().size(), 1u);

  EXPECT_TRUE(in(0).blink_task);
  focus(1);
  // caret_visible drops the blink task of an input that has lost focus.
  EXPECT_FALSE(in(0).blink_task);
  EXPECT_TRUE(in(1).blink_task);

  // With no active window, caret_visible returns false and drops the task, even for the focused
  // input.
  t.platform().make_active(nullptr);
  t.draw(win);
  EXPECT_TRUE(carets().empty());
  EXPECT_FALSE(in(1).blink_task);
}

TEST_F(ViewFixture, ABlinkPaintsOnlyTheCaretAgain) {
  add("a|");
  open();
  focus();
  edit(0, [](TextInput& in, Cx& cx) { in.move_to(1, cx); });
  const std::size_t frames = window().frame_count();
  const std::vector<ui::Primitive> with_caret = window().scene().primitives();
  ASSERT_EQ(carets().size(), 1u);
  t.advance(530ms);
  // The blink tick calls only notify_caret, so no new frame is built; the scene loses just the
  // caret primitive.
  EXPECT_EQ(window().frame_count(), frames);  // no frame was built
  EXPECT_TRUE(carets().empty());
  EXPECT_EQ(window().scene().primitives().size(), with_caret.size() - 1);
  t.advance(530ms);
  EXPECT_EQ(window().scene().primitives(), with_caret);  // back in its place
  EXPECT_TRUE(t.type(win, "x"));                         // anything else builds a frame
  EXPECT_GT(window().frame_count(), frames);
}

// --- Input methods ------------------------------------------------------------------

TEST_F(ViewFixture, Utf16OffsetsCountAnEmojiTwice) {
  add("a😀|b");
  open();
  focus();
  ui::InputHandler* h = window().focused_input_handler();
  ASSERT_NE(h, nullptr);
  // The emoji takes two UTF-16 units, so the caret after it is at 1 + 2 = 3.
  EXPECT_EQ(h->selected_text_range(false, window(), t.app()), (ui::Utf16Selection{{3, 3}, false}));
  ui::Utf16Range adjusted;
  EXPECT_EQ(h->text_for_range({0, 2}, adjusted, window(), t.app()), "a😀");
  // {0, 2} ends inside the emoji, and the range is widened to take all of it.
  EXPECT_EQ(adjusted, (ui::Utf16Range{0, 3}));
  // This range covers only the emoji's first unit, and the whole emoji is replaced.
  h->replace_text_in_range(ui::Utf16Range{1, 2}, "x", window(), t.app());
  EXPECT_EQ(shown(), "ax|b");
}

TEST_F(ViewFixture, CompositionIsReplacedUnderlinedAndCommittedInTheTypingStep) {
  add("");
  open();
  focus();
  EXPECT_TRUE(t.type(win, "a"));
  ASSERT_EQ(in().undo_stack.size(), 1u);
  t.clock().advance(1s);
  EXPECT_TRUE(t.compose(win, "k"));
  EXPECT_TRUE(t.compose(win, "ka"));
  EXPECT_EQ(shown(), "aka|");
  // The marked range is in bytes: "ka" follows the one-byte a, giving 1 to 3.
  EXPECT_EQ(in().marked_range, (ByteRange{1, 3}));
  const ShapingText runs = in().build_runs(ui::TextRun{});
  ASSERT_EQ(runs.runs.size(), 2u);
  // Two runs: the plain a, then the marked text underlined 1 px in black.
  EXPECT_EQ(runs.runs[1].underline, (ui::Decoration{.thickness = 1, .colour = ui::black()}));
  EXPECT_TRUE(t.type(win, "か"));
  EXPECT_EQ(shown(), "aか|");
  EXPECT_FALSE(in().marked_range);
  // The commit joins the existing undo step, so one cmd-z removes both a and か.
  EXPECT_EQ(in().undo_stack.size(), 1u);
  EXPECT_EQ(t.press(win, "cmd-z"), Result<std::size_t>(1));
  EXPECT_EQ(shown(), "|");

  EXPECT_TRUE(t.compose(win, "k"));
  // An empty composition removes the marked text and leaves no mark.
  EXPECT_TRUE(t.compose(win, ""));
  EXPECT_EQ(shown(), "|");
  EXPECT_FALSE(in().marked_range);
}

TEST_F(ViewFixture, CandidateWindowGoesToTheComposition) {
  add("ab|", kSingleLine);
  add("a\nb\nc\nd\ne|", {}, 40.0f);
  open(200, 10);
  focus(0);
  EXPECT_TRUE(t.compose(win, "cd"));
  ui::InputHandler* h = window().focused_input_handler();
  // Single-line: the marked text at the element's full height.
  EXPECT_THAT(*h->bounds_for_range({2, 4}, window(), t.app()), IsBox(14, 10, 14, 18));
  ASSERT_TRUE(t.record(0).text_input);
  EXPECT_THAT(*t.record(0).text_input->area, IsBox(14, 10, 14, 18));
  EXPECT_TRUE(t.unmark(win));

  focus(1);  // scrolled by 50
  EXPECT_TRUE(t.compose(win, "k"));
  // Multi-line: 2 px wide and one row high at the start, moved up by the scroll.
  const float top = in(1).bounds->top();
  // The caret is after e on row 4, at x 7 and row top 72. The box is lifted by the 50 px scroll
  // offset.
  EXPECT_THAT(*t.record(0).text_input->area, IsBox(7, top + 72 - 50, 2, 18));
}

TEST_F(ViewFixture, NoIndexRightOfASingleLineText) {
  add("ab", kSingleLine);
  open();
  focus();
  // Past the end of a single line there is no index, but the click at the same spot still puts the
  // caret at the end.
  EXPECT_EQ(in().index_for_point({30, 9}), std::nullopt);
  EXPECT_EQ(in().index_for_point({8, 9}), std::optional<std::size_t>(1));
  t.click_at(win, {30, 9});
  EXPECT_EQ(shown(), "ab|");
}

// --- Format toolbar -----------------------------------------------------------------

// The toolbar's top: the bold button's, less the row's border and padding.
float toolbar_top(ViewFixture& f) {
  // The 4 is the row's 1 px border plus its 3 px padding from format_toolbar. A missing button
  // gives the zero bounds.
  return f.t.bounds_of(f.win, "fmt-bold").value_or(ui::Bounds{}).top() - 4;
}

TEST_F(ViewFixture, ToolbarOnlyOnFormattingMultiLineInputs) {
  add("{word|}", kSingleLine);
  add("{word|}", {.formatting = false});
  add("{word|}");
  open();
  for (std::size_t i : {0u, 1u}) {
    focus(i);
    // Neither single-line input nor formatting = false shows the toolbar, even with a selection.
    EXPECT_EQ(count("fmt-bold"), 0u) << i;
  }
  focus(2);
  EXPECT_EQ(count("fmt-bold"), 1u);
  for (const char* id : {"fmt-italic", "fmt-code", "fmt-mark", "fmt-strike"})
    EXPECT_EQ(count(id), 1u) << id;
}

TEST_F(ViewFixture, ToolbarWaitsForTheDragThenStandsFortyAbove) {
  add("one two\nthree four");
  open(300, 100);
  focus();
  t.mouse_down(win, point_of(14));  // "four", 42 px in on the second row
  t.mouse_move(win, point_of(18));
  // The toolbar waits while selecting is true and appears only once the mouse is released.
  EXPECT_EQ(count("fmt-bold"), 0u);
  t.mouse_up(win, point_of(18));
  ASSERT_EQ(count("fmt-bold"), 1u);
  // The selection starts on the second row, whose top is 100 + 18. The toolbar stands 40 above
  // that.
  EXPECT_THAT(toolbar_top(*this), FloatEq(100 + 18 - 40));
  // The button's left is the selection start at 42 plus the row's border and padding.
  EXPECT_THAT(t.bounds_of(win, "fmt-bold")->left(), FloatEq(42 + 4));
}

TEST_F(ViewFixture, ToolbarStaysInsideTheWindowTop) {
  add("{one|} two");
  open();
  focus();
  // The toolbar would stand 40 above a top-row selection, but the anchored element's window margin
  // keeps it 8 inside the window.
  EXPECT_THAT(toolbar_top(*this), FloatEq(8));
}

TEST_F(ViewFixture, OnlyTheFocusedInputShowsItsToolbar) {
  add("{one|}");
  add("{two|}");
  open(200, 100);
  focus(0);
  EXPECT_EQ(count("fmt-bold"), 1u);
  EXPECT_THAT(toolbar_top(*this), FloatEq(100 - 40));
  focus(1);
  EXPECT_EQ(count("fmt-bold"), 1u);
  // Only the focused input passes the window.focused() check, and the second input's top is 100 +
  // 18.
  EXPECT_THAT(toolbar_top(*this), FloatEq(118 - 40));
}

// The toolbar lies over the text's first rows; a press on it reaches only the button.
TEST_F(ViewFixture, BoldButtonWrapsTheSelectionAndTheToolbarStays) {
  add("l1\nl2\nsay {word|}");
  open(200, 100);
  focus();
  ASSERT_EQ(count("fmt-bold"), 1u);
  // The selection is on row 2 at 136, so the toolbar at 96 overlaps the rows above it. block_mouse
  // keeps the press from moving the caret there.
  t.mouse_down(win, t.centre_of(win, "fmt-bold"));
  t.mouse_up(win, t.centre_of(win, "fmt-bold"));
  EXPECT_EQ(shown(), "l1\nl2\nsay **{word|}**");
  EXPECT_FALSE(in().selecting);
  // The selection stays on the wrapped word, so the toolbar is still shown.
  EXPECT_EQ(count("fmt-bold"), 1u);
}

}  // namespace
}  // namespace vorn::input
