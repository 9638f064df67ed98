#!/usr/bin/env bash
# Runs a test. LeakSanitizer checks for leaks at exit by stopping every
# thread with ptrace; under load a media framework's threads can make its
# tracer die, so that nothing was checked although every test function
# passed. Such a run is made once more, and that run's result stands.
set -u
log=$(mktemp) || exit 1
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] && grep -q '^Tracer caught signal' "$log" \
  && grep -q 'LeakSanitizer has encountered a fatal error' "$log" \
  && grep -Eq '^Totals: [0-9]+ passed, 0 failed' "$log"; then
  echo "-- the leak check's tracer died at exit; the test runs once more"
  "$@"
  rc=$?
fi
exit "$rc"
