#!/usr/bin/env bash
# A long run of the real game on random but legal input, with the validation layer on: does it
# end cleanly, stay silent and keep its memory flat? Not part of test.sh (it takes a while).
#
#   scripts/soak.sh [frames, default 20000] [seed, default 1]
#   HENWARDEN_BUILD_DIR   build folder holding henwarden (default build)
#
# The input is a script for --input, drawn from the seed: the same seed plays the same game
# (with --fixed_dt and --seed). At frame 500 it presses R, whose restart line marks the moment
# the memory after the first 500 frames is read. Reports the exit status, the validation
# messages (the game's own lines and the layer's log, which also sees objects left at
# shutdown), and the resident memory at its peak and at the end against that after frame 500.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
frames="${1:-20000}"
seed="${2:-1}"
source "$root/scripts/game-tree.sh"
build="$(henwarden_build_dir)"
game="$build/henwarden"
[ -x "$game" ] || { echo "no $game: build the henwarden target first" >&2; exit 1; }
[ "$frames" -gt 600 ] || { echo "a soak needs more than 600 frames" >&2; exit 1; }
cd "$root"
source scripts/display.sh >/dev/null

# ---- What the player does. A key added to a list is played from then on. ----
# Held for a stretch: walking; and now and then the sprint key with it.
walk_keys=(W A S D)
sprint_keys=(LEFT_SHIFT)
# Pressed and released: jump, pick up or drop, restart the round.
tap_keys=(SPACE E R)
# Pressed rarely: wireframe, culling, normals and texture-coordinate views, the help panel and
# the pause (the next P resumes; while paused the other keys reach nothing).
toggle_keys=(F1 F2 N T H P)
# Pressed very rarely, as each press recompiles every shader.
reload_keys=(F5)
# ESC is never pressed: it ends the game.

marker_frame=500
work="$(mktemp -d /tmp/henwarden-soak.XXXXXX)"
# This trap replaces display.sh's, so it stops the virtual X server too.
trap 'rm -rf "$work"; henwarden_stop_display' EXIT
input="$work/input.txt"

# Sets `picked` to a random entry of the named list, or to nothing when the list is empty. Not
# a function whose output is captured: a subshell would draw from a freshly seeded RANDOM.
pick() {
  local -n list="$1"
  picked=""
  if ((${#list[@]})); then picked="${list[RANDOM % ${#list[@]}]}"; fi
}

# One event per line, in frame order. RANDOM seeded with the seed repeats its sequence.
generate_input() {
  RANDOM="$seed"
  local frame=0 length key end i
  echo "# henwarden soak: $frames frames, seed $seed"
  while [ "$frame" -lt "$frames" ]; do
    length=$((5 + RANDOM % 55))
    end=$((frame + length))
    [ "$end" -lt "$frames" ] || end=$((frames - 1))
    # Walk (and maybe sprint) for the stretch while looking around.
    local held=()
    pick walk_keys
    [ -z "$picked" ] || held+=("$picked")
    if ((RANDOM % 4 == 0)); then
      pick sprint_keys
      [ -z "$picked" ] || held+=("$picked")
    fi
    for key in "${held[@]}"; do echo "$frame down $key"; done
    for ((i = frame; i < end; i += 1 + RANDOM % 3)); do
      echo "$i mouse $((RANDOM % 41 - 20)) $((RANDOM % 21 - 10))"
    done
    for key in "${held[@]}"; do echo "$end up $key"; done
    # Now and then a tap; R only after the marker, so the marker's restart line is the first.
    if ((RANDOM % 3 == 0)); then
      pick tap_keys
      key="$picked"
      if [ -n "$key" ] && { [ "$key" != R ] || [ "$frame" -gt $((marker_frame + 100)) ]; }; then
        echo "$frame down $key"
        echo "$((frame + 1)) up $key"
      fi
    fi
    if ((RANDOM % 20 == 0)); then
      pick toggle_keys
      key="$picked"
      [ -z "$key" ] || printf '%s down %s\n%s up %s\n' $((frame + 2)) "$key" $((frame + 3)) "$key"
    fi
    if ((RANDOM % 150 == 0)); then
      pick reload_keys
      key="$picked"
      [ -z "$key" ] || printf '%s down %s\n%s up %s\n' $((frame + 2)) "$key" $((frame + 3)) "$key"
    fi
    frame=$((end + 1))
  done
  echo "$marker_frame down R"
  echo "$((marker_frame + 1)) up R"
}
generate_input >"$input"

# The validation layer writes what it reports after the game's own messenger is gone (objects
# left alive at shutdown) to its log file.
mkdir -p "$work/layer"
printf 'khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\nkhronos_validation.log_filename = %s\nkhronos_validation.report_flags = error,warn\n' \
  "$work/layer.log" >"$work/layer/vk_layer_settings.txt"

# Resident memory of a live process, in KiB: "VmRSS" now or "VmHWM" (its peak so far).
memory_of() { awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

output="$work/output.txt"
echo "Soak: $frames frames of seeded random input (seed $seed, $(grep -vc '^#' "$input") events), validation layer on"
started=$(date +%s)
VK_LAYER_SETTINGS_PATH="$work/layer" "$game" --run_headless --frames "$frames" --fixed_dt 0.016 --seed "$seed" --no_user_options \
  --input "$input" >"$output" 2>&1 &
pid=$!
after_marker="" at_end="" peak=0
samples=() ticks=0  # resident memory every 20th look (about a second apart), for the run's course
while kill -0 "$pid" 2>/dev/null; do
  rss="$(memory_of "$pid" VmRSS)"
  if [ -n "$rss" ] && ((ticks++ % 20 == 0)); then samples+=("$rss"); fi
  hwm="$(memory_of "$pid" VmHWM)"
  [ -z "$hwm" ] || [ "$hwm" -le "$peak" ] || peak="$hwm"
  if [ -z "$after_marker" ] && [ -n "$rss" ] && grep -q '^\*\*\* Restarting... \*\*\*$' "$output"; then
    after_marker="$rss"
  fi
  # The farewell line follows the last frame and the teardown follows it at once: the end of the
  # run is the last look taken before the line was there.
  if [ -n "$rss" ] && ! grep -q '^Thank you for playing! :)$' "$output"; then at_end="$rss"; fi
  sleep 0.05
done
status=0
wait "$pid" || status=$?
seconds=$(($(date +%s) - started))

validation_lines=$(grep -c -E '^(ERROR|WARNING): +messageIdNumber\[' "$output" || true)
layer_lines=$(grep -c . "$work/layer.log" 2>/dev/null || true)
mib() { [ -n "$1" ] && awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }' || echo "not measured"; }
change() { [ -n "$1" ] && [ -n "$after_marker" ] && awk -v a="$1" -v b="$after_marker" 'BEGIN { printf " (%+.1f MiB)", (a - b) / 1024 }' || true; }

echo "Exit status: $status (after $seconds s)"
echo "Validation messages: $validation_lines in the game's output, ${layer_lines:-0} in the layer's log"
echo "Input lines the game refused: $(grep -c "^WARNING: Input script" "$output" || true)"
echo "Rounds ended: $(grep -c -E '^\*\*\* (You WIN|You LOOSE|Restarting)' "$output" || true); shader reloads: $(grep -c -E "^[0-9]+ down (${reload_keys[*]// /|})$" "$input" || true)"
echo "Resident memory after frame $marker_frame: $(mib "$after_marker")"
echo "Resident memory at its peak: $(mib "$peak")$(change "$peak")"
echo "Resident memory at the end: $(mib "$at_end")$(change "$at_end")"
if ((${#samples[@]} >= 10)); then
  course=""
  for tenth in 1 2 3 4 5 6 7 8 9 10; do
    course+=" $(awk -v k="${samples[$((tenth * ${#samples[@]} / 10 - 1))]}" 'BEGIN { printf "%.0f", k / 1024 }')"
  done
  echo "Resident memory at each tenth of the run's time (MiB):$course"
fi
if [ "$status" != 0 ] || [ "$validation_lines" != 0 ] || [ "${layer_lines:-0}" != 0 ]; then
  echo "--- last lines of the game's output ---"
  tail -20 "$output"
  [ "${layer_lines:-0}" = 0 ] || { echo "--- the layer's log ---"; head -20 "$work/layer.log"; }
  exit 1
fi
