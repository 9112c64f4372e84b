#!/bin/bash
# Builds and runs every benchmark under Wine and prints the table and one
# "bench <name> ratio=... goal=... pass|miss|report" line each. Goals are
# reported, not enforced: the exit status is 0 whatever the figures, and that
# of vyr_bench otherwise (2 for a usage error such as an unknown --only name).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
echo "==> Configuring and building the benchmarks"
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target vyr_bench VyrError
export VYR_WINEPREFIX="$root/build/bench-prefix"
trap '"$root/build/wine-run" --stop' EXIT
"$root/build/wine-run" --init
echo "==> Running (each benchmark interleaves ours and its baseline over many rounds; about two and a half minutes)"
status=0
"$root/build/wine-run" "$root/build/bin/vyr_bench.exe" "$@" || status=$?
[ "$status" -eq 0 ] || echo "vyr_bench exited with $status"
exit "$status"
