#!/usr/bin/env bash
# Both manual pages render without a single groff warning, and every option
# that the programs' own usage help names is described in its page.
source "$(dirname "$0")/shell_lib.sh"

command -v groff >/dev/null || { echo "groff is missing"; exit 77; }

for page in scrivel hexesc; do
  src=$SOURCE_DIR/man/$page.1
  LC_ALL=C.UTF-8 groff -ww -man -Tutf8 "$src" >"$work/$page.txt" 2>"$work/$page.warnings"
  [ $? -eq 0 ] || fail "groff failed on $page.1"
  if [ -s "$work/$page.warnings" ]; then
    cat "$work/$page.warnings"
    fail "groff warns about $page.1"
  fi
  # The rendered text without overstriking, for the searches below.
  sed 's/.\x08//g' "$work/$page.txt" >"$work/$page.plain"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section\$" "$work/$page.plain" || fail "$page.1 has no $section section"
  done
done

# Every option word of scrivel's usage help ("/TO", "/-FIXBS", "/Qn"...)
# appears in the page; "n", "str" and the file words stand for values.
"$SCRIVEL_BINARY" /MONO /? </dev/null >"$work/help.txt" 2>&1
grep -oE '(^|[ [])/[-?A-Z]+' "$work/help.txt" | tr -d ' [' | sort -u >"$work/options"
[ "$(wc -l <"$work/options")" -gt 20 ] || fail "too few options read from the usage help"
while read -r option; do
  [ "$option" = "/" ] && continue
  grep -qF -- "$option" "$work/scrivel.plain" || fail "scrivel.1 does not name $option"
done <"$work/options"
for word in SCRIVEL.INI SCRIVEL_DRIVES NO_COLOR QZ PATH --help --version utf8.lkp parallel; do
  grep -qF -- "$word" "$work/scrivel.plain" || fail "scrivel.1 does not name $word"
done
for code in 0 1 249 250 254 255; do
  grep -Eq "^ +$code( |\$)" "$work/scrivel.plain" || fail "scrivel.1 does not explain exit status $code"
done

"$HEXESC_BINARY" >"$work/hexesc-help.txt" 2>&1
for option in $(grep -o -- '^ *-[a-z?]' "$work/hexesc-help.txt"); do
  grep -qF -- "$option" "$work/hexesc.plain" || fail "hexesc.1 does not name $option"
done

finish
