#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as built for playing,
# once built with AddressSanitizer and UndefinedBehaviorSanitizer (unit, GPU and end-to-end
# tests alike), then the Windows build check and a bounded fuzzing run of the file readers.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
source scripts/display.sh
started=$(date +%s)
# Rebuilds after a small change take seconds when ccache is there.
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build build
ctest --test-dir build --output-on-failure -j2

# The same tests under the sanitizers, in a build of their own; CTest runs each test executable
# through tests/sanitizers/run.sh (options, leak checking with the Vulkan driver kept loaded).
# The shader checks, the script tests and the glTF validator run no code of ours: not repeated.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHENWARDEN_SANITIZE=ON \
  -DHENWARDEN_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2 -E '^(shader_|scripts\.|assets_gltf_validator$)'

# The Windows code paths must keep compiling (compile-only, with the mingw-w64 cross compiler).
bash scripts/check-windows-build.sh
# The fuzzing targets of the model loader, the scripted-input reader and the settings reader, each
# for a bounded time from its seed corpus.
bash scripts/run-fuzz.sh
echo "All tests passed in $(($(date +%s) - started)) s."
