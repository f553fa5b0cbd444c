/*
 * Renders the feedback form as a modal over the main view and sends it, and runs the notes import;
 * both work on background tasks whose results come back to the view. Opening the form makes two
 * text inputs and resets the status. Send trims the message and refuses a short one or a send
 * already out, then marks Sending and posts on a background task. apply_feedback_result clears the
 * in-flight flag and sets Sent or Failed, which render_feedback_form reads. The import follows the
 * same pattern, with importing_notes guarding against a second start and a toast for each outcome.
 */
#include <string>
#include <utility>

#include "app/palette.h"
#include "app/vorn.h"
#include "base/strings.h"
#include "base/unicode.h"
#include "import/feedback.h"
#include "import/notes_import.h"
#include "input/theme.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// Counted in bytes, so "ok" is refused while a two-letter Cyrillic message (four bytes) passes.
constexpr std::size_t kShortestMessage = 3;  // bytes, after trimming

// The text shown in the form when the post comes back with no answer.
std::string failure_text() {
  return str_cat("That did not go through. Check your connection and try again, or write to ",
                 import::support_address(), ".");
}

// Import outcomes use this plain toast, which dismisses itself.
void show_outcome(Vorn& view, std::string_view text) {
  view.services.integration.show_toast(text, platform::ToastStyle::plain,
                                       platform::ToastDismissal::automatic);
}

// The shared look of the main window's text boxes around `field`.
ui::Div field_box(const ui::Entity<input::TextInput>& field, bool tall) {
  ui::Div box = ui::div();
  box.padding_y(8)
      .padding_x(10)
      .rounded(8)
      .bg(palette::chip_fill())
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .text_size(12.5f)
      .child(ui::view(ui::AnyView(field)));
  // Only the message box is tall, giving room to write before it grows.
  if (tall) box.min_h(110);
  return box;
}

// The Send and Close buttons both start from this look; callers add width, padding and the click
// listener.
ui::Div form_button(ui::ElementId id, std::string label) {
  ui::Div button = ui::div();
  button.id(std::move(id))
      .padding_y(7)
      .rounded(8)
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .bg(palette::raised_fill())
      .text_size(12.5f)
      .cursor_pointer()
      .child(std::move(label));
  input::hover_bright_fill_style(button);
  return button;
}

// Turns a Vorn member taking a window and context, such as &Vorn::close_feedback_form, into a
// click listener that ignores the event.
template <class F>
ui::ClickListener on_click(Cx& cx, F f) {
  return cx.listener<ui::ClickEvent>(
      [f](Vorn& v, const ui::ClickEvent&, ui::Window& w, Cx& c) { (v.*f)(w, c); });
}

}  // namespace

ui::AnyElement Vorn::render_feedback_form(ui::Window&, Context& cx) {
  // Sent shows the thanks and Close; otherwise the fields show only while a form exists, and with
  // no form the panel holds just its title.
  const bool sent = feedback_status.phase == FeedbackPhase::Sent;
  ui::Div panel = ui::div();
  panel.id("feedback-panel")
      .flex_col()
      .w(440)
      .max_w(ui::full())
      .p(20)
      .rounded(12)
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .bg(input::toolbar_background_colour())
      .text_colour(palette::primary_text())
      .font_family("Geist")
      .shadow(palette::popup_shadow())
      // A press in the panel is the panel's, not the backdrop's.
      .on_mouse_down(ui::MouseButton::left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
        // Without this, the backdrop's left-press listener below would close the form on any click
        // inside the panel.
        w.stop_propagation();
      });
  panel.child(
      ui::div().text_size(15).font_weight(600).child(sent ? "Thank you." : "Send feedback"));
  if (sent) {
    panel.child(ui::div()
                    .mt(8)
                    .text_size(12.5f)
                    .line_height(ui::px(18))
                    .text_colour(input::secondary_text_colour())
                    .child("It went straight to a person, not a queue. If you left an email, you "
                           "will get an answer."));
    panel.child(form_button("feedback-close", "Close")
                    .mt(18)
                    .w(90)
                    .padding_x(16)
                    .text_center()
                    .on_click(on_click(cx, &Vorn::close_feedback_form)));
  } else if (feedback_form) {
    panel.child(ui::div()
                    .mt(6)
                    .text_size(12)
                    .line_height(ui::px(17))
                    .text_colour(input::secondary_text_colour())
                    .child("Bugs, missing things, or something that annoyed you. It reaches a "
                           "person, and your notes are not attached."));
    panel.child(field_box(feedback_form->message, /*tall=*/true).mt(14));
    panel.child(field_box(feedback_form->email, /*tall=*/false).mt(8));
    // This is the same about_text that task_send_feedback posts, so the person sees what goes out
    // with the message.
    panel.child(
        ui::div()
            .mt(10)
            .text_size(11)
            .text_colour(palette::tertiary_text())
            .child(str_cat("Sent with it: ", import::about_text(platform::os_version_string(
                                                 services.integration.desktop().system_info)))));
    // The failure line appears only in the Failed phase; the next send attempt replaces it.
    if (feedback_status.phase == FeedbackPhase::Failed) {
      panel.child(ui::div()
                      .id("feedback-failure")
                      .mt(10)
                      .text_size(11.5f)
                      .line_height(ui::px(16))
                      .text_colour(palette::danger_red())
                      .child(feedback_status.failure));
    }
    // While Sending only the label changes; the button stays clickable and on_feedback_send_click
    // ignores the click.
    const bool sending = feedback_status.phase == FeedbackPhase::Sending;
    panel.child(ui::div().mt(16).flex_row().justify_end().child(
        form_button("feedback-send", sending ? "Sending…" : "Send")
            .padding_x(18)
            .font_weight(500)
            .on_click(on_click(cx, &Vorn::on_feedback_send_click))));
  }
  // The backdrop covers the window, dims it with 35% black, and a left press on it closes the
  // form.
  return ui::div()
      .id("feedback-backdrop")
      .absolute()
      .top(0)
      .left(0)
      .size_full()
      .p(8)
      .flex_row()
      .center()
      .bg(input::to_hsla({0, 0, 0, 0.35}))
      .on_mouse_down(
          ui::MouseButton::left,
          cx.listener<ui::MouseDownEvent>([](Vorn& v, const ui::MouseDownEvent&, ui::Window& w,
                                             Cx& c) { v.close_feedback_form(w, c); }))
      .child(std::move(panel));
}

void Vorn::open_feedback_form(ui::Window& w, Context& cx) {
  FeedbackForm form{.message = cx.app().make<input::TextInput>(new_feedback_message_input),
                    .email = cx.app().make<input::TextInput>(new_feedback_email_input)};
  // Both inputs report to the same handler, so Cancel in either closes the form.
  subscribe_in_window(cx, form.message, &Vorn::on_feedback_field_event);
  subscribe_in_window(cx, form.email, &Vorn::on_feedback_field_event);
  cx.app().read(form.message).focus_handle.focus(w);
  feedback_form = std::move(form);
  // Resetting the status keeps an earlier Sent or Failed from showing in the new form;
  // feedback_in_flight is left alone.
  feedback_status = FeedbackStatus{};
  cx.notify();
}

// Only the form is dropped: a send still out keeps running, and its result will set
// feedback_status even if the form was opened again meanwhile.
void Vorn::close_feedback_form(ui::Window&, Context& cx) {
  feedback_form.reset();
  cx.notify();
}

void Vorn::on_feedback_field_event(const input::TextInputEvent& event, ui::Window& w, Context& cx) {
  if (event == input::TextInputEvent::Cancel) close_feedback_form(w, cx);
}

void Vorn::on_feedback_send_click(ui::Window& w, Context& cx) {
  // Stops repeated clicks while Sending; send_feedback's own in-flight check covers a form
  // reopened during a send.
  if (feedback_status.phase == FeedbackPhase::Sending) return;
  send_feedback(w, cx);
}

// Every check comes before the status changes, so a refused send leaves the form as it was, with
// no Sending shown.
void Vorn::send_feedback(ui::Window&, Context& cx) {
  if (!feedback_form) return;
  std::string message(trim_white_space(cx.app().read(feedback_form->message).content.view()));
  if (message.size() < kShortestMessage) return;
  // A send started before the form was closed and opened again is still out:
  // a second one would post the same person twice at once.
  if (feedback_in_flight) return;
  // The email is optional and may be empty after trimming.
  std::string reply(trim_white_space(cx.app().read(feedback_form->email).content.view()));
  feedback_status = FeedbackStatus{.phase = FeedbackPhase::Sending};
  cx.notify();
  task_send_feedback(std::move(message), std::move(reply), cx);
}

void Vorn::task_send_feedback(std::string message, std::string email, Context& cx) {
  // Set before the task starts, so a send started from a reopened form is refused until the answer
  // arrives.
  feedback_in_flight = true;
  // The about text is built on the view's side, because it reads services; the job config is
  // captured by value for the background task.
  const std::string about =
      import::about_text(platform::os_version_string(services.integration.desktop().system_info));
  cx.background(
        [message = std::move(message), email = std::move(email), about, config = services.jobs] {
          // Without an identifier the message still reaches a person.
          const std::string machine = import::installation_id().value_or("");
          return import::post_feedback(import::build_feedback_body(machine, message, email, about),
                                       config);
        },
        [](Vorn& view, std::optional<std::string> answer, Cx& c) {
          view.apply_feedback_result(std::move(answer), c);
        })
      .detach();
}

void Vorn::apply_feedback_result(std::optional<std::string> answer, Context& cx) {
  // Cleared first on either outcome so the next send is allowed; any answer, even an empty string,
  // counts as Sent.
  feedback_in_flight = false;
  if (answer) {
    feedback_status = FeedbackStatus{.phase = FeedbackPhase::Sent};
  } else {
    feedback_status = FeedbackStatus{.phase = FeedbackPhase::Failed, .failure = failure_text()};
  }
  cx.notify();
}

void Vorn::start_notes_import(ui::Window&, Context& cx) {
  // A second start while one import is out does nothing.
  if (importing_notes) return;
  importing_notes = true;
  header_menu_anchor.reset();
  cx.notify();
  task_import_notes(cx);
}

void Vorn::task_import_notes(Context& cx) {
  cx.background([config = services.jobs] { return import::import_apple_notes_job(config); },
                [](Vorn& view, std::expected<std::vector<store::ImportNote>, std::string> result,
                   Cx& c) { view.apply_import_result(std::move(result), c); })
      .detach();
}

void Vorn::apply_import_result(std::expected<std::vector<store::ImportNote>, std::string> result,
                               Context& cx) {
  // Every error from the job is reported as denied access, whatever its text.
  importing_notes = false;
  if (!result) {
    show_outcome(*this, "Notes access denied");
    cx.notify();
    return;
  }
  auto inserted = store::import_notes(store, *result);
  if (!inserted) {
    // Nothing was filed: saying "up to date" would hide that.
    show_outcome(*this, "Import failed");
    cx.notify();
    return;
  }
  // For example 3 new notes toast "Imported 3 notes", and 0 toasts "Already up to date".
  show_outcome(*this, *inserted > 0 ? str_cat("Imported ", *inserted, " notes")
                                    : std::string("Already up to date"));
  // The list is reloaded only after a successful insert, so the new notes show.
  reload(cx);
  cx.notify();
}

}  // namespace vorn::app
