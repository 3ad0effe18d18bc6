#!/usr/bin/env bash
# What Wine costs: the Windows build (scripts/build-windows.sh) under Wine next to the Linux build,
# on the same display and the same lavapipe driver, at 800 x 800 without the validation layer (Wine
# offers none anyway). Both play the default farm from private settings folders with a round long
# enough never to end, each with its own warm shader cache (one run fills it before the series).
#
# Every run is timed as a whole process, FRAMES frames and one, the two builds in alternation so
# that the drift of a shared machine hits both alike:
#   per frame = (median wall time of a FRAMES-frame run - median of a 1-frame run) / (FRAMES - 1)
#   start-up  = median wall time of a 1-frame run
# The Wine runs go through tests/windows/wine.sh in the Windows build's Wine prefix, with the
# wineserver kept running for the whole series (as after a player's first start of any program).
#
# Usage: bench/windows_under_wine.sh [linux build, default: build] [windows build, default:
#        build-windows] [runs, default: 5] [frames, default: 240]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linux_build="$(cd "${1:-$root/build}" && pwd)"
windows_build="$(cd "${2:-$root/build-windows}" && pwd)"
runs="${3:-5}"
frames="${4:-240}"
[ -x "$linux_build/henwarden" ] || { echo "no Linux build in $linux_build" >&2; exit 1; }
[ -f "$windows_build/henwarden.exe" ] || { echo "no Windows build in $windows_build (scripts/build-windows.sh)" >&2; exit 1; }
cd "$root"
source scripts/display.sh >/dev/null

work="$(mktemp -d /tmp/henwarden-wine-bench.XXXXXX)"
prefix="$windows_build/wine-prefix"
previous_trap="$(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")"
trap "WINEPREFIX='$prefix' wineserver -k 2>/dev/null || true; rm -rf '$work'; ${previous_trap:-true}" EXIT
export VK_LOADER_LAYERS_DISABLE='*validation*'

# tree NAME FILE...: a folder with the given executable files and the repository's assets, with a
# private window.ini; prints the folder.
tree() {
  local dir="$work/$1"
  shift
  mkdir -p "$dir/assets/settings" "$dir/cache"
  : > "$dir/CMakeLists.txt"
  cp "$@" "$dir/"
  ln -s "$root/assets/models" "$dir/assets/models"
  ln -s "$root/assets/shaders" "$dir/assets/shaders"
  ln -s "$root/assets/sounds" "$dir/assets/sounds"
  cp "$root/assets/settings/camera_front.ini" "$root/assets/settings/renderer_standard.ini" "$dir/assets/settings/"
  printf '[window]\nwidth = 800\nheight = 800\ntime = 100000\n' > "$dir/assets/settings/window.ini"
  echo "$dir"
}

source "$root/bench/process_timing.sh"

linux_dir="$(tree linux "$linux_build/henwarden")"
windows_dir="$(tree windows "$windows_build/henwarden.exe" "$windows_build"/*.dll)"
# The Windows build keeps its cache under %LOCALAPPDATA% inside the Wine prefix.
linux() { XDG_CACHE_HOME="$linux_dir/cache" ALSOFT_DRIVERS=null milliseconds "$linux_dir/henwarden" \
  --run_headless --frames "$1" --fixed_dt 0.016 --seed 2887; }
windows() { milliseconds "$root/tests/windows/wine.sh" --prefix "$prefix" "$windows_dir/henwarden.exe" \
  --run_headless --frames "$1" --fixed_dt 0.016 --seed 2887; }

WINEPREFIX="$prefix" wineserver -p
linux 1 >/dev/null
windows 1 >/dev/null

declare -A long short
for ((run = 0; run < runs; ++run)); do
  long[linux]+="$(linux "$frames") "
  short[linux]+="$(linux 1) "
  long[windows]+="$(windows "$frames") "
  short[windows]+="$(windows 1) "
done

python3 - "$frames" "$runs" "$(uptime)" <<PY
import statistics, sys
frames, runs, load = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].strip()
long = {$(for k in "${!long[@]}"; do printf '"%s": [%s], ' "$k" "$(echo ${long[$k]} | tr ' ' ',')"; done)}
short = {$(for k in "${!short[@]}"; do printf '"%s": [%s], ' "$k" "$(echo ${short[$k]} | tr ' ' ',')"; done)}
med = statistics.median
def per_frame(name):
    return (med(long[name]) - med(short[name])) / (frames - 1)
print(f"{runs} alternating runs, {frames} frames against 1, 800 x 800, default farm, medians (load after the series: {load})")
print()
print("| build | per frame (ms) | x Linux | 1-frame run (ms) | x Linux |")
print("|---|---:|---:|---:|---:|")
for key, label in (("linux", "Linux"), ("windows", "Windows under Wine")):
    f, s = per_frame(key), med(short[key])
    print(f"| {label} | {f:.2f} | {f / per_frame('linux'):.2f} | {s:.0f} | {s / med(short['linux']):.2f} |")
PY
