#!/bin/bash
# Builds everything and runs the whole test suite under Wine, with GCC and
# again with clang (both MinGW-w64, warnings as errors), then the static analysis.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

for preset in mingw mingw-clang; do
    echo "==> [$preset] Configuring (warnings as errors)"
    cmake --preset "$preset" >/dev/null
    echo "==> [$preset] Building"
    cmake --build --preset "$preset"
    echo "==> [$preset] Running the tests under Wine (a first run creates the test prefix, a few seconds)"
    ctest --preset "$preset"
done

scripts/analyse.sh
