# Sourced by the Wine runner and the demo: when no display is set, use the virtual display :87,
# starting Xvfb for it once (under a lock, since tests start in parallel). The server is asked
# whether it answers: a socket left behind by an Xvfb that was killed is not a display.
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:87
  if ! xdpyinfo -display :87 >/dev/null 2>&1; then
    (
      flock 9
      if ! xdpyinfo -display :87 >/dev/null 2>&1; then
        # Xvfb refuses to start over a stale lock whose process id was reused, so clear both.
        rm -f /tmp/.X87-lock /tmp/.X11-unix/X87
        nohup Xvfb :87 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 9>&- &
        for _ in $(seq 100); do xdpyinfo -display :87 >/dev/null 2>&1 && break; sleep 0.1; done
      fi
    ) 9>/tmp/tarnwick-xvfb.lock
  fi
fi
