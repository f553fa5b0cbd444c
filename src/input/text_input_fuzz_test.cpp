// A seeded random loop of edits: whatever the order, the input keeps its
// invariants (offsets inside the text and on character boundaries, a current
// markdown model, runs that cover the text).

#include <array>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/unicode.h"
#include "base/utf8.h"
#include "input/actions.h"
#include "input/testing/input_fixture.h"
#include "input/text_input.h"

namespace vorn::input {
namespace {

using namespace std::chrono_literals;
using testing::InputFixture;
using Cx = TextInput::Context;

// Pieces that stress offsets: multi-byte characters, a multi-codepoint grapheme cluster, markers
// and block prefixes, and a lone byte that is not valid UTF-8, so check's is_valid_utf8 assertion
// shows whether inserted text is made valid.
constexpr std::array<std::string_view, 16> kPieces = {"a",  "é",      "😀",    "👨‍👩‍👧",
                                                      "\n", " ",      "*",    "**",
                                                      "==", "~~",     "`",    "# ",
                                                      "- ", "- [x] ", "12. ", "\xff"};
constexpr std::array<std::string_view, 5> kMarkers = {"**", "*", "`", "==", "~~"};
constexpr std::array<std::string_view, 8> kPrefixes = {"# ", "## ", "### ",   "",
                                                       "- ", "1. ", "- [ ] ", "> "};

// Each test calls make to build a fresh input, edit to run code inside its update, and checks the
// result with check.
class TextInputFuzz : public InputFixture {
 protected:
  static testing::Config rendered_config() { return {.rendered = true}; }
  // ASSERT_ failures only return from this helper, so callers test HasFatalFailure or use the
  // assertions' effect through gtest's failure state.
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
    // The model is compared with a fresh parse of the current content, so any edit path that skips
    // the rebuild fails here.
    if (in.rendered_markdown) {
      ASSERT_EQ(in.markdown_model, markdown::parse_markdown(text));
    }
    ASSERT_LE(in.undo_stack.size(), TextInput::kUndoLimit);
    // The runs are built on a default base and must add up to the shaped text's size, whether that
    // is content, display text or placeholder.
    const ShapingText s = in.build_runs(ui::TextRun{});
    std::size_t total = 0;
    for (const ui::TextRun& r : s.runs) total += r.len;
    ASSERT_EQ(total, s.text.size());
    // A caret stop must never move the wrong way, must stay inside the text and must land on a
    // character boundary, in both directions.
    for (bool forward : {false, true}) {
      const std::size_t stop = in.move_offset(in.caret(), forward);
      ASSERT_TRUE(forward ? stop >= in.caret() : stop <= in.caret());
      ASSERT_LE(stop, text.size());
      ASSERT_TRUE(is_char_boundary(text, stop));
    }
  }
};

// The inline style of each byte of a model's display text (-1: plain).
std::vector<int> styles_of(const markdown::MarkdownModel& m) {
  // Bytes outside every run stay -1; where runs overlap, the later run wins; the size guard
  // ignores run ends past the display text.
  std::vector<int> out(m.display_text.size(), -1);
  for (const markdown::StyleRun& r : m.runs)
    for (std::size_t i = r.start; i < r.end && i < out.size(); ++i)
      out[i] = static_cast<int>(r.style);
  return out;
}

// What a rendered Backspace or Delete is expected to leave: the shown text
// without the one character, every other character styled as before. Checked
// where the shown text holds no literal marker or "#" characters and no line
// break goes (these let markers pair anew, or a "# " start a heading, which no
// deletion can prevent).
struct ShownDeletion {
  std::string display;
  std::vector<int> styles;
};
std::optional<ShownDeletion> expected_deletion(const TextInput& in, bool forward) {
  // No expectation without exactly one shown character to delete: rendered mode off, empty text, a
  // selection, or a composition.
  if (!in.rendered_markdown || in.content.empty() || !in.selection.empty() || in.marked_range)
    return std::nullopt;
  const markdown::MarkdownModel& m = in.markdown_model;
  if (m.display_text.find_first_of("*=~`#") != std::string::npos) return std::nullopt;
  // Maps the caret to the display text and takes the grapheme before it (Backspace) or after it
  // (Delete); for display "ab😀" with the caret at the end, d is 6 and Backspace removes bytes 2 to
  // 6.
  const std::size_t d = m.to_display(in.caret());
  const std::size_t d0 = forward ? d : prev_grapheme_boundary(m.display_text, d);
  const std::size_t d1 = forward ? next_grapheme_boundary(m.display_text, d) : d;
  // Removing a line break joins two lines and can change their block structure, so that case is
  // skipped.
  if (m.display_text.substr(d0, d1 - d0).find('\n') != std::string::npos) return std::nullopt;
  ShownDeletion out{m.display_text, styles_of(m)};
  out.display.erase(d0, d1 - d0);
  // The style list is cut at the same byte range, so every remaining byte stays aligned with its
  // expected style.
  out.styles.erase(out.styles.begin() + static_cast<std::ptrdiff_t>(d0),
                   out.styles.begin() + static_cast<std::ptrdiff_t>(d1));
  return out;
}

TEST_F(TextInputFuzz, RandomEditsKeepTheInvariants) {
  // A fixed seed makes every failure reproducible from the reported round, step and op.
  std::mt19937 rng(1216);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int round = 0; round < 6; ++round) {
    // Six rounds mix the flags: rounds 0, 1, 3 and 4 are multi-line, 0, 2 and 4 have formatting,
    // and only 0 and 1 start rendered.
    make("", {.multiline = round % 3 != 2, .formatting = round % 2 == 0, .rendered = round < 2});
    for (int step = 0; step < 1500; ++step) {
      // Ops 0 to 2 all type, so typing takes 3 of the 24 choices; op 23 falls to the default case.
      const std::size_t op = pick(24);
      const std::size_t size = input().content.size();
      // Positions and range ends reach up to two past the byte size, and the range ends may come
      // out unordered, which exercises clamping and ordering.
      const std::size_t at = pick(size + 3);
      const ui::Utf16Range range{pick(size + 3), pick(size + 3)};
      const std::string piece(kPieces[pick(kPieces.size())]);
      // The clipboard is filled before the edit so op 20 pastes the piece twice, for example "**"
      // becomes "****".
      if (op == 20) clipboard().set_from_outside(std::string(piece + piece));
      // The expected deletion is taken from the state before the edit, and only for Backspace and
      // Delete.
      const std::optional<ShownDeletion> deletion =
          op == 3 || op == 4 ? expected_deletion(input(), op == 4) : std::nullopt;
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
            // One composition in four has empty text, which ends the composition.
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
            // Toggles rendered mode; in rounds without formatting it stays off, since rendered
            // mode needs formatting.
            in.set_rendered_markdown(!in.rendered_markdown);
            break;
        }
      });
      // Steps of 0 to 1499 ms fall on either side of the 700 ms undo group interval, so some
      // pushes join a group and others start new steps.
      clock().advance(std::chrono::milliseconds(pick(1500)));
      check();
      if (deletion) {
        EXPECT_EQ(input().markdown_model.display_text, deletion->display);
        EXPECT_EQ(styles_of(input().markdown_model), deletion->styles);
      }
      // Stops at the first failure and reports where it happened, so the remaining steps add no
      // follow-on failures.
      if (HasFatalFailure() || HasNonfatalFailure()) {
        ADD_FAILURE() << "round " << round << " step " << step << " op " << op;
        return;
      }
    }
  }
}

// Notes made of styled and plain words, deleted from at random places.
TEST_F(TextInputFuzz, RenderedDeletionChangesNoOtherCharactersStyle) {
  // Styled spans next to plain words, plus "\n# " so headings appear after the first line too.
  constexpr std::array<std::string_view, 12> kTokens = {
      "ab", "é", "😀", " ", "**bo**", "*it*", "`c`", "==m==", "~~s~~", "**x y**", "\n", "\n# "};
  std::mt19937 rng(2026);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  int checked = 0;
  for (int note = 0; note < 200; ++note) {
    // Every note opens with a heading, so a hidden prefix sits at offset 0.
    std::string text = "# ";
    for (std::size_t k = 0, n = 3 + pick(10); k < n; ++k) text += kTokens[pick(kTokens.size())];
    make("", rendered_config());
    edit([&](TextInput& in, Cx& cx) { in.set_text(text, cx); });
    for (int step = 0; step < 12 && !input().content.empty(); ++step) {
      const bool forward = pick(2) == 1;
      // The caret goes to a random source offset, which may fall inside hidden markers.
      edit([&](TextInput& in, Cx& cx) { in.move_to(pick(in.content.size() + 1), cx); });
      const std::optional<ShownDeletion> deletion = expected_deletion(input(), forward);
      edit([&](TextInput& in, Cx& cx) { forward ? in.delete_forward(cx) : in.backspace(cx); });
      check();
      if (!deletion) continue;
      ++checked;
      ASSERT_EQ(input().markdown_model.display_text, deletion->display) << text;
      ASSERT_EQ(styles_of(input().markdown_model), deletion->styles) << text;
    }
  }
  // Checks that well over a thousand deletions met the conditions for an expectation, so the style
  // assertions actually ran.
  EXPECT_GT(checked, 1000);  // the loop really deletes shown characters
}

TEST(TextInputActions, RegisterUnderTheirFullNamesInOrder) {
  ASSERT_TRUE(register_text_input_actions());
  const std::vector<std::string> names = ui::action_registry().names_in_order();
  // The 23 registered names match the distinct actions of the bindings table, and the registration
  // order is fixed at its first, tenth and last names.
  ASSERT_EQ(names.size(), 23u);
  EXPECT_EQ(names.front(), "text_input::Backspace");
  EXPECT_EQ(names[9], "text_input::ShowCharacterPalette");
  EXPECT_EQ(names.back(), "text_input::Strike");
  EXPECT_EQ(::text_input::CodeSpan().name(), "text_input::CodeSpan");
}

}  // namespace
}  // namespace vorn::input
