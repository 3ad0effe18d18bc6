#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its tools need.
# Idempotent: when everything is present it only runs dpkg-query and returns.
set -euo pipefail

# Every command that ./play.sh, ./test.sh and the tests they run call, and the package it comes from
# (beyond bash, coreutils, grep, sed, findutils and mawk, which every Debian system has):
#   cmake, ctest                  cmake               ninja                       ninja-build
#   c++, cc (the Linux build)     build-essential     pkg-config                  pkg-config
#   git                           git                 dpkg-query, apt-get         dpkg, apt
#   Xvfb (virtual X server)       xvfb                xauth                       xauth
#   xdpyinfo (display checks)     x11-utils           ps (play.sh's test)         procps
#   glslangValidator              glslang-tools       spirv-val                   spirv-tools
#   clang-14, clang++-14 (fuzzer) clang-14, with its runtime libclang-rt-14-dev
#   x86_64-w64-mingw32-g++-posix  g++-mingw-w64-x86-64
#   node, npm (glTF validator)    nodejs, npm (only when npm is missing), ca-certificates for the registry
#   ccache                        optional: test.sh uses it when it is there
# Only the benchmarks and the screenshot script need more; each names its package when it is missing:
#   vkcube                        vulkan-tools (installed below all the same)
#   python3                       python3
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libglfw3-dev libvulkan-dev glslang-dev glslang-tools spirv-tools
  libtinygltf-dev nlohmann-json3-dev libstb-dev libglm-dev libinih-dev
  libbullet-dev libopenal-dev libimgui-dev fonts-dejavu-core googletest libgtest-dev libgmock-dev libbenchmark-dev
  mesa-vulkan-drivers vulkan-validationlayers vulkan-tools
  xvfb xauth x11-utils procps
  clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64 wine wine64 zip unzip
)
# Node.js may come with its own npm (as on our machines); only ask Debian for it when npm is missing.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Khronos glTF validator comes from npm into a project-local folder (ignored by git).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ ! -e "$root/.tools/node_modules/gltf-validator/package.json" ]; then
  if command -v npm >/dev/null 2>&1; then
    mkdir -p "$root/.tools"
    (cd "$root/.tools" && npm install --silent --no-audit --no-fund gltf-validator@2.0.0-dev.3.10 >/dev/null 2>&1) \
      || echo "WARNING: could not install gltf-validator from npm; the glTF validation test will be skipped"
  fi
fi
