#!/usr/bin/env bash
# Checks the tracked sources before the tests run: every #include between
# folders follows the library graph (README.md, "Source tree"), and every
# source is formatted as .clang-format says. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
corvane_ensure_deps test

# The folders a folder's sources may include from, its own included. A folder
# not listed (tests, bench) may include anything.
allowed_for() {
  case "$1" in
    platform/*) echo "platform" ;;
    crc) echo "crc" ;;
    datestamp) echo "platform" ;;
    ftpengine) echo "platform" ;;
    panel) echo "platform crc" ;;
    commands) echo "panel platform crc" ;;
    ftppanel) echo "panel commands ftpengine platform crc" ;;
    shell) echo "ftppanel panel commands ftpengine platform crc" ;;
    *) echo "*" ;;
  esac
}

# The library a path belongs to: platform/<name>, else its top folder.
library_of() {
  case "$1" in
    platform/*/*) local rest=${1#platform/}; echo "platform/${rest%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "." ;;
  esac
}

status=0
mapfile -t sources < <(git ls-files '*.cpp' '*.h')

while IFS=: read -r file line text; do
  target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$text")
  [[ $target == */* ]] || continue # a header beside the file
  from=$(library_of "$file")
  to=$(library_of "$target")
  [ "$from" = "$to" ] && continue
  allowed=$(allowed_for "$from")
  [ "$allowed" = "*" ] && continue
  ok=0
  for a in $allowed; do
    if [ "$a" = platform ] && [[ $to == platform/* ]]; then ok=1; fi
    if [ "$a" = "$to" ]; then ok=1; fi
  done
  if [ $ok -eq 0 ]; then
    echo "$file:$line: $from may not include $target (allowed: $allowed)"
    status=1
  fi
done < <(grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${sources[@]}")

if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "Sources above are not formatted: run clang-format -i on them."
  status=1
fi

if [ $status -eq 0 ]; then
  echo "Includes follow the library graph; sources are formatted."
fi
exit $status
