#!/usr/bin/env bash
# Cost of one iteration of the bare frame loop (henwarden_bare: clear and present, no game) next
# to vkcube on the same display, both at 800 x 800.
#
# Each program is timed from outside for FRAMES frames and for one, in alternation so that drift
# of a shared machine hits both alike; scripts/frame-timing.sh turns the medians into the time per
# frame without start-up and shutdown, as bench/compare_vkcube.sh does for the game.
#
#   scripts/measure-frame-loop.sh [RUNS] [FRAMES]
#   HENWARDEN_BUILD_DIR   the build folder holding henwarden_bare (default build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/game-tree.sh"
source "$root/scripts/frame-timing.sh"
build="$(henwarden_build_dir)"
runs="${1:-7}"
frames="${2:-300}"
bare="$build/henwarden_bare"
[ -x "$bare" ] || { echo "no $bare: build the henwarden_bare target first" >&2; exit 1; }
source "$root/scripts/require.sh"
henwarden_require vkcube vulkan-tools || exit 1
source "$root/scripts/display.sh" >/dev/null

bareLong="" bareShort="" cubeLong="" cubeShort=""
for ((i = 0; i < runs; ++i)); do
  bareLong+="$(wall_ms "$bare" --run_headless --frames "$frames") "
  cubeLong+="$(wall_ms vkcube --c "$frames" --width 800 --height 800) "
  bareShort+="$(wall_ms "$bare" --run_headless --frames 1) "
  cubeShort+="$(wall_ms vkcube --c 1 --width 800 --height 800) "
done

barePerFrame=$(per_frame_ms "$frames" "$bareLong" "$bareShort")
cubePerFrame=$(per_frame_ms "$frames" "$cubeLong" "$cubeShort")
printf 'runs %d, %d frames against 1, medians of wall milliseconds\n' "$runs" "$frames"
# shellcheck disable=SC2086 # the lists are meant to split
printf '  henwarden_bare  %d frames %.1f ms, one %.1f ms -> %.3f ms per frame\n' \
  "$frames" "$(median $bareLong)" "$(median $bareShort)" "$barePerFrame"
# shellcheck disable=SC2086
printf '  vkcube          %d frames %.1f ms, one %.1f ms -> %.3f ms per frame\n' \
  "$frames" "$(median $cubeLong)" "$(median $cubeShort)" "$cubePerFrame"
printf '  ratio bare / vkcube per frame: %s\n' "$(awk -v b="$barePerFrame" -v c="$cubePerFrame" 'BEGIN { printf "%.2f", b / c }')"
