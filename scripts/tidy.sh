#!/usr/bin/env bash
# clang-tidy over the production sources of scrivel and hexesc with the
# checked-in .clang-tidy (warnings are errors). Needs a configured build
# directory for its compile commands: scripts/tidy.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || cmake -S . -B "$build" >/dev/null
mapfile -t sources < <(git ls-files 'scrivel/*.cpp' 'hexesc/*.cpp' | grep -v '_test\.cpp$')
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
runner=$(command -v run-clang-tidy || command -v run-clang-tidy-14 || true)
if [ -n "$runner" ]; then
  "$runner" -p "$build" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option "${sources[@]}" >"$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u >&2
    echo "clang-tidy: findings above" >&2
    exit 1
  }
else
  printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option
fi
echo "clang-tidy: ${#sources[@]} sources clean"
