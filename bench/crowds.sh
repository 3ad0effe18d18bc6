#!/usr/bin/env bash
# What a crowd costs: the game's frame and start with 0, 50, 200 and 500 animals next to the
# default farm's, measured from outside on one display at 800 x 800 without the validation layer.
#
# Every scene is timed as a whole process, for FRAMES frames and for one, in alternation
# (scripts/frame-timing.sh computes a frame and a start from those runs), each given as a ratio to
# the default farm's of the same build. A crowd is four fifths static chickens and a tenth each of
# walking chickens and squirrels, as in the other tables. Without a single chicken the round is
# won in every frame and nothing is drawn: the 0 row is the frame loop without a scene.
# Each scene runs from a private game tree with a round long enough never to end and a cache
# folder filled by one run before the series (a player's usual, warm start).
#
# With a baseline executable (say, from a build of an earlier commit), its scenes join the same
# alternation and get rows of their own, their ratios taken to the baseline's default farm. It
# runs with the assets of BASELINE_SOURCES, by default the sources its build folder was
# configured from; its rows are called "baseline" unless BASELINE_LABEL names them.
#
# Usage: bench/crowds.sh [runs, default: 5] [frames, default: 120] [baseline executable]
#   HENWARDEN_BUILD_DIR   the build folder holding henwarden (default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/game-tree.sh"
source "$root/scripts/frame-timing.sh"
build="$(henwarden_build_dir)"
runs="${1:-5}"
frames="${2:-120}"
take_baseline "${3:-}"
cd "$root"
source scripts/display.sh >/dev/null

make_scratch_folder crowds
export VK_LOADER_LAYERS_DISABLE='*validation*'
wall_ms_output="$work/last-output.txt"

# The scenes: name, static chickens, walking chickens, squirrels.
scenes=("default 4 1 1" "0 0 0 0" "50 40 5 5" "200 160 20 20" "500 400 50 50")
builds=(current)
[ -n "$baseline" ] && builds+=(baseline)
declare -A exe long short
for b in "${builds[@]}"; do
  for s in "${scenes[@]}"; do
    read -r name statics animated squirrels <<<"$s"
    if [ "$b" = baseline ]; then
      exe[$b-$name]="$(make_bench_tree "$b-$name" "$baseline" "$baseline_sources" "$statics" "$animated" "$squirrels")"
    else
      exe[$b-$name]="$(make_bench_tree "$b-$name" "$build/henwarden" "$root" "$statics" "$animated" "$squirrels")"
    fi
  done
done
# Fill each cache (and warm the file system) before anything is timed.
for key in "${!exe[@]}"; do game_wall_ms "${exe[$key]}" 1 >/dev/null; done

for ((run = 0; run < runs; ++run)); do
  for b in "${builds[@]}"; do
    for s in "${scenes[@]}"; do
      read -r name _ <<<"$s"
      long[$b-$name]+="$(game_wall_ms "${exe[$b-$name]}" "$frames") "
      short[$b-$name]+="$(game_wall_ms "${exe[$b-$name]}" 1) "
    done
  done
done

echo "$runs alternating runs, $frames frames against 1, 800 x 800, medians (load after the series: $(uptime | sed 's/^ *//'))"
echo
echo "| build | animals | per frame (ms) | x default farm | 1-frame run (ms) | x default farm |"
echo "|---|---:|---:|---:|---:|---:|"
for b in "${builds[@]}"; do
  label=henwarden
  [ "$b" = baseline ] && label="${BASELINE_LABEL:-baseline}"
  base_frame=$(per_frame_ms "$frames" "${long[$b-default]}" "${short[$b-default]}")
  base_start=$(median ${short[$b-default]})
  for s in "${scenes[@]}"; do
    read -r name _ <<<"$s"
    frame=$(per_frame_ms "$frames" "${long[$b-$name]}" "${short[$b-$name]}")
    start=$(median ${short[$b-$name]})
    animals=$name
    [ "$name" = default ] && animals="default farm (6)"
    awk -v l="$label" -v a="$animals" -v f="$frame" -v s="$start" -v bf="$base_frame" -v bs="$base_start" \
      'BEGIN { printf "| %s | %s | %.2f | %.2f | %.0f | %.2f |\n", l, a, f, f / bf, s, s / bs }'
  done
done
