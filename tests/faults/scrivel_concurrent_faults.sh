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

skips=0
for ((t = 0; t < TRIALS; t++)); do
  dir="$(fresh_dir both)"
  cp "$REF"/orig/* "$dir/"
  (cd "$dir" && exec "$SCRIVEL_BIN" '*.txt' /REPLACE > "$WORK/a.log" 2>&1) &
  a=$!
  (cd "$dir" && exec "$SCRIVEL_BIN" '*.txt' /REPLACE > "$WORK/b.log" 2>&1) &
  b=$!
  wait "$a"; rc_a=$?
  wait "$b"; rc_b=$?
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
done
note "two runs at once: $TRIALS trials of $FILES files, $skips files skipped as locked"
finish
