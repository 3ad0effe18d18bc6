#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: once as built for playing,
# once built with AddressSanitizer and UndefinedBehaviorSanitizer (unit, GPU and end-to-end
# tests alike), then the Windows build played under Wine and a bounded fuzzing run of the file
# readers.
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
# The Windows build's tests (label "windows") run in the Windows stage below, after that build.
ctest --test-dir build --output-on-failure -j2 -LE windows

# The same tests under the sanitizers, in a build of their own; CTest runs each test executable
# through tests/sanitizers/run.sh (options, leak checking with the Vulkan driver kept loaded).
# The shader checks, the script tests and the glTF validator run no code of ours: not repeated.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHENWARDEN_SANITIZE=ON \
  -DHENWARDEN_BUILD_BENCH=OFF "${launcher[@]}"
cmake --build build-sanitize
ctest --test-dir build-sanitize --output-on-failure -j2 -LE windows -E '^(shader_|scripts\.|assets_gltf_validator$)'

# The Windows build: cross-built with mingw-w64 from the libraries' sources beside the repository
# (the libraries are built once and re-used from the user's cache folder), packed, and played
# under Wine: its unit tests in its own build, the packaged game from the Linux build's tests.
windows_sources="$(cd .. && pwd)/shared/windows-sources"
if [ -d "$windows_sources" ]; then
  bash scripts/build-windows.sh --sources "$windows_sources" build-windows
  windows_status=0
  ctest --test-dir build-windows --output-on-failure -L windows || windows_status=1
  ctest --test-dir build --output-on-failure -L windows || windows_status=1
  WINEPREFIX="$PWD/build-windows/wine-prefix" wineserver -k 2>/dev/null || true
  [ "$windows_status" = 0 ] || { echo "Windows stage: tests FAILED" >&2; exit 1; }
elif [ -n "${CI:-}" ]; then
  echo "Windows stage: the library sources folder $windows_sources is missing" >&2
  exit 1
else
  echo "Windows stage skipped: no library sources folder at $windows_sources"
fi
# The fuzzing targets of the model loader, the scripted-input reader and the settings reader, each
# for a bounded time from its seed corpus.
bash scripts/run-fuzz.sh
echo "All tests passed in $(($(date +%s) - started)) s."
