#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Arguments are passed to the game.
# Without a display it starts a virtual X server and plays a short automatic-testing run.
#   HENWARDEN_BUILD_DIR   build folder (default build)
set -euo pipefail
cd "$(dirname "$0")"
build="${HENWARDEN_BUILD_DIR:-build}"
bash scripts/install-deps.sh
had_display=1
[ -n "${DISPLAY:-}" ] || had_display=0
source scripts/display.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target henwarden
if [ "$had_display" = 0 ] && [ $# -eq 0 ]; then
  echo "No display: running the game headless for 300 frames and saving the last one to $build/last_frame.png"
  set -- --run_headless --frames 300 --filename "$build/last_frame.png"
fi
# The game runs as a child, not in this shell's place: the virtual X server display.sh may have
# started is stopped by this shell's exit trap, which an exec would never reach.
status=0
"$(cd "$build" && pwd)/henwarden" "$@" || status=$?
exit "$status"
