#pragma once
// Generated note stores for the benchmarks, each under a HOME of its own in
// one folder: VORN_BENCH_DIR when set (kept, so later runs skip the set-up),
// else a temporary one removed at exit.

#include <filesystem>

namespace vorn::bench {

// Points HOME at the folder of a store of `notes` notes and returns it,
// filling it the first time: notes of 8 to 60 words drawn from a skewed
// vocabulary, in five categories, every seventh one done, one attachment
// record on every tenth note. Aborts when the store cannot be made.
std::filesystem::path use_store_of(int notes);

}  // namespace vorn::bench
