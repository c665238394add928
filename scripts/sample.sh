#!/usr/bin/env bash
# Build scrivel and convert the shipped DOS samples (CR LF lines, tabs,
# backspaces, trailing blanks, box-drawing characters, page ejects) into a
# fresh temporary folder as Unix text, then show what came out.
set -euo pipefail
cd "$(dirname "$0")/.."
# A fresh build folder is configured without the tests, so that only a
# compiler and CMake are needed; an existing one is used as it is.
options=(-DSCRIVEL_TESTS=OFF)
command -v ninja >/dev/null && options+=(-G Ninja)
[ -f build/CMakeCache.txt ] && options=()
cmake -S . -B build "${options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target scrivel hexesc >/dev/null

out="$(mktemp -d "${TMPDIR:-/tmp}/scrivel-samples.XXXXXX")"
# Drive E is the samples folder, drive D the fresh output folder.
status=0
SCRIVEL_DRIVES="C=/;D=$out;E=$PWD/samples" \
  build/scrivel 'E:\*.TXT' 'D:\' /TO LF /-EOF </dev/null || status=$?
echo
echo "Exit code: $status.  Converted files are in $out:"
for f in "$out"/*; do
  echo
  echo "== $(basename "$f") ($(wc -c <"$f") bytes; tabs shown as ^I, line ends as \$)"
  cat -A "$f"
done
exit "$status"
