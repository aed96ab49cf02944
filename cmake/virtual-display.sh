# Sourced by the Wine runner and the demo: when no display is set, use the virtual display :87,
# starting Xvfb for it once (under a lock, since tests start in parallel).
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:87
  if [ ! -e /tmp/.X11-unix/X87 ]; then
    (
      flock 9
      if [ ! -e /tmp/.X11-unix/X87 ]; then
        nohup Xvfb :87 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 9>&- &
        for _ in $(seq 50); do [ -e /tmp/.X11-unix/X87 ] && break; sleep 0.1; done
      fi
    ) 9>/tmp/tarnwick-xvfb.lock
  fi
fi
