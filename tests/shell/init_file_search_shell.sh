#!/usr/bin/env bash
# The init file is looked for once a run: the early looks at the parameters
# (for the Unix mode and the looking words) and their reading share one
# search, so a PATH folder of many entries is listed once, not once a look.
# Skipped without strace.
source "$(dirname "$0")/shell_lib.sh"

command -v strace >/dev/null || {
  echo "strace missing: skipped"
  exit 77
}
S=$SCRIVEL_BINARY
mkdir -p "$work/big" "$work/run"
(cd "$work/big" && seq -f 'entry%05g' 1 5000 | xargs touch)
cd "$work/run" || exit 1
printf 'a\r\n' >a.txt

for words in "/Q /OVERWRITE" "--unix /OVERWRITE" "--unix --check"; do
  # shellcheck disable=SC2086
  PATH="$work/big:/usr/bin:/bin" strace -f -qq -e trace=openat -o "$work/trace" \
    "$S" a.txt out.txt $words >/dev/null 2>&1
  opened=$(grep -c "/big\"" "$work/trace")
  [ "$opened" -eq 1 ] || fail "$words: the PATH folder was opened $opened times"
done
finish
