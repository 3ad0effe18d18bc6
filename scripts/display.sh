# Sourced by play.sh and test.sh: makes sure an X display is available.
# Without one (a server, CI) it starts a virtual X server (Xvfb) for this shell and its children.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/henwarden-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR" 2>/dev/null || true
henwarden_display_works() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1 || { [ -n "${DISPLAY:-}" ] && [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ]; }; }
if ! henwarden_display_works; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      # Every presented frame reaches a software-rendered window as one large PutImage request.
      # Xvfb grows its request buffer for it and shrinks it afterwards, and with glibc's default
      # thresholds each grow maps fresh pages: about 8 ms a frame at 800 x 800 spent in page
      # faults. Thresholds above the request size keep the buffer in the heap between frames.
      GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864 \
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      HENWARDEN_XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      trap 'kill "$HENWARDEN_XVFB_PID" 2>/dev/null || true' EXIT
      echo "Started a virtual X server on $DISPLAY"
      break
    fi
  done
fi
