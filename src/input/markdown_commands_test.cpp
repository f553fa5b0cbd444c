// Inline markers, block prefixes and rendered mode of a TextInput.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/testing/input_fixture.h"
#include "input/text_input.h"

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using testing::Config;
using ::testing::ElementsAre;
using testing::InputFixture;
using ::testing::IsEmpty;
using Cx = TextInput::Context;

// One table row for the parameterized tests: before and after use the fixture's notation ("ab|c"
// for a caret, "{bc|}" for a selection), argument is the marker or prefix given to the command,
// and name labels the instance.
struct CommandCase {
  std::string name;
  std::string before;
  std::string argument;
  std::string after;
};

// gtest calls PrintTo to print a parameter, so a failing case shows its name rather than a dump of
// its four strings.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class ToggleWrap : public InputFixture, public ::testing::WithParamInterface<CommandCase> {};

// Each row runs exactly one toggle_wrap and expects exactly one Changed event; make clears events
// after set, so set's own changes are not counted.
TEST_P(ToggleWrap, WrapsUnwrapsOrInsertsAPair) {
  const CommandCase& c = GetParam();
  make(c.before);
  edit([&](TextInput& in, Cx& cx) { in.toggle_wrap(c.argument, cx); });
  EXPECT_EQ(shown(), c.after);
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Changed));
}

// The last lambda names each instance after its case, so names must be unique and be valid
// identifiers. Example: "Wrap" on "x {abc|} y" inserts "**" on both sides and shifts the selection
// by 2 bytes so it still covers "abc". "CaretTwiceGetsTwoPairs" shows that a caret between an
// empty pair gets another pair rather than an unwrap.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleWrap,
    ::testing::Values(CommandCase{"CaretGetsAPair", "a|bc", "**", "a**|**bc"},
                      CommandCase{"CaretTwiceGetsTwoPairs", "a**|**bc", "**", "a****|****bc"},
                      CommandCase{"Wrap", "x {abc|} y", "**", "x **{abc|}** y"},
                      CommandCase{"UnwrapOutside", "x **{abc|}** y", "**", "x {abc|} y"},
                      CommandCase{"UnwrapInside", "{**abc**|}", "**", "{abc|}"},
                      CommandCase{"ItalicUnwrapsOneStarOfBold", "{**abc**|}", "*", "{*abc*|}"},
                      CommandCase{"ItalicUnwrapsOutsideBold", "**{a|}**", "*", "*{a|}*"},
                      CommandCase{"ReversedSelectionKeepsItsDirection", "{|ab}", "==", "=={|ab}=="},
                      CommandCase{"CodeAroundEmoji", "{😀|}", "`", "`{😀|}`"},
                      CommandCase{"StrikeUnwrapsAtTheTextEdges", "~~{x|}~~", "~~", "{x|}"}),
    [](const auto& test) { return test.param.name; });

// Without formatting, toggle_wrap is a no-op: the text is unchanged, no event is sent and no undo
// step is pushed.
TEST_F(InputFixture, ToggleWrapNeedsFormatting) {
  make("{abc|}", {.multiline = false, .formatting = false, .newline_on_enter = false});
  edit([](TextInput& in, Cx& cx) { in.toggle_wrap("**", cx); });
  EXPECT_EQ(shown(), "{abc|}");
  EXPECT_THAT(events, IsEmpty());
  EXPECT_TRUE(input().undo_stack.empty());
}

// replace_and_mark_range leaves "k" composing. The toggle commits it (marked_range is cleared) and
// inserts "*|*" after it, yet last_edit_at keeps its value from one second earlier.
TEST_F(InputFixture, ToggleWrapEndsTheCompositionButKeepsTheBlinkPhase) {
  make("ab|");
  edit([](TextInput& in, Cx& cx) {
    in.replace_and_mark_range(std::nullopt, "k", std::nullopt, cx);
  });
  const auto blink = input().last_edit_at;
  clock().advance(1s);
  edit([](TextInput& in, Cx& cx) { in.toggle_wrap("*", cx); });
  EXPECT_FALSE(input().marked_range);
  EXPECT_EQ(input().last_edit_at, blink);
  EXPECT_EQ(shown(), "abk*|*");
}

class SetBlockPrefix : public InputFixture, public ::testing::WithParamInterface<CommandCase> {};

// Every row, including those whose line ends up unchanged, expects one Changed event.
TEST_P(SetBlockPrefix, ReplacesThePrefixOfTheCaretsLine) {
  const CommandCase& c = GetParam();
  make(c.before);
  edit([&](TextInput& in, Cx& cx) { in.set_block_prefix(c.argument, cx); });
  EXPECT_EQ(shown(), c.after);
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Changed));
}

// "NumberedOverNumbered" shows the whole old prefix "12. " is replaced.
// "TitleWithTheCaretInTheOldPrefix" shows a caret inside the removed prefix lands at the start of
// the new one's text, so "#|## x" becomes "|# x" rather than pointing into removed bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetBlockPrefix,
    ::testing::Values(CommandCase{"SubheadingOverHeading", "## Notes|", "### ", "### Notes|"},
                      CommandCase{"BodyOnATickedItem", "- [x] buy milk|", "", "buy milk|"},
                      CommandCase{"BodyOnAPlainLine", "plain|", "", "plain|"},
                      CommandCase{"NumberedOverNumbered", "12. item|", "1. ", "1. item|"},
                      CommandCase{"BulletOverChecklist", "- [ ] task|", "- ", "- task|"},
                      CommandCase{"ChecklistUnticks", "- [x] a|", "- [ ] ", "- [ ] a|"},
                      CommandCase{"TitleWithTheCaretInTheOldPrefix", "#|## x", "# ", "|# x"},
                      CommandCase{"SameAgainLeavesTheLine", "> q|", "> ", "> q|"},
                      CommandCase{"EmptyText", "|", "# ", "# |"},
                      CommandCase{"OnlyTheCaretsLineChanges", "a\n- b|\nc", "> ", "a\n> b|\nc"},
                      CommandCase{"CaretAtALineStart", "a\n|b", "- ", "a\n- |b"},
                      CommandCase{"SelectionCollapsesToTheMovedCaret", "# {ab|}", "### ",
                                  "### ab|"},
                      CommandCase{"CaretAfterTheLastLineBreak", "a\n|", "- [ ] ", "a\n- [ ] |"},
                      CommandCase{"QuoteOverHeading", "# {|T}itle", "> ", "> |Title"}),
    [](const auto& test) { return test.param.name; });

// Unlike toggle_wrap and rendered mode, set_block_prefix still works when formatting is off.
TEST_F(InputFixture, SetBlockPrefixWorksWithoutFormatting) {
  make("x|", {.multiline = false, .formatting = false, .newline_on_enter = false});
  edit([](TextInput& in, Cx& cx) { in.set_block_prefix("# ", cx); });
  EXPECT_EQ(shown(), "# x|");
}

TEST_F(InputFixture, SetBlockPrefixEndsTheComposition) {
  // A composition at the end of a line whose prefix then shrinks would point
  // past the end of the text.
  make("### ab|");
  edit([](TextInput& in, Cx& cx) {
    in.replace_and_mark_range(std::nullopt, "かな", std::nullopt, cx);
    in.set_block_prefix("", cx);
  });
  EXPECT_EQ(input().content, "abかな");
  EXPECT_FALSE(input().marked_range);
  // The follow-up insert at the caret proves the caret was moved back inside the shortened text.
  edit([](TextInput& in, Cx& cx) { in.replace_range(std::nullopt, "!", cx); });
  EXPECT_EQ(shown(), "abかな!|");
}

// Five keystrokes 100ms apart merge into one undo step, and the prefix command adds a second even
// though the line is unchanged. Clearing last_undo_push_at makes the next "!" start a third step
// instead of merging.
TEST_F(InputFixture, SetBlockPrefixIsAStepOfItsOwnEvenOnAnUnchangedLine) {
  make();
  type("plain", 100ms);
  clock().advance(1s);
  edit([](TextInput& in, Cx& cx) { in.set_block_prefix("", cx); });
  EXPECT_EQ(input().undo_stack.size(), 2u);
  EXPECT_FALSE(input().last_undo_push_at);
  type("!");
  EXPECT_EQ(input().undo_stack.size(), 3u);
}

// Rendered mode is refused without formatting. With formatting, display_text drops the "**"
// markers without any event, and switching back shows the raw "**a**" in build_runs.
TEST_F(InputFixture, RenderedModeNeedsFormatting) {
  make("**a**|", {.multiline = false, .formatting = false, .newline_on_enter = false});
  edit([](TextInput& in, Cx&) { in.set_rendered_markdown(true); });
  EXPECT_FALSE(input().rendered_markdown);

  make("**a**|");
  edit([](TextInput& in, Cx&) { in.set_rendered_markdown(true); });
  EXPECT_TRUE(input().rendered_markdown);
  EXPECT_EQ(input().markdown_model.display_text, "a");
  EXPECT_THAT(events, IsEmpty());
  edit([](TextInput& in, Cx&) { in.set_rendered_markdown(false); });
  EXPECT_FALSE(input().rendered_markdown);
  EXPECT_EQ(input().build_runs(ui::TextRun{}).text, "**a**");
}

// After each command, the rendered model is rebuilt. The bold run spans bytes 0 to 2 of the
// display text "ab", and "## " gives heading level 2.
TEST_F(InputFixture, MarkerAndPrefixCommandsKeepTheRenderedModelCurrent) {
  make("{ab|}", {.rendered = true});
  edit([](TextInput& in, Cx& cx) { in.toggle_wrap("**", cx); });
  EXPECT_EQ(input().markdown_model.display_text, "ab");
  EXPECT_THAT(input().markdown_model.runs,
              ElementsAre(markdown::StyleRun{0, 2, markdown::InlineStyle::Bold}));
  edit([](TextInput& in, Cx& cx) { in.set_block_prefix("## ", cx); });
  EXPECT_EQ(input().markdown_model.heading_levels, (std::vector<std::uint8_t>{2}));
}

}  // namespace
}  // namespace vorn::input
