// A seeded random loop of edits: whatever the order, the input keeps its
// invariants (offsets inside the text and on character boundaries, a current
// markdown model, runs that cover the text).

#include <array>
#include <numeric>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "input/actions.h"
#include "input/testing/input_fixture.h"
#include "input/text_input.h"

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using testing::InputFixture;
using Cx = TextInput::Context;

constexpr std::array<std::string_view, 16> kPieces = {"a",  "é",      "😀",    "👨‍👩‍👧",
                                                      "\n", " ",      "*",    "**",
                                                      "==", "~~",     "`",    "# ",
                                                      "- ", "- [x] ", "12. ", "\xff"};
constexpr std::array<std::string_view, 5> kMarkers = {"**", "*", "`", "==", "~~"};
constexpr std::array<std::string_view, 8> kPrefixes = {"# ", "## ", "### ",   "",
                                                       "- ", "1. ", "- [ ] ", "> "};

class TextInputFuzz : public InputFixture {
 protected:
  void check() {
    const TextInput& in = input();
    const std::string_view text = in.content;
    ASSERT_TRUE(is_valid_utf8(text));
    ASSERT_LE(in.selection.start, in.selection.end);
    ASSERT_LE(in.selection.end, text.size());
    ASSERT_TRUE(is_char_boundary(text, in.selection.start));
    ASSERT_TRUE(is_char_boundary(text, in.selection.end));
    if (in.marked_range) {
      ASSERT_LE(in.marked_range->start, in.marked_range->end);
      ASSERT_LE(in.marked_range->end, text.size());
      ASSERT_TRUE(is_char_boundary(text, in.marked_range->start));
      ASSERT_TRUE(is_char_boundary(text, in.marked_range->end));
    }
    if (in.rendered_markdown) {
      ASSERT_EQ(in.markdown_model, markdown::parse_markdown(text));
    }
    ASSERT_LE(in.undo_stack.size(), TextInput::kUndoLimit);
    const ShapingText s = in.build_runs(ui::TextRun{});
    std::size_t total = 0;
    for (const ui::TextRun& r : s.runs) total += r.len;
    ASSERT_EQ(total, s.text.size());
    for (bool forward : {false, true}) {
      const std::size_t stop = in.move_offset(in.caret(), forward);
      ASSERT_TRUE(forward ? stop >= in.caret() : stop <= in.caret());
      ASSERT_LE(stop, text.size());
      ASSERT_TRUE(is_char_boundary(text, stop));
    }
  }
};

TEST_F(TextInputFuzz, RandomEditsKeepTheInvariants) {
  std::mt19937 rng(1216);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 6; ++round) {
    make("", {.multiline = round % 3 != 2, .formatting = round % 2 == 0, .rendered = round < 2});
    for (int step = 0; step < 1500; ++step) {
      const std::size_t op = pick(24);
      const std::size_t size = input().content.size();
      const std::size_t at = pick(size + 3);
      const ui::Utf16Range range{pick(size + 3), pick(size + 3)};
      const std::string piece(kPieces[pick(kPieces.size())]);
      if (op == 20) clipboard().set_from_outside(std::string(piece + piece));
      edit([&](TextInput& in, Cx& cx) {
        switch (op) {
          case 0:
          case 1:
          case 2:
            in.replace_range(std::nullopt, piece, cx);
            break;
          case 3:
            in.backspace(cx);
            break;
          case 4:
            in.delete_forward(cx);
            break;
          case 5:
            in.left(cx);
            break;
          case 6:
            in.right(cx);
            break;
          case 7:
            in.select_left(cx);
            break;
          case 8:
            in.select_right(cx);
            break;
          case 9:
            in.move_to(at, cx);
            break;
          case 10:
            in.select_to(at, cx);
            break;
          case 11:
            in.replace_range(range, piece, cx);
            break;
          case 12:
            in.replace_and_mark_range(std::nullopt, piece, range, cx);
            break;
          case 13:
            in.replace_and_mark_range(range, pick(4) == 0 ? "" : piece, std::nullopt, cx);
            break;
          case 14:
            in.unmark_text();
            break;
          case 15:
            in.toggle_wrap(kMarkers[pick(kMarkers.size())], cx);
            break;
          case 16:
            in.set_block_prefix(kPrefixes[pick(kPrefixes.size())], cx);
            break;
          case 17:
            in.submit(cx);
            break;
          case 18:
            in.undo(cx);
            break;
          case 19:
            in.redo(cx);
            break;
          case 20:
            in.paste(cx);
            break;
          case 21:
            in.cut(cx);
            break;
          case 22:
            in.select_all(cx);
            break;
          default:
            in.set_rendered_markdown(!in.rendered_markdown);
            break;
        }
      });
      clock().advance(std::chrono::milliseconds(pick(1500)));
      check();
      if (HasFatalFailure()) {
        ADD_FAILURE() << "round " << round << " step " << step << " op " << op;
        return;
      }
    }
  }
}

TEST(TextInputActions, RegisterUnderTheirFullNamesInOrder) {
  ASSERT_TRUE(register_text_input_actions());
  const std::vector<std::string> names = ui::action_registry().names_in_order();
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "text_input::Backspace");
  EXPECT_EQ(names[9], "text_input::ShowCharacterPalette");
  EXPECT_EQ(names.back(), "text_input::Strike");
  EXPECT_EQ(::text_input::CodeSpan().name(), "text_input::CodeSpan");
}

}  // namespace
}  // namespace vorn::input
