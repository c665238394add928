#!/usr/bin/env bash
# Two scrivel '*.txt' /REPLACE runs on one folder at the same time. A file
# is replaced by one run only: the other skips it while it is locked, or
# finds it converted already. Neither run fails, every file ends converted
# with its original as its one backup, no temporary file is left, and no
# two names differ only in letter case.
source "$(dirname "$0")/fault_lib.sh"

FILES=40
TRIALS=25
REF="$WORK/ref"; mkdir -p "$REF/orig" "$REF/conv"
names=()
for ((i = 0; i < FILES; i++)); do
  # Half of the names in upper case, as DOS programs leave them.
  if ((i % 2)); then n=$(printf 'F%03d.TXT' "$i"); else n=$(printf 'f%03d.txt' "$i"); fi
  names+=("$n")
  text_lines $((60 + i * 5)) "$i" > "$REF/orig/$n"
done
cp "$REF"/orig/* "$REF/conv/"
(cd "$REF/conv" && "$SCRIVEL_BIN" '*.txt' /REPLACE > /dev/null 2>&1)
rm -f "$REF"/conv/*.bak "$REF"/conv/*.BAK

backup_of() {
  local n="$1"
  case "$n" in *.TXT) echo "${n%.TXT}.BAK" ;; *) echo "${n%.txt}.bak" ;; esac
}

# Checks the folder of trial $1 ($dir) after both runs, their exit codes
# $rc_a and $rc_b.
skips=0
check_trial() {
  local t="$1" rc n bak found twins left
  for rc in $rc_a $rc_b; do
    [ "$rc" -le 1 ] || fail "trial $t: a run ended with $rc: $(grep -h '^Error' "$WORK/a.log" "$WORK/b.log" | head -2)"
  done
  skips=$((skips + $(cat "$WORK/a.log" "$WORK/b.log" | grep -cE 'Another run is replacing|replaced by another run meanwhile')))
  for n in "${names[@]}"; do
    bak="$(backup_of "$n")"
    # The backup's letter case is the layer's choice: look it up by name.
    found="$(cd "$dir" && ls | grep -ix "$bak")"
    if ! cmp -s "$dir/$n" "$REF/conv/$n"; then fail "trial $t: $n is not the converted text"; fi
    if [ -z "$found" ] || ! cmp -s "$dir/$found" "$REF/orig/$n"; then
      fail "trial $t: the backup of $n does not hold its original"
    fi
  done
  twins="$(cd "$dir" && ls -A | tr '[:lower:]' '[:upper:]' | sort | uniq -d | head -3)"
  [ -z "$twins" ] || fail "trial $t: names differing only in case: $twins"
  left="$(cd "$dir" && ls -A | grep -viE '^f[0-9]{3}\.(txt|bak)$' | head -3)"
  [ -z "$left" ] || fail "trial $t: left behind $(echo "$left" | tr '\n' ' ')"
  rm -rf "$dir"
}

# Both runs started together, overlapping as the machine lets them.
for ((t = 0; t < TRIALS; t++)); do
  dir="$(fresh_dir both)"
  cp "$REF"/orig/* "$dir/"
  (cd "$dir" && exec "$SCRIVEL_BIN" '*.txt' /REPLACE > "$WORK/a.log" 2>&1) &
  a=$!
  (cd "$dir" && exec "$SCRIVEL_BIN" '*.txt' /REPLACE > "$WORK/b.log" 2>&1) &
  b=$!
  wait "$a"; rc_a=$?
  wait "$b"; rc_b=$?
  check_trial "$t"
done
note "two runs at once: $TRIALS trials of $FILES files, $skips files skipped as locked"

# Overlaps made certain: the first run stops itself once it has read a part
# of the files (the run-hold library, see tests/run_hold.cpp), somewhere in
# the middle of its work; the second runs whole meanwhile, meeting files the
# first has replaced, may hold, and has not come to; then the first goes on.
# The held run has a session of its own: a process group that the exit of
# some other process leaves orphaned while one of its members is stopped is
# sent SIGHUP by the kernel, which would end the held run.
total=$(cat "$REF"/orig/* | wc -c)
held() { [ -s "$WORK/hold" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = T ]; }
held_skips=$skips
for ((part = 1; part < 16; part++)); do
  t="held at $part/16"
  dir="$(fresh_dir held)"
  cp "$REF"/orig/* "$dir/"
  rm -f "$WORK/hold"
  # (setsid and env run without the library: a sanitizer's build of it
  # loads only into the program)
  (cd "$dir" && exec setsid env LD_PRELOAD="${RUN_HOLD_LIBRARY:?RUN_HOLD_LIBRARY names the run-hold library}" \
     RUN_HOLD_FILE="$WORK/hold" RUN_HOLD_MODE=stop RUN_HOLD_AFTER_BYTES=$((total * part / 16)) \
     ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
     "$SCRIVEL_BIN" '*.txt' /REPLACE > "$WORK/a.log" 2>&1) &
  a=$!
  deadline=$((SECONDS + 30))
  until held "$a" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  held "$a" || fail "$t: the first run was not held"
  # (the second must never wait for the first: a wait would last forever)
  (cd "$dir" && exec timeout 60 "$SCRIVEL_BIN" '*.txt' /REPLACE > "$WORK/b.log" 2>&1)
  rc_b=$?
  kill -CONT "$a" 2>/dev/null
  wait "$a"; rc_a=$?
  check_trial "$t"
done
note "the first run held: 15 trials, $((skips - held_skips)) files skipped as locked"
finish
