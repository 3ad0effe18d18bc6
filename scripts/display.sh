# Sourced by play.sh and test.sh: makes sure an X display is available.
# Without one (a server, CI) it starts a virtual X server (Xvfb) for this shell and its children.
# The server picks a free display number itself (-displayfd) and reports it once it accepts
# connections, so two runs starting at once never share one; it belongs to this shell and stops
# when the shell exits. A script with an exit trap of its own calls henwarden_stop_display in it.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/henwarden-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR" 2>/dev/null || true
henwarden_stop_display() { [ -z "${HENWARDEN_XVFB_PID:-}" ] || kill "$HENWARDEN_XVFB_PID" 2>/dev/null || true; }
# Whether a display answers is asked of the display itself (xdpyinfo), never guessed from a socket
# file: without the tool this says so and stops, rather than deciding some other way.
source "$(dirname "${BASH_SOURCE[0]}")/require.sh"
henwarden_require xdpyinfo x11-utils || return 1
henwarden_display_works() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }
if ! henwarden_display_works; then
  henwarden_display_number="$(mktemp /tmp/henwarden-display.XXXXXX)"
  # Every presented frame reaches a software-rendered window as one large PutImage request.
  # Xvfb grows its request buffer for it and shrinks it afterwards, and with glibc's default
  # thresholds each grow maps fresh pages, and the frame goes in page faults. Thresholds above
  # the request size keep the buffer in the heap between frames.
  # -noreset: by default the server resets whenever its last client leaves, and a client that
  # connects during the reset (the next test starting as one ends) is refused.
  GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864 \
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$henwarden_display_number" >/dev/null 2>&1 &
  HENWARDEN_XVFB_PID=$!
  trap 'henwarden_stop_display; rm -f "$henwarden_display_number"' EXIT
  # The number arrives, followed by a line end, once the server is ready.
  for _ in $(seq 1 100); do
    if grep -q '^[0-9][0-9]*$' "$henwarden_display_number" 2>/dev/null; then break; fi
    kill -0 "$HENWARDEN_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q '^[0-9][0-9]*$' "$henwarden_display_number" 2>/dev/null; then
    export DISPLAY=":$(head -n 1 "$henwarden_display_number")"
    echo "Started a virtual X server on $DISPLAY"
  else
    echo "Could not start a virtual X server (Xvfb)" >&2
  fi
  rm -f "$henwarden_display_number"
fi
