#!/usr/bin/env bash
# The fault-injection run: 500 downloads through a pool of 3 workers from the
# test server in its seeded fault mode; prints the counts (lost, corrupted,
# outside must all be 0) and how long it took.
#
#   bench/ftp_faults.sh [seed] [further bench_ftp_faults options]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
build="${FAULTS_BUILD_DIR:-$root/build-rel}"
seed="${1:-1}"
shift || true

# shellcheck source=../scripts/deps.sh
source "$root/scripts/deps.sh"
corvane_ensure_deps test
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j"${FAULTS_BUILD_JOBS:-4}" --target bench_ftp_faults
exec "$build/bin/bench_ftp_faults" --transfers 500 --workers 3 --seed "$seed" "$@"
