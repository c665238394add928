#!/usr/bin/env bash
# The init-file lines that only the console shows: "Reading <file>..." when
# an init file is read, and "Init file <name> could not be found.  Skipping."
# for a chosen file that is missing (never for the default name); /Q
# silences both. Redirected, neither line appears.
set -u

session=init
. "$(dirname "$0")/tmux_lib.sh"
: "${SCRIVEL_BINARY:?SCRIVEL_BINARY must name the built scrivel}"

# Runs scrivel in drive C = $work with PATH = $work/bin (and the variable
# settings of $extra_env) and waits for its end.
extra_env="env -u QZ -u SCRIVEL"
run() {
  rm -f "$work/out.txt"
  start_pane "$extra_env SCRIVEL_DRIVES='C=$work' PATH='$work/bin' '$SCRIVEL_BINARY'$(quoted "$@") </dev/null"
  code=$(wait_exit)
}

mkdir -p "$work/bin"
printf 'text\r\n' > "$work/IN.TXT"

# A chosen init file that is missing.
run IN.TXT OUT.TXT /IMISSING.INI
[ "$code" = 0 ] || fail "missing chosen init file gave exit code $code"
screen | grep -qF "Init file MISSING.INI could not be found.  Skipping." ||
  fail "no could-not-be-found line: $(screen)"
run IN.TXT OUT.TXT /IMISSING.INI /Q
screen | grep -qF "could not be found" && fail "/Q did not silence the could-not-be-found line"
# A name from QZ is reported the same way; /Q in the SCRIVEL variable
# silences it as /Q on the command line does.
extra_env="env -u SCRIVEL QZ=NOWHERE.INI"
run IN.TXT OUT.TXT
screen | grep -qF "Init file NOWHERE.INI could not be found.  Skipping." ||
  fail "no could-not-be-found line for QZ: $(screen)"
extra_env="env QZ=NOWHERE.INI SCRIVEL=/TO,LF,/Q"
run IN.TXT OUT.TXT
[ "$code" = 0 ] || fail "quiet run with QZ gave exit code $code"
screen | grep -qF "could not be found" && fail "/Q in SCRIVEL did not silence the line"
extra_env="env -u QZ -u SCRIVEL"
# The default name is skipped silently.
run IN.TXT OUT.TXT
[ "$code" = 0 ] || fail "run without init file gave exit code $code"
screen | grep -qF "could not be found" && fail "missing default init file was reported"
screen | grep -q "^Reading " && fail "Reading line without an init file"

# An init file that is read, found along PATH.
printf '/ZAPNULL\r\n' > "$work/bin/SCRIVEL.INI"
run IN.TXT OUT.TXT
screen | grep -qF 'Reading C:\BIN\SCRIVEL.INI...' || fail "no Reading line: $(screen)"
screen | grep -qF "Parms: /TEXT /ZAPNULL" || fail "init file parameters not used"
run IN.TXT OUT.TXT /Q
screen | grep -q "^Reading " && fail "/Q did not silence the Reading line"

# Redirected output shows neither line.
redirected() { (cd "$work" && SCRIVEL_DRIVES="C=$work" PATH="$work/bin" "$SCRIVEL_BINARY" "$@" </dev/null); }
out=$(redirected IN.TXT OUT2.TXT /OVERWRITE)
grep -qF "Parms: /TEXT /ZAPNULL" <<<"$out" || fail "redirected run did not read the init file"
grep -q "^Reading " <<<"$out" && fail "Reading line in redirected output"
out=$(redirected IN.TXT OUT2.TXT /OVERWRITE /INONE.INI)
grep -qF "could not be found" <<<"$out" && fail "could-not-be-found line in redirected output"

finish "init file terminal checks passed"
