#!/usr/bin/env bash
# Times --check against a conversion into /dev/null of the same files:
# 100 CR LF files, 100 LF files and 10 binaries, each of SIZE bytes
# (default 1 MiB; SIZE=100 gives the small-file case), in a tmpfs when
# there is one. A conversion into /dev/null is one run per file into
# standard output (-); --check is timed the same way, one run per file,
# and as one run over all files. Each figure is the median of RUNS
# (default 7) alternating rounds. --check should take at most 1.2 times
# the conversion.
#
# Usage: check_bench.sh [path-to-scrivel]
set -euo pipefail

binary=${1:-${SCRIVEL_BIN:-${SCRIVEL_BINARY:-}}}
if [[ -z "$binary" || ! -x "$binary" ]]; then
  echo "usage: $0 path-to-scrivel" >&2
  exit 2
fi
size=${SIZE:-1048576}
runs=${RUNS:-7}
base=${BENCH_TMPFS:-/dev/shm}
[[ -d "$base" && -w "$base" ]] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/scrivel-check-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export SCRIVEL=/-I

python3 - "$work" "$size" <<'PY'
import os, sys
work, size = sys.argv[1], int(sys.argv[2])
line = "a line of text with some words in it, as text files hold them\n"
lf = (line * (size // len(line) + 1))[:size - 1] + "\n"
crlf = lf.replace("\n", "\r\n")[:size - 2] + "\r\n"
binary = (b"\x00\x01\x02binary\xff" * (size // 12 + 1))[:size]
for i in range(100):
    open(os.path.join(work, f"dos{i:03}.txt"), "w", newline="").write(crlf)
    open(os.path.join(work, f"unix{i:03}.txt"), "w", newline="").write(lf)
for i in range(10):
    open(os.path.join(work, f"data{i:02}.bin"), "wb").write(binary)
PY

# seconds of one run of the command, as a decimal number
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))e-6"
}

files=("$work"/*)
convert_each() {
  local f
  for f in "${files[@]}"; do "$binary" --unix "$f" - >/dev/null 2>&1 || true; done
}
check_each() {
  local f
  for f in "${files[@]}"; do "$binary" --unix --check "$f" >/dev/null 2>&1 || true; done
}
convert_times=()
check_each_times=()
check_all_times=()
for ((k = 0; k < runs; k++)); do
  convert_times+=("$(seconds convert_each)")
  check_each_times+=("$(seconds check_each)")
  check_all_times+=("$(seconds "$binary" --unix --check "${files[@]}")")
done
python3 - "$size" "${convert_times[*]}" "${check_each_times[*]}" "${check_all_times[*]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
convert, each, whole = (statistics.median(float(t) for t in arg.split()) for arg in sys.argv[2:5])
print(f"210 files of {size} bytes (100 CRLF, 100 LF, 10 binary)")
print(f"conversion into /dev/null, a run per file  {convert:8.4f} s")
for name, value in (("--check, a run per file", each), ("--check, one run over all", whole)):
    ratio = value / convert
    verdict = "met" if ratio <= 1.2 else "NOT met"
    print(f"{name:42} {value:8.4f} s  ratio {ratio:6.3f} (target 1.2: {verdict})")
PY
