#pragma once
// Test support: a TextInput on the headless app, and a small notation for a
// text with its selection.
//
// Notation: "ab|c" is the caret at 2; "a{bc|}d" selects "bc" with the caret at
// its end; "a{|bc}d" the same with the caret at its start (reversed).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/process_values.h"
#include "input/text_input.h"
#include "ui/headless/test_app.h"

namespace vorn::input::testing {

struct Marked {
  std::string text;
  ByteRange selection;
  bool reversed = false;
};

inline Marked parse_marked(std::string_view s) {
  Marked m;
  std::optional<std::size_t> open, close, bar;
  for (char c : s) {
    if (c == '{') {
      open = m.text.size();
    } else if (c == '}') {
      close = m.text.size();
    } else if (c == '|') {
      bar = m.text.size();
    } else {
      m.text += c;
    }
  }
  if (open && close) {
    m.selection = {*open, *close};
    m.reversed = bar && *bar == *open;
  } else {
    const std::size_t at = bar.value_or(m.text.size());
    m.selection = {at, at};
  }
  return m;
}

inline std::string show_marked(std::string_view text, ByteRange sel, bool reversed) {
  std::string out(text.substr(0, sel.start));
  if (sel.empty()) {
    out += '|';
  } else {
    out += reversed ? "{|" : "{";
    out += text.substr(sel.start, sel.size());
    out += reversed ? "}" : "|}";
  }
  out += text.substr(sel.end);
  return out;
}

struct Config {
  bool multiline = true;
  bool formatting = true;
  bool newline_on_enter = true;
  bool rendered = false;
};

class InputFixture : public ::testing::Test {
 protected:
  using Cx = TextInput::Context;

  ~InputFixture() override { set_light_theme(false); }

  template <class F>
  decltype(auto) edit(F&& f) {
    return app().update(*input_, std::forward<F>(f));
  }

  // Creates the input as an owner does (flags inside the creating closure),
  // with `marked` as its text and selection, and starts recording its events.
  void make(std::string_view marked = "", Config config = {}) {
    subscription_.reset();
    input_ = app().make<TextInput>([&](Cx& cx) {
      TextInput in("Write…", cx);
      in.multiline = config.multiline;
      in.formatting = config.formatting;
      in.newline_on_enter = config.newline_on_enter;
      in.set_rendered_markdown(config.rendered);
      return in;
    });
    set(marked);
    events.clear();
    subscription_ = app().subscribe<TextInputEvent>(
        *input_, [this](const TextInputEvent& e, ui::App&) { events.push_back(e); });
  }

  // Replaces the text and selection without recording undo history.
  void set(std::string_view marked) {
    Marked m = parse_marked(marked);
    edit([&](TextInput& in, Cx& cx) {
      in.set_text(m.text, cx);
      in.selection = m.selection;
      in.selection_reversed = m.reversed;
    });
  }

  const TextInput& input() { return app().read(*input_); }
  std::string shown() {
    const TextInput& in = input();
    return show_marked(in.content.view(), in.selection, in.selection_reversed);
  }

  // Types `text` one character per edit, `gap` apart on the virtual clock.
  void type(std::string_view text, std::chrono::milliseconds gap = std::chrono::milliseconds(100)) {
    for (std::size_t i = 0; i < text.size();) {
      std::size_t n = 1;
      while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
      edit([&](TextInput& in, Cx& cx) { in.replace_range(std::nullopt, text.substr(i, n), cx); });
      i += n;
      clock().advance(gap);
    }
  }

  ui::App& app() { return test_app_.app(); }
  ManualClock& clock() { return test_app_.clock(); }
  ui::HeadlessClipboard& clipboard() { return test_app_.clipboard(); }

  std::vector<TextInputEvent> events;

 private:
  ui::TestApp test_app_;
  std::optional<ui::Entity<TextInput>> input_;
  ui::Subscription subscription_;
};

}  // namespace vorn::input::testing
