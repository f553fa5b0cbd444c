// parse_markdown on a 100 KB note, beside the floor of copying the same text.

#include <string>

#include <benchmark/benchmark.h>

#include "markdown/markdown.h"

namespace {

// A note of about 100 KB mixing headings, styled words, lists and plain lines.
const std::string& note_100k() {
  static const std::string note = [] {
    const std::string block =
        "# Weekly notes\n"
        "Met with the team about the **release plan** and the *open questions*.\n"
        "- [ ] write the `migration` script\n"
        "- [x] review ==highlighted== parts of the draft\n"
        "## Details\n"
        "Some ~~old~~ text, a lone * star, and 12 * 3 = 36 with no markers closed.\n"
        "> quoted line with `code` and **bold** and café ☕\n"
        "1. first\n"
        "2. second item that runs on for a while to make the line longer than most\n\n";
    std::string out;
    while (out.size() < 100 * 1024) out += block;
    return out;
  }();
  return note;
}

void BM_parse_markdown(benchmark::State& state) {
  const std::string& note = note_100k();
  for (auto _ : state) {
    vorn::markdown::MarkdownModel model = vorn::markdown::parse_markdown(note);
    benchmark::DoNotOptimize(model);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_parse_markdown);

void BM_strip_markdown(benchmark::State& state) {
  const std::string& note = note_100k();
  for (auto _ : state) {
    vorn::markdown::PlainText plain = vorn::markdown::strip_markdown(note);
    benchmark::DoNotOptimize(plain);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_strip_markdown);

// The floor: one copy of the note, which every parse makes at least once.
void BM_copy_floor(benchmark::State& state) {
  const std::string& note = note_100k();
  for (auto _ : state) {
    std::string copy = note;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_copy_floor);

}  // namespace

BENCHMARK_MAIN();
