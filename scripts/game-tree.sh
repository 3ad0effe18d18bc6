# Sourced by the scripts that run the built game from a private copy of it (benchmarks,
# screenshots): where the build is, and a tree laid out like the repository, so the game's asset
# search finds the copy's own settings and the real models, shaders and sounds. The end-to-end
# tests make the same tree in C++ (GameTree in tests/e2e/GameRunner.h).
#
#   source scripts/game-tree.sh
#   build="$(henwarden_build_dir)"           # HENWARDEN_BUILD_DIR, default build/ at the root
#   windows_build="$(henwarden_windows_build_dir)"  # HENWARDEN_WINDOWS_BUILD_DIR, default build-windows/
#   make_scratch_folder NAME [CLEANUP]       # $work, removed on exit
#   make_game_tree DIR EXECUTABLE [SOURCES]  # SOURCES: the checkout whose assets it uses
#   write_window_ini DIR STATICS ANIMATED SQUIRRELS [key=value ...]
#   make_bench_tree NAME EXECUTABLE SOURCES STATICS ANIMATED SQUIRRELS  # in $work, for timing
#   sources="$(baseline_sources EXECUTABLE)"  # the checkout an earlier build runs with
#   take_baseline [EXECUTABLE]               # $baseline (absolute) and $baseline_sources, if given

henwarden_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The build folder every script runs, as an absolute path: HENWARDEN_BUILD_DIR, as play.sh and
# soak.sh take it, else build/ at the repository root.
henwarden_build_dir() {
  local build="${HENWARDEN_BUILD_DIR:-$henwarden_root/build}"
  [ -d "$build" ] || { echo "no build folder $build (set HENWARDEN_BUILD_DIR)" >&2; return 1; }
  (cd "$build" && pwd)
}

# The Windows build (scripts/build-windows.sh) the same way: HENWARDEN_WINDOWS_BUILD_DIR, else
# build-windows/ at the repository root.
henwarden_windows_build_dir() {
  local build="${HENWARDEN_WINDOWS_BUILD_DIR:-$henwarden_root/build-windows}"
  [ -d "$build" ] || { echo "no Windows build folder $build (scripts/build-windows.sh; set HENWARDEN_WINDOWS_BUILD_DIR)" >&2; return 1; }
  (cd "$build" && pwd)
}

# make_scratch_folder NAME [CLEANUP]: a new scratch folder in $work, removed when the script exits,
# after CLEANUP (a command line) has run. An EXIT trap set before (display.sh's, which stops its
# virtual X server) still runs after both.
make_scratch_folder() {
  work="$(mktemp -d "/tmp/henwarden-$1.XXXXXX")"
  local previous
  previous="$(trap -p EXIT | sed "s/^trap -- '\(.*\)' EXIT\$/\1/")"
  # shellcheck disable=SC2064 # the folder and the earlier trap are meant to be fixed now
  trap "${2:+$2; }rm -rf '$work'; ${previous:-true}" EXIT
}

# make_game_tree DIR EXECUTABLE [SOURCES]: DIR/CMakeLists.txt (an empty marker that stops the
# asset search), a copy of EXECUTABLE (the game finds itself through /proc/self/exe, which
# resolves links), SOURCES' models, shaders and sounds linked, the HUD's typeface from the
# executable's build, and its camera and renderer settings copied, so the tree's window.ini is the
# only setting it changes.
make_game_tree() {
  local dir=$1 executable=$2 sources="${3:-$henwarden_root}"
  mkdir -p "$dir/assets/settings"
  : > "$dir/CMakeLists.txt"
  cp "$executable" "$dir/"
  local shared
  for shared in models shaders sounds; do
    [ -e "$sources/assets/$shared" ] && ln -s "$sources/assets/$shared" "$dir/assets/$shared"
  done
  local fonts
  fonts="$(cd "$(dirname "$executable")" && pwd)/assets/fonts"
  [ -d "$fonts" ] && ln -s "$fonts" "$dir/assets/fonts"
  cp "$sources/assets/settings/camera_front.ini" "$sources/assets/settings/renderer_standard.ini" \
    "$dir/assets/settings/"
}

# write_window_ini DIR STATICS ANIMATED SQUIRRELS [key=value ...]: the tree's window.ini at
# 800 x 800 with that many animals, and any further keys as given.
write_window_ini() {
  local dir=$1 statics=$2 animated=$3 squirrels=$4
  shift 4
  {
    printf '[window]\nwidth = 800\nheight = 800\n'
    printf 'static_chickens = %s\nanimated_chickens = %s\nsquirrels = %s\n' "$statics" "$animated" "$squirrels"
    local setting
    for setting in "$@"; do printf '%s = %s\n' "${setting%%=*}" "${setting#*=}"; done
  } > "$dir/assets/settings/window.ini"
}

# make_bench_tree NAME EXECUTABLE SOURCES STATICS ANIMATED SQUIRRELS: a game tree in $work/NAME
# for timing runs: that many animals, a round long enough never to end, and a cache folder of its
# own beside the copy (see game_wall_ms in frame-timing.sh); prints the copy's path.
make_bench_tree() {
  local dir="$work/$1"
  make_game_tree "$dir" "$2" "$3"
  write_window_ini "$dir" "$4" "$5" "$6" time=3600
  mkdir -p "$dir/cache"
  echo "$dir/$(basename "$2")"
}

# baseline_sources EXECUTABLE: the checkout whose assets an executable of another build (a
# benchmark's baseline) runs with: BASELINE_SOURCES, else the sources its build folder was
# configured from. Fails when that checkout has no assets.
baseline_sources() {
  local sources="${BASELINE_SOURCES:-$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$(dirname "$1")/CMakeCache.txt" 2>/dev/null)}"
  if [ -z "$sources" ] || [ ! -d "$sources/assets" ]; then
    echo "no assets for the baseline $1: set BASELINE_SOURCES" >&2
    return 1
  fi
  echo "$sources"
}

# take_baseline [EXECUTABLE]: for the timing scripts' optional baseline argument, $baseline as an
# absolute path (the runs change folder) and $baseline_sources, the checkout it runs with; both
# stay empty without one.
take_baseline() {
  baseline="${1:-}" baseline_sources=""
  [ -n "$baseline" ] || return 0
  baseline="$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")" || return 1
  baseline_sources="$(baseline_sources "$baseline")"
}
