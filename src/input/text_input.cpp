/*
 * Implements TextInput's editing model over a UTF-8 byte buffer: owner operations, key actions,
 * clipboard, undo and redo, platform composition, and the text runs handed to the shaper. Every
 * change of content goes through set_content, which rebuilds the markdown model in rendered mode,
 * and each edit then calls changed(), which checks the invariants, emits Changed and notifies.
 * Offsets are byte offsets that clamp_offset keeps on character boundaries; the platform's UTF-16
 * offsets are converted at the edges by to_utf16_range and from_utf16_range. In rendered markdown
 * mode, caret moves and single-character deletes work on the display text and are mapped back to
 * source offsets through markdown_model.
 */
#include "input/text_input.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <initializer_list>
#include <limits>
#include <ranges>
#include <system_error>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::input {

namespace {

using markdown::InlineSpan;
using markdown::InlineStyle;
using markdown::StyleRun;

// `text` as valid UTF-8. Text from outside (the platform, stored notes)
// reaches the input too, and a bad sequence would put offsets inside a
// character; `storage` keeps the repaired copy.
std::string_view valid_utf8(std::string_view text, std::string& storage) {
  // Valid text comes back as the same view, and storage is left untouched.
  if (is_valid_utf8(text)) return text;
  storage = utf8_lossy(text);
  return storage;
}

// UTF-16 units of the characters of valid UTF-8 `text` that begin before
// `offset`, counted by bytes (the platform asks on every frame): each lead
// byte is one unit, and a four-byte lead one more.
std::size_t utf16_of_byte(std::string_view text, std::size_t offset) {
  // Example: "aé" followed by a four-byte emoji is 7 bytes; offset 3 gives 2 units and offset 7
  // gives 1 + 1 + 2 = 4. Offsets past the end count the whole text.
  std::size_t units = 0;
  for (const char ch : text.substr(0, std::min(offset, text.size()))) {
    const auto b = static_cast<unsigned char>(ch);
    units += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
  }
  return units;
}

// The byte offset of the first character of valid UTF-8 `text` at or after
// UTF-16 offset `units`.
std::size_t byte_of_utf16(std::string_view text, std::size_t units) {
  std::size_t u = 0;
  std::size_t i = 0;
  // Steps whole characters by their lead byte; a four-byte character counts 2 units, so an offset
  // that falls between them lands after the character: for an emoji followed by "b", unit 1 gives
  // byte 4. The min keeps a truncated final sequence inside the text.
  while (i < text.size() && u < units) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    u += len == 4 ? 2 : 1;
    i = std::min(i + len, text.size());
  }
  return i;
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of a numbered prefix ("12. ") at the start of `text`; 0 when there is none.
std::size_t numbered_prefix_len(std::string_view text) {
  // "12. x" gives 2 digits followed by ". ", so 4; "12." or "x" gives 0.
  std::size_t n = 0;
  while (n < text.size() && is_ascii_digit(text[n])) ++n;
  return n > 0 && text.substr(n).starts_with(". ") ? n + 2 : 0;
}

// A list item recognised at the start of a line: the bytes of its marker and
// the marker the next item starts with.
struct ListItem {
  std::size_t marker_len = 0;
  std::string continuation;
};

std::optional<ListItem> list_item_of(std::string_view head) {
  // The checkbox forms are tested before "- ", which would also match them with a 2-byte marker; a
  // checked item continues as an unchecked one.
  if (head.starts_with("- [ ] ") || head.starts_with("- [x] ")) return ListItem{6, "- [ ] "};
  if (head.starts_with("- ")) return ListItem{2, "- "};
  if (head.starts_with("> ")) return ListItem{2, "> "};
  if (std::size_t len = numbered_prefix_len(head); len > 0) {
    const std::size_t digits = len - 2;
    std::uint64_t value = 0;
    // from_chars reports an error for digits that do not fit in 64 bits, leaving next at 1; "9. "
    // continues as "10. ".
    auto [end, ec] = std::from_chars(head.data(), head.data() + digits, value);
    // Digits that do not fit, and a number that cannot grow, start again at 1.
    std::uint64_t next = 1;
    if (ec == std::errc{} && value < std::numeric_limits<std::uint64_t>::max()) next = value + 1;
    return ListItem{len, std::to_string(next) + ". "};
  }
  return std::nullopt;
}

// Length of the block prefix the line starts with, tried in a fixed order; 0 for none.
std::size_t block_prefix_len(std::string_view line) {
  // The order matters where one prefix starts another: both checkbox forms also start with "- ".
  for (std::string_view p : {"- [ ] ", "- [x] ", "### ", "## ", "# ", "- ", "> "}) {
    if (line.starts_with(p)) return p.size();
  }
  return numbered_prefix_len(line);
}

// Start of the line holding `offset`: just after the last "\n" before it.
std::size_t line_start_of(std::string_view text, std::size_t offset) {
  // Example: in "ab\ncd", offset 4 finds the newline at 2 and gives 3.
  const std::size_t nl = text.substr(0, offset).rfind('\n');
  return nl == std::string_view::npos ? 0 : nl + 1;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts) out.append(p);
  return out;
}

Hsla placeholder_colour() {
  return themed_colour(rgba8(119, 119, 124), rgba8(154, 154, 154));
}
Hsla syntax_marker_colour() {
  return themed_colour(rgba8(60, 60, 67, 89), rgba8(255, 255, 255, 77));
}

// Zero-length runs are dropped later by push_run, so callers may pass 0.
ui::TextRun plain_run(const ui::TextRun& base, std::size_t len) {
  ui::TextRun run = base;
  run.len = len;
  return run;
}

ui::TextRun styled_run(const ui::TextRun& base, InlineStyle style, std::size_t len) {
  ui::TextRun run = plain_run(base, len);
  switch (style) {
    case InlineStyle::Bold:
      run.font.weight = ui::FontWeight{700};
      break;
    case InlineStyle::Italic:
      run.font.italic = true;
      break;
    case InlineStyle::Code:
      run.colour = themed_colour(rgba8(109, 40, 217), rgba8(196, 181, 253));
      run.background = themed_colour(rgba8(124, 58, 237, 34), rgba8(167, 139, 250, 46));
      break;
    case InlineStyle::Mark:
      run.background = mark_highlight_colour();
      break;
    case InlineStyle::Strike:
      // The strike line takes the run's own colour.
      run.strikethrough = ui::Decoration{.thickness = 1.0f, .colour = run.colour};
      break;
  }
  return run;
}

void push_run(std::vector<ui::TextRun>& runs, ui::TextRun run) {
  // The shaper never receives an empty run.
  if (run.len > 0) runs.push_back(std::move(run));
}

}  // namespace

// --- Construction and owner operations ------------------------------------------------

TextInput::TextInput(std::string_view placeholder_text, Context& cx)
    : last_edit_at(cx.app().clock().monotonic()), focus_handle(cx.focus_handle()) {
  // Bad bytes in the placeholder become replacement characters before it is stored.
  std::string storage;
  placeholder = SharedText(valid_utf8(placeholder_text, storage));
}

TextInput TextInput::with_placeholder(std::string placeholder, Context& cx) {
  return TextInput(placeholder, cx);
}

void TextInput::set_text(std::string text, Context& cx) {
  std::string storage;
  set_content(SharedText(valid_utf8(text, storage)));
  // New text starts a fresh history: undo and redo are both emptied, and the caret goes to the
  // end.
  undo_stack.clear();
  redo_stack.clear();
  last_undo_push_at.reset();
  selection = {content.size(), content.size()};
  marked_range.reset();
  scroll_offset = 0;
  single_line_layout.reset();
  follow_caret = true;
  changed(cx);
}

void TextInput::set_placeholder(std::string text, Context& cx) {
  std::string storage;
  placeholder = SharedText(valid_utf8(text, storage));
  cx.notify();
}

void TextInput::clear(Context& cx) {
  set_content(SharedText());
  selection_reversed = false;
  marked_range.reset();
  selection = {0, 0};
  scroll_offset = 0;
  single_line_layout.reset();
  follow_caret = true;
  changed(cx);
}

void TextInput::set_rendered_markdown(bool on) {
  // Rendered mode requires formatting; the model is rebuilt at once so display text matches the
  // current content. Turning it off leaves the old model in place, but every reader checks
  // rendered_markdown first.
  rendered_markdown = formatting && on;
  if (rendered_markdown) rebuild_model();
}

void TextInput::set_block_prefix(std::string_view prefix_text, Context& cx) {
  std::string storage;
  const std::string_view prefix = valid_utf8(prefix_text, storage);
  push_undo(cx);
  // Resetting the group time makes this edit its own undo step, so typing straight after it is not
  // merged into it.
  last_undo_push_at.reset();

  const std::string_view text = content;
  const std::size_t at = clamp_offset(caret());
  const std::size_t line_start = line_start_of(text, at);
  const std::size_t nl = text.find('\n', line_start);
  const std::size_t line_end = nl == std::string_view::npos ? text.size() : nl;
  const std::string_view line = text.substr(line_start, line_end - line_start);

  // Any existing block prefix is replaced, not added to: with line "## Title" and prefix "# ", the
  // new line is "# Title", delta is -1 and a caret at 5 moves to 4.
  const std::string new_line = joined({prefix, line.substr(block_prefix_len(line))});
  std::string next = joined({text.substr(0, line_start), new_line, text.substr(line_end)});
  // The shift is signed: a shorter prefix moves the caret left.
  const auto delta =
      static_cast<std::ptrdiff_t>(new_line.size()) - static_cast<std::ptrdiff_t>(line.size());
  // The lower bound keeps a caret inside a removed prefix on its own line: "## Title" with the
  // caret at 1 and an empty prefix gives 1 - 3 = -2, clamped to line_start.
  const auto moved =
      std::clamp(static_cast<std::ptrdiff_t>(at) + delta, static_cast<std::ptrdiff_t>(line_start),
                 static_cast<std::ptrdiff_t>(next.size()));
  set_content(SharedText(next));
  const std::size_t new_caret = clamp_offset(static_cast<std::size_t>(moved));
  selection = {new_caret, new_caret};
  // A composition would now point at other text, or past the end.
  marked_range.reset();
  follow_caret = true;
  changed(cx);
}

void TextInput::toggle_wrap(std::string_view marker_text, Context& cx) {
  if (!formatting) return;
  std::string storage;
  const std::string_view marker = valid_utf8(marker_text, storage);
  push_undo(cx);
  last_undo_push_at.reset();

  const std::string_view t = content;
  const std::size_t m = marker.size();
  const std::size_t s = selection.start;
  const std::size_t e = selection.end;
  std::string next;
  ByteRange selected;
  // Three cases for a selection: it already includes the markers, which are removed; the markers
  // sit just outside it, and they are removed; or it is wrapped. For "a**b**c" with "b" selected
  // ({3, 4}) and marker "**", the second case gives "abc" with {1, 2} selected.
  if (s < e) {
    const std::string_view inner = t.substr(s, e - s);
    if (inner.size() >= 2 * m && inner.starts_with(marker) && inner.ends_with(marker)) {
      next = joined({t.substr(0, s), inner.substr(m, inner.size() - 2 * m), t.substr(e)});
      selected = {s, s + inner.size() - 2 * m};
    } else if (s >= m && t.substr(s - m, m) == marker && t.substr(e).starts_with(marker)) {
      next = joined({t.substr(0, s - m), inner, t.substr(e + m)});
      selected = {s - m, e - m};
    } else {
      next = joined({t.substr(0, s), marker, inner, marker, t.substr(e)});
      selected = {s + m, e + m};
    }
  } else {
    // A collapsed selection gets an empty pair with the caret between the markers.
    next = joined({t.substr(0, s), marker, marker, t.substr(s)});
    selected = {s + m, s + m};
  }
  set_content(SharedText(next));
  selection = selected;
  marked_range.reset();
  follow_caret = true;
  changed(cx);
}

// --- Editing --------------------------------------------------------------------------

void TextInput::backspace(Context& cx) {
  // In rendered mode the shown character is deleted first; otherwise the selection is extended one
  // grapheme and deleted, and at offset 0 nothing happens and no undo step is pushed.
  if (delete_shown_character(false, cx)) return;
  if (selection.empty()) {
    const std::size_t target = move_offset(caret(), false);
    if (target == caret()) return;
    select_to(target, cx);
  }
  replace_range(std::nullopt, "", cx);
}

void TextInput::delete_forward(Context& cx) {
  if (delete_shown_character(true, cx)) return;
  if (selection.empty()) {
    const std::size_t target = move_offset(caret(), true);
    if (target == caret()) return;
    select_to(target, cx);
  }
  replace_range(std::nullopt, "", cx);
}

void TextInput::left(Context& cx) {
  // A selection collapses to its start instead of moving.
  move_to(selection.empty() ? move_offset(caret(), false) : selection.start, cx);
}

void TextInput::right(Context& cx) {
  move_to(selection.empty() ? move_offset(selection.end, true) : selection.end, cx);
}

void TextInput::select_left(Context& cx) {
  select_to(move_offset(caret(), false), cx);
}

void TextInput::select_right(Context& cx) {
  select_to(move_offset(caret(), true), cx);
}

void TextInput::select_all(Context& cx) {
  move_to(0, cx);
  // Whatever the direction flag, select_to swaps the ends if needed, so the result is always {0,
  // size}.
  select_to(content.size(), cx);
}

void TextInput::home(Context& cx) {
  move_to(0, cx);
}

void TextInput::end(Context& cx) {
  move_to(content.size(), cx);
}

void TextInput::copy(Context& cx) {
  if (selection.empty()) return;
  // A failed write leaves the clipboard as it was; there is nothing to undo.
  (void)cx.app().clipboard().write(
      std::string(content.view().substr(selection.start, selection.size())));
}

void TextInput::cut(Context& cx) {
  if (selection.empty()) return;
  // The text goes only once it is safely on the clipboard.
  auto written = cx.app().clipboard().write(
      std::string(content.view().substr(selection.start, selection.size())));
  // A failed write leaves both the clipboard and the text unchanged.
  if (!written) return;
  replace_range(std::nullopt, "", cx);
}

void TextInput::paste(Context& cx) {
  const std::optional<ui::ClipboardItem> item = cx.app().clipboard().read();
  if (!item) return;
  const std::optional<std::string> raw = ui::clipboard_text(*item);
  // An empty clipboard text changes nothing and pushes no undo step.
  if (!raw || raw->empty()) return;
  // Another program's bytes: each bad sequence becomes U+FFFD.
  std::string text = utf8_lossy(*raw);
  // A single-line input takes pasted newlines as spaces.
  if (!multiline) std::replace(text.begin(), text.end(), '\n', ' ');
  replace_range(std::nullopt, text, cx);
}

void TextInput::submit(Context& cx) {
  if (!newline_on_enter) {
    cx.emit(TextInputEvent::Submit);
    return;
  }
  // With newline_on_enter, a list line continues: only the text from line start to the caret is
  // checked, so "3. item" with the caret at its end inserts "\n4. ".
  const std::string_view text = content;
  const std::size_t at = clamp_offset(caret());
  const std::size_t line_start = line_start_of(text, at);
  const std::string_view head = text.substr(line_start, at - line_start);
  if (std::optional<ListItem> item = list_item_of(head)) {
    if (is_blank(head.substr(item->marker_len))) {
      // An empty item ends the list: its marker goes and no line break comes.
      replace_range(to_utf16_range({line_start, at}), "", cx);
    } else {
      replace_range(std::nullopt, "\n" + item->continuation, cx);
    }
    return;
  }
  replace_range(std::nullopt, "\n", cx);
}

void TextInput::insert_newline(Context& cx) {
  // Does nothing in a single-line input.
  if (multiline) replace_range(std::nullopt, "\n", cx);
}

void TextInput::undo(Context& cx) {
  if (undo_stack.empty()) return;
  UndoSnapshot snapshot = std::move(undo_stack.back());
  undo_stack.pop_back();
  // The current state goes to redo before the snapshot is restored, so redo can return to it.
  redo_stack.push_back({content, selection.start, selection.end});
  restore(snapshot, cx);
}

void TextInput::redo(Context& cx) {
  if (redo_stack.empty()) return;
  UndoSnapshot snapshot = std::move(redo_stack.back());
  redo_stack.pop_back();
  // Straight onto the undo stack: no grouping, and the rest of the redo stack stays.
  undo_stack.push_back({content, selection.start, selection.end});
  restore(snapshot, cx);
}

void TextInput::cancel(Context& cx) {
  cx.emit(TextInputEvent::Cancel);
}

// --- Shared operations -----------------------------------------------------------------

std::size_t TextInput::move_offset(std::size_t offset, bool forward) const {
  offset = clamp_offset(offset);
  if (rendered_markdown && !content.empty()) {
    // Moves by graphemes of the shown text, so one step crosses hidden markers as well.
    const std::string_view shown = markdown_model.display_text;
    const std::size_t d = markdown_model.to_display(offset);
    const std::size_t stop =
        forward ? next_grapheme_boundary(shown, d) : prev_grapheme_boundary(shown, d);
    // In hidden markers at either end the mapped stop can fall behind the
    // caret ("**ab**" with the caret at 6 maps forward to 4): a move never
    // goes backwards, so Delete at the end and Backspace at 0 change nothing.
    const std::size_t to = markdown_model.to_source(stop);
    return forward ? std::max(to, offset) : std::min(to, offset);
  }
  return forward ? next_grapheme_boundary(content, offset)
                 : prev_grapheme_boundary(content, offset);
}

void TextInput::move_to(std::size_t offset, Context& cx) {
  offset = clamp_offset(offset);
  selection = {offset, offset};
  follow_caret = true;
  // A caret move also records the time of the last edit.
  last_edit_at = cx.app().clock().monotonic();
  cx.notify();
}

void TextInput::select_to(std::size_t offset, Context& cx) {
  offset = clamp_offset(offset);
  // Only the active end moves: start when reversed, otherwise end. From {5, 5} forward,
  // select_to(3) sets end to 3, then the swap gives {3, 5} reversed; select_to(7) then sets start,
  // giving {5, 7} forward.
  if (selection_reversed) {
    selection.start = offset;
  } else {
    selection.end = offset;
  }
  if (selection.end < selection.start) {
    std::swap(selection.start, selection.end);
    selection_reversed = !selection_reversed;
  }
  cx.notify();
}

void TextInput::replace_range(std::optional<ui::Utf16Range> range, std::string_view text_in,
                              Context& cx) {
  // A copy: the text may be a view into content, which the splice replaces.
  std::string text(text_in);
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
  ByteRange target;
  bool record = true;
  // The target is the platform's explicit range, else the composition, else the selection. An
  // explicit range records an undo step only when no composition is active.
  if (range) {
    target = from_utf16_range(*range);
    record = !marked_range;
  } else if (marked_range) {
    target = *marked_range;
    record = false;  // committing a composition joins the step before it
  } else {
    target = selection;
  }
  // Typed at the visible start of a heading, text goes after its hidden "# ".
  target = past_hidden_prefix(target);
  // The snapshot is taken before the splice, so undo returns the text as it was before this edit.
  if (record) push_undo(cx);
  splice(target, text);
  // The caret lands after the inserted text: target {2, 5} with "xy" puts it at 4.
  const std::size_t caret_at = target.start + text.size();
  selection = {caret_at, caret_at};
  marked_range.reset();
  follow_caret = true;
  last_edit_at = cx.app().clock().monotonic();
  changed(cx);
}

void TextInput::replace_and_mark_range(std::optional<ui::Utf16Range> range,
                                       std::string_view text_in,
                                       std::optional<ui::Utf16Range> selected, Context& cx) {
  std::string text(text_in);
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
  // Composition edits never push an undo step; the step is recorded when replace_range commits the
  // text.
  const ByteRange target = past_hidden_prefix(range          ? from_utf16_range(*range)
                                              : marked_range ? *marked_range
                                                             : selection);
  ByteRange new_selection{target.start + text.size(), target.start + text.size()};
  if (selected) {
    // Relative to the new text, and kept inside it whatever the platform sends.
    std::size_t a = target.start + byte_of_utf16(text, selected->start);
    std::size_t b = target.start + byte_of_utf16(text, selected->end);
    if (b < a) std::swap(a, b);
    new_selection = {a, b};
  }
  splice(target, text);
  marked_range.reset();
  // Empty text ends the composition; otherwise the marked range covers exactly the inserted bytes.
  if (!text.empty()) marked_range = ByteRange{target.start, target.start + text.size()};
  selection = new_selection;
  follow_caret = true;
  changed(cx);
}

// Every edit empties redo. An edit within kUndoGroupInterval of the previous push joins its group
// and adds no snapshot, and since the time is updated even then, a run of quick edits stays one
// step. Past kUndoLimit the oldest snapshot is dropped.
void TextInput::push_undo(Context& cx) {
  redo_stack.clear();
  const std::chrono::nanoseconds now = cx.app().clock().monotonic();
  bool joins_group = false;
  if (last_undo_push_at) {
    // Whole milliseconds, truncated; a clock reading before the last push counts as 0.
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(now - *last_undo_push_at, std::chrono::nanoseconds{0}));
    joins_group = since < kUndoGroupInterval && !undo_stack.empty();
  }
  last_undo_push_at = now;
  if (joins_group) return;
  undo_stack.push_back({content, selection.start, selection.end});
  if (undo_stack.size() > kUndoLimit) undo_stack.erase(undo_stack.begin());
}

void TextInput::restore(const UndoSnapshot& snapshot, Context& cx) {
  set_content(snapshot.content);
  // Offsets are clamped against the restored content, and the composition is dropped.
  std::size_t a = clamp_offset(snapshot.selection_start);
  std::size_t b = clamp_offset(snapshot.selection_end);
  if (b < a) std::swap(a, b);
  selection = {a, b};
  marked_range.reset();
  // The next edit after an undo or redo always starts a new group.
  last_undo_push_at.reset();
  follow_caret = true;
  last_edit_at = cx.app().clock().monotonic();
  changed(cx);
}

ShapingText TextInput::build_runs(const ui::TextRun& base) const {
  ShapingText out;
  build_runs_into(base, out);
  return out;
}

void TextInput::build_runs_into(const ui::TextRun& base, ShapingText& out) const {
  out.runs.clear();
  // Four cases, tried in order: placeholder when empty, rendered markdown, visible syntax, then
  // composition or plain text. A composition turns off both markdown styles, so runs line up with
  // the source bytes being composed.
  if (content.empty()) {
    out.text = placeholder;
    ui::TextRun run = plain_run(base, placeholder.size());
    run.colour = placeholder_colour();
    out.runs.push_back(std::move(run));
    return;
  }

  if (rendered_markdown && !marked_range) {
    out.text = display_text_;
    std::size_t pos = 0;
    for (const StyleRun& styled : markdown_model.runs) {
      if (styled.start > pos) push_run(out.runs, plain_run(base, styled.start - pos));
      // A run whose end is not past its start gets length 0 and is dropped.
      const std::size_t len = styled.end > styled.start ? styled.end - styled.start : 0;
      push_run(out.runs, styled_run(base, styled.style, len));
      // max keeps pos from moving backwards when runs overlap.
      pos = std::max(pos, styled.end);
    }
    if (pos < out.text.size()) push_run(out.runs, plain_run(base, out.text.size() - pos));
    return;
  }

  out.text = content;
  if (formatting && !marked_range) {
    const std::vector<InlineSpan> spans = markdown::parse_inline_spans(content);
    if (!spans.empty()) {
      ui::TextRun marker = base;
      // Markers keep the base run's style but are shown in the dimmed marker colour.
      marker.colour = syntax_marker_colour();
      std::size_t pos = 0;
      for (const InlineSpan& span : spans) {
        if (span.open.start > pos) push_run(out.runs, plain_run(base, span.open.start - pos));
        push_run(out.runs, plain_run(marker, span.open.size()));
        push_run(out.runs, styled_run(base, span.style, span.content.size()));
        push_run(out.runs, plain_run(marker, span.close.size()));
        pos = span.close.end;
      }
      if (pos < content.size()) push_run(out.runs, plain_run(base, content.size() - pos));
      return;
    }
  }

  if (marked_range) {
    // The composition shows the source text, its syntax included, underlined.
    ui::TextRun marked = plain_run(base, marked_range->size());
    marked.underline = ui::Decoration{.thickness = 1.0f, .colour = base.colour};
    push_run(out.runs, plain_run(base, marked_range->start));
    push_run(out.runs, std::move(marked));
    push_run(out.runs, plain_run(base, content.size() - marked_range->end));
    return;
  }
  out.runs.push_back(plain_run(base, content.size()));
}

ui::Utf16Range TextInput::to_utf16_range(ByteRange range) const {
  return {utf16_of_byte(content, range.start), utf16_of_byte(content, range.end)};
}

ByteRange TextInput::from_utf16_range(ui::Utf16Range range) const {
  std::size_t a = byte_of_utf16(content, range.start);
  std::size_t b = byte_of_utf16(content, range.end);
  // A platform may send the ends reversed.
  if (b < a) std::swap(a, b);
  return {a, b};
}

// --- Private ------------------------------------------------------------------------------

bool TextInput::delete_shown_character(bool forward, Context& cx) {
  // Applies only in rendered mode with a collapsed selection, no composition and some content. A
  // true result means the key was handled, even when nothing changed.
  if (!rendered_markdown || content.empty() || !selection.empty() || marked_range) return false;
  const std::string_view shown = markdown_model.display_text;
  const std::size_t d = markdown_model.to_display(clamp_offset(caret()));
  const std::size_t d0 = forward ? d : prev_grapheme_boundary(shown, d);
  const std::size_t d1 = forward ? next_grapheme_boundary(shown, d) : d;
  // Nothing shown on that side: the edit does nothing (hidden markers stay).
  if (d0 >= d1) return true;

  // The source bytes of the shown character, one piece per segment it spans.
  std::vector<ByteRange> gone;
  // A shown character can span several display-to-source segments; each overlap adds one source
  // range.
  for (const markdown::OffsetSegment& seg : markdown_model.segments) {
    const std::size_t a = std::max(d0, seg.display_start);
    const std::size_t b = std::min(d1, seg.display_start + seg.len);
    if (a < b)
      gone.push_back(
          {seg.source_start + (a - seg.display_start), seg.source_start + (b - seg.display_start)});
  }
  if (gone.empty()) return true;
  // Delete leaves the caret where it was; Backspace takes it to where the character began.
  const std::size_t caret_source = forward ? clamp_offset(caret()) : gone.front().start;
  // A span whose whole content goes takes its markers with it.
  for (const InlineSpan& span : markdown::parse_inline_spans(content)) {
    // A span counts as emptied when every one of its content bytes lies in a deleted range.
    const bool emptied = std::ranges::all_of(
        std::views::iota(span.content.start, span.content.end), [&](std::size_t i) {
          return std::ranges::any_of(gone, [i](ByteRange r) { return i >= r.start && i < r.end; });
        });
    if (emptied) {
      gone.push_back({span.open.start, span.open.end});
      gone.push_back({span.close.start, span.close.end});
    }
  }
  // Sorted so the loop below copies left to right; overlapping ranges are trimmed by starting at
  // max(r.start, at).
  std::ranges::sort(gone, {}, &ByteRange::start);

  const std::string_view old = content;
  std::string next;
  next.reserve(old.size());
  std::size_t at = 0;
  std::size_t removed_before_caret = 0;
  for (ByteRange r : gone) {
    const std::size_t start = std::max(r.start, at);
    if (start >= r.end) continue;
    next.append(old.substr(at, start - at));
    // Only ranges ending at or before the caret shift it. Example: Backspace after "**a**" (caret
    // 5): "a" is {2, 3}, the caret source becomes 2, the span's markers {0, 2} and {3, 5} join,
    // only {0, 2} counts, and the text becomes "" with the caret at 0.
    if (r.end <= caret_source) removed_before_caret += r.end - start;
    at = r.end;
  }
  next.append(old.substr(at));

  // Pushed after the new text is built but before it is set, so the snapshot keeps the old
  // content.
  push_undo(cx);
  set_content(SharedText(next));
  const std::size_t new_caret = clamp_offset(caret_source - removed_before_caret);
  selection = {new_caret, new_caret};
  follow_caret = true;
  last_edit_at = cx.app().clock().monotonic();
  changed(cx);
  return true;
}

ByteRange TextInput::past_hidden_prefix(ByteRange target) const {
  // Only a collapsed target at the very start of a line can move.
  if (!rendered_markdown || !target.empty()) return target;
  const std::string_view text = content;
  const std::size_t line_start = line_start_of(text, target.start);
  if (line_start != target.start) return target;
  // The line's index is its count of preceding newlines, matched against heading_levels: for "##
  // Hi" at 0, level 2 gives {3, 3}.
  std::size_t line = static_cast<std::size_t>(
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
  if (line >= markdown_model.heading_levels.size()) return target;
  const std::size_t level = markdown_model.heading_levels[line];
  if (level == 0) return target;
  // The hashes and the one space that rendered mode hides.
  const std::size_t after = line_start + level + 1;
  return {after, after};
}

void TextInput::splice(ByteRange range, std::string_view text) {
  const std::string_view old = content;
  assert(range.start <= range.end && range.end <= old.size());
  set_content(SharedText(joined({old.substr(0, range.start), text, old.substr(range.end)})));
}

void TextInput::set_content(SharedText text) {
  content = std::move(text);
  if (rendered_markdown) rebuild_model();
}

void TextInput::rebuild_model() {
  markdown_model = markdown::parse_markdown(content);
  display_text_ = SharedText(markdown_model.display_text);
}

std::size_t TextInput::clamp_offset(std::size_t offset) const {
  // Clamps to the end, then walks back to the start of the character it falls inside.
  offset = std::min(offset, content.size());
  while (offset > 0 && !is_char_boundary(content, offset)) --offset;
  return offset;
}

void TextInput::changed(Context& cx) {
  // Invariants are checked before anyone hears of the change.
  check_invariants();
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

void TextInput::check_invariants() const {
  // These are assert checks, so they run only in builds without NDEBUG.
  assert(selection.start <= selection.end && selection.end <= content.size());
  assert(is_char_boundary(content, selection.start) && is_char_boundary(content, selection.end));
  assert(!marked_range ||
         (marked_range->start <= marked_range->end && marked_range->end <= content.size()));
  assert(!rendered_markdown || formatting);
}

}  // namespace vorn::input
