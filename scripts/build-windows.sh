#!/usr/bin/env bash
# Builds Henwarden for 64-bit Windows on Linux with mingw-w64 and packs it:
#   scripts/build-windows.sh [--sources DIR] [--libraries-only] [BUILD_DIR]
# BUILD_DIR (default build-windows) receives the CMake build and henwarden-windows-x64.zip.
# The libraries' source tarballs come from DIR (default: ../shared/windows-sources beside the
# repository), each checked against SHA256SUMS there. The libraries are built once into a prefix
# outside the repository, keyed by the tarballs' checksums, the compiler and this recipe, and re-used
# by every later build, from any clone:
#   HENWARDEN_WINDOWS_LIBS   the folder holding the prefixes
#                            (default ${XDG_CACHE_HOME:-~/.cache}/henwarden/windows-libs)
#   JOBS                     parallel compile jobs (default 2)
# Every failure is one line naming its cause and a non-zero exit; the zip is written under a
# temporary name and renamed only when complete.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sources="$root/../shared/windows-sources"
build="$root/build-windows"
libraries_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --sources) [ $# -ge 2 ] || { echo "build-windows: --sources needs a folder" >&2; exit 2; }
               sources="$2"; shift 2 ;;
    --libraries-only) libraries_only=1; shift ;;
    -*) echo "build-windows: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
fail() { echo "build-windows: $*" >&2; exit 1; }
export JOBS="${JOBS:-2}"

for tool in x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-dlltool cmake ninja zip; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool not found (scripts/install-deps.sh installs it)"
done
[ -d "$sources" ] || fail "the library sources folder $sources does not exist (--sources DIR names another)"
sources="$(cd "$sources" && pwd)"
[ -r "$sources/SHA256SUMS" ] || fail "$sources/SHA256SUMS is missing"

# Every tarball the recipe unpacks must be listed and intact.
while read -r sum file; do
  [ -n "$file" ] || continue
  [ -r "$sources/$file" ] || fail "$sources/$file is missing"
  [ "$(sha256sum <"$sources/$file" | cut -d' ' -f1)" = "$sum" ] ||
    fail "$sources/$file is damaged (its SHA-256 differs from SHA256SUMS)"
done <"$sources/SHA256SUMS"
for file in glfw-3.3.8 bullet3-3.24 glslang-12.0.0 SPIRV-Tools-2023.1 SPIRV-Headers-d13b5222 openal-soft-1.19.1 \
            imgui-1.86 inih-r55 googletest-1.12.1; do
  grep -q " $file.tar.xz\$" "$sources/SHA256SUMS" || fail "$sources/$file.tar.xz is not listed in SHA256SUMS"
done

# The prefix's key: what the libraries are built from and with.
key="$( {
  cat "$sources/SHA256SUMS"
  x86_64-w64-mingw32-g++-posix --version | head -n1
  cmake --version | head -n1
  cat "$root/scripts/windows/libraries.sh" "$root/cmake/mingw-w64.cmake" "$root"/scripts/windows/extras/*
  dpkg-query -W -f '${Package} ${Version}\n' libvulkan-dev libglm-dev nlohmann-json3-dev libstb-dev libtinygltf-dev 2>/dev/null || true
} | sha256sum | cut -c1-16)"
libraries="${HENWARDEN_WINDOWS_LIBS:-${XDG_CACHE_HOME:-$HOME/.cache}/henwarden/windows-libs}"
prefix="$libraries/$key"
if [ -d "$prefix" ]; then
  echo "build-windows: re-using the libraries in $prefix"
else
  mkdir -p "$libraries" || fail "cannot create $libraries"
  started=$(date +%s)
  # One build of a prefix at a time (two test runs may start together).
  exec 9>"$libraries/.lock"
  flock -n 9 || { echo "build-windows: waiting for another build of the libraries to finish"; flock 9; }
  if [ ! -d "$prefix" ]; then
    bash "$root/scripts/windows/libraries.sh" "$sources" "$prefix" "$libraries/work-$key" ||
      fail "building the libraries failed (see the line above)"
    rm -rf "$libraries/work-$key"
    echo "build-windows: libraries built in $(($(date +%s) - started)) s"
  fi
  flock -u 9
fi
[ "$libraries_only" = 1 ] && exit 0

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
mkdir -p "$build"
build="$(cd "$build" && pwd)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DHENWARDEN_WINDOWS_PREFIX="$prefix" \
  -DHENWARDEN_BUILD_BENCH=OFF "${launcher[@]}" >"$build/configure.log" 2>&1 ||
  fail "configuring the game failed, see $build/configure.log"
cmake --build "$build" -j "$JOBS" >"$build/build.log" 2>&1 || fail "building the game failed, see $build/build.log"

# The package: the executable and OpenAL's DLL in bin/, the assets laid out as in the repository
# with the build's own added (the HUD's typeface; the asset search climbs from bin/ to the folder
# holding them), how to run it, and the licences.
package="$build/package/henwarden"
rm -rf "$build/package"
mkdir -p "$package/bin"
cp "$build/henwarden.exe" "$package/bin/"
cp "$prefix/bin/OpenAL32.dll" "$package/bin/"
cp -r "$root/assets" "$package/assets"
[ -r "$build/assets/fonts/DejaVuSans.ttf" ] ||
  fail "the HUD font $build/assets/fonts/DejaVuSans.ttf was not made (Debian package fonts-dejavu-core)"
cp -r "$build/assets/." "$package/assets/"
cp "$root/scripts/windows/README-windows.txt" "$package/README.txt"
cp -r "$prefix/licences" "$package/licences"
cp /usr/share/doc/fonts-dejavu-core/copyright "$package/licences/dejavu-fonts.copyright" ||
  fail "cannot read DejaVu's licence (/usr/share/doc/fonts-dejavu-core/copyright)"
# SPIRV-Tools and SPIRV-Headers are built inside glslang's tree: their licences come from the tarballs.
for tree in SPIRV-Tools-2023.1 SPIRV-Headers-d13b5222; do
  tar -xOf "$sources/$tree.tar.xz" "$tree/LICENSE" >"$package/licences/$tree.LICENSE" ||
    fail "cannot read $tree/LICENSE from $sources/$tree.tar.xz"
done
zip_file="$build/henwarden-windows-x64.zip"
rm -f "$zip_file" "$zip_file.partial"
(cd "$package" && zip -q -r -X "$zip_file.partial" .) || fail "packing $zip_file failed"
mv "$zip_file.partial" "$zip_file"
echo "build-windows: $zip_file"
