#!/usr/bin/env bash
# Builds the libraries of the Windows build from their source tarballs into one prefix:
#   libraries.sh SOURCES_DIR PREFIX WORK_DIR
# Everything is installed into PREFIX.partial and renamed to PREFIX only at the end, so a build that
# is killed half-way never leaves a prefix that looks complete. The tarballs were checked by the caller.
set -euo pipefail
sources="$1"
prefix="$2"
work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
toolchain="$(cd "$here/../../cmake" && pwd)/mingw-w64.cmake"
jobs="${JOBS:-2}"
partial="$prefix.partial"
rm -rf "$partial" "$work"
mkdir -p "$partial/include" "$partial/lib" "$work"

unpack() { tar -xf "$sources/$1" -C "$work"; }
# Configure, build and install one CMake project into the partial prefix.
cmake_install() {
  local name="$1" source="$2"
  shift 2
  echo "Windows libraries: building $name"
  cmake -S "$source" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DHENWARDEN_WINDOWS_PREFIX="$partial" \
    -DCMAKE_INSTALL_PREFIX="$partial" -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.configure.log" 2>&1 ||
    { echo "Windows libraries: configuring $name failed, see $work/$name.configure.log" >&2; exit 1; }
  cmake --build "$work/build-$name" -j "$jobs" >"$work/$name.build.log" 2>&1 &&
    cmake --install "$work/build-$name" >>"$work/$name.build.log" 2>&1 ||
    { echo "Windows libraries: building $name failed, see $work/$name.build.log" >&2; exit 1; }
}

# Header-only libraries and the Vulkan headers are the Linux build's own Debian packages, offered
# folder by folder: the whole /usr/include would bring glibc's headers, which clash with mingw's.
for header in vulkan vk_video glm nlohmann stb tiny_gltf.h; do
  [ -e "/usr/include/$header" ] || { echo "Windows libraries: /usr/include/$header is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  ln -s "/usr/include/$header" "$partial/include/$header"
done

# vulkan-1.dll belongs to the graphics driver; the executable links against an import library made
# from every command the headers declare (only those the game calls end up in its import table).
sed -n 's/^VKAPI_ATTR [^(]* VKAPI_CALL \(vk[A-Za-z0-9]*\)($/\1/p' \
  /usr/include/vulkan/vulkan_core.h /usr/include/vulkan/vulkan_win32.h | sort -u |
  { echo "LIBRARY vulkan-1.dll"; echo "EXPORTS"; cat; } >"$work/vulkan-1.def"
x86_64-w64-mingw32-dlltool -d "$work/vulkan-1.def" -l "$partial/lib/libvulkan-1.a" -D vulkan-1.dll

unpack glfw-3.3.8.tar.xz
cmake_install glfw "$work/glfw-3.3.8" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF

unpack bullet3-3.24.tar.xz
cmake_install bullet "$work/bullet3-3.24" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
  -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_BULLET3=OFF \
  -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF

# SPIRV-Tools (with the SPIRV-Headers it pins) is built as part of glslang, which enables its
# optimiser only when it builds SPIRV-Tools itself; both are installed.
unpack glslang-12.0.0.tar.xz
unpack SPIRV-Tools-2023.1.tar.xz
unpack SPIRV-Headers-d13b5222.tar.xz
mv "$work/SPIRV-Tools-2023.1" "$work/glslang-12.0.0/External/spirv-tools"
mv "$work/SPIRV-Headers-d13b5222" "$work/glslang-12.0.0/External/spirv-tools/external/spirv-headers"
cmake_install glslang "$work/glslang-12.0.0" -DENABLE_GLSLANG_BINARIES=OFF -DENABLE_CTEST=OFF \
  -DBUILD_TESTING=OFF -DSPIRV_SKIP_EXECUTABLES=ON -DSPIRV_SKIP_TESTS=ON -DSPIRV_WERROR=OFF \
  -DSPIRV_TOOLS_BUILD_STATIC=ON -DSPIRV-Headers_SOURCE_DIR="$work/glslang-12.0.0/External/spirv-tools/external/spirv-headers"
# glslang's installed package names this folder among its include folders.
mkdir -p "$partial/include/External"

# OpenAL Soft is LGPL: it stays its own DLL. GCC 10 and later need -fcommon for this release.
unpack openal-soft-1.19.1.tar.xz
cmake_install openal "$work/openal-soft-1.19.1" -DBUILD_SHARED_LIBS=ON -DLIBTYPE=SHARED -DCMAKE_C_FLAGS=-fcommon \
  -DALSOFT_BACKEND_WAVE=ON -DALSOFT_STATIC_LIBGCC=ON -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
  -DALSOFT_TESTS=OFF -DALSOFT_NO_CONFIG_UTIL=ON -DALSOFT_CONFIG=OFF -DALSOFT_HRTF_DEFS=OFF -DALSOFT_AMBDEC_PRESETS=OFF

unpack googletest-1.12.1.tar.xz
cmake_install googletest "$work/googletest-1.12.1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

unpack imgui-1.86.tar.xz
unpack inih-r55.tar.xz
cmake_install extras "$here/extras" -DIMGUI_DIR="$work/imgui-1.86" -DINIH_DIR="$work/inih-r55" \
  -DGLSLANG_DIR="$work/glslang-12.0.0"

for licence in glfw-3.3.8/LICENSE.md bullet3-3.24/LICENSE.txt openal-soft-1.19.1/COPYING imgui-1.86/LICENSE.txt \
               inih-r55/LICENSE.txt googletest-1.12.1/LICENSE glslang-12.0.0/LICENSE.txt; do
  if [ -e "$work/$licence" ]; then
    mkdir -p "$partial/licences"
    cp "$work/$licence" "$partial/licences/$(dirname "$licence").$(basename "$licence")"
  fi
done
rm -rf "$prefix"
mv "$partial" "$prefix"
echo "Windows libraries: ready in $prefix"
