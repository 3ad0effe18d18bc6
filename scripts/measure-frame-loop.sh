#!/usr/bin/env bash
# Cost of one iteration of the bare frame loop (henwarden_bare: clear and present, no game) next
# to vkcube on the same display, both at 800 x 800.
#
# Each program is timed from outside for FRAMES frames and for (almost) none, in alternation so
# that drift of a shared machine hits both alike; the difference of the medians, divided by the
# frame count, is the time per frame without start-up and shutdown.
#
#   scripts/measure-frame-loop.sh [BUILD_DIR] [RUNS] [FRAMES]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-7}"
frames="${3:-300}"
bare="$build/henwarden_bare"
[ -x "$bare" ] || { echo "no $bare: build the henwarden_bare target first" >&2; exit 1; }
source "$root/scripts/require.sh"
henwarden_require vkcube vulkan-tools || exit 1
source "$root/scripts/display.sh" >/dev/null

seconds() {  # wall seconds of one run of "$@", output discarded
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", (b - a) / 1e9 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -a bareLong bareShort cubeLong cubeShort
for ((i = 0; i < runs; ++i)); do
  bareLong+=("$(seconds "$bare" --run_headless --frames "$frames")")
  cubeLong+=("$(seconds vkcube --c "$frames" --width 800 --height 800)")
  bareShort+=("$(seconds "$bare" --run_headless --frames 0)")
  cubeShort+=("$(seconds vkcube --c 1 --width 800 --height 800)")
done

m() { printf '%s\n' "$@" | median; }
bl=$(m "${bareLong[@]}"); bs=$(m "${bareShort[@]}"); cl=$(m "${cubeLong[@]}"); cs=$(m "${cubeShort[@]}")
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
barePerFrame=$(calc "1000 * ($bl - $bs) / $frames")
cubePerFrame=$(calc "1000 * ($cl - $cs) / ($frames - 1)")
printf 'runs %d, %d frames, medians of wall seconds\n' "$runs" "$frames"
printf '  henwarden_bare  %d frames %.3f s, none %.3f s -> %.3f ms per frame\n' "$frames" "$bl" "$bs" "$barePerFrame"
printf '  vkcube          %d frames %.3f s, one  %.3f s -> %.3f ms per frame\n' "$frames" "$cl" "$cs" "$cubePerFrame"
printf '  ratio bare / vkcube per frame: %.2f\n' "$(calc "$barePerFrame / $cubePerFrame")"
