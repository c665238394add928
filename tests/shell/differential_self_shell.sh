#!/usr/bin/env bash
# The differential run of bench/differential on its small set, the built
# programs on both sides: every pair must come out identical (a run that
# depends on anything but its files and options shows here), and a
# planted difference, one option added on the new side, must be found.
# No run may end by a signal or with a report of a sanitizer.
source "$(dirname "$0")/shell_lib.sh"
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }

differential=$SOURCE_DIR/bench/differential
export QUICK=1 OLD_SCRIVEL=$SCRIVEL_BINARY OLD_HEXESC=$HEXESC_BINARY NEW_HEXESC=$HEXESC_BINARY

NEW_SCRIVEL=$SCRIVEL_BINARY "$differential" >"$work/same.log" 2>&1
status=$?
tail -n 1 "$work/same.log"
[ "$status" -eq 0 ] || { cat "$work/same.log"; fail "the same build on both sides: exit $status"; }
grep -Eq '^pairs [0-9]+, identical [0-9]+, different 0' "$work/same.log" ||
  fail "the same build on both sides: no summary of 0 differences"
! grep '^NOTE' "$work/same.log" || fail "the same build on both sides: a run ended by a signal or a sanitizer"

mkdir "$work/planted"
printf '#!/bin/sh\nexec "%s" "$@" /-EOF\n' "$SCRIVEL_BINARY" >"$work/planted/scrivel"
chmod +x "$work/planted/scrivel"
NEW_SCRIVEL=$work/planted/scrivel "$differential" >"$work/planted.log" 2>&1
status=$?
tail -n 1 "$work/planted.log"
[ "$status" -eq 1 ] || fail "a planted difference: exit $status, not 1"
grep -Eq '^pairs [0-9]+, identical [0-9]+, different [1-9]' "$work/planted.log" ||
  fail "a planted difference: not counted"
grep -q '^DIFFERENT .*scrivel ' "$work/planted.log" || fail "a planted difference: no command shown"
grep -q "file .*: at byte" "$work/planted.log" || fail "a planted difference: no first differing bytes"

finish
