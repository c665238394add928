#!/usr/bin/env bash
# A pattern the shell expands into thousands of words is one list of inputs:
# every file it names is converted as the DOS pattern over the same folder
# converts it, in the forms a user types (into a folder, under /REPLACE,
# after "--", with host paths, with options around the words), and the
# names the DOS reading would take for something else (%HOME%.txt,
# (draft).txt, @home.txt, -dash.txt, names with blanks) are files there.
source "$(dirname "$0")/fault_lib.sh"

COUNT=3000  # F0000.TXT ... F2999.TXT
ODD=('%HOME%.txt' '(draft).txt' '@home.txt' '-dash.txt' 'my notes.txt' 'x=y.txt')

make_inputs() {  # DIR
  local i name
  mkdir -p "$1"
  for ((i = 0; i < COUNT; i++)); do
    printf -v name 'F%04d' "$i"
    text_lines 2 "$name" > "$1/$name.TXT"
  done
  for name in "${ODD[@]}"; do text_lines 2 F0000 > "$1/$name"; done
}

# Every F file of folder DIR against folder EXPECTED, and every odd name
# against the conversion of F0000.TXT (the same text).
expect_converted() {  # DIR EXPECTED WHAT
  local differing name
  differing=$(diff -r -q -x '*.txt' -x '*.bak' -x '*.BAK' "$1" "$2" 2>&1 | head -3 | tr '\n' '|')
  [ -z "$differing" ] || fail "$3: $differing"
  for name in "${ODD[@]}"; do
    cmp -s "$1/$name" "$2/F0000.TXT" || fail "$3: $name was not converted as the others"
  done
}

# The reference: the DOS pattern over the F files.
ref=$(fresh_dir ref)
make_inputs "$ref/in"
mkdir "$ref/out"
(cd "$ref" && "$SCRIVEL_BIN" 'in\F*.TXT' out /TO LF > log 2>&1) || fail "reference run: exit $?"
cp -r "$ref/in" "$ref/replaced"
(cd "$ref" && "$SCRIVEL_BIN" 'replaced\F*.TXT' /REPLACE /TO LF > log2 2>&1)
# F0000.TXT converted alone, for the odd names under /REPLACE.
cp "$ref/replaced/F0000.TXT" "$ref/out.F0000"

# Into a folder: the command lines as typed, in a folder that holds in/
# and out/ ($PWD is that folder).
forms=(
  'in/* out /TO LF'
  '/TO LF in/* out'
  '/TO LF -- in/* out'
  '"$PWD"/in/* "$PWD/out" /TO LF'
  'in/* out /TO LF /OVERWRITE /DEBUG'
)
for form in "${forms[@]}"; do
  dir=$(fresh_dir into)
  make_inputs "$dir/in"
  mkdir "$dir/out"
  (cd "$dir" && eval "\"\$SCRIVEL_BIN\" $form" > log 2>&1) || fail "$form: exit $?"
  expect_line_count "$dir/log" '^Input file: ' $((COUNT + ${#ODD[@]})) "$form"
  expect_converted "$dir/out" "$ref/out" "$form"
  # The inputs stay as they were.
  diff -r -q -x '*.txt' "$dir/in" "$ref/in" > /dev/null || fail "$form: an input changed"
done

# /REPLACE: every word an input, each replaced in place with its backup.
for form in 'in/* /REPLACE /TO LF' '/REPLACE /TO LF -- in/*'; do
  dir=$(fresh_dir replace)
  make_inputs "$dir/in"
  (cd "$dir" && eval "\"\$SCRIVEL_BIN\" $form" > log 2>&1)
  expect_line_count "$dir/log" '^Input file: ' $((COUNT + ${#ODD[@]})) "$form"
  expect_converted "$dir/in" "$ref/replaced" "$form"
  [ -f "$dir/in/F2999.BAK" ] || [ -f "$dir/in/f2999.bak" ] || fail "$form: no backup of F2999.TXT"
done

# A word of no entry among the shell's words keeps its DOS reading: the
# run names it and converts none (the line is one the shell did not make).
dir=$(fresh_dir missing)
make_inputs "$dir/in"
mkdir "$dir/out"
(cd "$dir" && "$SCRIVEL_BIN" in/* '(gone.txt)' out /TO LF > log 2>&1)
code=$?
[ "$code" -ne 0 ] || fail "a missing list among the words: exit 0"
[ -z "$(ls -A "$dir/out")" ] || fail "a missing list among the words: outputs written"

finish
