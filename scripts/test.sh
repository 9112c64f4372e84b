#!/bin/bash
# Builds everything and runs the whole test suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "==> Configuring (preset mingw, warnings as errors)"
cmake --preset mingw >/dev/null
echo "==> Building"
cmake --build --preset mingw
echo "==> Running the tests under Wine (first run creates the test prefix, a few seconds)"
ctest --preset mingw
