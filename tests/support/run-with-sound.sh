#!/usr/bin/env bash
# run-with-sound.sh <program> [args...]: runs one test program beside a sound
# server of its own (PulseAudio with a silent null sink), its runtime folder
# inside the test's home, so the program never reaches the user's server. The
# server is stopped by its process id when the program ends. Exits 77
# (skipped) when PulseAudio is missing: scripts/deps.sh installs it with "test".
set -u
if ! command -v pulseaudio >/dev/null 2>&1; then
  echo "run-with-sound: pulseaudio is missing (scripts/deps.sh installs it)" >&2
  exit 77
fi

work=$(mktemp -d "${HOME:-/tmp}/sound.XXXXXX")
chmod 700 "$work"
pid=
finish() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

cat >"$work/server.pa" <<'EOF'
load-module module-null-sink sink_name=silent sink_properties=device.description=Silent
set-default-sink silent
load-module module-native-protocol-unix
EOF
export XDG_RUNTIME_DIR="$work"
export PULSE_SERVER="unix:$work/pulse/native"
unset PULSE_SINK
# -n: no system script; the server stays up while idle and in the foreground
# of its own background job, so its id is the one to stop.
pulseaudio -n -F "$work/server.pa" --exit-idle-time=-1 --daemonize=no \
  --use-pid-file=no --disable-shm=yes --log-target=stderr 2>"$work/server.log" &
pid=$!
for _ in $(seq 1 300); do
  [ -S "$work/pulse/native" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$work/pulse/native" ]; then
  echo "run-with-sound: pulseaudio did not start" >&2
  cat "$work/server.log" >&2
  exit 1
fi

"$@"
status=$?
exit $status
