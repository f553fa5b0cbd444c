// Undo and redo of a TextInput, with edits timed on the virtual clock.

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input/testing/input_fixture.h"
#include "input/text_input.h"

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::InputFixture;
using ::testing::IsEmpty;
using Cx = TextInput::Context;

class Undo : public InputFixture {
 protected:
  // Every test starts from a freshly made input. Undo and redo go through edit so that they run
  // with a context, like any other edit.
  void SetUp() override { make(); }
  void undo() {
    edit([](TextInput& in, Cx& cx) { in.undo(cx); });
  }
  void redo() {
    edit([](TextInput& in, Cx& cx) { in.redo(cx); });
  }
};

// The second argument to type is the clock advance after each character; 300ms keeps all three
// characters inside one step.
TEST_F(Undo, AQuickBurstIsOneStep) {
  type("abc", 300ms);
  undo();
  EXPECT_EQ(shown(), "|");
  redo();
  EXPECT_EQ(shown(), "abc|");
}

TEST_F(Undo, APauseStartsANewStep) {
  type("a", 1s);
  type("b");
  undo();
  EXPECT_EQ(shown(), "a|");
  undo();
  EXPECT_EQ(shown(), "|");
  events.clear();
  undo();  // nothing left
  EXPECT_EQ(shown(), "|");
  EXPECT_THAT(events, IsEmpty());
}

// Worked example: "a" is typed at 0 and "b" at 699ms, so they group; "c" comes 700ms after "b", so
// it starts a second step. A gap of 700ms or more splits steps.
TEST_F(Undo, TheGroupBoundaryIsSevenHundredMilliseconds) {
  type("a", 699ms);
  type("b", 700ms);
  type("c");
  EXPECT_EQ(input().undo_stack.size(), 2u);  // "" before a+b, "ab" before c
  undo();
  EXPECT_EQ(shown(), "ab|");
}

TEST_F(Undo, ALongBurstStaysOneStepBecauseEachEditRestartsTheClock) {
  // Fifty characters at 600ms each span 30s, but no single gap reaches the boundary, so only one
  // step is recorded.
  type(std::string(50, 'x'), 600ms);  // 30 s of typing
  EXPECT_EQ(input().undo_stack.size(), 1u);
}

TEST_F(Undo, TypingAfterUndoEmptiesTheRedoStack) {
  type("a", 1s);
  type("b", 1s);
  undo();
  type("c");
  EXPECT_TRUE(input().redo_stack.empty());
  events.clear();
  redo();
  EXPECT_EQ(shown(), "ac|");
  EXPECT_THAT(events, IsEmpty());
}

TEST_F(Undo, RedoKeepsTheRestOfTheRedoStack) {
  type("a", 1s);
  type("b", 1s);
  type("c", 1s);
  undo();
  undo();
  redo();
  EXPECT_EQ(shown(), "ab|");
  redo();
  EXPECT_EQ(shown(), "abc|");
  undo();
  EXPECT_EQ(shown(), "ab|");
}

// Two hundred undos reach the state after the first step. A further undo does nothing, so the cap
// held 200 of the 201 steps and dropped the step that began at the empty text.
TEST_F(Undo, TheOldestOfTwoHundredAndOneStepsIsDropped) {
  for (int i = 0; i < 201; ++i) type("x", 1s);
  EXPECT_EQ(input().undo_stack.size(), TextInput::kUndoLimit);
  for (int i = 0; i < 200; ++i) undo();
  EXPECT_EQ(shown(), "x|");  // the state after the first step
  events.clear();
  undo();
  EXPECT_EQ(shown(), "x|");
  EXPECT_THAT(events, IsEmpty());
}

TEST_F(Undo, DeletionGroupsWithTyping) {
  type("abc", 100ms);
  edit([](TextInput& in, Cx& cx) { in.backspace(cx); });
  EXPECT_EQ(shown(), "ab|");
  undo();
  EXPECT_EQ(shown(), "|");
}

TEST_F(Undo, BoldRightAfterTypingJoinsItsStep) {
  type("word", 100ms);
  edit([](TextInput& in, Cx& cx) {
    in.select_all(cx);
    in.toggle_wrap("**", cx);
  });
  EXPECT_EQ(shown(), "**{word|}**");
  type("!");  // after a marker command a new step starts
  // The first undo returns to the state just after the wrap, showing that "!" began its own step.
  undo();
  EXPECT_EQ(shown(), "**{word|}**");
  undo();
  EXPECT_EQ(shown(), "|");
}

TEST_F(Undo, ACommittedCompositionJoinsTheStepBeforeIt) {
  type("a", 1s);
  edit([](TextInput& in, Cx& cx) {
    in.replace_and_mark_range(std::nullopt, "k", std::nullopt, cx);
    // The composition is applied a full second after "a", yet undo clears it together with "a".
    // The marked edits and their commit add no step of their own.
    in.replace_and_mark_range(std::nullopt, "か", std::nullopt, cx);
    in.replace_range(std::nullopt, "か", cx);
  });
  EXPECT_EQ(shown(), "aか|");
  undo();
  EXPECT_EQ(shown(), "|");
  redo();
  EXPECT_EQ(shown(), "aか|");
}

TEST_F(Undo, UndoRestoresTheSelectionAndShowsTheCaret) {
  type("hello", 100ms);
  clock().advance(1s);
  edit([](TextInput& in, Cx& cx) {
    in.move_to(1, cx);
    in.select_to(4, cx);
    in.replace_range(std::nullopt, "", cx);
  });
  EXPECT_EQ(shown(), "h|o");
  clock().advance(2s);
  events.clear();
  undo();
  EXPECT_EQ(shown(), "h{ell|}o");
  EXPECT_EQ(input().last_edit_at, clock().monotonic());
  EXPECT_FALSE(input().last_undo_push_at);
  EXPECT_TRUE(input().follow_caret);
  EXPECT_THAT(events, ElementsAre(TextInputEvent::Changed));
}

TEST_F(Undo, RestoreClampsTheSelectionToTheRestoredText) {
  set("abcdef|");
  edit([](TextInput& in, Cx& cx) {
    in.marked_range = ByteRange{0, 2};
    // "a😀" is five bytes, with the emoji at bytes 1..5. Offset 3 falls inside it and ends up at 1,
    // while 99 is clamped to the length 5. Any marked range is dropped.
    in.restore(UndoSnapshot{SharedText("a😀"), 3, 99}, cx);
  });
  EXPECT_EQ(input().selection, (ByteRange{1, 5}));
  EXPECT_FALSE(input().marked_range);
}

TEST_F(Undo, ARestoredHistoryRecordsTheNextEditAtOnce) {
  type("a", 1s);
  type("b", 100ms);
  undo();
  // Without the reset, "c" would arrive within 700ms of "b" and join the step that undo had just
  // removed.
  type("c", 100ms);  // restore reset the grouping clock: a step of its own
  type("d");
  undo();
  EXPECT_EQ(shown(), "a|");
}

}  // namespace
}  // namespace vorn::input
