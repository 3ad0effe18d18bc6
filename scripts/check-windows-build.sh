#!/usr/bin/env bash
# Compiles the sources that carry Windows-only code paths (and those that stand alone) with the
# mingw-w64 cross compiler, so a Linux-only change cannot quietly break the Windows build.
# Compile only: nothing is linked, since the Windows libraries are not on this machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
compiler="${MINGW_CXX:-x86_64-w64-mingw32-g++}"

if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "Windows build check: $compiler not found (install g++-mingw-w64-x86-64)" >&2
  exit 1
fi

# Sources to check, relative to the repository root. Add a file here when it gains a _WIN32 branch.
sources=(
  src/settings/PathUtils.cpp
  src/settings/CommandLine.cpp
  src/settings/Settings.cpp
  src/camera/CustomCamera.cpp
  src/audio/WavFile.cpp
  src/audio/AudioEngine.cpp
  src/platform/CacheFolder.cpp
)

work="$(mktemp -d /tmp/henwarden-wincheck.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The cross compiler must not see /usr/include as a whole (its glibc headers would clash with
# the Windows runtime's), so only the platform-neutral header-only libraries are offered, each
# through its own link in a private include folder.
mkdir -p "$work/include"
for neutral in vulkan vk_video glm GLFW INIReader.h ini.h AL; do
  if [ -e "/usr/include/$neutral" ]; then
    ln -s "/usr/include/$neutral" "$work/include/$neutral"
  fi
done

status=0
for source in "${sources[@]}"; do
  object="$work/$(basename "$source" .cpp).obj"
  if "$compiler" -std=c++20 -Wall -Wextra -c "$root/$source" -o "$object" \
      -I"$root/src" -I"$root/tavrin/include" -isystem "$work/include"; then
    echo "Windows build check: $source ok"
  else
    echo "Windows build check: $source FAILED" >&2
    status=1
  fi
done
exit "$status"
