#!/bin/bash
# Static analysis of the product's, the tool's and the benchmarks' sources with
# cppcheck; every finding is either fixed or answered in the code with an
# inline suppression.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "==> cppcheck over api/, common/, base/, tools/, bench/"
cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ --inline-suppr --quiet \
    --error-exitcode=1 --platform=win64 -D_WIN64 -DUNICODE -D_UNICODE \
    -I . -I api/include \
    --suppress=missingIncludeSystem \
    api common base tools bench
echo "==> cppcheck: clean"
