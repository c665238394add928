#!/usr/bin/env bash
# Times scrivel over one directory of many small files, for growing counts,
# in three modes: outputs into another directory, /REPLACE in place, and an
# "@listfile" naming every file on a line of its own.
# The time per file should stay flat as the count grows (linear total).
#
# Usage: many_files_bench.sh [path-to-scrivel] [count...]
#   default counts: 1000 5000 10000
set -euo pipefail

binary=${1:-${SCRIVEL_BINARY:-}}
if [[ -z "$binary" || ! -x "$binary" ]]; then
  echo "usage: $0 path-to-scrivel [count...]" >&2
  exit 2
fi
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
shift || true
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(1000 5000 10000)

work=$(mktemp -d "${TMPDIR:-/tmp}/scrivel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A small text with LF line ends, so that every file is really converted.
sample=$'first line of a small file\t\nsecond line   \nthird line\n'

make_files() {  # dir count
  mkdir -p "$1"
  local i
  for ((i = 0; i < $2; i++)); do
    printf '%s' "$sample" >"$1/F$(printf '%06d' "$i").TXT"
  done
}

run_timed() {  # label count args...
  local label=$1 count=$2
  shift 2
  local start end code=0
  start=$(date +%s.%N)
  (cd "$work/drive" && env -u SCRIVEL -u QZ PATH= SCRIVEL_DRIVES="C=$work/drive" \
    "$binary" "$@" </dev/null >"$work/out.log" 2>&1) || code=$?
  end=$(date +%s.%N)
  awk -v l="$label" -v n="$count" -v s="$start" -v e="$end" -v c="$code" 'BEGIN {
    t = e - s; printf "%-10s %7d files  %8.3f s  %8.1f us/file  exit %d\n", l, n, t, t * 1e6 / n, c }'
}

for n in "${counts[@]}"; do
  rm -rf "$work/drive"
  make_files "$work/drive/in" "$n"
  mkdir -p "$work/drive/out"
  run_timed "to-dir" "$n" 'in\*.txt' out /OVERWRITE
  (cd "$work/drive/in" && ls | sed 's/^/in\\/') >"$work/drive/FILES.LST"
  run_timed "listfile" "$n" '@files.lst' out /OVERWRITE
  run_timed "replace" "$n" 'in\*.txt' /REPLACE
done
