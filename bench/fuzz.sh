#!/usr/bin/env bash
# Fuzzes every reader of outside bytes with libFuzzer under ASan and UBSan.
#
#   bench/fuzz.sh [seconds]     (default 60 per target; targets run side by side)
#
# Builds in build-fuzz/ with clang (installed from Debian when missing), runs
# each target of bench/fuzz/CMakeLists.txt on its seeds (bench/fuzz/seeds/<name>)
# for the given time and prints executions and crashes per target. Crash inputs
# are kept in build-fuzz/fuzz-out/<name>/. Exit status 1 when any target crashed.
# FUZZ_JOBS limits how many targets run at once (default: all).
set -euo pipefail

seconds="${1:-60}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

# shellcheck source=../scripts/deps.sh
source "$root/scripts/deps.sh"
corvane_ensure_deps
if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
  echo "Installing clang"
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends clang
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCORVANE_FUZZ=ON -DCORVANE_BENCH=ON -DCORVANE_SANITIZE=OFF >/dev/null
mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")
cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-4}" --target "${targets[@]}"

out="$build/fuzz-out"
jobs="${FUZZ_JOBS:-${#targets[@]}}"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

run_one() {
  local name="$1" dir="$out/$1"
  rm -rf "$dir/crashes" "$dir/log"
  mkdir -p "$dir/corpus" "$dir/crashes"
  local seeds=()
  [ -d "$here/fuzz/seeds/$name" ] && seeds=("$here/fuzz/seeds/$name")
  # A unit that runs 25 s counts as a hang: every wait must end.
  "$build/bin/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/crashes/" \
    "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || true
}

for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  echo "fuzzing $name for ${seconds}s"
  run_one "$name" &
done
wait

status=0
printf '%-22s %14s %8s\n' target executions crashes
for name in "${targets[@]}"; do
  dir="$out/$name"
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || true)"
  crashes="$(find "$dir/crashes" -type f | wc -l)"
  printf '%-22s %14s %8s\n' "$name" "${execs:-?}" "$crashes"
  if [ "$crashes" -ne 0 ] || [ -z "$execs" ]; then
    status=1
    echo "  see $dir/log" >&2
  fi
done
exit "$status"
