#!/usr/bin/env bash
# scrivel under an address-space limit (ulimit -v) from 10,000 to 60,000 KB:
# a big input (its output
# written behind) into a new named output, over an existing one, and among
# many small files into a folder (inputs opened ahead, outputs committed
# behind). Where a thread or the memory for work done ahead cannot be had,
# the work is done on the main thread: no run ends by a signal or an
# uncaught exception; each ends 0 with every output as an unlimited run
# makes it, or 255 with one error line, its last, every output there whole,
# an old output as it was, and no temporary file left anywhere.
source "$(dirname "$0")/fault_lib.sh"
: "${SOURCE_DIR:?SOURCE_DIR names the source tree}"

# The sanitizers reserve address space of their own far beyond the limits.
if sanitized "$SCRIVEL_BIN"; then
  echo "a sanitizer build: address-space limits do not apply"
  exit 77
fi
command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }

SRC="$WORK/src"; mkdir -p "$SRC"
for ((i = 0; i < 60; i++)); do
  text_lines $((20 + i)) "$i" > "$SRC/$(printf 'f%03d' "$i").txt"
done
# 9 MB: many windows of the conversion loop.
python3 "$SOURCE_DIR/bench/make_data.py" text "$SRC/f030.txt" 9 > /dev/null ||
  { echo "cannot make the big input"; exit 77; }
BIG="$SRC/f030.txt"
(cd "$SRC" && md5sum ./* > "$WORK/src.md5")

REF="$WORK/ref"; mkdir -p "$REF"
"$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$REF")" /Q > "$WORK/ref.log" 2>&1 ||
  fail "the reference run failed: $(tail -2 "$WORK/ref.log" | tr '\n' '|')"
printf 'an old output\r\n' > "$WORK/old.txt"

# check_end LABEL CODE LOG: the end of one run (0, or 255 with one line).
check_end() {
  local label="$1" code="$2" log="$3" errors
  errors="$(grep -c '^Error' "$log")"
  if [ "$code" -eq 0 ]; then
    [ "$errors" -eq 0 ] || fail "$label: exit 0 with an error line"
  elif [ "$code" -eq 255 ]; then
    [ "$errors" -eq 1 ] || fail "$label: exit 255 with $errors error lines"
    tail -1 "$log" | grep -q '^Error' || fail "$label: the error is not the last line"
    note "$label: $(tail -1 "$log")"
  elif [ "$code" -gt 128 ]; then
    fail "$label: ended by signal $((code - 128)): $(tail -2 "$log" | tr '\n' '|')"
  else
    fail "$label: exit $code: $(tail -2 "$log" | tr '\n' '|')"
  fi
  if grep -qE 'terminate called|what\(\)|Aborted' "$log"; then
    fail "$label: an uncaught exception: $(grep -m1 -E 'terminate|what' "$log")"
  fi
}

# no_leftovers LABEL DIR: nothing but finished outputs in DIR.
no_leftovers() {
  local left
  left="$(find "$2" -mindepth 1 -maxdepth 1 \( -name '.*' -o -name '*scrivel-tmp*' \) -print | head -3)"
  [ -z "$left" ] || fail "$1: left behind $(echo "$left" | tr '\n' ' ')"
}

declare -A ends=()
for ((limit = 10000; limit <= 60000; limit += 5000)); do
  # A new named output.
  dir="$(fresh_dir "named$limit")"
  (ulimit -v "$limit"; exec "$SCRIVEL_BIN" "$BIG" "$dir/out.txt" /Q) > "$WORK/run.log" 2>&1
  code=$?
  check_end "named, $limit KB" "$code" "$WORK/run.log"
  if [ "$code" -eq 0 ]; then
    expect_same "$dir/out.txt" "$REF/f030.txt" "named, $limit KB"
  elif [ -e "$dir/out.txt" ]; then
    expect_same "$dir/out.txt" "$REF/f030.txt" "named, $limit KB, a failed run's output"
  fi
  no_leftovers "named, $limit KB" "$dir"
  ends[named$code]=$((${ends[named$code]:-0} + 1))

  # Over an existing output.
  cp "$WORK/old.txt" "$dir/old.txt"
  (ulimit -v "$limit"; exec "$SCRIVEL_BIN" "$BIG" "$dir/old.txt" /OVERWRITE /Q) > "$WORK/run.log" 2>&1
  code=$?
  check_end "over an old output, $limit KB" "$code" "$WORK/run.log"
  if [ "$code" -eq 0 ]; then
    expect_same "$dir/old.txt" "$REF/f030.txt" "over an old output, $limit KB"
  elif ! cmp -s "$dir/old.txt" "$WORK/old.txt"; then
    expect_same "$dir/old.txt" "$REF/f030.txt" "over an old output, $limit KB, a failed run's output"
  fi
  no_leftovers "over an old output, $limit KB" "$dir"
  ends[over$code]=$((${ends[over$code]:-0} + 1))

  # Many files, the big one among them, into a folder.
  out="$dir/out"; mkdir -p "$out"
  (ulimit -v "$limit"; exec "$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$out")" /Q) \
    > "$WORK/run.log" 2>&1
  code=$?
  check_end "many files, $limit KB" "$code" "$WORK/run.log"
  made=0
  for f in "$REF"/*; do
    n="$(basename "$f")"
    if [ -e "$out/$n" ]; then
      made=$((made + 1))
      expect_same "$out/$n" "$f" "many files, $limit KB"
    fi
  done
  [ "$code" -ne 0 ] || [ "$made" -eq 60 ] || fail "many files, $limit KB: $made outputs of 60"
  no_leftovers "many files, $limit KB" "$out"
  ends[many$code]=$((${ends[many$code]:-0} + 1))
  rm -rf "$dir"
done
(cd "$SRC" && md5sum -c --quiet "$WORK/src.md5") || fail "an input changed"
no_leftovers "the inputs" "$SRC"
summary=""
for key in $(printf '%s\n' "${!ends[@]}" | sort); do summary+=" $key:${ends[$key]}"; done
note "ends by case and exit code:$summary"
finish
