#!/usr/bin/env bash
# hexesc under faults, run as a user types it: full disks for a named
# output, in place and on standard output; /dev/full and a closed pipe;
# kill -9 at random moments of in-place and named-output runs; SIGINT,
# SIGTERM and SIGHUP at random moments and right after the temporary file
# is created (strace -e inject, where strace is there); read-only files and
# folders, another user's files, symbolic links, FIFOs and directories as
# inputs and outputs. A name must always hold its old text or the whole
# new one, and after anything but kill -9 no temporary file is left.
# Prints the trials and the losses; exits 1 when a check failed, 77 when
# the program is missing.
set -u
BIN="${HEXESC_BINARY:-}"
[ -n "$BIN" ] && [ -x "$BIN" ] || { echo "HEXESC_BINARY does not name the hexesc program"; exit 77; }
set -m  # background runs get the default signal actions, SIGINT included

WORK="$(mktemp -d "${TMPDIR:-/tmp}/hexesc-faults.XXXXXX")"
mounts=()
# Others may enter (not list) the work folder: the runs as nobody need it.
chmod 711 "$WORK"
cleanup() {
  local m
  # Only the script's own shell: a subshell ended by a signal before it
  # could exec its program runs this trap too, and must not clean up.
  [ "$BASHPID" = "$$" ] || return 0
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
  chmod -R u+rwX "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
SEED="${FAULT_SEED:-$RANDOM}"
RANDOM=$SEED
echo "seed $SEED"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# check WHAT ACTUAL EXPECTED
check() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }
# same FILE REFERENCE WHAT
same() { cmp -s "$1" "$2" || fail "$3: $1 is not as it should be"; }
# no_temp DIR WHAT: no temporary file of hexesc is left in DIR
no_temp() {
  local left
  left="$(find "$1" -maxdepth 1 -name 'hexesc-*' | head -3)"
  [ -z "$left" ] || fail "$2: left behind $left"
}

source "$(dirname "${BASH_SOURCE[0]}")/dos_text.sh"

cd "$WORK" || exit 1
make_text 3000000 > big.txt
make_text 20000 > small.txt
make_text 600000 > mid.txt

# ------------------------------------------------------------ full disk
# A tmpfs of 1 MB when this user may mount one, else a file size limit.
disk="$WORK/disk"
mkdir -p "$disk"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; then
  mounts+=("$disk")
  full="No space left on device"
  limit=()
  echo "full disk: a 1 MB tmpfs"
else
  full="File too large"
  limit=(ulimit -f 1024)
  echo "full disk: ulimit -f 1024"
fi
limited() { ( [ ${#limit[@]} -eq 0 ] || "${limit[@]}"; trap - XFSZ; exec "$@" ); }

printf 'old output\r\n' > "$disk/out.qp"
cp "$disk/out.qp" old.qp
out="$(limited "$BIN" -e big.txt "$disk/out.qp" 2>&1)"
check "named output on a full disk: exit" "$?" 255
check "named output on a full disk: message" "$out" "$disk/out.qp not written: $full"
same "$disk/out.qp" old.qp "named output on a full disk"
no_temp "$disk" "named output on a full disk"

cp mid.txt "$disk/in.txt"
out="$(cd "$disk" && limited "$BIN" -e in.txt 2>&1)"
check "in place on a full disk: exit" "$?" 255
check "in place on a full disk: message" "$out" "in.txt not replaced: $full"
same "$disk/in.txt" mid.txt "in place on a full disk"
no_temp "$disk" "in place on a full disk"
rm -f "$disk/in.txt"

limited "$BIN" -e big.txt - > "$disk/stdout.qp" 2> err.txt
check "standard output on a full disk: exit" "$?" 255
check "standard output on a full disk: message" "$(cat err.txt)" "hexesc: write error on standard output: $full"
rm -f "$disk/stdout.qp"

# ------------------------------------------------------------ /dev/full, closed pipe
if [ -w /dev/full ]; then
  out="$("$BIN" -e small.txt /dev/full 2>&1)"
  check "/dev/full as named output: exit" "$?" 255
  check "/dev/full as named output: message" "$out" "/dev/full not written: No space left on device"
  [ -c /dev/full ] || fail "/dev/full is no longer a device"
  "$BIN" -e small.txt - > /dev/full 2> err.txt
  check "standard output on /dev/full: exit" "$?" 255
  check "standard output on /dev/full: message" "$(cat err.txt)" \
    "hexesc: write error on standard output: No space left on device"
fi
# The reader goes away at once; the 3 MB result cannot all fit in the pipe.
( "$BIN" -e big.txt - 2> err.txt; echo $? > rc.txt ) | true
check "closed pipe: exit" "$(cat rc.txt)" 255
check "closed pipe: message" "$(cat err.txt)" "hexesc: write error on standard output: Broken pipe"

# ------------------------------------------------------------ kill -9
# The result of each form, made once.
cp big.txt ref_inplace.txt && "$BIN" -e ref_inplace.txt || fail "reference in-place run"
"$BIN" -e big.txt ref_named.qp || fail "reference named run"
printf 'the old output\r\n' > old_named.qp
cmp -s ref_inplace.txt big.txt && fail "the reference run changed nothing"

# The length of a run of each form, to spread the kills over it.
cp big.txt t.txt
start=$EPOCHREALTIME
"$BIN" -e t.txt
mid=$EPOCHREALTIME
"$BIN" -e big.txt t.qp
declare -A span_us
span_us[inplace]=$(awk -v s="$start" -v e="$mid" 'BEGIN { printf "%d", (e - s) * 1e6 * 1.2 + 2000 }')
span_us[named]=$(awk -v s="$mid" -v e="$EPOCHREALTIME" 'BEGIN { printf "%d", (e - s) * 1e6 * 1.2 + 2000 }')

# kill_trial FORM SIGNAL: runs one conversion, sends SIGNAL at a random
# moment and checks the name; prints "new", "old" or "LOST".
kill_trial() {
  local form="$1" sig="$2" target wait_us
  mkdir -p "k" && rm -f k/*
  if [ "$form" = inplace ]; then
    cp big.txt k/t.txt; target=k/t.txt
    "$BIN" -e "$target" > /dev/null 2>&1 &
  else
    cp old_named.qp k/out.qp; target=k/out.qp
    "$BIN" -e big.txt "$target" > /dev/null 2>&1 &
  fi
  local pid=$!
  wait_us=$(( (RANDOM * 32768 + RANDOM) % span_us[$form] ))
  sleep "$(awk -v u="$wait_us" 'BEGIN { printf "%.6f", u / 1e6 }')"
  kill -s "$sig" "$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
  local old=big.txt new=ref_inplace.txt
  [ "$form" = inplace ] || { old=old_named.qp; new=ref_named.qp; }
  if cmp -s "$target" "$new"; then echo new
  elif cmp -s "$target" "$old"; then echo old
  else echo LOST; fi
  if [ "$sig" != KILL ]; then no_temp k "$form run ended by SIG$sig"; fi
}

declare -A tally
for form in inplace named; do
  for sig in KILL INT TERM HUP; do
    trials=150
    [ "$sig" = KILL ] || trials=25
    [ "$form" = named ] && [ "$sig" = KILL ] && trials=80
    for ((i = 0; i < trials; i++)); do
      r="$(kill_trial "$form" "$sig")"
      tally[$form $sig $r]=$(( ${tally[$form $sig $r]:-0} + 1 ))
      left=$(find k -maxdepth 1 -name 'hexesc-*' | wc -l)
      tally[$form $sig temp]=$(( ${tally[$form $sig temp]:-0} + left ))
    done
    lost=${tally[$form $sig LOST]:-0}
    echo "$form SIG$sig: $trials trials, old ${tally[$form $sig old]:-0}, new ${tally[$form $sig new]:-0}," \
         "lost $lost, temporary files left ${tally[$form $sig temp]:-0}"
    [ "$lost" -eq 0 ] || fail "$form SIG$sig: $lost of $trials runs lost the text under its name"
  done
done

# A hang-up that the caller ignores (as nohup does) does not end the run:
# sent in the middle of runs whose result file is being written. Each run stops
# itself once it has read a part of its input (the run-hold library, see
# tests/run_hold.cpp), gets the hang-up while it is stopped, and goes on.
set +m  # the stopped run is no job: the wait is for its end
size=$(stat -c %s big.txt)
run_held() { [ -s hold ] && [ "$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -c1)" = T ]; }
# The run's result is being written: under a temporary name, or as the
# unnamed file it holds open in k (shown as k/#INODE (deleted)).
result_open() {
  [ -n "$(find k -maxdepth 1 -name 'hexesc-*')" ] ||
    ls -l "/proc/$1/fd" 2> /dev/null | grep -q "/k/#[0-9]* (deleted)"
}
for ((i = 1; i <= 5; i++)); do
  mkdir -p k && rm -f k/* hold && cp big.txt k/t.txt
  ( trap '' HUP
    export LD_PRELOAD="${RUN_HOLD_LIBRARY:?RUN_HOLD_LIBRARY names the run-hold library}" \
      RUN_HOLD_FILE="$WORK/hold" RUN_HOLD_MODE=stop RUN_HOLD_AFTER_BYTES=$((size * i / 8)) \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
    exec "$BIN" -e k/t.txt ) &
  pid=$!
  deadline=$((SECONDS + 30))
  until run_held "$pid" || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
  run_held "$pid" || fail "ignored SIGHUP ($i/8 read): the run was not held"
  result_open "$pid" || fail "ignored SIGHUP ($i/8 read): no result file being written"
  kill -HUP "$pid" 2> /dev/null
  kill -CONT "$pid" 2> /dev/null
  wait "$pid"
  check "ignored SIGHUP: exit" "$?" 0
  same k/t.txt ref_inplace.txt "ignored SIGHUP"
done
rm -f hold
set -m

# ------------------------------------------------------------ signal right after the creation
# strace delivers SIGTERM as the call that creates the new file returns
# (unnamed, or a temporary file where the file system makes no unnamed
# ones): a named one must be registered for removal before the signal acts.
if command -v strace > /dev/null && strace -f -o /dev/null true 2> /dev/null; then
  for form in inplace named; do
    rm -rf s && mkdir s && cp small.txt s/t.txt
    if [ "$form" = inplace ]; then args=(-e s/t.txt); else args=(-e s/t.txt s/out.qp); fi
    strace -f -o trace.txt -e trace=openat "$BIN" "${args[@]}"
    n=$(grep -E '^[0-9]+ +openat' trace.txt | grep -nE 'O_TMPFILE|hexesc-' | head -1 | cut -d: -f1)
    if [ -z "$n" ]; then fail "strace: no creation of the temporary file seen"; continue; fi
    cp small.txt s/t.txt && rm -f s/out.qp
    strace -f -o /dev/null -e trace=openat -e inject=openat:signal=TERM:when="$n" "$BIN" "${args[@]}" 2> /dev/null
    check "SIGTERM as the $form temporary file is created: exit" "$?" 143
    same s/t.txt small.txt "SIGTERM as the $form temporary file is created"
    [ -e s/out.qp ] && fail "SIGTERM as the named temporary file is created: an output appeared"
    no_temp s "SIGTERM as the $form temporary file is created"
  done
  echo "signal at the creation of the temporary file: checked"
else
  echo "strace missing or not allowed: the creation window is not checked"
fi

# ------------------------------------------------------------ odd files
rm -rf o && mkdir o && cd o || exit 1
printf 'a=41\r\n' > orig.txt

cp orig.txt ro.txt && chmod 444 ro.txt
check "read-only in place" "$("$BIN" ro.txt 2>&1; echo "rc $?")" "ro.txt not replaced: read-only file
rc 255"
same ro.txt orig.txt "read-only in place"
printf 'keep\r\n' > keep.txt && cp keep.txt ro_out.txt && chmod 444 ro_out.txt
check "read-only named output" "$("$BIN" orig.txt ro_out.txt 2>&1; echo "rc $?")" "Couldn't open ro_out.txt for output
rc 255"
same ro_out.txt keep.txt "read-only named output"

# Directories.
mkdir adir
check "directory as input" "$("$BIN" adir 2>&1; echo "rc $?")" "adir file not found
rc 255"
check "directory as output" "$("$BIN" orig.txt adir 2>&1; echo "rc $?")" "Couldn't open adir for output
rc 255"
[ -z "$(ls -A adir)" ] || fail "directory as output: something was written into it"

# Symbolic links: the file they name is converted, the link stays.
mkdir real && cp orig.txt real/f.txt && ln -s real/f.txt link.txt
"$BIN" link.txt && [ -L link.txt ] && [ "$(cat real/f.txt)" = "aA" ] || fail "in place through a link"
cp keep.txt real/o.txt && ln -s real/o.txt olink.txt
"$BIN" orig.txt olink.txt && [ -L olink.txt ] && [ "$(cat real/o.txt)" = $'aA\r' ] || fail "named output through a link"
ln -s real/none.txt dangling.txt
check "dangling link as output" "$("$BIN" orig.txt dangling.txt 2>&1; echo "rc $?")" "Couldn't open dangling.txt for output
rc 255"
[ -e real/none.txt ] && fail "dangling link as output: the file it names was created"
no_temp real "links"

# FIFOs: in place refused at once, as an input read, as an output written.
mkfifo pipe
check "FIFO in place" "$(timeout 10 "$BIN" pipe 2>&1; echo "rc $?")" "pipe not replaced: not a regular file
rc 255"
(printf 'x=41\n' > pipe &) ; check "FIFO as input" "$(timeout 10 "$BIN" pipe - 2>&1; echo "rc $?")" $'xA\r\nrc 0'
(timeout 10 cat pipe > from_pipe.txt &) ; timeout 10 "$BIN" orig.txt pipe || fail "FIFO as output"
sleep 0.2
check "FIFO as output: what the reader got" "$(cat from_pipe.txt)" $'aA\r'
[ -p pipe ] || fail "FIFO as output: it is no longer a FIFO"
no_temp . "odd files"

# Another user's files and a read-only folder, run as nobody.
if [ "$(id -u)" -eq 0 ] && command -v setpriv > /dev/null && id nobody > /dev/null 2>&1; then
  as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }
  if as_nobody test -x "$BIN" && as_nobody test -x "$PWD"; then
    mkdir shared && chmod 777 shared && cp orig.txt shared/root.txt && chmod 666 shared/root.txt
    check "another user's file in place" "$(cd shared && as_nobody "$BIN" root.txt 2>&1; echo "rc $?")" \
      "root.txt not replaced: Operation not permitted
rc 255"
    check "another user's file as output" "$(cd shared && as_nobody "$BIN" -e root.txt root2.txt > /dev/null; \
      cp root.txt root3.txt; chown root root3.txt; as_nobody "$BIN" root.txt root3.txt 2>&1; echo "rc $?")" \
      "Couldn't open root3.txt for output
rc 255"
    same shared/root.txt orig.txt "another user's file"
    [ "$(stat -c %u shared/root.txt)" = 0 ] || fail "another user's file changed owner"
    mkdir rodir && cp orig.txt rodir/f.txt && chown -R nobody rodir && chmod 555 rodir
    check "in place in a read-only folder" "$(cd rodir && as_nobody "$BIN" f.txt 2>&1; echo "rc $?")" \
      "f.txt not replaced: Permission denied
rc 255"
    check "named output in a read-only folder" "$(as_nobody "$BIN" orig.txt rodir/new.txt 2>&1; echo "rc $?")" \
      "Couldn't open rodir/new.txt for output
rc 255"
    same rodir/f.txt orig.txt "read-only folder"
    [ "$(ls rodir)" = f.txt ] || fail "read-only folder: something was created"
    echo "another user's files and read-only folders: checked as nobody"
  else
    echo "nobody cannot reach the program or the work folder: another user's files not checked"
  fi
else
  echo "not root: another user's files not checked"
fi
cd "$WORK" || exit 1

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
