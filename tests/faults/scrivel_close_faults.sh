#!/usr/bin/env bash
# scrivel /REPLACE when the close of the new file fails (an error such a
# close reports on a network or FUSE file system; injected by strace on
# that very close): whether the file is swapped in at once, swapped in
# after an earlier backup is killed, or dropped as unchanged, the run ends
# with one "Error closing" line, the input is as it was, and no earlier
# backup or new file is lost or left. Needs strace; skips without it.
source "$(dirname "$0")/fault_lib.sh"

command -v strace >/dev/null && strace -f -o /dev/null -e inject=close:error=EIO:when=99 true 2>/dev/null ||
  { echo "strace is missing or may not inject here"; exit 77; }

T=30

# The count of close calls must be the same in both runs of a case: with
# the address space laid out alike each time (no randomisation, where the
# host allows it), so that a sanitizer's start-up, whose reads of its own
# memory map vary with the layout, closes as often in both.
same_layout=()
setarch "$(uname -m)" -R true 2>/dev/null && same_layout=(setarch "$(uname -m)" -R)

# The number, among the run's close calls, of the close of the new file's
# descriptor: the one an unnamed open (or the create of the hidden name)
# returned. close_number COMMAND... prints it (empty when there is none).
close_number() {
  "${same_layout[@]}" strace -f -o "$WORK/calls" -e trace=openat,close "$@" >/dev/null 2>&1 </dev/null
  awk '
    /openat\(.*(O_TMPFILE|scrivel-tmp)/ && fd == "" { fd = $NF; next }
    /close\(/ { n++; if (fd != "" && index($0, "close(" fd ")")) { print n; exit } }
  ' "$WORK/calls"
}

# injected_on_new_file CALLS: true when the close that failed (INJECTED) in
# the trace CALLS is the one of the new file's descriptor. Where threads
# close files too, the count of closes can differ between two runs; such a
# run hit another close and is done again.
injected_on_new_file() {
  awk '
    /openat\(.*(O_TMPFILE|scrivel-tmp)/ && fd == "" { fd = $NF; next }
    /close\(.*INJECTED/ { hit = (fd != "" && index($0, "close(" fd ")")); exit }
    END { exit hit ? 0 : 1 }
  ' "$1"
}

# close_fails WHAT DIR ARGS...: runs scrivel in DIR once to find the new
# file's close, then again with that close failing (EIO); log in $WORK/log.
close_fails() {
  local what="$1" dir="$2"
  shift 2
  local n attempt
  for attempt in 1 2 3 4 5; do
    restore_inputs "$dir"
    n="$(cd "$dir" && close_number "$SCRIVEL_BIN" "$@")"
    if [ -z "$n" ]; then
      fail "$what: no close of a new file seen"
      return
    fi
    restore_inputs "$dir"
    (cd "$dir" && exec timeout "$T" "${same_layout[@]}" strace -f -o "$WORK/injected" \
      -e trace=openat,close -e inject=close:error=EIO:when="$n" "$SCRIVEL_BIN" "$@" \
      >"$WORK/log" 2>&1 </dev/null)
    rc=$?
    [ "$rc" -ne 124 ] || { fail "$what: hung"; return; }
    injected_on_new_file "$WORK/injected" && break
    note "$what: attempt $attempt failed another close; again"
    [ "$attempt" -lt 5 ] || { fail "$what: the new file's close was never the one that failed"; return; }
  done
  [ "$rc" -eq 255 ] || fail "$what: exit $rc, expected 255"
  expect_line_count "$WORK/log" '^Error closing C:.*\\IN\.TXT: Input/output error$' 1 "$what"
}

# The inputs of a case, as each run starts with them.
restore_inputs() {
  cp "$WORK/in.orig" "$1/in.txt"
  if [ -f "$WORK/bak.orig" ]; then cp "$WORK/bak.orig" "$1/in.bak"; else rm -f "$1/in.bak"; fi
}

# ------------------------------------------------ swapped in at once
printf 'one\r\ntwo\r\n' >"$WORK/in.orig"
rm -f "$WORK/bak.orig"
d="$(fresh_dir known)"
close_fails "swap" "$d" in.txt /REPLACE /TO LF
expect_same "$d/in.txt" "$WORK/in.orig" "swap"
[ -z "$(unexpected_entries "$d" in.txt)" ] || fail "swap: left $(unexpected_entries "$d" in.txt)"

# --------------------------- an earlier backup in the way (killed first)
printf 'an earlier backup\n' >"$WORK/bak.orig"
d="$(fresh_dir killed)"
close_fails "earlier backup" "$d" in.txt /REPLACE /TO LF
expect_same "$d/in.txt" "$WORK/in.orig" "earlier backup"
expect_same "$d/in.bak" "$WORK/bak.orig" "earlier backup"
[ -z "$(unexpected_entries "$d" in.txt in.bak)" ] ||
  fail "earlier backup: left $(unexpected_entries "$d" in.txt in.bak)"

# ------------------------------------------- unchanged, to be dropped
printf 'one\ntwo\n' >"$WORK/in.orig"
rm -f "$WORK/bak.orig"
d="$(fresh_dir same)"
close_fails "unchanged" "$d" in.txt /REPLACE /TO LF /-EOF
expect_same "$d/in.txt" "$WORK/in.orig" "unchanged"
[ -z "$(unexpected_entries "$d" in.txt)" ] || fail "unchanged: left $(unexpected_entries "$d" in.txt)"

finish
