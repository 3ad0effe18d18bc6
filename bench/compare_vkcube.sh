#!/usr/bin/env bash
# The game next to vkcube (package vulkan-tools), measured from outside on the same display at
# 800 x 800 without the validation layer: the simplest real Vulkan program a player could run
# here is the yardstick for a frame and for a start.
#
# Every program is timed as a whole process, for FRAMES frames and for one, in alternation so
# that the drift of a shared machine hits all of them alike:
#   per frame = (median wall time of a FRAMES-frame run - median of a 1-frame run) / (FRAMES - 1)
#   start-up  = median wall time of a 1-frame run
# The game runs its default farm and a crowd of 50 animals (40 static chickens, 5 walking, 5
# squirrels), each from a private settings folder with a round long enough never to end. Its
# shader cache lives in a private folder too, filled by one run before the series (a player's
# usual, warm start); the cold row empties that folder before each of its runs.
#
# With a baseline build directory (say, a build of an earlier commit), its default farm and
# 50-animal runs join the same alternation, so a before/after pair comes from one series. Its rows
# are called "baseline" unless BASELINE_LABEL names them.
#
# Usage: bench/compare_vkcube.sh [build, default: build] [runs, default: 5] [frames, default: 240]
#                                [baseline build]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
frames="${3:-240}"
baseline="${4:-}"
[ -n "$baseline" ] && baseline="$(cd "$baseline" && pwd)"
command -v vkcube >/dev/null || { echo "vkcube not found (package vulkan-tools)" >&2; exit 1; }
cd "$root"
source scripts/display.sh >/dev/null

work="$(mktemp -d /tmp/henwarden-compare.XXXXXX)"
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

source "$root/bench/process_timing.sh"

# game EXECUTABLE FRAMES [cold]: one run with the cache folder beside the executable.
game() {
  local cache
  cache="$(dirname "$1")/cache"
  [ "${3:-}" = cold ] && rm -rf "$cache" && mkdir -p "$cache"
  XDG_CACHE_HOME="$cache" milliseconds "$1" --run_headless --frames "$2" --fixed_dt 0.016 --seed 2887
}
cube() { milliseconds vkcube --c "$1" --width 800 --height 800; }

declare -A long short
names=(default crowd)
executables=("$(tree default "$build" 4 1 1)" "$(tree crowd "$build" 40 5 5)")
if [ -n "$baseline" ]; then
  names+=(baseline-default baseline-crowd)
  executables+=("$(tree baseline-default "$baseline" 4 1 1)" "$(tree baseline-crowd "$baseline" 40 5 5)")
fi
# Fill each cache (and warm the file system) before anything is timed.
for exe in "${executables[@]}"; do game "$exe" 1 >/dev/null; done
cube 1 >/dev/null

for ((run = 0; run < runs; ++run)); do
  for i in "${!names[@]}"; do
    long[${names[$i]}]+="$(game "${executables[$i]}" "$frames") "
    short[${names[$i]}]+="$(game "${executables[$i]}" 1) "
  done
  long[vkcube]+="$(cube "$frames") "
  short[vkcube]+="$(cube 1) "
  short[cold]+="$(game "${executables[0]}" 1 cold) "
done

python3 - "$frames" "$runs" "$(uptime)" "$baseline" "${BASELINE_LABEL:-baseline}" <<PY
import statistics, sys
frames, runs, load = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].strip()
baseline, baseline_label = sys.argv[4], sys.argv[5]
long = {$(for k in "${!long[@]}"; do printf '"%s": [%s], ' "$k" "$(echo ${long[$k]} | tr ' ' ',')"; done)}
short = {$(for k in "${!short[@]}"; do printf '"%s": [%s], ' "$k" "$(echo ${short[$k]} | tr ' ' ',')"; done)}
med = statistics.median
def per_frame(name):
    return (med(long[name]) - med(short[name])) / (frames - 1)
cube_frame, cube_start = per_frame("vkcube"), med(short["vkcube"])
print(f"{runs} alternating runs, {frames} frames against 1, 800 x 800, medians (load after the series: {load})")
print()
print("| program | per frame (ms) | x vkcube | 1-frame run (ms) | x vkcube |")
print("|---|---:|---:|---:|---:|")
rows = [("vkcube", "vkcube"), ("default", "henwarden, default farm"), ("crowd", "henwarden, 50 animals")]
if baseline:
    rows += [("baseline-default", f"{baseline_label}, default farm"),
             ("baseline-crowd", f"{baseline_label}, 50 animals")]
for key, label in rows:
    f, s = per_frame(key), med(short[key])
    print(f"| {label} | {f:.2f} | {f / cube_frame:.2f} | {s:.0f} | {s / cube_start:.2f} |")
cold = med(short["cold"])
print(f"| henwarden, default farm, empty shader cache | | | {cold:.0f} | {cold / cube_start:.2f} |")
print()
print(f"50 animals / default farm per frame: {per_frame('crowd') / per_frame('default'):.2f}")
PY
