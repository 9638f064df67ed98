#!/usr/bin/env bash
# run-with-wm.sh <program> [args...]: runs one test program on an X server of
# its own (Xvfb, on a display it picks itself) with a window manager
# (openbox), for what needs real window frames. Both end with the program.
# Exits 77 (skipped) when the tools are missing: scripts/deps.sh installs them
# with "test".
set -u
for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run-with-wm: $tool is missing (scripts/deps.sh installs it)" >&2
    exit 77
  fi
done

work=$(mktemp -d)
xpid=
wmpid=
finish() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# The server writes the display number it took once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xpid=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "run-with-wm: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
# openbox's own settings go to the test's home, never the user's.
HOME="$work" XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/wm.log" 2>&1 &
wmpid=$!

# The program itself waits until the window manager frames its windows.
"$@"
status=$?
exit $status
