#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
source scripts/display.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j2

# The Windows code paths must keep compiling (compile-only, with the mingw-w64 cross compiler).
bash scripts/check-windows-build.sh
# The model loader's fuzzing target, for a bounded time from its seed corpus.
bash scripts/run-fuzz.sh
echo "All tests passed."
