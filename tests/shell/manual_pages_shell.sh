#!/usr/bin/env bash
# Both manual pages, as installed under /usr, render without a single groff
# warning, and every option that the programs' own usage help names is
# described in its page. The page sources name the data folder only through
# the placeholder the install fills in.
source "$(dirname "$0")/shell_lib.sh"

command -v groff >/dev/null || { echo "groff is missing"; exit 77; }

for src in "$SOURCE_DIR"/man/*.1.in; do
  if grep -n 'share/doc/scrivel' "$src"; then
    fail "$(basename "$src") names the data folder itself, not @SCRIVEL_DATA_DIR@"
  fi
done

# The pages as the package has them: installed under /usr into a folder of
# the test's (DESTDIR), never into the system.
stage=$work/stage
if ! DESTDIR=$stage cmake --install "$BUILD_DIR" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install --prefix /usr with DESTDIR"
  finish
fi

for page in scrivel hexesc; do
  src=$work/$page.1
  gzip -dc "$stage/usr/share/man/man1/$page.1.gz" >"$src" || fail "$page.1.gz not installed"
  grep -q '/usr/share/doc/scrivel/' "$src" || fail "$page.1 under /usr does not name /usr/share/doc/scrivel"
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
