#!/usr/bin/env bash
# hexesc against the copy limit: encodes and decodes a generated text file
# and prints each direction's time next to a plain 1 MiB read/write copy of
# the same file into the same folder (bench/mib_copy.cpp: `cat` is no steady
# yardstick, as it copies with copy_file_range on some file systems), as the
# median of several runs taken in turn (copy, hexesc, copy, hexesc, ...), so
# that a change in the machine's load meets both alike. Where qprint is
# installed it gets a row of its own. Then the in-place forms and the peak
# memory of each direction.
#
#   bench/hexesc_bench.sh [HEXESC_BINARY] [SIZE_MB] [RUNS]
#
# The binary defaults to $HEXESC_BINARY, then build/hexesc; the size to 100
# MB; the runs to 7. The data lies in a temporary folder under $TMPDIR. The
# copy is compiled with $CXX (default c++).
set -euo pipefail

binary=${1:-${HEXESC_BINARY:-build/hexesc}}
size_mb=${2:-100}
runs=${3:-7}
[[ -x $binary ]] || { echo "hexesc binary not found: $binary" >&2; exit 2; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"${CXX:-c++}" -O2 -std=c++17 -o mib_copy "$repo/bench/mib_copy.cpp"
copy=$work/mib_copy

# Real-looking DOS text: prose lines of common words, now and then an
# accented word (Latin-1), an "=" sign, a tab, a trailing blank, a line
# starting with a dot, a blank line or a box-drawing rule; CR LF line ends.
awk -v bytes=$((size_mb * 1000000)) 'BEGIN {
  srand(42)
  n = split("the of and to in is that for it as with was on be by at this are from or " \
            "have an they which one you were her all she there would their we him been has " \
            "when who will more no if out so said what up its about into than them can only " \
            "other new some could time these two may then do first any my now such like our " \
            "over man me even most made after also did many before must through back years " \
            "where much your way well down should because each just those people how too " \
            "little state good very make world still own see men work long get here between " \
            "both life being under never day same another know while last might us great old", w, " ")
  m = split("caf\351 na\357ve r\351sum\351 \374ber stra\337e gar\347on d\351j\340 se\361or " \
            "co\366perate fa\347ade", acc, " ")
  rule = ""
  for (i = 0; i < 60; i++) rule = rule "\304"
  total = 0
  while (total < bytes) {
    r = rand()
    if (r < 0.04) line = ""
    else if (r < 0.045) line = "\332" rule "\277"
    else {
      len = int(rand() * 75) + 5
      line = (rand() < 0.08) ? "\t" : ""
      if (rand() < 0.01) line = "."
      while (length(line) < len) {
        x = rand()
        if (x < 0.012) word = acc[int(rand() * m) + 1]
        else if (x < 0.016) word = "="
        else word = w[int(rand() * n) + 1]
        line = line word " "
      }
      if (rand() < 0.85) sub(/ $/, "", line)
    }
    printf "%s\r\n", line
    total += length(line) + 2
  }
}' > input.txt
"$binary" -e input.txt encoded.txt
"$binary" encoded.txt decoded.txt
cmp -s decoded.txt input.txt || { echo "round trip: DIFFERENT" >&2; exit 1; }
tr -d '\r' < input.txt > input.lf
have_qprint=0
if command -v qprint > /dev/null; then
  have_qprint=1
  qprint -e input.lf qprint.qp
fi

# Milliseconds of wall time of one command (its output is the command's).
ms() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", (e - s) * 1000 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Each run writes a fresh file: the old output is removed before the clock
# starts, for the copy and the converters alike, so that no run pays for
# freeing the blocks of the one before.
declare -A times
rows=(copy_in hexesc_e copy_enc hexesc_d)
((have_qprint)) && rows+=(copy_lf qprint_e copy_qp qprint_d)
fresh() { rm -f copy.txt out.qp out.txt; }
for ((i = 0; i < runs; i++)); do
  fresh; times[copy_in]+="$(ms "$copy" input.txt copy.txt) "
  fresh; times[hexesc_e]+="$(ms "$binary" -e input.txt out.qp) "
  fresh; times[copy_enc]+="$(ms "$copy" encoded.txt copy.txt) "
  fresh; times[hexesc_d]+="$(ms "$binary" encoded.txt out.txt) "
  if ((have_qprint)); then
    fresh; times[copy_lf]+="$(ms "$copy" input.lf copy.txt) "
    fresh; times[qprint_e]+="$(ms qprint -e input.lf out.qp) "
    fresh; times[copy_qp]+="$(ms "$copy" qprint.qp copy.txt) "
    fresh; times[qprint_d]+="$(ms qprint -d qprint.qp out.txt) "
  fi
done
fresh
declare -A med
for r in "${rows[@]}"; do med[$r]=$(tr ' ' '\n' <<< "${times[$r]}" | grep . | median); done

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }
echo "hexesc on $(mb input.txt) MB of DOS text ($(mb encoded.txt) MB encoded), median of $runs runs, $(nproc) cores"
printf '%-34s %10s %10s %8s\n' run "time ms" "copy ms" ratio
row() {  # label, median key, copy key
  printf '%-34s %10.1f %10.1f %8.2f\n' "$1" "${med[$2]}" "${med[$3]}" \
    "$(awk -v a="${med[$2]}" -v b="${med[$3]}" 'BEGIN { print (b > 0 ? a / b : 0) }')"
}
row "hexesc -e (encode, named output)" hexesc_e copy_in
row "hexesc (decode, named output)" hexesc_d copy_enc
if ((have_qprint)); then
  row "qprint -e (LF text)" qprint_e copy_lf
  row "qprint -d" qprint_d copy_qp
else
  echo "(qprint not installed: no row for it)"
fi

# In place (the result is flushed to disk before it replaces the input),
# and the peak memory of each direction.
cp input.txt inplace.txt
printf '%-34s %10.1f\n' "hexesc -e in place" "$(ms "$binary" -e inplace.txt)"
printf '%-34s %10.1f\n' "hexesc in place" "$(ms "$binary" inplace.txt)"
cmp -s input.lf inplace.txt || { echo "in-place round trip: DIFFERENT" >&2; exit 1; }
if [[ -x /usr/bin/time ]]; then
  for dir in -e -d; do
    if [[ $dir == -e ]]; then args=(-e input.txt out.qp); else args=(encoded.txt out.txt); fi
    /usr/bin/time -f "%M" -o mem.out "$binary" "${args[@]}"
    printf '%-34s %10.1f MB\n' "peak memory hexesc $dir" "$(awk '{ print $1 / 1024 }' mem.out)"
  done
fi
