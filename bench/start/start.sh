#!/usr/bin/env bash
# Start time: from the process's start to its main window shown, under Xvfb
# with a window manager, with a fresh home (nothing cached: settings, the
# media framework's plugin registry) and a warm one (a start before it), for
# corvane and for a peer two-panel file manager from Debian (Double
# Commander's Qt build) started the same way in the same run. Best of rounds.
#
#   bench/start/start.sh [build folder (build-rel)] [rounds (5)]
set -euo pipefail

build=${1:-build-rel}
rounds=${2:-5}
exe=$build/bin/corvane
peer=/usr/bin/doublecmd
[ -x "$exe" ] || { echo "no $exe: build the corvane target first" >&2; exit 1; }

# The peer and the window probe are for this benchmark only.
need=()
[ -x "$peer" ] || need+=(doublecmd-qt)
command -v xdotool > /dev/null || need+=(xdotool)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -q "${need[@]}" > /dev/null
  else
    echo "needs ${need[*]} (apt-get install ${need[*]}); nothing measured"
    exit 0
  fi
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.05; done
openbox > /dev/null 2>&1 &
pids+=($!)
sleep 1

# Ends a started program: asked first, killed when it has not gone in 5 s.
stop() {
  kill "$1" 2> /dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
  kill -9 "$1" 2> /dev/null || true
  wait "$1" 2> /dev/null || true
}

# Milliseconds until a window of the started process is viewable; the
# process is then ended. Gives up after 60 s.
time_start() {
  local home=$1
  shift
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  local t0 t1 pid
  t0=$(date +%s%N)
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
    CORVANE_HOME="$home/corvane" CORVANE_REGISTRY="$home/registry.db" \
    QT_QPA_PLATFORM=xcb "$@" > /dev/null 2>&1 &
  pid=$!
  local deadline=$((t0 + 60000000000))
  until xdotool search --onlyvisible --pid "$pid" > /dev/null 2>&1; do
    if [ "$(date +%s%N)" -gt "$deadline" ] || ! kill -0 "$pid" 2> /dev/null; then
      stop "$pid"
      echo 999999
      return
    fi
  done
  t1=$(date +%s%N)
  stop "$pid"
  echo $(((t1 - t0) / 1000000))
}

best() { printf '%s\n' "$@" | sort -n | head -1; }

run() {
  local name=$1
  shift
  local fresh=() warm=() n
  for n in $(seq "$rounds"); do
    fresh+=("$(time_start "$work/$name-fresh-$n" "$@")")
  done
  time_start "$work/$name-warm" "$@" > /dev/null
  for n in $(seq "$rounds"); do
    warm+=("$(time_start "$work/$name-warm" "$@")")
  done
  echo "$(best "${fresh[@]}") $(best "${warm[@]}")"
  echo "$name: fresh ${fresh[*]} ms, warm ${warm[*]} ms" >&2
}

read -r ours_fresh ours_warm < <(run corvane "$exe")
read -r peer_fresh peer_warm < <(run peer "$peer" --no-splash)
echo "corvane: fresh $ours_fresh ms, warm $ours_warm ms (best of $rounds)"
echo "peer (doublecmd-qt): fresh $peer_fresh ms, warm $peer_warm ms (best of $rounds)"
awk -v o="$ours_fresh" -v p="$peer_fresh" 'BEGIN { printf "ratio fresh ours/peer: %.2f\n", o / p }'
awk -v o="$ours_warm" -v p="$peer_warm" 'BEGIN { printf "ratio warm ours/peer: %.2f\n", o / p }'
