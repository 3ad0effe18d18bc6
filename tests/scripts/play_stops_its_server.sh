#!/usr/bin/env bash
# ./play.sh without a display starts a virtual X server for the game and stops it when the game
# ends, whatever the game's exit status, which play.sh passes on. The build and the game are
# stand-ins: a cmake that does nothing and a game that checks its display and exits as told.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d /tmp/henwarden-play-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/build"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
cat >"$scratch/build/henwarden" <<'GAME'
#!/usr/bin/env bash
here="$(dirname "$0")"
echo "$*" >"$here/arguments"
# The virtual X server play.sh started: the Xvfb among play.sh's children.
ps -o pid=,comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1 }' >"$here/server"
xdpyinfo >/dev/null 2>&1 || exit 99
exit "${FAKE_GAME_STATUS:-0}"
GAME
source "$root/scripts/require.sh"
henwarden_require xdpyinfo x11-utils || exit 1
henwarden_require ps procps || exit 1
chmod +x "$scratch/bin/cmake" "$scratch/build/henwarden"

fail() { echo "FAILED: $*" >&2; cat "$scratch/output" >&2 || true; exit 1; }
for wanted in 0 3; do
  rm -f "$scratch/build/server" "$scratch/build/arguments"
  status=0
  env -u DISPLAY PATH="$scratch/bin:$PATH" HENWARDEN_BUILD_DIR="$scratch/build" FAKE_GAME_STATUS="$wanted" \
    bash "$root/play.sh" >"$scratch/output" 2>&1 || status=$?
  [ "$status" = "$wanted" ] || fail "play.sh exited with $status for a game that exited with $wanted"
  [ -s "$scratch/build/server" ] || fail "the game did not run on a virtual X server"
  grep -q -- "--run_headless --frames 300" "$scratch/build/arguments" || fail "no headless run: $(cat "$scratch/build/arguments")"
  server="$(cat "$scratch/build/server")"
  for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$server" 2>/dev/null; then fail "virtual X server $server still runs after play.sh ended"; fi
  echo "ok: game status $wanted passed on, virtual X server $server stopped"
done
