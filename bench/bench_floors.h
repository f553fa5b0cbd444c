#pragma once
// Floors that more than one benchmark stands beside.

#include <string>

#include <benchmark/benchmark.h>

namespace vorn::bench {

// Times one bare read of PRIMARY as UTF8_STRING on display `display` (the
// XConvertSelection round trip to its owner, then the property read), the
// least a capture of the selection must do. Someone must own PRIMARY.
void run_bare_primary_read(benchmark::State& state, const std::string& display);

}  // namespace vorn::bench
