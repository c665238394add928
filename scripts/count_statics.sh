#!/usr/bin/env bash
# Counts the mutable variables of static storage in the production code of
# scrivel and hexesc: namespace-scope variables, static locals, static data
# members and thread_local variables whose type is not const (constexpr
# ones are const). Tests and test support are left out. Needs clang-query
# and a configured build directory for its compile commands:
#   scripts/count_statics.sh [build-dir]      per-folder counts
#   LIST=1 scripts/count_statics.sh           every variable, then the counts
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v clang-query >/dev/null || { echo "count_statics: clang-query is missing" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

query=$(mktemp)
trap 'rm -f "$query"' EXIT
cat >"$query" <<'QUERY'
set output diag
match varDecl(anyOf(hasStaticStorageDuration(), hasThreadStorageDuration()), unless(hasType(isConstQualified())), unless(parmVarDecl()), isExpansionInFileMatching("/(scrivel|hexesc)/"))
QUERY

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
root=$(pwd)
mapfile -t sources < <(git ls-files 'scrivel/*.cpp' 'hexesc/*.cpp' | grep -v '_test\.cpp$')

# One line per variable: folder/file:line:column, each place once (a header
# is seen by every source that includes it).
found=$(printf '%s\n' "${sources[@]}" |
  xargs -P "$jobs" -n 8 clang-query -p "$build" -f "$query" 2>/dev/null |
  sed -n 's/: note: "root" binds here$//p' |
  sed "s|^$root/||" |
  grep -Ev '_test\.cpp:|_testing\.h:|_test_support\.h:' |
  sort -t: -k1,1 -k2,2n -k3,3n -u || true)

if [ -n "${LIST:-}" ] && [ -n "$found" ]; then
  while IFS=: read -r file line _; do
    printf '%s:%s: %s\n' "$file" "$line" "$(sed -n "${line}p" "$file" | sed 's/^ *//')"
  done <<<"$found"
  echo
fi

total=0
for folder in scrivel/text scrivel/platform scrivel/console scrivel/files scrivel/convert scrivel/run hexesc; do
  n=0
  files=0
  if [ -n "$found" ]; then
    n=$(grep -c "^$folder/" <<<"$found" || true)
    files=$({ grep "^$folder/" <<<"$found" || true; } | cut -d: -f1 | sort -u | wc -l)
  fi
  printf '%-18s %4d in %2d files\n' "$folder" "$n" "$files"
  total=$((total + n))
done
printf '%-18s %4d\n' total "$total"
