#!/usr/bin/env bash
# Two runs that start their virtual X servers at the same moment get one each, and a run's
# server answers for as long as the run lasts, whatever the other run does; each server stops
# with the run that started it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch="$(mktemp -d /tmp/henwarden-display-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

source "$root/scripts/require.sh"
henwarden_require xdpyinfo x11-utils || exit 1

# One run: sources display.sh, notes its display and server, then checks the display still
# answers after `linger` seconds.
run() {
  local name="$1" linger="$2"
  (
    unset DISPLAY
    source "$root/scripts/display.sh" >/dev/null
    echo "$DISPLAY $HENWARDEN_XVFB_PID" >"$scratch/$name.started"
    sleep "$linger"
    if xdpyinfo >/dev/null 2>&1; then echo answered >"$scratch/$name.end"; else echo lost >"$scratch/$name.end"; fi
  )
}
run first 1 &
run second 4 &
wait

read -r firstDisplay firstServer <"$scratch/first.started"
read -r secondDisplay secondServer <"$scratch/second.started"
fail() { echo "FAILED: $*" >&2; exit 1; }
[ "$firstDisplay" != "$secondDisplay" ] || fail "both runs got display $firstDisplay"
[ "$(cat "$scratch/first.end")" = answered ] || fail "the first run lost its display $firstDisplay"
[ "$(cat "$scratch/second.end")" = answered ] || fail "the second run lost its display $secondDisplay once the first ended"
for server in "$firstServer" "$secondServer"; do
  for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$server" 2>/dev/null; then fail "virtual X server $server still runs after its run ended"; fi
done
echo "ok: displays $firstDisplay and $secondDisplay, both stopped with their runs"
