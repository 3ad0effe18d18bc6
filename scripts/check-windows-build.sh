#!/usr/bin/env bash
# Compiles every source file of the game (src/) and of the framework (tavrin/) for Windows with the
# mingw-w64 cross compiler, so a Linux-only change cannot quietly break the Windows build. The
# sources are found afresh on every run: a new file is checked without being listed anywhere.
# Syntax and semantics only (-fsyntax-only): nothing is linked, since the Windows libraries are
# not on this machine.
#   MINGW_CXX   the cross compiler (default x86_64-w64-mingw32-g++-posix: the flavour with
#               POSIX threads, since the win32-threads one has no std::thread or std::future,
#               which the framework's pipeline batches use and every Windows compiler has)
#   JOBS        files compiled at once (default 2)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
compiler="${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
jobs="${JOBS:-2}"

if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "Windows build check: $compiler not found (install g++-mingw-w64-x86-64)" >&2
  exit 1
fi

work="$(mktemp -d /tmp/henwarden-wincheck.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The cross compiler must not see /usr/include as a whole (its glibc headers would clash with
# the Windows runtime's), so only the libraries' own headers are offered, each through its own
# link in a private include folder. These are the same headers a Windows build gets from the
# libraries' Windows packages. ImGui and OpenAL are linked when installed.
mkdir -p "$work/include"
for header in vulkan vk_video glm GLFW INIReader.h ini.h bullet tiny_gltf.h nlohmann stb glslang spirv-tools imgui AL; do
  if [ -e "/usr/include/$header" ]; then
    ln -s "/usr/include/$header" "$work/include/$header"
  fi
done

# The include folders and definitions the CMake build gives these sources (bullet and stb are
# included by their headers' own names, as their pkg-config files say).
flags=(-std=c++20 -Wall -Wextra -fsyntax-only
  -DVULKAN_HPP_DISPATCH_LOADER_DYNAMIC=0
  -I"$root/src" -I"$root/tavrin/include" -I"$root/tavrin/src" -I"$root/tavrin/mesh_data/include"
  -isystem "$work/include" -isystem "$work/include/bullet" -isystem "$work/include/stb")
[ -e "$work/include/imgui" ] && flags+=(-isystem "$work/include/imgui" -isystem "$work/include/imgui/backends")

mapfile -t sources < <(cd "$root" && find src tavrin -name '*.cpp' | LC_ALL=C sort)
if [ "${#sources[@]}" -eq 0 ]; then
  echo "Windows build check: no sources found under src/ and tavrin/" >&2
  exit 1
fi

# One line per file, in file order; a failure keeps the compiler's messages.
check_one() {
  local source="$1"
  local log="$work/$(echo "$source" | tr '/' '_').log"
  if "$compiler" "${flags[@]}" "$root/$source" >"$log" 2>&1; then
    echo "ok $source"
  else
    echo "FAILED $source"
  fi
}
export -f check_one
export compiler root work
# Bash cannot export arrays: hand the flags over as one quoted string.
export flags_text="$(printf '%q ' "${flags[@]}")"
results="$(printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -I{} bash -c 'eval "flags=($flags_text)"; check_one "$1"' _ {} |
  LC_ALL=C sort -k2)"

status=0
while read -r outcome source; do
  if [ "$outcome" = ok ]; then
    echo "Windows build check: $source ok"
  else
    echo "Windows build check: $source FAILED" >&2
    cat "$work/$(echo "$source" | tr '/' '_').log" >&2
    status=1
  fi
done <<<"$results"
echo "Windows build check: ${#sources[@]} files, $( [ "$status" = 0 ] && echo "all compile" || echo "some FAILED" )"
exit "$status"
