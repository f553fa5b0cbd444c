// The settings page: a modal card over the window that edits the settings
// copy. Study mode and the compact panel's scope are saved as they are
// clicked; the theme, transparency, widths, toast and markdown switches show
// at once and are saved by "Save" (or undone by "Cancel"); the hotkeys and the
// dictation options only take effect through "Save".

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/vorn.h"
#include "base/unicode.h"
#include "input/theme.h"
#include "platform/hotkey.h"
#include "platform/system_helpers.h"

namespace vorn::app {

namespace {

using Cx = Vorn::Context;

// --- Colours -------------------------------------------------------------------------
ui::Hsla primary_text() {
  return input::themed_colour({0.110, 0.110, 0.118, 1}, {0.929, 0.929, 0.929, 1});
}
ui::Hsla tertiary_text() {
  return input::themed_colour({0.235, 0.235, 0.263, 0.349}, {1, 1, 1, 0.302});
}
ui::Hsla chip_fill() {
  return input::themed_colour({0, 0, 0, 0.102}, {1, 1, 1, 0.090});
}
ui::Hsla raised_fill() {
  return input::themed_colour({1, 1, 1, 0.902}, {1, 1, 1, 0.078});
}
ui::Hsla accent() {
  return input::themed_colour({0.204, 0.471, 0.965, 0.8}, {0.298, 0.553, 1.0, 0.702});
}
ui::Hsla success_green() {
  return input::themed_colour({0.180, 0.620, 0.341, 1}, {0.325, 0.788, 0.490, 1});
}
// The same in both appearances.
const ui::Hsla kBackdrop = ui::hsla(0, 0, 0, 0.45f);
ui::Hsla primary_button_fill() {
  return input::to_hsla({0.204, 0.471, 0.965, 1});
}
ui::Hsla invalid_red() {
  return input::to_hsla({0.898, 0.349, 0.369, 1});
}

// The card's shadow is two layers of the same faint black, with different offsets, blurs and
// spreads.
std::vector<ui::BoxShadow> card_shadow() {
  return {{.colour = ui::hsla(0, 0, 0, 0.1f), .offset = {0, 10}, .blur = 15, .spread = -3},
          {.colour = ui::hsla(0, 0, 0, 0.1f), .offset = {0, 4}, .blur = 6, .spread = -4}};
}

// --- Steps, in single precision as the settings file keeps them ------------------------
constexpr float kGlassStep = 0.05f;
constexpr float kPauseStep = 0.5f;

// The opacity is kept within 0.2 to 1.0. For example, 0.95 + 0.05 gives 1.0, and 0.2 - 0.05 stays
// at 0.2.
float step_glass_opacity(float opacity, float delta) {
  return std::clamp(opacity + delta, 0.2f, 1.0f);
}
float step_dictate_pause(float pause, float delta) {
  return std::clamp(pause + delta, 0.6f, 10.0f);
}
// How see-through the glass is: 0.55 opacity shows as "45%".
std::string transparency_label(float opacity) {
  // The result is rounded to a whole percent. For example, 0.2 shows as "80%" and 1.0 as "0%".
  return std::to_string(std::lround(100.0f * (1.0f - opacity))) + "%";
}
std::string pause_label(float seconds) {
  // The value is printed with one decimal, so 1.5 gives "1.5s".
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%.1fs", static_cast<double>(seconds));
  return buffer.data();
}

// A field's text as it is checked and saved: trimmed, then lower-cased.
std::string hotkey_text(const ui::App& app, const ui::Entity<input::TextInput>& field) {
  // Both the key caps preview and commit_settings_page use this, so the caps shown are checked
  // against the same text that would be saved.
  return to_lower_full(trim_white_space(app.read(field).content.view()));
}

// --- Builders without state ----------------------------------------------------------------
ui::Div section_heading(std::string label) {
  return ui::div()
      .pt(14)
      .pb(2)
      .font_weight(500)
      .text_size(10.5f)
      .text_colour(tertiary_text())
      .child(std::move(label));
}

template <class... Buttons>
ui::Div segment_group(Buttons&&... buttons) {
  return ui::div()
      .flex_row()
      .p(2)
      .gap(4)
      .rounded(8)
      .bg(chip_fill())
      .children(std::forward<Buttons>(buttons)...);
}

ui::Div step_button(ui::ElementId id, std::string label) {
  return ui::div()
      .id(std::move(id))
      .size(22)
      .flex()
      .center()
      .rounded(6)
      .bg(chip_fill())
      .text_size(13)
      .text_colour(input::secondary_text_colour())
      .cursor_pointer()
      .child(std::move(label));
}

// "−", the value in a box of `value_width`, "+".
ui::Div step_group(ui::Div minus, ui::ElementId value_id, std::string value, float value_width,
                   ui::Div plus) {
  return ui::div().flex_row().items_center().gap(8).children(
      std::move(minus),
      ui::div()
          .id(std::move(value_id))
          .w(value_width)
          .text_center()
          .text_size(11.5f)
          .text_colour(input::secondary_text_colour())
          .child(std::move(value)),
      std::move(plus));
}

ui::Div key_cap(std::string label) {
  return ui::div()
      .padding_x(6)
      .padding_y(1)
      .rounded(5)
      .bg(chip_fill())
      .border(1)
      .border_colour(input::toolbar_border_colour())
      .text_size(10.5f)
      .text_colour(primary_text())
      .child(std::move(label));
}

// The label with the caps of `text` (or "invalid"), over the field box.
ui::Div hotkey_field_row(std::size_t index, std::string label, const std::string& text,
                         const ui::Entity<input::TextInput>& field) {
  // The caps row's id carries the field index. When the text parses as a hotkey, there is one cap
  // per '-'-separated token; otherwise a red "invalid" shows instead.
  ui::Div caps = ui::div()
                     .id(ui::ElementId("hotkey-caps", static_cast<std::int64_t>(index)))
                     .flex_row()
                     .gap(3);
  if (platform::parse_hotkey(text)) {
    for (std::string& cap : shortcut_key_caps(text)) caps.child(key_cap(std::move(cap)));
  } else {
    caps.text_size(10.5f).text_colour(invalid_red()).child("invalid");
  }
  return ui::div().flex_col().gap(6).padding_y(9).children(
      ui::div()
          .flex_row()
          .items_center()
          .justify_between()
          .child(ui::div().text_size(12.5f).text_colour(primary_text()).child(std::move(label)))
          .child(std::move(caps)),
      ui::div()
          .padding_x(10)
          .padding_y(6)
          .rounded(8)
          .bg(chip_fill())
          .text_size(12)
          .text_colour(primary_text())
          .font_family("Geist Mono")
          .child(ui::view(ui::AnyView(field))));
}

// --- Handlers ------------------------------------------------------------------------------
// `act(view)` on a click, then a redraw.
template <class F>
ui::ClickListener on_click_redraw(Cx& cx, F act) {
  // The action gets only the view. The redraw after it is what shows the changed copy at once.
  return cx.listener<ui::ClickEvent>(
      [act = std::move(act)](Vorn& v, const ui::ClickEvent&, ui::Window&, Cx& c) {
        act(v);
        c.notify();
      });
}
// `act(view, window, cx)` on a click; the handler redraws as it needs.
template <class F>
ui::ClickListener on_click_do(Cx& cx, F act) {
  return cx.listener<ui::ClickEvent>([act = std::move(act)](Vorn& v, const ui::ClickEvent&,
                                                            ui::Window& w,
                                                            Cx& c) { act(v, w, c); });
}

// The new appearance is applied to the theme at once, as a preview. cancel_settings_page reapplies
// it from the snapshot.
void set_appearance(store::Settings& settings, std::string appearance) {
  settings.appearance = std::move(appearance);
  input::apply_theme_settings(settings.appearance, settings.glass_opacity);
}
// The theme is reapplied with the stepped opacity, so the glass changes while the page is still
// open.
void step_glass(store::Settings& settings, float delta) {
  settings.glass_opacity = step_glass_opacity(settings.glass_opacity, delta);
  input::apply_theme_settings(settings.appearance, settings.glass_opacity);
}

// Drops the page and gives the focus back to the capture input.
void close_page(Vorn& view, ui::Window& window, Cx& cx) {
  // Resetting the fields closes the page, because render_settings draws nothing without them.
  // Dropping the snapshot means a later Cancel has nothing to restore.
  view.hotkey_fields.reset();
  view.settings_snapshot.reset();
  cx.app().read(view.capture_input).focus_handle.focus(window);
  cx.notify();
}

}  // namespace

// The subtitle line is left out when it is empty.
ui::Div settings_row(std::string title, std::string subtitle, ui::AnyElement control) {
  ui::Div text = ui::div().flex_col().flex_1().min_w(0).gap(1).child(
      ui::div().text_size(13).text_colour(primary_text()).child(std::move(title)));
  if (!subtitle.empty()) {
    text.child(ui::div()
                   .text_size(11)
                   .line_height(15)
                   .text_colour(tertiary_text())
                   .child(std::move(subtitle)));
  }
  return ui::div()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(24)
      .padding_y(9)
      .child(std::move(text))
      .child(std::move(control));
}

// The knob is pushed to the right end of the track only when the switch is on. The track has no
// click handler of its own; callers attach one.
ui::Div settings_switch(ui::ElementId id, bool on) {
  ui::Div track = ui::div()
                      .id(std::move(id))
                      .w(34)
                      .h(20)
                      .rounded_full()
                      .flex_none()
                      .padding_x(2)
                      .flex_row()
                      .items_center()
                      .cursor_pointer()
                      .bg(on ? accent() : chip_fill());
  if (on) track.justify_end();
  return std::move(track).child(ui::div().size(16).rounded_full().bg(ui::white()));
}

// A primary button has a fixed fill with white text. Any other button gets the chip fill and a
// hover text style.
ui::Div settings_button(ui::ElementId id, std::string label, bool primary) {
  ui::Div button = ui::div()
                       .id(std::move(id))
                       .padding_x(14)
                       .padding_y(6)
                       .rounded(8)
                       .text_size(12.5f)
                       .cursor_pointer()
                       .child(std::move(label));
  if (primary) return std::move(button).bg(primary_button_fill()).text_colour(ui::white());
  return input::hover_text_style(
      std::move(button).bg(chip_fill()).text_colour(input::secondary_text_colour()));
}

// A segment is drawn as chosen when its value equals `current` exactly.
ui::Div segment_button(ui::ElementId id, std::string label, std::string_view value,
                       std::string_view current) {
  ui::Div button = ui::div()
                       .id(std::move(id))
                       .padding_x(10)
                       .padding_y(3)
                       .rounded(6)
                       .text_size(11.5f)
                       .cursor_pointer()
                       .child(std::move(label));
  if (value == current) return std::move(button).bg(raised_fill()).text_colour(primary_text());
  return std::move(button).text_colour(input::secondary_text_colour());
}

// What the user presses on this desktop: the stored "cmd" is the Ctrl key,
// "ctrl" the Super key.
std::string shortcut_token_symbol(std::string_view token) {
  if (token == "cmd" || token == "command") return "Ctrl";
  if (token == "alt" || token == "opt" || token == "option") return "Alt";
  if (token == "ctrl" || token == "control") return "Super";
  if (token == "shift") return "\u21E7";
  if (token == "space") return "Space";
  // Any other token is upper-cased, so "c" becomes "C".
  return to_upper_full(token);
}

// Splits on '-' and drops empty pieces. For example, "ctrl-cmd-c" gives "Super", "Ctrl" and "C",
// and "alt--x" gives "Alt" and "X". When no '-' is left, `end` clamps to the size, `start` steps
// past it and the loop ends; an empty string gives no caps.
std::vector<std::string> shortcut_key_caps(std::string_view hotkey) {
  std::vector<std::string> caps;
  std::size_t start = 0;
  while (start <= hotkey.size()) {
    const std::size_t end = std::min(hotkey.find('-', start), hotkey.size());
    if (end > start) caps.push_back(shortcut_token_symbol(hotkey.substr(start, end - start)));
    start = end + 1;
  }
  return caps;
}

// Three text inputs are created, seeded from the saved hotkeys, and each is subscribed so its
// edits redraw the page. The snapshot of the current settings is what Cancel restores. The header
// menu anchor is cleared, so that menu is not left open under the page.
void Vorn::open_settings(ui::Window&, Context& cx) {
  auto field = [&](std::string placeholder, std::string text) {
    return cx.app().make<input::TextInput>([&](input::TextInput::Context& in_cx) {
      return new_hotkey_input(in_cx, std::move(placeholder), std::move(text));
    });
  };
  HotkeyFields fields{.toggle = field("alt-space", settings.toggle_hotkey),
                      .capture = field("ctrl-cmd-c", settings.capture_hotkey),
                      .dictate = field("ctrl-cmd-d", settings.dictate_hotkey)};
  for (const auto* f : {&fields.toggle, &fields.capture, &fields.dictate})
    subscribe_in_window(cx, *f, &Vorn::on_hotkey_field_event);
  hotkey_fields = std::move(fields);
  settings_snapshot = settings;
  header_menu_anchor.reset();
  cx.notify();
}

void Vorn::commit_settings_page(ui::Window& w, Context& cx) {
  // Nothing is saved unless the page is open. Each field replaces its key only when its text
  // parses, so an invalid field keeps the hotkey it had. The whole copy, with the theme and the
  // switches, is then saved, and the hotkeys are registered again.
  if (hotkey_fields) {
    const std::array<std::pair<const ui::Entity<input::TextInput>*, std::string*>, 3> keys = {{
        {&hotkey_fields->toggle, &settings.toggle_hotkey},
        {&hotkey_fields->capture, &settings.capture_hotkey},
        {&hotkey_fields->dictate, &settings.dictate_hotkey},
    }};
    for (const auto& [field, key] : keys) {
      std::string text = hotkey_text(cx.app(), *field);
      if (platform::parse_hotkey(text)) *key = std::move(text);
    }
    store::save_settings(settings);
    services.integration.register_hotkeys(settings);
  }
  close_page(*this, w, cx);
}

void Vorn::cancel_settings_page(ui::Window& w, Context& cx) {
  if (settings_snapshot) {
    // Exchanging empties the snapshot while the settings are restored. The theme is then reapplied
    // to undo any preview of the appearance or the glass.
    settings = *std::exchange(settings_snapshot, std::nullopt);
    input::apply_theme_settings(settings.appearance, settings.glass_opacity);
  }
  close_page(*this, w, cx);
}

void Vorn::on_hotkey_field_event(const input::TextInputEvent& event, ui::Window&, Context& cx) {
  // Only the Changed event redraws, and that redraw re-parses the field's key caps.
  if (event == input::TextInputEvent::Changed) cx.notify();
}

ui::AnyElement Vorn::render_settings(ui::Window&, Context& cx) {
  // An empty element is returned while the page is closed.
  if (!hotkey_fields) return {};
  const store::Settings& s = settings;
  // The accessibility permission is read on every render, so the row changes once permission is
  // granted and the page redraws.
  const bool trusted = platform::permission_state(services.integration.desktop()).accessibility;

  auto glass_button = [&](ui::ElementId id, std::string label, float delta) {
    return step_button(std::move(id), std::move(label))
        .on_click(on_click_redraw(cx, [delta](Vorn& v) { step_glass(v.settings, delta); }));
  };
  auto pause_button = [&](ui::ElementId id, std::string label, float delta) {
    return step_button(std::move(id), std::move(label))
        .on_click(on_click_redraw(cx, [delta](Vorn& v) {
          v.settings.dictate_pause = step_dictate_pause(v.settings.dictate_pause, delta);
        }));
  };
  // A switch that flips `key` of the copy, saved by "Save".
  auto copy_switch = [&](ui::ElementId id, bool store::Settings::*key) {
    return settings_switch(std::move(id), s.*key).on_click(on_click_redraw(cx, [key](Vorn& v) {
      v.settings.*key = !(v.settings.*key);
    }));
  };
  auto theme_button = [&](ui::ElementId id, std::string label, std::string value) {
    // The appearance string goes through is_light_appearance, so any stored value still lights
    // exactly one of the two segments.
    const std::string_view current = input::is_light_appearance(s.appearance) ? "light" : "dark";
    return segment_button(std::move(id), std::move(label), value, current)
        .on_click(on_click_redraw(
            cx, [value = std::move(value)](Vorn& v) { set_appearance(v.settings, value); }));
  };
  auto source_button = [&](ui::ElementId id, std::string label, std::string value) {
    return segment_button(std::move(id), std::move(label), value, s.dictate_source)
        .on_click(on_click_redraw(
            cx, [value = std::move(value)](Vorn& v) { v.settings.dictate_source = value; }));
  };

  // Its own height as the basis: the card takes the body's height up to its
  // maximum, and the body scrolls what does not fit.
  ui::Div body = ui::div()
                     .id("settings-body")
                     .flex_col()
                     .grow(1)
                     .shrink(1)
                     .min_h(0)
                     .overflow_y_scroll()
                     .padding_x(26);
  body.child(section_heading("APPEARANCE"));
  body.child(settings_row("Theme", "",
                          segment_group(theme_button("th-dark", "Dark", "dark"),
                                        theme_button("th-light", "Light", "light"))));
  // "−" passes +kGlassStep because the label shows transparency as 1 minus the opacity. For
  // example, 0.55 becomes 0.60, and the label goes from "45%" to "40%".
  body.child(settings_row("Transparency", "How much desktop shows through the glass",
                          step_group(glass_button("glass-minus", "\u2212", kGlassStep),
                                     "glass-value", transparency_label(s.glass_opacity), 38,
                                     glass_button("glass-plus", "+", -kGlassStep))));
  body.child(section_heading("NOTES APP"));
  body.child(settings_row("Study mode", "Every text selection you make, anywhere, becomes a note",
                          settings_switch("sw-study", s.study_mode)
                              .on_click(on_click_do(cx, [](Vorn& v, ui::Window& w, Cx& c) {
                                v.toggle_study_mode(w, c);
                              }))));
  body.child(settings_row(
      "Compact panel shows captures only", "Off: the whole library, the way the notes app shows it",
      settings_switch("sw-compact-scope", s.compact_clipped_only)
          .on_click(on_click_do(cx, [](Vorn& v, ui::Window&, Cx& c) {
            // Only this key reaches the file: the page's other edits stay unsaved.
            const bool on = !v.settings.compact_clipped_only;
            v.persist_keys([on](store::Settings& k) { k.compact_clipped_only = on; });
            v.reload(c);
            c.notify();
          }))));
  body.child(settings_row("Show markdown syntax", "Off: you see the formatting, not the ** and ==",
                          copy_switch("sw-md", &store::Settings::show_markdown_syntax)));
  body.child(settings_row(
      "Reset column widths", "Sidebar and list back to their defaults",
      settings_button("reset-cols", "Reset", false).on_click(on_click_redraw(cx, [](Vorn& v) {
        // A default-constructed Settings supplies the default widths. Only the copy changes, and
        // it reaches the file through Save.
        const store::Settings defaults;
        v.settings.sidebar_width = defaults.sidebar_width;
        v.settings.list_width = defaults.list_width;
      }))));
  body.child(section_heading("COMPACT PANEL"));
  body.child(settings_row("Toast on copy", "Flash a confirmation when a card is copied",
                          copy_switch("sw-toast", &store::Settings::toast_on_copy)));
  body.child(section_heading("GLOBAL SHORTCUTS"));
  const ui::App& app = cx.app();
  // The indices 0 to 2 keep the three caps rows' element ids distinct.
  body.child(hotkey_field_row(0, "Show / hide panel", hotkey_text(app, hotkey_fields->toggle),
                              hotkey_fields->toggle));
  body.child(hotkey_field_row(1, "Capture clipboard", hotkey_text(app, hotkey_fields->capture),
                              hotkey_fields->capture));
  body.child(hotkey_field_row(2, "Dictate a note", hotkey_text(app, hotkey_fields->dictate),
                              hotkey_fields->dictate));
  body.child(settings_row("Dictation listens to",
                          "Your voice is \"You\"; other voices are told apart by sound",
                          segment_group(source_button("src-mic", "Me", "mic"),
                                        source_button("src-sys", "This computer", "system"),
                                        source_button("src-both", "Both", "both"))));
  body.child(settings_row("Autonomous dictation", "A pause files the note and keeps listening",
                          copy_switch("sw-dictate-auto", &store::Settings::dictate_auto)));
  // Unlike the glass, the pause's "−" passes the negative step, since the label shows the stored
  // value directly.
  body.child(settings_row(
      "Pause that ends a note", "How long a silence has to be before the note is filed",
      step_group(pause_button("pause-minus", "\u2212", -kPauseStep), "pause-value",
                 pause_label(s.dictate_pause), 46, pause_button("pause-plus", "+", kPauseStep))));
  body.child(ui::div()
                 .pb(4)
                 .text_size(10.5f)
                 .text_colour(tertiary_text())
                 .child("Modifiers (cmd for Ctrl, ctrl for Super, alt, shift) + a letter, "
                        "digit or \"space\""));
  ui::AnyElement trust_control;
  if (trusted) {
    trust_control = ui::div()
                        .id("ax-enabled")
                        .text_size(11)
                        .text_colour(success_green())
                        .child("Enabled \u2713");
  } else {
    // The result of the prompt is ignored. The row shows "Enabled" only on a later render that
    // reads the permission again.
    trust_control =
        settings_button("enable-ax", "Enable", true).on_click(on_click_redraw(cx, [](Vorn& v) {
          (void)platform::prompt_accessibility(v.services.integration.desktop().accessibility);
        }));
  }
  body.child(settings_row("Capture selected text directly",
                          trusted ? "Enabled \u2014 the hotkey grabs your selection"
                                  : "Without this the hotkey grabs your last copy",
                          std::move(trust_control)));
  // A spacer keeps the last row off the footer's top border when the body is scrolled to the end.
  body.child(ui::div().h(10));

  ui::Div footer =
      ui::div()
          .flex_row()
          .justify_end()
          .gap(8)
          .pt(16)
          .pr(26)
          .pb(16)
          .pl(26)
          .border_t(1)
          .border_colour(input::toolbar_border_colour())
          .child(settings_button("set-cancel", "Cancel", false)
                     .on_click(on_click_do(
                         cx, [](Vorn& v, ui::Window& w, Cx& c) { v.cancel_settings_page(w, c); })))
          .child(settings_button("set-save", "Save", true)
                     .on_click(on_click_do(
                         cx, [](Vorn& v, ui::Window& w, Cx& c) { v.commit_settings_page(w, c); })));

  // The card is capped at 720 pixels high; beyond that, the body shrinks and scrolls while the
  // title and footer stay in view.
  ui::Div card = ui::div()
                     .id("settings-card")
                     .w(560)
                     .max_h(720)
                     .flex_col()
                     .rounded(16)
                     .bg(input::toolbar_background_colour())
                     .border(1)
                     .border_colour(input::toolbar_border_colour())
                     .shadow(card_shadow())
                     .font_family("Geist")
                     .child(ui::div()
                                .pt(22)
                                .pr(26)
                                .pb(12)
                                .pl(26)
                                .text_size(16)
                                .font_weight(600)
                                .text_colour(primary_text())
                                .child("Settings"))
                     .child(std::move(body))
                     .child(std::move(footer));
  // Modal: a press on the backdrop reaches nothing beneath it.
  return ui::div()
      .id("settings-backdrop")
      .absolute()
      .inset(0)
      .flex_row()
      .center()
      .bg(kBackdrop)
      .block_mouse()
      .child(std::move(card));
}

}  // namespace vorn::app
