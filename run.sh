#!/usr/bin/env bash
# Installs what is missing, builds, and starts Corvane.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
corvane_ensure_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=OFF
# Only the four deliverables (and what they need); ./test.sh builds the rest.
cmake --build build -j "$(nproc)" --target corvane skelvo crc32 tarnoly
if [ -x build/bin/corvane ]; then
  exec build/bin/corvane "$@"
fi
echo "corvane is not built yet; built programs are in build/bin" >&2
