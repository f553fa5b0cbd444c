/*
 * Tests the editing behaviour of TextInput on a fixture that builds an input from a notation in
 * which | marks the caret and braces mark a selection, with the caret's side giving its direction.
 * Parameterised tables run one operation and compare the resulting notation, covering grapheme
 * clusters, caret stops in rendered Markdown, rendered deletion and list continuation on Enter.
 * Single tests then check the defaults, history around set_text and clear, offset clamping, UTF-16
 * conversion, clipboard, input-method composition and the styled runs handed to shaping.
 */
#include "input/text_input.h"

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/testing/input_fixture.h"

namespace vorn::input {
namespace {

using testing::Config;
using ::testing::ElementsAre;
using testing::InputFixture;
using ::testing::IsEmpty;
using Cx = TextInput::Context;
using Op = std::function<void(TextInput&, Cx&)>;

// Stepping and deleting must treat this whole sequence as one cluster, although it spans several
// code points and many bytes.
constexpr std::string_view kFamily = "👨‍👩‍👧";  // a ZWJ sequence of five code points
// Two regional indicator symbols that form one cluster.
constexpr std::string_view kFlag = "🇩🇪";

// Builds the before and after strings around the multi-byte constants, which cannot be joined as
// literals in an initializer.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}

// One row of an edit table: the notation before, the operation, the notation after, and the Config
// the input is made with.
struct EditCase {
  std::string name;
  std::string before;
  Op op;
  std::string after;
  Config config = {};
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class EditTable : public InputFixture, public ::testing::WithParamInterface<EditCase> {};

// make builds the input from the notation, edit runs the operation inside an update, and shown
// writes the text and selection back in the same notation.
TEST_P(EditTable, GivesTheExpectedTextAndSelection) {
  const EditCase& c = GetParam();
  make(c.before, c.config);
  edit([&](TextInput& in, Cx& cx) { c.op(in, cx); });
  EXPECT_EQ(shown(), c.after);
}

// Stored as std::function so that every row of a table can hold any of these operations.
Op backspace = [](TextInput& in, Cx& cx) { in.backspace(cx); };
Op del = [](TextInput& in, Cx& cx) { in.delete_forward(cx); };
Op left = [](TextInput& in, Cx& cx) { in.left(cx); };
Op right = [](TextInput& in, Cx& cx) { in.right(cx); };
Op select_left = [](TextInput& in, Cx& cx) { in.select_left(cx); };
Op select_right = [](TextInput& in, Cx& cx) { in.select_right(cx); };
Op home = [](TextInput& in, Cx& cx) { in.home(cx); };
Op end = [](TextInput& in, Cx& cx) { in.end(cx); };
Op select_all = [](TextInput& in, Cx& cx) { in.select_all(cx); };
// Under the default Config, submit breaks the line, as the Enter table shows, instead of emitting
// Submit.
Op enter = [](TextInput& in, Cx& cx) { in.submit(cx); };

// Rendered Markdown mode: markers are hidden from the display and from caret stops.
const Config rendered{.rendered = true};

// In rendered rows the caret stays at the end of the source when a move reaches the hidden closer:
// in "**ab|**" the caret already sits after the last visible letter, so Right does nothing, and
// only End moves past the closer to offset 6.
INSTANTIATE_TEST_SUITE_P(
    CaretStops, EditTable,
    ::testing::Values(
        EditCase{"BackspaceRemovesAFamilyEmojiWhole", cat({"a", kFamily, "|b"}), backspace, "a|b"},
        EditCase{"DeleteRemovesAFlagWhole", cat({"a|", kFlag, "b"}), del, "a|b"},
        EditCase{"RightStepsOverACluster", cat({"a|", kFamily, "b"}), right,
                 cat({"a", kFamily, "|b"})},
        EditCase{"LeftStepsOverACluster", cat({"a", kFlag, "|b"}), left, "a|🇩🇪b"},
        EditCase{"BackspaceRemovesACombiningSequence", "e\u0301|", backspace, "|"},
        EditCase{"BackspaceAtZero", "|ab", backspace, "|ab"},
        EditCase{"DeleteAtEnd", "ab|", del, "ab|"},
        EditCase{"LeftCollapsesToTheStart", "a{bc|}d", left, "a|bcd"},
        EditCase{"RightCollapsesToTheEnd", "a{|bc}d", right, "abc|d"},
        EditCase{"BackspaceRemovesTheSelection", "a{bc|}d", backspace, "a|d"},
        EditCase{"DeleteRemovesTheSelection", "a{|bc}d", del, "a|d"},
        EditCase{"SelectLeftFromACaret", "ab|c", select_left, "a{|b}c"},
        EditCase{"SelectLeftGrowsAReversedSelection", "a{|b}c", select_left, "{|ab}c"},
        EditCase{"SelectRightShrinksAReversedSelection", "a{|b}c", select_right, "ab|c"},
        EditCase{"SelectRightFromACaret", "ab|c", select_right, "ab{c|}"},
        EditCase{"SelectLeftCrossesTheAnchor", "a{b|}c", select_left, "a|bc"},
        EditCase{"HomeGoesToTheStartOfTheWholeText", "a\nb|\nc", home, "|a\nb\nc"},
        EditCase{"EndGoesToTheEndOfTheWholeText", "a\n|b\nc", end, "a\nb\nc|"},
        EditCase{"SelectAllPutsTheCaretAtTheEnd", "a|b", select_all, "{ab|}"},
        // Rendered «**ab**» shows «ab»: hidden markers hold no caret stop.
        EditCase{"RenderedRightStopsBeforeTheHiddenCloser", "**ab|**", right, "**ab|**", rendered},
        EditCase{"RenderedEndGoesPastTheCloser", "**ab|**", end, "**ab**|", rendered},
        EditCase{"RenderedLeftFromTheEnd", "**ab**|", left, "**a|b**", rendered},
        EditCase{"RenderedRightFromTheStart", "|**ab**", right, "**a|b**", rendered},
        EditCase{"RenderedRightOverAHiddenHeading", "|# **x** y", right, "# **x|** y", rendered},
        EditCase{"RenderedRightOverAnEmojiInAMark", "==|😀==", right, "==😀|==", rendered},
        // In hidden markers at the ends a move never runs backwards.
        EditCase{"RenderedDeleteAtTheEndKeepsTheCloser", "**ab**|", del, "**ab**|", rendered},
        EditCase{"RenderedBackspaceAtZeroKeepsTheOpener", "|**ab**", backspace, "|**ab**",
                 rendered},
        EditCase{"RenderedRightAtTheEndStays", "**ab**|", right, "**ab**|", rendered}),
    [](const auto& test) { return test.param.name; });

// Rendered deletion removes only what the user sees go; typing at the visible
// start of a heading stays inside it. Source mode keeps byte-wise editing.
Op type_x = [](TextInput& in, Cx& cx) { in.replace_range(std::nullopt, "x", cx); };
// Rendered deletion works on visible characters. Removing the last letter of "**a**" also drops
// the now empty pair, while removing one letter of "**ab**" keeps both markers.
INSTANTIATE_TEST_SUITE_P(
    RenderedDeletion, EditTable,
    ::testing::Values(
        EditCase{"BackspaceAfterBoldKeepsTheCloser", "x **ab**|", backspace, "x **a|**", rendered},
        EditCase{"BackspaceOfTheLastBoldLetterTakesThePair", "x **a**|", backspace, "x |",
                 rendered},
        EditCase{"DeleteBeforeBoldKeepsTheOpener", "x |**ab**", del, "x |**b**", rendered},
        EditCase{"DeleteAfterBoldTakesOnlyTheSpace", "**ab|** x", del, "**ab|**x", rendered},
        EditCase{"BackspaceOfAnEmojiInAMark", "==é😀==|", backspace, "==é|==", rendered},
        EditCase{"BackspaceJoinsLinesAtTheVisibleStartOfAHeading", "a\n|# B", backspace, "a|# B",
                 rendered},
        EditCase{"TypingAtAHeadingsVisibleStartStaysInIt", "|# Title", type_x, "# x|Title",
                 rendered},
        EditCase{"TypingAtASecondHeadingLine", "a\n|## B", type_x, "a\n## x|B", rendered},
        EditCase{"SourceModeBackspaceTakesOneByte", "x **ab**|", backspace, "x **ab*|"}));

// The number of an ordered item is parsed, not copied, so "007." continues as "8.".
// 18446744073709551615 is the largest 64-bit unsigned value, and both it and a wider number
// restart the list at 1. Items with no text after the marker, including one holding only an
// ideographic space, end the list instead of continuing it.
INSTANTIATE_TEST_SUITE_P(
    Enter, EditTable,
    ::testing::Values(
        EditCase{"TickedItemContinuesUnticked", "- [x] done|", enter, "- [x] done\n- [ ] |"},
        EditCase{"OpenItemContinues", "- [ ] a|", enter, "- [ ] a\n- [ ] |"},
        EditCase{"UpperCaseTickIsABullet", "- [X] up|", enter, "- [X] up\n- |"},
        EditCase{"NumberGrowsByOne", "12. item|", enter, "12. item\n13. |"},
        EditCase{"LeadingZeros", "007. x|", enter, "007. x\n8. |"},
        EditCase{"LargestNumberStartsAgainAtOne", "18446744073709551615. x|", enter,
                 "18446744073709551615. x\n1. |"},
        EditCase{"DigitsThatDoNotFitStartAtOne", "99999999999999999999. x|", enter,
                 "99999999999999999999. x\n1. |"},
        EditCase{"QuoteContinues", "a\n> q|", enter, "a\n> q\n> |"},
        EditCase{"EmptyBulletEndsTheList", "- |", enter, "|"},
        EditCase{"EmptyItemOnALaterLine", "- a\n- |", enter, "- a\n|"},
        EditCase{"BlankItemEndsTheList", "- [ ] \u3000 |", enter, "|"},
        EditCase{"EmptyNumberedItem", "x\n3. |", enter, "x\n|"},
        EditCase{"HeadingGetsAPlainBreak", "# Title|", enter, "# Title\n|"},
        EditCase{"PlainLine", "ab|", enter, "ab\n|"},
        EditCase{"NoSpaceAfterTheDot", "1.x|", enter, "1.x\n|"},
        EditCase{"TextAfterTheCaretMovesBehindTheMarker", "- abc|def", enter, "- abc\n- |def"},
        EditCase{"OnlyTheTextBeforeTheCaretCounts", "|- a", enter, "\n|- a"},
        EditCase{"ASelectionIsReplaced", "- a{b|}c", enter, "- a\n- |c"}),
    [](const auto& test) { return test.param.name; });

TEST_F(InputFixture, NewInputHasTheStatedDefaults) {
  // The clock is advanced first so that matching last_edit_at proves it is read at creation time
  // and is not a zero default.
  clock().advance(std::chrono::seconds(3));
  make();
  const TextInput& in = input();
  EXPECT_EQ(in.content, "");
  EXPECT_EQ(in.placeholder, "Write…");
  EXPECT_EQ(in.selection, (ByteRange{0, 0}));
  EXPECT_FALSE(in.selection_reversed);
  EXPECT_FALSE(in.marked_range);
  EXPECT_TRUE(in.follow_caret);
  EXPECT_FALSE(in.selecting);
  EXPECT_EQ(in.line_height, 18.0f);
  EXPECT_EQ(in.scroll_offset, 0.0f);
  EXPECT_FALSE(in.bounds);
  EXPECT_FALSE(in.max_height);
  EXPECT_FALSE(in.last_undo_push_at);
  EXPECT_EQ(in.last_edit_at, clock().monotonic());
  EXPECT_FALSE(in.blink_task);
}

// A second input built through the factory must come out plain: single-line, unformatted and not
// rendered.
TEST_F(InputFixture, WithPlaceholderBuildsTheSameState) {
  auto other = app().make<TextInput>(
      [](Cx& cx) { return TextInput::with_placeholder(std::string("Type Something…"), cx); });
  const TextInput& in = app().read(other);
  EXPECT_EQ(in.placeholder, "Type Something…");
  EXPECT_EQ(in.content, "");
  EXPECT_FALSE(in.multiline);
  EXPECT_FALSE(in.formatting);
  EXPECT_FALSE(in.rendered_markdown);
}

// Each operation here has nothing to act on: no text before the caret, no selection to copy or
// cut, no history, and no text after the caret. Only end changes anything, and moving the caret
// emits no event.
TEST_F(InputFixture, NoOpEditsEmitNothing) {
  make("|ab");
  edit([](TextInput& in, Cx& cx) {
    in.backspace(cx);
    in.copy(cx);
    in.cut(cx);
    in.undo(cx);
    in.redo(cx);
    in.end(cx);
    in.delete_forward(cx);
  });
  EXPECT_THAT(events, IsEmpty());
  EXPECT_EQ(shown(), "ab|");
}

// With newline_on_enter off, submit only emits Submit and leaves the text alone.
TEST_F(InputFixture, EnterWithoutNewlineOnEnterSubmits) {
  make("abc|", {.multiline = true, .newline_on_enter = false});
  edit([](TextInput& in, Cx& cx) { in.submit(cx); });
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Submit));
  EXPECT_EQ(shown(), "abc|");

  // Shift-Enter still breaks the line: the field is multi-line.
  edit([](TextInput& in, Cx& cx) { in.insert_newline(cx); });
  EXPECT_EQ(shown(), "abc\n|");
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Submit, TextInputEvent::Changed));
}

// insert_newline is ignored in a single-line input and emits nothing.
TEST_F(InputFixture, ShiftEnterDoesNothingInASingleLineInput) {
  make("ab|", {.multiline = false, .formatting = false, .newline_on_enter = false});
  edit([](TextInput& in, Cx& cx) { in.insert_newline(cx); });
  EXPECT_EQ(shown(), "ab|");
  EXPECT_THAT(events, IsEmpty());
}

// Cancel is emitted even when the input is empty.
TEST_F(InputFixture, EscapeEmitsCancelEvenWhenEmpty) {
  make();
  edit([](TextInput& in, Cx& cx) { in.cancel(cx); });
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Cancel));
  EXPECT_EQ(input().content, "");
}

// The setup fills every piece of state that set_text resets: a redo entry, a composition, a scroll
// offset and caret-following turned off.
TEST_F(InputFixture, SetTextReplacesEverythingAndEmptiesTheHistory) {
  make("ab|");
  type("cd");
  edit([](TextInput& in, Cx& cx) {
    in.undo(cx);
    in.marked_range = ByteRange{0, 1};
    in.scroll_offset = 30;
    in.follow_caret = false;
    in.selection_reversed = true;
  });
  ASSERT_FALSE(input().redo_stack.empty());
  events.clear();
  edit([](TextInput& in, Cx& cx) { in.set_text("new text", cx); });
  const TextInput& in = input();
  EXPECT_EQ(in.content, "new text");
  // The caret moves to the end of the new text, byte 8.
  EXPECT_EQ(in.selection, (ByteRange{8, 8}));
  EXPECT_TRUE(in.selection_reversed);  // left as it was
  EXPECT_TRUE(in.undo_stack.empty());
  EXPECT_TRUE(in.redo_stack.empty());
  EXPECT_FALSE(in.last_undo_push_at);
  EXPECT_FALSE(in.marked_range);
  EXPECT_EQ(in.scroll_offset, 0.0f);
  EXPECT_TRUE(in.follow_caret);
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Changed));
}

// clear empties the text and the selection direction but leaves the undo stack in place.
TEST_F(InputFixture, ClearKeepsTheHistory) {
  make();
  type("ab");
  edit([](TextInput& in, Cx& cx) {
    in.selection_reversed = true;
    in.clear(cx);
  });
  EXPECT_EQ(shown(), "|");
  EXPECT_FALSE(input().selection_reversed);
  // After typing and clearing, the stack holds exactly one entry.
  EXPECT_EQ(input().undo_stack.size(), 1u);
  // Undo restores the state saved before the last recorded step: the empty text.
  edit([](TextInput& in, Cx& cx) { in.undo(cx); });
  EXPECT_EQ(shown(), "|");
  edit([](TextInput& in, Cx& cx) { in.redo(cx); });
  EXPECT_EQ(shown(), "|");  // redo brings back the cleared text
}

TEST_F(InputFixture, SetPlaceholderNotifiesWithoutAnEvent) {
  make();
  edit([](TextInput& in, Cx& cx) { in.set_placeholder("Search", cx); });
  EXPECT_EQ(input().placeholder, "Search");
  EXPECT_THAT(events, IsEmpty());
}

// "a😀b" is 6 bytes, with the emoji at bytes 1 to 5. Offset 99 clamps to 6, offset 3 inside the
// emoji snaps down to 1, and select_to(1000) keeps the anchor at 1 while the caret goes to 6.
TEST_F(InputFixture, OffsetsFromOutsideAreClampedAndSnappedDown) {
  make("a😀b|");
  edit([](TextInput& in, Cx& cx) { in.move_to(99, cx); });
  EXPECT_EQ(input().selection, (ByteRange{6, 6}));
  edit([](TextInput& in, Cx& cx) { in.move_to(3, cx); });  // inside the emoji
  EXPECT_EQ(input().selection, (ByteRange{1, 1}));
  edit([](TextInput& in, Cx& cx) { in.select_to(4, cx); });
  EXPECT_EQ(input().selection, (ByteRange{1, 1}));
  edit([](TextInput& in, Cx& cx) { in.select_to(1000, cx); });
  EXPECT_EQ(input().selection, (ByteRange{1, 6}));
  // With the flag set, offset 2 inside the emoji snaps forward to its end at 5.
  EXPECT_EQ(input().move_offset(2, true), 5u);
}

// select_to leaves caret-following and the blink phase alone, while move_to turns following on and
// restarts the blink at the current time.
TEST_F(InputFixture, MoveToShowsTheCaretAndSelectToDoesNot) {
  make("abc|");
  edit([](TextInput& in, Cx&) { in.follow_caret = false; });
  clock().advance(std::chrono::seconds(1));
  edit([](TextInput& in, Cx& cx) { in.select_to(1, cx); });
  EXPECT_FALSE(input().follow_caret);
  EXPECT_NE(input().last_edit_at, clock().monotonic());
  edit([](TextInput& in, Cx& cx) { in.move_to(1, cx); });
  EXPECT_TRUE(input().follow_caret);
  EXPECT_EQ(input().last_edit_at, clock().monotonic());
}

// The emoji is 4 bytes but 2 UTF-16 units, so byte 5 after it is unit 3. Out-of-range ends clamp,
// and an end inside the pair snaps forward to cover the whole emoji.
TEST_F(InputFixture, Utf16ConversionsCountSurrogatePairs) {
  make("a😀b|");
  const TextInput& in = input();
  EXPECT_EQ(in.to_utf16_range({5, 5}), (ui::Utf16Range{3, 3}));  // after the emoji
  EXPECT_EQ(in.to_utf16_range({0, 99}), (ui::Utf16Range{0, 4}));
  EXPECT_EQ(in.from_utf16_range({1, 2}), (ByteRange{1, 5}));  // inside the pair: forward
  EXPECT_EQ(in.from_utf16_range({3, 1}), (ByteRange{1, 5}));  // reversed ends are ordered
  EXPECT_EQ(in.from_utf16_range({0, 99}), (ByteRange{0, 6}));

  // The UTF-16 range {1,2} covers the emoji, so "x" replaces it whole.
  edit([](TextInput& edited, Cx& cx) { edited.replace_range(ui::Utf16Range{1, 2}, "x", cx); });
  EXPECT_EQ(shown(), "ax|b");
}

TEST_F(InputFixture, ReplaceRangeRepairsInvalidText) {
  make("|");
  // The invalid byte 0xFF becomes U+FFFD instead of being rejected.
  edit([](TextInput& in, Cx& cx) { in.replace_range(std::nullopt, "a\xff", cx); });
  EXPECT_EQ(shown(), "a\uFFFD|");
}

// --- Clipboard -------------------------------------------------------------------------

TEST_F(InputFixture, CopyWritesTheSourceTextOfTheSelection) {
  // In rendered mode, copy writes the source of the selection, markers included, and emits no
  // event.
  make("x {**b**|} y", rendered);
  edit([](TextInput& in, Cx& cx) { in.copy(cx); });
  EXPECT_EQ(clipboard().read(), std::optional<ui::ClipboardItem>(std::string("**b**")));
  EXPECT_THAT(events, IsEmpty());

  // With no selection, copy must not write, so the clipboard's change count stays the same.
  const auto changes = clipboard().change_count();
  set("ab|");
  edit([](TextInput& in, Cx& cx) { in.copy(cx); });
  EXPECT_EQ(clipboard().change_count(), changes);
}

TEST_F(InputFixture, CutWritesThenDeletes) {
  make("a{bc|}d");
  edit([](TextInput& in, Cx& cx) { in.cut(cx); });
  EXPECT_EQ(clipboard().read(), std::optional<ui::ClipboardItem>(std::string("bc")));
  EXPECT_EQ(shown(), "a|d");
  // Undoing a cut restores both the text and the selection.
  edit([](TextInput& in, Cx& cx) { in.undo(cx); });
  EXPECT_EQ(shown(), "a{bc|}d");
}

TEST_F(InputFixture, CutKeepsTheTextWhenTheClipboardRefusesIt) {
  make("a{bc|}d");
  // When the clipboard write fails, cut must not delete, emit an event or record a history step.
  clipboard().fail_next_write(Error{.message = "clipboard owner went away"});
  edit([](TextInput& in, Cx& cx) { in.cut(cx); });
  EXPECT_EQ(shown(), "a{bc|}d");
  EXPECT_THAT(events, IsEmpty());
  EXPECT_TRUE(input().undo_stack.empty());
}

struct PasteCase {
  std::string name;
  bool multiline;
  std::optional<ui::ClipboardItem> clipboard;
  std::string after;
};

class PasteTable : public InputFixture, public ::testing::WithParamInterface<PasteCase> {};

// A paste either emits exactly one event or, when the text is unchanged, none at all.
TEST_P(PasteTable, InsertsTheClipboardText) {
  const PasteCase& c = GetParam();
  make("x{y|}z", {.multiline = c.multiline});
  clipboard().set_from_outside(c.clipboard);
  edit([](TextInput& in, Cx& cx) { in.paste(cx); });
  EXPECT_EQ(shown(), c.after);
  EXPECT_EQ(events.size(), c.after == "x{y|}z" ? 0u : 1u);
}

// A single-line input turns "\n" into a space but keeps "\r". A lead byte 0xC3 followed by "(" is
// an invalid sequence, so it becomes one U+FFFD and the "(" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteTable,
    ::testing::Values(PasteCase{"TwoLinesIntoTheEditor", true, std::string("a\nb"), "xa\nb|z"},
                      PasteCase{"TwoLinesIntoTheSearchFieldJoinWithASpace", false,
                                std::string("a\nb"), "xa b|z"},
                      PasteCase{"CarriageReturnsStay", false, std::string("a\r\nb"), "xa\r b|z"},
                      PasteCase{"BadBytesBecomeReplacementCharacters", true,
                                std::string("a\xc3(b\xff"), "xa\uFFFD(b\uFFFD|z"},
                      PasteCase{"EmptyClipboard", true, std::nullopt, "x{y|}z"},
                      PasteCase{"EmptyText", true, std::string(), "x{y|}z"},
                      PasteCase{"ImageOnly", true, ui::ClipboardImage{.bytes = {1, 2}}, "x{y|}z"}),
    [](const auto& test) { return test.param.name; });

TEST_F(InputFixture, PasteReplacesTheComposition) {
  make("ab|");
  edit([](TextInput& in, Cx& cx) {
    // A composition is opened before pasting.
    in.replace_and_mark_range(std::nullopt, "にほ", std::nullopt, cx);
  });
  clipboard().set_from_outside(std::string("P"));
  edit([](TextInput& in, Cx& cx) { in.paste(cx); });
  // The pasted text takes the place of the composed text and ends the composition.
  EXPECT_EQ(shown(), "abP|");
  EXPECT_FALSE(input().marked_range);
}

// --- Composition --------------------------------------------------------------------

TEST_F(InputFixture, CompositionReplacesItselfAndCommitsWithoutAStepOfItsOwn) {
  make("a|");
  // Each call replaces the current composition, since the range is nullopt while text is marked.
  // sel is given in UTF-16 units relative to the composed text.
  auto compose = [&](std::string_view text, std::optional<ui::Utf16Range> sel = std::nullopt) {
    edit([&](TextInput& in, Cx& cx) { in.replace_and_mark_range(std::nullopt, text, sel, cx); });
  };
  compose("k");
  compose("か");
  EXPECT_EQ(input().content, "aか");
  // "か" is 3 bytes after the 1-byte "a", so the marked range is bytes 1 to 4.
  EXPECT_EQ(input().marked_range, (ByteRange{1, 4}));
  // Unit 0 to 1 of "かな" selects the first kana, bytes 1 to 4.
  compose("かな", ui::Utf16Range{0, 1});
  EXPECT_EQ(shown(), "a{か|}な");
  compose("かな", ui::Utf16Range{1, 99});  // a selection past the new text stays inside it
  EXPECT_EQ(input().selection, (ByteRange{4, 7}));
  // Composition steps record no history.
  EXPECT_TRUE(input().undo_stack.empty());

  // replace_range with no range commits by replacing the marked text.
  edit([](TextInput& in, Cx& cx) { in.replace_range(std::nullopt, "仮名", cx); });
  EXPECT_EQ(shown(), "a仮名|");
  EXPECT_FALSE(input().marked_range);
  // The commit adds no undo entry either.
  EXPECT_TRUE(input().undo_stack.empty());

  compose("x");
  compose("");  // cancelled
  EXPECT_EQ(shown(), "a仮名|");
  EXPECT_FALSE(input().marked_range);

  compose("y");
  // unmark_text keeps the composed "y" as ordinary text.
  edit([](TextInput& in, Cx&) { in.unmark_text(); });
  EXPECT_EQ(shown(), "a仮名y|");
  EXPECT_FALSE(input().marked_range);
}

// A composition step keeps the earlier last_edit_at, so the caret's blink is not restarted; a
// committed edit does restart it.
TEST_F(InputFixture, CompositionKeepsTheBlinkPhase) {
  make("a|");
  const auto before = input().last_edit_at;
  clock().advance(std::chrono::seconds(1));
  edit([](TextInput& in, Cx& cx) {
    in.replace_and_mark_range(std::nullopt, "k", std::nullopt, cx);
  });
  EXPECT_EQ(input().last_edit_at, before);
  edit([](TextInput& in, Cx& cx) { in.replace_range(std::nullopt, "x", cx); });
  EXPECT_EQ(input().last_edit_at, clock().monotonic());
}

// --- Styled runs --------------------------------------------------------------------

ui::TextRun base_run() {
  // A base run whose colour is not used by any theme, so tests can tell which runs inherit it.
  return ui::TextRun{.colour = Hsla{0.5f, 0.5f, 0.5f, 1.0f}};
}

// The sum of the run lengths, which must equal the byte length of the shaped text.
std::size_t total_len(const ShapingText& s) {
  return std::accumulate(s.runs.begin(), s.runs.end(), std::size_t{0},
                         [](std::size_t n, const ui::TextRun& r) { return n + r.len; });
}

// An empty input shapes the placeholder as a single run in the placeholder colour and the "Geist"
// family. After typing, the text is one run in the base colour.
TEST_F(InputFixture, PlaceholderShowsInThePlaceholderColourUntilTyping) {
  make("", {.formatting = false});
  ShapingText s = input().build_runs(base_run());
  EXPECT_EQ(s.text, "Write…");
  ASSERT_EQ(s.runs.size(), 1u);
  EXPECT_EQ(s.runs[0].len, s.text.size());
  EXPECT_EQ(s.runs[0].colour, themed_colour(rgba8(119, 119, 124), rgba8(154, 154, 154)));
  EXPECT_EQ(s.runs[0].font.family, "Geist");

  type("x");
  s = input().build_runs(base_run());
  EXPECT_EQ(s.text, "x");
  EXPECT_THAT(s.runs, ElementsAre(ui::TextRun{.len = 1, .colour = base_run().colour}));
}

// "a **b** `c`" splits into "a ", "**", "b", "**", " ", "`", "c", "`", giving lengths
// 2,2,1,2,1,1,1,1. Runs 1 and 3 are markers, run 2 is bold and run 6 is the code text with its own
// colour and background.
TEST_F(InputFixture, SyntaxVisibleRunsColourTheMarkers) {
  make("a **b** `c`|");
  const ShapingText s = input().build_runs(base_run());
  EXPECT_EQ(s.text, "a **b** `c`");
  const Hsla marker = themed_colour(rgba8(60, 60, 67, 89), rgba8(255, 255, 255, 77));
  ASSERT_EQ(s.runs.size(), 8u);
  std::vector<std::size_t> lens;
  for (const ui::TextRun& r : s.runs) lens.push_back(r.len);
  EXPECT_THAT(lens, ElementsAre(2, 2, 1, 2, 1, 1, 1, 1));
  EXPECT_EQ(s.runs[1].colour, marker);
  EXPECT_EQ(s.runs[2].font.weight, ui::FontWeight{700});
  EXPECT_EQ(s.runs[2].colour, base_run().colour);
  EXPECT_EQ(s.runs[3].colour, marker);
  EXPECT_EQ(s.runs[6].colour, themed_colour(rgba8(109, 40, 217), rgba8(196, 181, 253)));
  EXPECT_EQ(s.runs[6].background, themed_colour(rgba8(124, 58, 237, 34), rgba8(167, 139, 250, 46)));

  // Without formatting the markers are plain text.
  make("a **b**|", {.formatting = false});
  EXPECT_THAT(input().build_runs(base_run()).runs, ElementsAre(ui::TextRun{
                                                       .len = 7,
                                                       .colour = base_run().colour,
                                                   }));
}

// The heading marker and inline markers drop out of the display text "i m s", leaving five runs:
// italic, space, highlighted, space, struck through.
TEST_F(InputFixture, RenderedRunsCoverTheDisplayText) {
  make("# *i* ==m== ~~s~~|", rendered);
  const ShapingText s = input().build_runs(base_run());
  EXPECT_EQ(s.text, "i m s");
  ASSERT_EQ(s.runs.size(), 5u);
  EXPECT_TRUE(s.runs[0].font.italic);
  EXPECT_EQ(s.runs[2].background, mark_highlight_colour());
  EXPECT_EQ(s.runs[4].strikethrough,
            (ui::Decoration{.thickness = 1.0f, .colour = base_run().colour}));
  EXPECT_EQ(total_len(s), s.text.size());
}

// During a composition, rendered mode shapes the source text, with the composed bytes underlined
// as a separate run: 5 bytes of "**a**", then 3 bytes of "か".
TEST_F(InputFixture, CompositionShowsTheSourceUnderlined) {
  make("**a**|", rendered);
  edit([](TextInput& in, Cx& cx) {
    in.replace_and_mark_range(std::nullopt, "か", std::nullopt, cx);
  });
  const ShapingText s = input().build_runs(base_run());
  EXPECT_EQ(s.text, "**a**か");
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_EQ(s.runs[0].len, 5u);
  EXPECT_FALSE(s.runs[0].underline);
  EXPECT_EQ(s.runs[1].len, 3u);
  EXPECT_EQ(s.runs[1].underline, (ui::Decoration{.thickness = 1.0f, .colour = base_run().colour}));
}

// Colours are resolved each time runs are built, so switching the theme changes them with no edit
// in between.
TEST_F(InputFixture, RunColoursFollowTheTheme) {
  make("`c`|");
  const Hsla dark = input().build_runs(base_run()).runs[1].colour;
  set_light_theme(true);
  const Hsla light = input().build_runs(base_run()).runs[1].colour;
  EXPECT_EQ(dark, to_hsla(rgba8(196, 181, 253)));
  EXPECT_EQ(light, to_hsla(rgba8(109, 40, 217)));
}

// The lengths must add up for every sample, in plain, formatted and rendered mode, both before and
// during a composition.
TEST_F(InputFixture, RunLengthsAlwaysAddUpToTheText) {
  for (const char* text :
       {"", "plain", "**a** *b* `c` ==d== ~~e~~", "# H\n- [ ] **x**\n", "****", "é**😀**"}) {
    for (Config config : {Config{.formatting = false}, Config{}, rendered}) {
      make(text, config);
      ShapingText s = input().build_runs(base_run());
      EXPECT_EQ(total_len(s), s.text.size()) << text;
      edit([](TextInput& in, Cx& cx) {
        in.replace_and_mark_range(std::nullopt, "か", std::nullopt, cx);
      });
      s = input().build_runs(base_run());
      EXPECT_EQ(total_len(s), s.text.size()) << text;
    }
  }
}

// The Markdown model is rebuilt after typing, undo and clear, so it never describes an older text.
TEST_F(InputFixture, RenderedModelFollowsEveryChange) {
  make("**a**|", rendered);
  EXPECT_EQ(input().markdown_model.display_text, "a");
  type("b");
  EXPECT_EQ(input().markdown_model.display_text, "ab");
  edit([](TextInput& in, Cx& cx) { in.undo(cx); });
  EXPECT_EQ(input().markdown_model.display_text, "a");
  edit([](TextInput& in, Cx& cx) { in.clear(cx); });
  EXPECT_EQ(input().markdown_model, markdown::parse_markdown(""));
}

}  // namespace
}  // namespace vorn::input
