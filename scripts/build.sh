#!/usr/bin/env bash
# Configures and builds the project. VORN_SANITIZE=1 builds with ASan and UBSan
# into build-asan/; otherwise into build/. Prints the build folder last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ "${VORN_SANITIZE:-0}" = 1 ]; then
  dir="$top/build-asan"
  flags=(-DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON)
else
  dir="$top/build"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}" >&2
cmake --build "$dir" -j "$(nproc)" >&2
echo "$dir"
