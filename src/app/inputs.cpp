/*
 * Builds each text input the app uses from a placeholder, a set of InputOptions and, for editors,
 * starting text. configured copies the four options onto the input. with_text sets
 * rendered-markdown mode and only then the text. Single-line inputs share kSingleLine, whose
 * defaults turn every flag off and set no height cap.
 */
#include <optional>
#include <string>
#include <utility>

#include "app/vorn.h"

namespace vorn::app {

namespace {

// The defaults describe a single-line plain input with no height cap.
struct InputOptions {
  bool multiline = false;
  bool formatting = false;
  bool newline_on_enter = false;
  std::optional<float> max_height;
};

// The input is taken and returned by value, so calls can nest around a freshly built input.
input::TextInput configured(input::TextInput in, InputOptions options) {
  in.multiline = options.multiline;
  in.formatting = options.formatting;
  in.newline_on_enter = options.newline_on_enter;
  in.max_height = options.max_height;
  return in;
}

// Options, then the rendered flag, then the text: the markdown model is built
// before the text arrives.
input::TextInput with_text(input::TextInput in, bool rendered, std::string text,
                           input::TextInput::Context& cx) {
  in.set_rendered_markdown(rendered);
  // An empty string skips set_text, leaving the input as constructed.
  if (!text.empty()) in.set_text(std::move(text), cx);
  return in;
}

constexpr InputOptions kSingleLine{};

}  // namespace

input::TextInput new_note_editor(input::TextInput::Context& cx, std::string text, bool rendered) {
  // This is the only editor where newline_on_enter is on, with a cap of 10000; the edit-note input
  // leaves it off and caps at 150.
  return with_text(
      configured(
          input::TextInput("Write…", cx),
          {.multiline = true, .formatting = true, .newline_on_enter = true, .max_height = 10000}),
      rendered, std::move(text), cx);
}

input::TextInput new_edit_note_input(input::TextInput::Context& cx, std::string text,
                                     bool rendered) {
  // Same flags as the note editor, except that Enter does not insert a newline and the cap is 150.
  return with_text(configured(input::TextInput("Edit note", cx),
                              {.multiline = true, .formatting = true, .max_height = 150}),
                   rendered, std::move(text), cx);
}

input::TextInput new_capture_input(input::TextInput::Context& cx) {
  return configured(input::TextInput::with_placeholder(capture_placeholder(), cx),
                    {.multiline = true, .formatting = true, .max_height = 40});
}

input::TextInput new_search_input(input::TextInput::Context& cx) {
  return configured(input::TextInput("Search", cx), kSingleLine);
}

// The feedback message takes newlines on Enter, like the note editor, and is capped at 160.
input::TextInput new_feedback_message_input(input::TextInput::Context& cx) {
  return configured(
      input::TextInput("What happened, or what is missing…", cx),
      {.multiline = true, .formatting = true, .newline_on_enter = true, .max_height = 160});
}

input::TextInput new_feedback_email_input(input::TextInput::Context& cx) {
  return configured(input::TextInput("Your email, if you want an answer", cx),
                    {.multiline = true, .formatting = true, .max_height = 150});
}

input::TextInput new_category_name_input(input::TextInput::Context& cx) {
  return configured(input::TextInput("Category name", cx), kSingleLine);
}

// The placeholder comes from the caller. Text is set directly, with no rendered-markdown step.
input::TextInput new_hotkey_input(input::TextInput::Context& cx, std::string placeholder,
                                  std::string text) {
  input::TextInput in =
      configured(input::TextInput::with_placeholder(std::move(placeholder), cx), kSingleLine);
  if (!text.empty()) in.set_text(std::move(text), cx);
  return in;
}

}  // namespace vorn::app
