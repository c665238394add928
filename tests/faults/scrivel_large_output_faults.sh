#!/usr/bin/env bash
# scrivel writing outputs of several megabytes, whose blocks are written
# behind the conversion, alone and among small outputs finished on the
# commit thread: a disk that fills up (a small tmpfs when this user may
# mount one, else a file-size limit), and signals at random moments of a
# large named output and of a large /REPLACE. The failing file's error is
# the last line and the only one, every earlier output is whole, no later
# one is made, an old output stays as it was, the input is whole under its
# name (or replaced whole, its backup the original), and no temporary file
# is left.
source "$(dirname "$0")/fault_lib.sh"
: "${SOURCE_DIR:?SOURCE_DIR names the source tree}"

# Small files around two large ones (6 MB and 9 MB of benchmark text).
SRC="$WORK/src"; mkdir -p "$SRC"
for ((i = 0; i < 40; i++)); do
  text_lines $((40 + i)) "$i" > "$SRC/$(printf 'f%03d' "$i").txt"
done
python3 "$SOURCE_DIR/bench/make_data.py" text "$WORK/large.txt" 9 > /dev/null ||
  { echo "cannot make the large input"; exit 77; }
head -c 6000000 "$WORK/large.txt" > "$SRC/f015.txt"
cp "$WORK/large.txt" "$SRC/f031.txt"
REF="$WORK/ref"; mkdir -p "$REF"
"$SCRIVEL_BIN" "$(dos "$SRC")\\*.txt" "$(dos "$REF")" /Q > "$WORK/ref.log" 2>&1 ||
  fail "the reference run failed: $(tail -2 "$WORK/ref.log" | tr '\n' '|')"

# A disk of 3 MB, or a file-size limit of 3 MB: f015's output is the first
# that does not fit either.
if small_disk "$WORK/disk" 3m; then
  MODE=tmpfs
  run_limited() { "$SCRIVEL_BIN" "$@"; }
else
  MODE=ulimit
  mkdir -p "$WORK/disk"
  run_limited() { (ulimit -f 3072; exec "$SCRIVEL_BIN" "$@"); }
fi
note "full disk by $MODE"

# Many files into a folder: the error names F015.TXT, on the last line.
for quiet in /Q /Q100; do
  OUT="$WORK/disk/many"; rm -rf "$OUT"; mkdir -p "$OUT"
  run_limited "$(dos "$SRC")\\*.txt" "$(dos "$OUT")" $quiet > "$WORK/many.log" 2>&1
  rc=$?
  what="many files on a full disk ($quiet)"
  [ "$rc" -eq 255 ] || fail "$what: exit $rc, expected 255"
  for ((i = 0; i < 40; i++)); do
    n="$(printf 'f%03d' "$i").txt"
    if ((i < 15)); then
      expect_same "$OUT/$n" "$REF/$n" "$what: $n"
    elif [ -e "$OUT/$n" ]; then
      fail "$what: $n made at or after the failing file"
    fi
  done
  left="$(ls -A "$OUT" | grep -vE '^f0[0-9]{2}\.txt$' | head -3)"
  [ -z "$left" ] || fail "$what: left behind $(echo "$left" | tr '\n' ' ')"
  expect_line_count "$WORK/many.log" '^Error ' 1 "$what"
  tail -1 "$WORK/many.log" | grep -qE '^Error writing .*F015\.TXT: (No space left on device|File too large)$' ||
    fail "$what: last line $(tail -1 "$WORK/many.log")"
  grep -q 'F016.TXT' "$WORK/many.log" && fail "$what: F016.TXT shown after the failure"
done

# One large named output over an old one.
OUT="$WORK/disk/named"; rm -rf "$OUT"; mkdir -p "$OUT"
printf 'old output\r\n' > "$OUT/big.txt"; cp "$OUT/big.txt" "$WORK/old.ref"
run_limited "$(dos "$WORK/large.txt")" "$(dos "$OUT/big.txt")" /OVERWRITE > "$WORK/named.log" 2>&1
rc=$?
[ "$rc" -eq 255 ] || fail "large named output on a full disk: exit $rc, expected 255"
expect_same "$OUT/big.txt" "$WORK/old.ref" "large named output on a full disk keeps the old output"
[ -z "$(unexpected_entries "$OUT" big.txt)" ] ||
  fail "large named output on a full disk left $(unexpected_entries "$OUT" big.txt)"
expect_line_count "$WORK/named.log" '^Error ' 1 "large named output on a full disk"
tail -1 "$WORK/named.log" | grep -qE '^Error writing .*BIG\.TXT: (No space left on device|File too large)$' ||
  fail "large named output on a full disk: last line $(tail -1 "$WORK/named.log")"
rm -rf "$OUT"

# Signals at random moments of a large named output and a large /REPLACE:
# each run is held once it has read a random part of its input (held_stop),
# gets the signal while held, and goes on.
large_size=$(stat -c %s "$WORK/large.txt")
"$SCRIVEL_BIN" "$(dos "$WORK/large.txt")" "$(dos "$WORK/large.ref")" /Q > /dev/null 2>&1 ||
  fail "the large reference run failed"
set -m
rcs=""
for form in named replace; do
  for signal in TERM INT HUP; do
    for trial in 1 2 3; do
      what="large $form output ended by SIG$signal ($trial)"
      K="$(fresh_dir "kill$form")"
      part=$(((RANDOM * 32768 + RANDOM) % large_size))
      if [ "$form" = named ]; then
        printf 'old output\r\n' > "$K/OUT.TXT"
        (held_stop "$part" "$SCRIVEL_BIN" "$(dos "$WORK/large.txt")" "$(dos "$K/out.txt")" /Q /OVERWRITE > "$WORK/kill.log" 2>&1) &
      else
        cp "$WORK/large.txt" "$K/BIG.TXT"
        (held_stop "$part" "$SCRIVEL_BIN" "$(dos "$K/big.txt")" /Q /REPLACE > "$WORK/kill.log" 2>&1) &
      fi
      pid=$!
      wait_stopped "$pid" || fail "$what: the run was not held after $part bytes"
      signal_held "$pid" "$signal"
      rcs+=" $?"
      if [ "$form" = named ]; then
        cmp -s "$K/OUT.TXT" "$WORK/old.ref" || expect_same "$K/OUT.TXT" "$WORK/large.ref" "$what"
        keep=OUT.TXT
      else
        if ! cmp -s "$K/BIG.TXT" "$WORK/large.txt"; then
          expect_same "$K/BIG.TXT" "$WORK/large.ref" "$what: the replaced input"
          expect_same "$K/big.bak" "$WORK/large.txt" "$what: the backup"
        fi
        keep="BIG.TXT big.bak"
      fi
      # shellcheck disable=SC2086
      left="$(unexpected_entries "$K" $keep)"
      [ -z "$left" ] || fail "$what: left behind $(echo "$left" | tr '\n' ' ')"
    done
  done
done
set +m
note "exit codes of the ended runs:$rcs"

finish
