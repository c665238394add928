#!/usr/bin/env bash
# scrivel over a few thousand files remembers every file it has written and
# every name it has handled, however many: a later pattern that meets the
# run's own outputs passes over them, a file named twice is converted once,
# a backup made earlier in the run is never replaced by another, and under
# /REPLACE a name handled in one folder is passed over in the next.
source "$(dirname "$0")/fault_lib.sh"

PAIRS=1200  # F0000.TXT and F0000.DOC ... F1199.TXT and F1199.DOC
ONLY=800    # G0000.TXT ... G0799.TXT, no .DOC beside them

make_inputs() {  # DIR
  local i name
  mkdir -p "$1"
  for ((i = 0; i < PAIRS; i++)); do
    printf -v name 'F%04d' "$i"
    text_lines 2 "$name" > "$1/$name.TXT"
    text_lines 3 "$name-doc" > "$1/$name.DOC"
  done
  for ((i = 0; i < ONLY; i++)); do
    printf -v name 'G%04d' "$i"
    text_lines 2 "$name" > "$1/$name.TXT"
  done
}

# Every file of folder DIR against folder EXPECTED: the same names, the
# same bytes.
expect_same_tree() {  # DIR EXPECTED WHAT
  local differing
  differing=$(diff -r -q "$1" "$2" 2>&1 | head -3 | tr '\n' '|')
  [ -z "$differing" ] || fail "$3: $differing"
}

# One run over everything once, the reference the runs below must match.
ref=$(fresh_dir ref)
make_inputs "$ref/in"
mkdir "$ref/out"
(cd "$ref" && "$SCRIVEL_BIN" 'in\*.*' out > log 2>&1) || fail "reference run: exit $?"
cp -r "$ref/in" "$ref/replaced"
(cd "$ref" && "$SCRIVEL_BIN" 'replaced\*.txt' /REPLACE > log2 2>&1)
txt_count=$((PAIRS + ONLY))

# Into a folder, then the outputs' folder itself: every output is passed
# over, none converted a second time.
dir=$(fresh_dir into)
make_inputs "$dir/in"
mkdir "$dir/out"
(cd "$dir" && "$SCRIVEL_BIN" '(in\*.* out\*.* in\*.txt)' out /OVERWRITE > log 2>&1)
expect_line_count "$dir/log" '^Input file: ' $((2 * PAIRS + ONLY + txt_count)) "outputs met again"
expect_same_tree "$dir/out" "$ref/out" "outputs met again"

# /REPLACE with every .TXT named twice: each converted once.
dir=$(fresh_dir twice)
make_inputs "$dir/replaced"
(cd "$dir" && "$SCRIVEL_BIN" '(replaced\*.txt replaced\*.txt)' /REPLACE > log 2>&1)
expect_line_count "$dir/log" '^Input file: ' "$txt_count" "files named twice"
expect_same_tree "$dir/replaced" "$ref/replaced" "files named twice"

# /REPLACE over both kinds: F*.TXT and F*.DOC share a backup name, so the
# backup made for each F*.TXT is kept and its .DOC stays as it was.
dir=$(fresh_dir shared)
make_inputs "$dir/replaced"
(cd "$dir" && "$SCRIVEL_BIN" '(replaced\*.txt replaced\*.doc replaced\*.bak)' /REPLACE > log 2>&1)
expect_line_count "$dir/log" 'made earlier in this run\.  Input left as it was\.$' "$PAIRS" \
  "backups shared"
make_inputs "$dir/expected"
cp "$ref"/replaced/*.* "$dir/expected/"
expect_same_tree "$dir/replaced" "$dir/expected" "backups shared"

# /REPLACE over two folders whose files share their names: a name handled
# in the first folder is passed over in the second, however many there are.
dir=$(fresh_dir names)
make_inputs "$dir/replaced"
make_inputs "$dir/second"
text_lines 2 extra > "$dir/second/EXTRA.TXT"
cp -r "$dir/second" "$dir/second.orig"
(cd "$dir" && "$SCRIVEL_BIN" '(replaced\*.txt second\*.txt)' /REPLACE > log 2>&1)
expect_line_count "$dir/log" '^Input file: ' $((txt_count + 1)) "names handled before"
expect_same_tree "$dir/replaced" "$ref/replaced" "names handled before"
[ -f "$dir/second/extra.bak" ] || fail "names handled before: the new name was not replaced"
rm -f "$dir/second/extra.bak" "$dir/second/EXTRA.TXT" "$dir/second.orig/EXTRA.TXT"
expect_same_tree "$dir/second" "$dir/second.orig" "names handled before"

finish
