#!/usr/bin/env bash
# What Wine costs: the Windows build (scripts/build-windows.sh) under Wine next to the Linux build,
# on the same display and the same lavapipe driver, at 800 x 800 without the validation layer (Wine
# offers none anyway). Both play the default farm from private game trees with a round long enough
# never to end, each with its own warm shader cache (one run fills it before the series).
#
# Every run is timed as a whole process, FRAMES frames and one, the two builds in alternation so
# that the drift of a shared machine hits both alike (scripts/frame-timing.sh computes a frame and a
# start from those runs). The Wine runs go through tests/windows/wine.sh in the Windows build's Wine
# prefix, with the wineserver kept running for the whole series (as after a player's first start of
# any program). Neither build finds a sound device: Wine offers none here, and the Linux build is
# given OpenAL Soft's null driver to match.
#
# Usage: bench/windows_under_wine.sh [runs, default: 5] [frames, default: 240]
#   HENWARDEN_BUILD_DIR           the Linux build folder holding henwarden (default build)
#   HENWARDEN_WINDOWS_BUILD_DIR   the Windows build folder holding henwarden.exe (default build-windows)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/game-tree.sh"
source "$root/scripts/frame-timing.sh"
linux_build="$(henwarden_build_dir)"
windows_build="$(henwarden_windows_build_dir)"
runs="${1:-5}"
frames="${2:-240}"
[ -x "$linux_build/henwarden" ] || { echo "no Linux build in $linux_build" >&2; exit 1; }
[ -f "$windows_build/henwarden.exe" ] || { echo "no Windows build in $windows_build (scripts/build-windows.sh)" >&2; exit 1; }
cd "$root"
source scripts/display.sh >/dev/null

prefix="$windows_build/wine-prefix"
make_scratch_folder wine-bench "WINEPREFIX='$prefix' wineserver -k 2>/dev/null || true"
export VK_LOADER_LAYERS_DISABLE='*validation*'
wall_ms_output="$work/last-output.txt"

linux_exe="$(make_bench_tree linux "$linux_build/henwarden" "$root" 4 1 1)"
windows_exe="$(make_bench_tree windows "$windows_build/henwarden.exe" "$root" 4 1 1)"
cp "$windows_build"/*.dll "$(dirname "$windows_exe")/"
# The Windows build keeps its cache under %LOCALAPPDATA% inside the Wine prefix.
linux() { ALSOFT_DRIVERS=null game_wall_ms "$linux_exe" "$1"; }
windows() {
  wall_ms "$root/tests/windows/wine.sh" --prefix "$prefix" "$windows_exe" --run_headless --frames "$1" \
    --fixed_dt 0.016 --seed 2887 --no_user_options
}

# The first Windows run makes the Wine prefix when the build has none yet. Its wineserver is let
# go, and a persistent one then stays for the series.
linux 1 >/dev/null
windows 1 >/dev/null
WINEPREFIX="$prefix" wineserver -w
WINEPREFIX="$prefix" wineserver -p

declare -A long short
for ((run = 0; run < runs; ++run)); do
  long[linux]+="$(linux "$frames") "
  short[linux]+="$(linux 1) "
  long[windows]+="$(windows "$frames") "
  short[windows]+="$(windows 1) "
done

echo "$runs alternating runs, $frames frames against 1, 800 x 800, default farm, medians (load after the series: $(uptime | sed 's/^ *//'))"
echo
echo "| build | per frame (ms) | x Linux | 1-frame run (ms) | x Linux |"
echo "|---|---:|---:|---:|---:|"
linux_frame=$(per_frame_ms "$frames" "${long[linux]}" "${short[linux]}")
linux_start=$(median ${short[linux]})
for key in linux windows; do
  label=Linux
  [ "$key" = windows ] && label="Windows under Wine"
  frame=$(per_frame_ms "$frames" "${long[$key]}" "${short[$key]}")
  start=$(median ${short[$key]})
  awk -v l="$label" -v f="$frame" -v s="$start" -v lf="$linux_frame" -v ls="$linux_start" \
    'BEGIN { printf "| %s | %.2f | %.2f | %.0f | %.2f |\n", l, f, f / lf, s, s / ls }'
done
