#!/usr/bin/env bash
# What a crowd costs: the game's frame and start with 0, 50, 200 and 500 animals next to the
# default farm's, measured from outside on one display at 800 x 800 without the validation layer.
#
# Every scene is timed as a whole process, for FRAMES frames and for one, in alternation so that
# the drift of a shared machine hits all of them alike:
#   per frame = (median wall time of a FRAMES-frame run - median of a 1-frame run) / (FRAMES - 1)
#   start-up  = median wall time of a 1-frame run
# and each is given as a ratio to the default farm's of the same build. A crowd is four fifths
# static chickens and a tenth each of walking chickens and squirrels, as in the other tables.
# Without a single chicken the round is won in every frame and nothing is drawn: the 0 row is the
# frame loop without a scene.
# Each scene runs from a private folder (the same private tree as compare_vkcube.sh) with a round
# long enough never to end and a cache folder filled by one run before the series (a player's
# usual, warm start).
#
# With a baseline build directory (say, a build of an earlier commit), its scenes join the same
# alternation and get rows of their own, their ratios taken to the baseline's default farm.
#
# Usage: bench/crowds.sh [build, default: build] [runs, default: 5] [frames, default: 120]
#                        [baseline build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
frames="${3:-120}"
baseline="${4:-}"
[ -n "$baseline" ] && baseline="$(cd "$baseline" && pwd)"
cd "$root"
source scripts/display.sh >/dev/null

work="$(mktemp -d /tmp/henwarden-crowds.XXXXXX)"
# display.sh may have set a trap that stops its virtual X server: keep it.
previous_trap="$(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")"
trap "rm -rf '$work'; ${previous_trap:-true}" EXIT
export VK_LOADER_LAYERS_DISABLE='*validation*'

# tree NAME BUILD STATIC_CHICKENS ANIMATED_CHICKENS SQUIRRELS: a folder the game finds its assets
# in (the build's own sources, so a baseline runs with the shaders it was written for) with a
# private window.ini; prints the executable's path.
tree() {
  local name=$1 from=$2 statics=$3 animated=$4 squirrels=$5
  local sources dir="$work/$1"
  sources="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$from/CMakeCache.txt")"
  mkdir -p "$dir/assets/settings" "$dir/cache"
  : > "$dir/CMakeLists.txt"
  cp "$from/henwarden" "$dir/"
  ln -s "$sources/assets/models" "$dir/assets/models"
  ln -s "$sources/assets/shaders" "$dir/assets/shaders"
  cp "$sources/assets/settings/camera_front.ini" "$sources/assets/settings/renderer_standard.ini" \
    "$dir/assets/settings/"
  printf '[window]\nwidth = 800\nheight = 800\nstatic_chickens = %s\nanimated_chickens = %s\nsquirrels = %s\ntime = 100000\n' \
    "$statics" "$animated" "$squirrels" > "$dir/assets/settings/window.ini"
  echo "$dir/henwarden"
}

milliseconds() {  # wall milliseconds of one run of "$@"; a failed run stops the series
  local start end
  start=$(date +%s%N)
  if ! "$@" >"$work/last-output.txt" 2>&1; then
    echo "failed: $*" >&2
    tail -5 "$work/last-output.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000))e-3
}

# game EXECUTABLE FRAMES: one run with the cache folder beside the executable.
game() {
  XDG_CACHE_HOME="$(dirname "$1")/cache" milliseconds "$1" --run_headless --frames "$2" --fixed_dt 0.016 --seed 2887
}

# The scenes: name, static chickens, walking chickens, squirrels.
scenes=("default 4 1 1" "0 0 0 0" "50 40 5 5" "200 160 20 20" "500 400 50 50")
builds=(current)
[ -n "$baseline" ] && builds+=(baseline)
declare -A exe long short
for b in "${builds[@]}"; do
  from=$build
  [ "$b" = baseline ] && from=$baseline
  for s in "${scenes[@]}"; do
    read -r name statics animated squirrels <<<"$s"
    exe[$b-$name]="$(tree "$b-$name" "$from" "$statics" "$animated" "$squirrels")"
  done
done
# Fill each cache (and warm the file system) before anything is timed.
for key in "${!exe[@]}"; do game "${exe[$key]}" 1 >/dev/null; done

for ((run = 0; run < runs; ++run)); do
  for b in "${builds[@]}"; do
    for s in "${scenes[@]}"; do
      read -r name _ <<<"$s"
      long[$b-$name]+="$(game "${exe[$b-$name]}" "$frames") "
      short[$b-$name]+="$(game "${exe[$b-$name]}" 1) "
    done
  done
done

python3 - "$frames" "$runs" "$(uptime)" "${BASELINE_LABEL:-baseline}" "${builds[*]}" <<PY
import statistics, sys
frames, runs, load, baseline_label, builds = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].strip(), sys.argv[4], sys.argv[5].split()
long = {$(for k in "${!long[@]}"; do printf '"%s": [%s], ' "$k" "$(echo ${long[$k]} | tr ' ' ',')"; done)}
short = {$(for k in "${!short[@]}"; do printf '"%s": [%s], ' "$k" "$(echo ${short[$k]} | tr ' ' ',')"; done)}
med = statistics.median
def per_frame(key):
    return (med(long[key]) - med(short[key])) / (frames - 1)
print(f"{runs} alternating runs, {frames} frames against 1, 800 x 800, medians (load after the series: {load})")
print()
print("| build | animals | per frame (ms) | x default farm | 1-frame run (ms) | x default farm |")
print("|---|---:|---:|---:|---:|---:|")
for b in builds:
    label = "henwarden" if b == "current" else baseline_label
    base_frame, base_start = per_frame(f"{b}-default"), med(short[f"{b}-default"])
    for name in ["default", "0", "50", "200", "500"]:
        key = f"{b}-{name}"
        f, s = per_frame(key), med(short[key])
        animals = "default farm (6)" if name == "default" else name
        print(f"| {label} | {animals} | {f:.2f} | {f / base_frame:.2f} | {s:.0f} | {s / base_start:.2f} |")
PY
