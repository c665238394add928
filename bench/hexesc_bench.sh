#!/usr/bin/env bash
# Encodes and decodes a generated text file with hexesc and prints the
# throughput and the peak memory of each direction.
#
#   bench/hexesc_bench.sh [HEXESC_BINARY] [SIZE_MB]
#
# The binary defaults to $HEXESC_BINARY, then build/hexesc; the size to 100.
set -euo pipefail

binary=${1:-${HEXESC_BINARY:-build/hexesc}}
size_mb=${2:-100}
[[ -x $binary ]] || { echo "hexesc binary not found: $binary" >&2; exit 2; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
timer=/usr/bin/time
[[ -x $timer ]] || { echo "needs /usr/bin/time" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Real-looking DOS text: words of varied length, Latin-1 accented letters,
# "=" signs, lines starting with a dot, trailing blanks, long lines, CR LF.
awk -v bytes=$((size_mb * 1000000)) 'BEGIN {
  srand(42)
  split("the of and to in is that for it as with was on be by at this are from or " \
        "caf\351 na\357ve r\351sum\351 \374ber stra\337e gar\347on a=b x==y 3.14 " \
        "quoted-printable encoding mail header Subject: Re: total = 42", w, " ")
  n = length(w); total = 0
  while (total < bytes) {
    len = int(rand() * 90) + 1; line = (rand() < 0.05) ? "." : ""
    while (length(line) < len) line = line w[int(rand() * n) + 1] " "
    if (rand() < 0.7) sub(/ $/, "", line)
    if (rand() < 0.03) line = line line line
    printf "%s\r\n", line; total += length(line) + 2
  }
}' > input.txt
bytes=$(stat -c %s input.txt)
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
echo "input: $mb MB of text"

measure() {  # label, arguments...
  local label=$1; shift
  "$timer" -f "%e %M" -o time.out "$binary" "$@" > /dev/null
  read -r secs kb < time.out
  awk -v l="$label" -v s="$secs" -v k="$kb" -v b="$bytes" 'BEGIN {
    printf "%-24s %7.2f s  %8.1f MB/s  peak %6.1f MB\n", l, s, (s > 0 ? b / 1e6 / s : 0), k / 1024 }'
}

measure "encode to named output" -e input.txt encoded.txt
measure "decode to named output" encoded.txt decoded.txt
cmp -s decoded.txt input.txt && echo "round trip: identical" || { echo "round trip: DIFFERENT" >&2; exit 1; }
cp input.txt inplace.txt
measure "encode in place" -e inplace.txt
measure "decode in place" inplace.txt
tr -d '\r' < input.txt | cmp -s - inplace.txt && echo "in-place round trip: identical (LF line ends)" \
  || { echo "in-place round trip: DIFFERENT" >&2; exit 1; }
