#!/usr/bin/env bash
# scrivel /REPLACE over many files, ended at random moments by kill -9 and
# by SIGINT, SIGTERM and SIGHUP, and ended by a signal right after each of
# its file system calls (strace -e inject) where strace is there. Every
# original must be whole under its name or its backup; a name holds the
# original or the whole converted text; after a handled signal no
# temporary file is left. Prints the trials and the losses.
source "$(dirname "$0")/fault_lib.sh"
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }
set -m  # background runs get the default signal actions, SIGINT included

FILES=16
SEED="${FAULT_SEED:-$RANDOM}"
RANDOM=$SEED
note "seed $SEED"

# Originals and their converted forms, made once.
REF="$WORK/ref"; mkdir -p "$REF/orig" "$REF/conv"
for ((i = 0; i < FILES; i++)); do
  n=$(printf 'f%03d' "$i")
  text_lines $((150 + i * 7)) "$n" > "$REF/orig/$n.txt"
done
cp "$REF"/orig/*.txt "$REF/conv/"
(cd "$REF/conv" && "$SCRIVEL_BIN" '*.txt' /REPLACE > /dev/null 2>&1)
rm -f "$REF"/conv/*.bak
for f in "$REF"/orig/*.txt; do
  cmp -s "$f" "$REF/conv/$(basename "$f")" && { echo "the reference run changed nothing"; exit 1; }
done

trials=0
losses=0

# Checks one folder after an ended run. $1 folder, $2 what ended it,
# $3 "clean" when no temporary file may be left.
check_folder() {
  local dir="$1" what="$2" clean="${3:-}" f n lost=0
  for f in "$REF"/orig/*.txt; do
    n="$(basename "$f" .txt)"
    if cmp -s "$f" "$dir/$n.txt" || cmp -s "$f" "$dir/$n.bak"; then :; else
      lost=$((lost + 1))
      fail "$what: the original of $n.txt is lost"
    fi
    if [ -e "$dir/$n.txt" ] && ! cmp -s "$f" "$dir/$n.txt" && ! cmp -s "$REF/conv/$n.txt" "$dir/$n.txt"; then
      fail "$what: $n.txt holds neither the original nor the converted text"
    fi
  done
  losses=$((losses + lost))
  if [ -n "$clean" ]; then
    local left; left="$(cd "$dir" && ls -A | grep -vE '^f[0-9]{3}\.(txt|bak)$|^log$' | head -3)"
    [ -z "$left" ] || fail "$what: left behind $(echo "$left" | tr '\n' ' ')"
  fi
}

fresh_copy() {
  local dir; dir="$(fresh_dir "$1")"
  cp "$REF"/orig/*.txt "$dir/"
  echo "$dir"
}

# How long one whole run takes here, in microseconds.
measure_run() {
  local dir; dir="$(fresh_copy measure)"
  local start end
  start=$(date +%s%N)
  (cd "$dir" && "$SCRIVEL_BIN" '*.txt' /REPLACE > log 2>&1)
  end=$(date +%s%N)
  check_folder "$dir" "a whole run" clean
  rm -rf "$dir"
  echo $(((end - start) / 1000))
}

# Ends a run with signal $1 after a random part of span microseconds.
kill_trial() {
  local signal="$1" span="$2" clean="$3"
  local dir; dir="$(fresh_copy "kill$signal")"
  local delay=$((RANDOM * 32768 + RANDOM))
  delay=$((delay % (span + 1)))
  (cd "$dir" && exec "$SCRIVEL_BIN" '*.txt' /REPLACE > log 2>&1) &
  local pid=$!
  sleep "$(printf '0.%06d' "$delay")"
  kill "-$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  trials=$((trials + 1))
  check_folder "$dir" "$signal after ${delay}us" "$clean"
  rm -rf "$dir"
}

span=$(measure_run)
note "one run of $FILES files: ${span}us"
[ "$span" -lt 2000000 ] || span=2000000

kill_trials=0
for ((t = 0; t < 80; t++)); do kill_trial KILL "$span" ""; kill_trials=$((kill_trials + 1)); done
signal_trials=0
for signal in INT TERM HUP; do
  for ((t = 0; t < 16; t++)); do kill_trial "$signal" "$span" clean; signal_trials=$((signal_trials + 1)); done
done
note "kill -9: $kill_trials trials; SIGINT/SIGTERM/SIGHUP: $signal_trials trials"

# A signal right after each call that creates, renames, links or deletes a
# file (strace delivers it as the call returns): the moments between the
# creation of the temporary file and its registration for removal, and
# between the two renames, come up one by one.
inject_trials=0
set +m  # strace delivers the signals itself; no job reports
if command -v strace >/dev/null && strace -o /dev/null -e inject=getpid:signal=TERM:when=1 true 2>/dev/null; then
  calls=openat,creat,rename,renameat,renameat2,unlink,unlinkat,link,linkat,flock
  one="$WORK/one"; mkdir -p "$one"
  cp "$REF/orig/f000.txt" "$REF/orig/f001.txt" "$one/"
  (cd "$one" && strace -f -o "$WORK/calls" -e trace=$calls "$SCRIVEL_BIN" 'f00?.txt' /REPLACE > /dev/null 2>&1)
  total=$(grep -cvE 'resumed>|\+\+\+|---' "$WORK/calls")
  rm -rf "$one"
  signals=(TERM INT HUP)
  # Every call gets TERM; INT and HUP take turns on every other call.
  for ((k = 1; k <= total; k++)); do
    for signal in TERM "${signals[$((1 + k % 2))]}"; do
      dir="$(fresh_dir inject)"
      cp "$REF/orig/f000.txt" "$REF/orig/f001.txt" "$dir/"
      { (cd "$dir" && strace -f -o /dev/null -e trace=$calls -e inject=$calls:signal=$signal:when=$k \
          "$SCRIVEL_BIN" 'f00?.txt' /REPLACE > log 2>&1); } 2>/dev/null
      inject_trials=$((inject_trials + 1))
      trials=$((trials + 1))
      for n in f000 f001; do
        if ! cmp -s "$REF/orig/$n.txt" "$dir/$n.txt" && ! cmp -s "$REF/orig/$n.txt" "$dir/$n.bak"; then
          losses=$((losses + 1)); fail "SIG$signal after call $k: the original of $n.txt is lost"
        fi
      done
      left="$(cd "$dir" && ls -A | grep -vE '^f00[01]\.(txt|bak)$|^log$' | head -3)"
      [ -z "$left" ] || fail "SIG$signal after call $k of $total: left behind $(echo "$left" | tr '\n' ' ')"
      rm -rf "$dir"
    done
  done
  note "signal after each file call: $inject_trials trials ($total calls per run)"
else
  note "strace cannot inject signals here: those trials are skipped"
fi

note "trials: $trials, losses: $losses"
finish
