// Typing at the end of a 100 KB, 2,000-line note in a rendered editor on real
// fonts: the edit, the markdown model, the layout and the painted frame.
// Beside it the floor: parse_markdown of the text plus shaping the one line
// that changed. A blink frame is measured too, with the lines it shaped.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "input/text_input.h"
#include "markdown/markdown.h"
#include "ui/app.h"
#include "ui/assets/embedded_assets.h"
#include "ui/headless/test_app.h"
#include "ui/paint/pango_text_system.h"

namespace {

using namespace vorn;

// Pango, counting the lines it is asked to shape.
class CountingText final : public ui::TextSystem {
 public:
  // Wraps the Pango text system and loads the embedded fonts into it when there are any, so every
  // count below is real shaping on real faces; the result of add_fonts is discarded.
  CountingText() : pango_(ui::make_pango_text_system()) {
    auto fonts = ui::embedded_fonts();
    if (!fonts.empty()) (void)pango_->add_fonts(fonts);
  }
  // Font loading is forwarded unchanged and is not counted; only the two shaping calls add to
  // shaped.
  Result<void> add_fonts(std::span<const std::span<const std::uint8_t>> faces) override {
    return pango_->add_fonts(faces);
  }
  ui::ShapedLine shape_line(std::string_view text, float size,
                            std::span<const ui::TextRun> runs) override {
    // Each shape_line call counts as one line, whatever its length.
    ++shaped;
    return pango_->shape_line(text, size, runs);
  }
  Result<ui::WrappedLine> shape_wrapped(std::string_view text, float size,
                                        std::span<const ui::TextRun> runs,
                                        const ui::WrapOptions& options) override {
    // A wrapped call counts once, however many rows the result breaks into.
    ++shaped;
    return pango_->shape_wrapped(text, size, runs, options);
  }
  // Running total that is never reset, so the benchmarks read it as a difference between a value
  // taken before the loop and one taken after.
  std::size_t shaped = 0;

 private:
  std::unique_ptr<ui::TextSystem> pango_;
};

std::string note_text() {
  std::string text;
  // Stops only when both limits are met: at least 100,000 bytes and at least 2,000 lines,
  // whichever comes later.
  for (int i = 0; text.size() < 100'000 || i < 2000; ++i) {
    if (i % 40 == 0) {
      text += "## Section " + std::to_string(i / 40) + "\n";
    } else {
      text += "A line with **bold**, `code` and ==marks== to shape, no " + std::to_string(i) + "\n";
    }
  }
  // Drops the final newline, so the note ends on a body line and typing at the end extends that
  // line rather than starting a new one.
  text.pop_back();
  return text;
}

struct Host {
  ui::Entity<input::TextInput> input;
  ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
    // A 600 px column with 14 px text and 18 px lines gives the input the width it wraps to,
    // matching the width the floor shapes with.
    return ui::div().w(600).text_size(14).line_height(ui::px(18)).child(ui::view(input));
  }
};

struct Editor {
  ui::TestApp t;
  // Borrowed pointer into the text system handed to the platform; it stays usable only while the
  // platform keeps that object.
  CountingText* text = nullptr;
  std::optional<ui::Entity<input::TextInput>> input;
  ui::AnyWindowHandle win;
  std::string note = note_text();

  Editor() {
    // The counting text system is installed before the window opens, so the first layout already
    // shapes through it.
    auto counting = std::make_unique<CountingText>();
    text = counting.get();
    t.platform().use_text_system(std::move(counting));
    auto handle = t.open_window({.size = {640, 520}}, [&](ui::Window&, ui::App& app) {
      input = app.make<input::TextInput>([&](input::TextInput::Context& cx) {
        input::TextInput in("", cx);
        in.multiline = true;
        in.formatting = true;
        in.newline_on_enter = true;
        in.max_height = 500.0f;
        in.set_rendered_markdown(true);
        // The note is set after markdown rendering is switched on, so the first layout is already
        // the rendered one.
        in.set_text(note, cx);
        return in;
      });
      return ui::AnyView(app.make<Host>([&](ui::Context<Host>&) { return Host{*input}; }));
    });
    win = handle.value();
    // Focus goes to the input so typed keys reach it, and the first draw completes before any
    // timing.
    t.window(win).focus(t.app().read(*input).focus_handle);
    t.draw(win);
  }
  // Restores the original note and redraws, so each run of 64 keys starts from the same text
  // length.
  void reset() {
    t.app().update(*input, [&](input::TextInput& in, input::TextInput::Context& cx) {
      in.set_text(note, cx);
    });
    t.draw(win);
  }
};

void BM_TypeAtTheEndOfALongNote(benchmark::State& state) {
  Editor e;
  int typed = 0;
  const std::size_t shaped_before = e.text->shaped;
  for (auto _ : state) {
    // Every 64th key pauses timing to reset, so between resets the note grows by at most 63 bytes.
    if (++typed % 64 == 0) {
      state.PauseTiming();
      e.reset();
      state.ResumeTiming();
    }
    if (!e.t.type(e.win, "x")) state.SkipWithError("the editor took no text");
  }
  state.counters["bytes"] = static_cast<double>(e.note.size());
  // Counts shaping from the paused resets as well as from the keys, divided by the number of loop
  // iterations.
  state.counters["lines_shaped_per_key"] =
      static_cast<double>(e.text->shaped - shaped_before) / static_cast<double>(typed);
  state.counters["lines"] = static_cast<double>(e.t.app().read(*e.input).line_layouts.size());
}
BENCHMARK(BM_TypeAtTheEndOfALongNote)->Unit(benchmark::kMicrosecond);

// The floor: the model of the new text, and the one changed line shaped.
void BM_FloorParseAndShapeOneLine(benchmark::State& state) {
  CountingText text;
  std::string note = note_text();
  // The last line of the note, used only to size the text run below.
  const std::string last(note.substr(note.rfind('\n') + 1));
  const ui::TextRun run = ui::text_run_for(ui::TextStyle{.font_size = 14}, last.size() + 1);
  int typed = 0;
  for (auto _ : state) {
    // Removes 63 bytes before each 64th append: after iteration 64 the last line carries one 'x',
    // and after iteration 128 it carries two.
    if (++typed % 64 == 0) note.resize(note.size() - 63);
    note += 'x';
    // The whole note is reparsed on every key, as the editor's model is rebuilt from the full
    // text.
    markdown::MarkdownModel model = markdown::parse_markdown(note);
    benchmark::DoNotOptimize(model);
    // The last line is found again on each iteration because its length changes.
    const std::string_view line = std::string_view(note).substr(note.rfind('\n') + 1);
    ui::TextRun sized = run;
    // The run is resized to the line's current length, so it always covers exactly the shaped
    // text.
    sized.len = line.size();
    auto shaped = text.shape_wrapped(line, 14, std::span(&sized, 1), {.width = 600});
    benchmark::DoNotOptimize(shaped);
  }
}
BENCHMARK(BM_FloorParseAndShapeOneLine)->Unit(benchmark::kMicrosecond);

void BM_BlinkFrame(benchmark::State& state) {
  Editor e;
  const std::size_t before = e.text->shaped;
  std::size_t frames = 0;
  for (auto _ : state) {
    // No text changes here; each iteration only moves the test clock on by 530 ms, which is the
    // step this benchmark treats as one blink frame.
    e.t.advance(std::chrono::milliseconds(530));
    ++frames;
  }
  state.counters["lines_shaped_per_frame"] =
      static_cast<double>(e.text->shaped - before) / static_cast<double>(frames);
  // The window's total frame count, which includes the frame drawn while the editor was being
  // built.
  state.counters["frames"] = static_cast<double>(e.t.window(e.win).frame_count());
}
BENCHMARK(BM_BlinkFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
