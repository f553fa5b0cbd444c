#pragma once
// Generated note stores for the benchmarks, each under a HOME of its own in
// one folder: VORN_BENCH_DIR when set (kept, so later runs skip the set-up),
// else a temporary one removed at exit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorn::bench {

// Points HOME at the folder of a store of `notes` notes and returns it,
// filling it the first time: notes of 8 to 60 words drawn from a skewed
// vocabulary, in five categories, every seventh one done, one attachment
// record on every tenth note. Aborts when the store cannot be made.
std::filesystem::path use_store_of(int notes);

// Removes the notes of `database` after `last_id`, so a store a benchmark
// wrote to stays as generated.
void remove_notes_after(const std::filesystem::path& database, int64_t last_id);

// The floor of a capture's filing: the captured note's insert on a bare
// connection to `database`, opened with the store's flags and pragmas and
// closed after it. Whether the insert took.
bool bare_captured_insert(const std::filesystem::path& database, const std::string& text,
                          const std::string& created, const char* source_app,
                          const std::optional<std::string>& url,
                          const std::optional<std::string>& title);

}  // namespace vorn::bench
