#!/usr/bin/env bash
# The game next to vkcube (package vulkan-tools), measured from outside on the same display at
# 800 x 800 without the validation layer: the simplest real Vulkan program a player could run
# here is the yardstick for a frame and for a start.
#
# Every program is timed as a whole process, for FRAMES frames and for one, in alternation
# (scripts/frame-timing.sh computes a frame and a start from those runs). The game runs its
# default farm and a crowd of 50 animals (40 static chickens, 5 walking, 5 squirrels), each from a
# private game tree with a round long enough never to end. Its shader cache lives in a private
# folder too, filled by one run before the series (a player's usual, warm start); the cold row
# empties that folder before each of its runs.
#
# With a baseline executable (say, from a build of an earlier commit), its default farm and
# 50-animal runs join the same alternation, so a before/after pair comes from one series. It runs
# with the assets of BASELINE_SOURCES (a checkout: the shaders it was written for), by default the
# sources its build folder was configured from. Its rows are called "baseline" unless
# BASELINE_LABEL names them.
#
# Usage: bench/compare_vkcube.sh [runs, default: 5] [frames, default: 240] [baseline executable]
#   HENWARDEN_BUILD_DIR   the build folder holding henwarden (default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/game-tree.sh"
source "$root/scripts/frame-timing.sh"
build="$(henwarden_build_dir)"
runs="${1:-5}"
frames="${2:-240}"
take_baseline "${3:-}"
source "$root/scripts/require.sh"
henwarden_require vkcube vulkan-tools || exit 1
henwarden_require python3 python3 || exit 1
cd "$root"
source scripts/display.sh >/dev/null

make_scratch_folder compare
export VK_LOADER_LAYERS_DISABLE='*validation*'
wall_ms_output="$work/last-output.txt"

cube() { wall_ms vkcube --c "$1" --width 800 --height 800; }

declare -A long short
names=(default crowd)
executables=("$(make_bench_tree default "$build/henwarden" "$root" 4 1 1)"
             "$(make_bench_tree crowd "$build/henwarden" "$root" 40 5 5)")
if [ -n "$baseline" ]; then
  names+=(baseline-default baseline-crowd)
  executables+=("$(make_bench_tree baseline-default "$baseline" "$baseline_sources" 4 1 1)"
                "$(make_bench_tree baseline-crowd "$baseline" "$baseline_sources" 40 5 5)")
fi
# Fill each cache (and warm the file system) before anything is timed.
for exe in "${executables[@]}"; do game_wall_ms "$exe" 1 >/dev/null; done
cube 1 >/dev/null

for ((run = 0; run < runs; ++run)); do
  for i in "${!names[@]}"; do
    long[${names[$i]}]+="$(game_wall_ms "${executables[$i]}" "$frames") "
    short[${names[$i]}]+="$(game_wall_ms "${executables[$i]}" 1) "
  done
  long[vkcube]+="$(cube "$frames") "
  short[vkcube]+="$(cube 1) "
  short[cold]+="$(game_wall_ms "${executables[0]}" 1 cold) "
done

# row LABEL KEY: per frame and start-up of one program, each also as a multiple of vkcube's.
cube_frame=$(per_frame_ms "$frames" "${long[vkcube]}" "${short[vkcube]}")
cube_start=$(median ${short[vkcube]})
row() {
  local frame start
  frame=$(per_frame_ms "$frames" "${long[$2]}" "${short[$2]}")
  start=$(median ${short[$2]})
  awk -v label="$1" -v f="$frame" -v s="$start" -v cf="$cube_frame" -v cs="$cube_start" \
    'BEGIN { printf "| %s | %.2f | %.2f | %.0f | %.2f |\n", label, f, f / cf, s, s / cs }'
}

echo "$runs alternating runs, $frames frames against 1, 800 x 800, medians (load after the series: $(uptime | sed 's/^ *//'))"
echo
echo "| program | per frame (ms) | x vkcube | 1-frame run (ms) | x vkcube |"
echo "|---|---:|---:|---:|---:|"
row vkcube vkcube
row "henwarden, default farm" default
row "henwarden, 50 animals" crowd
if [ -n "$baseline" ]; then
  row "${BASELINE_LABEL:-baseline}, default farm" baseline-default
  row "${BASELINE_LABEL:-baseline}, 50 animals" baseline-crowd
fi
cold=$(median ${short[cold]})
awk -v s="$cold" -v cs="$cube_start" \
  'BEGIN { printf "| henwarden, default farm, empty shader cache | | | %.0f | %.2f |\n", s, s / cs }'
echo
awk -v c="$(per_frame_ms "$frames" "${long[crowd]}" "${short[crowd]}")" \
    -v d="$(per_frame_ms "$frames" "${long[default]}" "${short[default]}")" \
  'BEGIN { printf "50 animals / default farm per frame: %.2f\n", c / d }'
