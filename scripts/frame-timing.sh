# Sourced by the scripts that time whole programs against each other (bench/compare_vkcube.sh,
# bench/crowds.sh, bench/windows_under_wine.sh, scripts/measure-frame-loop.sh), so they all
# compute a frame and a start the same way:
#   per frame = (median wall time of a FRAMES-frame run - median of a 1-frame run) / (FRAMES - 1)
#   start-up  = median wall time of a 1-frame run
# Run the programs in alternation, so that the drift of a shared machine hits all of them alike.

# wall_ms COMMAND...: wall milliseconds of one run, its output kept in $wall_ms_output (or
# discarded); a failed run prints the end of its output and fails.
wall_ms() {
  local start end output="${wall_ms_output:-/dev/null}"
  start=$(date +%s%N)
  if ! "$@" >"$output" 2>&1; then
    echo "failed: $*" >&2
    [ "$output" = /dev/null ] || tail -5 "$output" >&2
    return 1
  fi
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) / 1e6 }'
}

# game_wall_ms EXECUTABLE FRAMES [cold]: wall_ms of one headless run of a game tree's copy
# (make_bench_tree in game-tree.sh) with the fixed clock and seed and no player options, its cache
# folder beside it, emptied first for a cold start.
game_wall_ms() {
  local cache
  cache="$(dirname "$1")/cache"
  if [ "${3:-}" = cold ]; then rm -rf "$cache" && mkdir -p "$cache"; fi
  XDG_CACHE_HOME="$cache" wall_ms "$1" --run_headless --frames "$2" --fixed_dt 0.016 --seed 2887 --no_user_options
}

# median VALUE...
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.3f\n", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# per_frame_ms FRAMES "LONG RUNS (ms)" "1-FRAME RUNS (ms)"
per_frame_ms() {
  # shellcheck disable=SC2086 # the lists are meant to split
  awk -v frames="$1" -v long="$(median $2)" -v short="$(median $3)" \
    'BEGIN { printf "%.3f\n", (long - short) / (frames - 1) }'
}
