#!/usr/bin/env bash
# Frame-time table (docs/performance.md): start-up to the first presented frame, and the median time of
# each step of a steady frame, for the default farm and for crowds of 50 and 500 animals.
#
# The game writes one CSV row per frame when HENWARDEN_FRAME_STATS names a file; the frame loop
# times each of its calls ("acquire" is what tvrAcquireNextFrame reports, "submit + present"
# holds the frame's event poll as well).
# Runs use the fixed clock and spawn seed, and skip the validation layer, which no player runs.
# Each scene has a cache folder of its own (XDG_CACHE_HOME, which holds Mesa's shader cache too):
# a 1-frame run with it empty gives the cold start-up, a second one the warm start-up, and the
# measured run then starts warm, as a player's usually does.
#
# Usage: bench/frame_times.sh [frames, default: 120]
#   HENWARDEN_BUILD_DIR   the build folder holding henwarden (default build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/require.sh"
henwarden_require python3 python3 || exit 1
source "$root/scripts/game-tree.sh"
build="$(henwarden_build_dir)"
frames="${1:-120}"
warmup=20
cd "$root"
source scripts/display.sh >/dev/null
make_scratch_folder bench

# startup TREE: the start-up (ms to the first presented frame) of a 1-frame run with the tree's cache.
startup() {
  HENWARDEN_FRAME_STATS="$1/startup.csv" XDG_CACHE_HOME="$1/cache" VK_LOADER_LAYERS_DISABLE='*validation*' \
    timeout 900 "$1/henwarden" --run_headless --frames 1 --fixed_dt 0.016 --seed 2887 --no_user_options > /dev/null 2>&1 || true
  sed -n 's/^# startup_to_first_present_ms=\([0-9.]*\).*/\1/p' "$1/startup.csv" 2>/dev/null | awk '{ printf "%.0f", $1 }'
  rm -f "$1/startup.csv"
}

# scene NAME STATIC_CHICKENS ANIMATED_CHICKENS SQUIRRELS
scene() {
  local name=$1 statics=$2 animated=$3 squirrels=$4
  # A long round: no round may end (and skip its frame's drawing) while we measure.
  local tree
  tree="$(dirname "$(make_bench_tree "scene-$((statics + animated + squirrels))" "$build/henwarden" "$root" \
    "$statics" "$animated" "$squirrels")")"
  local cold warm
  cold=$(startup "$tree")
  warm=$(startup "$tree")
  if ! XDG_CACHE_HOME="$tree/cache" HENWARDEN_FRAME_STATS="$tree/stats.csv" VK_LOADER_LAYERS_DISABLE='*validation*' \
      timeout 900 "$tree/henwarden" --run_headless --frames "$frames" --fixed_dt 0.016 --seed 2887 --no_user_options > "$tree/output.txt" 2>&1; then
    # Keep the table whole: a scene that cannot run (out of memory, say) gets a row that says so.
    tail -5 "$tree/output.txt" >&2
    echo "| $name | $((statics + animated + squirrels)) | the run failed | | | | | | | | | | |"
    rm -rf "$tree"
    return
  fi
  python3 - "$tree/stats.csv" "$name" "$((statics + animated + squirrels))" "$warmup" "$cold" "$warm" <<'PY'
import csv, statistics, sys
path, name, animals, warmup = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
cold, warm = sys.argv[5], sys.argv[6]
startup = None
rows = []
with open(path) as f:
    for line in f:
        if line.startswith("# startup_to_first_present_ms="):
            startup = float(line.split("=", 1)[1])
    f.seek(0)
    rows = [r for r in csv.DictReader(l for l in f if not l.startswith("#"))]
# Skip the warm-up frames and the last one, whose present is not followed by another update.
steady = [r for r in rows[warmup:-1] if r["drawn"] == "1"]
def median(key):
    return statistics.median(float(r[key]) for r in steady)
columns = ["update_ms", "acquire_ms", "fill_ms", "shadow_ms", "start_recording_ms", "record_ms",
           "submit_present_poll_ms"]
medians = [median(c) for c in columns]
total = statistics.median(sum(float(r[c]) for c in columns) for r in steady)
cells = [name, str(animals), "%.0f" % startup if startup is not None and startup >= 0 else "n/a", cold, warm]
cells += ["%.2f" % m for m in medians] + ["%.1f" % total]
print("| " + " | ".join(cells) + " |")
PY
  rm -rf "$tree"
}

echo "| scene | animals | start-up to first frame (ms) | cold start-up (ms) | warm start-up (ms) | update | acquire | uniform fill | shadow submit + wait | start recording | record | submit + present + poll | frame (ms) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
scene "default farm" 4 1 1
scene "50 animals" 40 5 5
scene "500 animals" 400 50 50
