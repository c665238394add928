#!/usr/bin/env bash
# --editorconfig as a user meets it: a tree whose .editorconfig files ask
# for LF in Python files, CR LF in batch files, no trailing blanks and a
# final line end, with a nested file that says root = true. --check lists
# exactly the files that differ from what the properties ask, /REPLACE
# makes them so, and --check is clean after it; the properties hold for
# each file alone, over the run's options, in the Unix mode and the DOS
# mode; what the program cannot honour is named once by --check; a broken
# .editorconfig leaves its files as they are. In a build without the
# EditorConfig library the option says so in one line and ends 2.
source "$(dirname "$0")/shell_lib.sh"

S=$SCRIVEL_BINARY
cd "$work" || exit 1
export SCRIVEL=/-I

# Whether this build has the library: CTest says; run by hand, the
# program does.
built=${SCRIVEL_EDITORCONFIG_BUILT:-}
if [ -z "$built" ]; then
  built=1
  "$S" --unix --editorconfig --check /dev/null 2>&1 | grep -q 'not built in' && built=0
fi

# ---------------------------------------------------------------- not built in
if [ "$built" = 0 ]; then
  printf 'a  \r\nb' >a.txt
  cp a.txt before.txt
  printf '/EDITORCONFIG\n' >my.ini
  # Each way of asking for the option, in both modes and from every source
  # of parameters: one line, exit 2, nothing written.
  while IFS='|' read -r variable words; do
    # shellcheck disable=SC2086
    SCRIVEL=$variable "$S" $words >out.txt 2>err.txt
    expect_status "without the library: $variable $words" 2 $?
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "without the library: one line ($variable $words): $(cat err.txt)"
    grep -q '^scrivel: --editorconfig is not built in' err.txt ||
      fail "without the library: the line says so ($variable $words): $(cat err.txt)"
    same_file "without the library: nothing written ($variable $words)" before.txt a.txt
  done <<'CASES'
/-I|--unix --editorconfig --check a.txt
/-I|--unix --editorconfig a.txt /REPLACE
/-I|/EDITORCONFIG a.txt /REPLACE
/-I,--unix,--editorconfig|a.txt /REPLACE
/Imy.ini|--unix a.txt /REPLACE
CASES
  [ -e a.bak ] && fail "without the library: a backup was made"
  finish
fi

# ---------------------------------------------------------------- the tree
# Each row: the file, its bytes, and the bytes the properties ask for in
# the Unix mode (its own defaults: LF, blanks kept, a missing final line
# end left so); trimmed whitespace is tabs as well as blanks. vendor/ has a .editorconfig of its own with root = true, so
# that the top one does not reach it: there only Python files get CR LF,
# and its other files keep the run's options.
mkdir -p tree/src/lib tree/scripts tree/docs tree/vendor/pkg
printf 'root = true\n\n[*.py]\nend_of_line = lf\n\n[*.bat]\nend_of_line = crlf\n\n[*]\ntrim_trailing_whitespace = true\ninsert_final_newline = true\n' \
  >tree/.editorconfig
printf 'root = true\n\n[*.py]\nend_of_line = crlf\n' >tree/vendor/.editorconfig
table=(
  'src/main.py|import os\r\nprint(os.sep)  \r\n|import os\nprint(os.sep)\n'
  'src/lib/util.py|def f():\n\treturn 1 \r\n\r\n# end|def f():\n\treturn 1\n\n# end\n'
  'src/lib/clean.py|x = 1\n|x = 1\n'
  'src/lib/tabs.py|if x:\n\ty = 1\t\n\t\n\tz = 2 \t \t|if x:\n\ty = 1\n\n\tz = 2\n'
  'scripts/build.bat|@echo off\necho build   \nexit /b 0|@echo off\r\necho build\r\nexit /b 0\r\n'
  'scripts/clean.bat|@echo off\r\ndel out\r\n|@echo off\r\ndel out\r\n'
  'scripts/mixed.bat|a\rb\nc\r\n|a\r\nb\r\nc\r\n'
  'docs/notes.txt|Notes  \r\nmore|Notes\nmore\n'
  'docs/readme.md|# Title\n\ntext\n|# Title\n\ntext\n'
  'vendor/pkg/mod.py|x  \ny|x  \r\ny'
  'vendor/pkg/plain.txt|p \r\nq|p \nq'
  'vendor/pkg/done.py|ok\r\n|ok\r\n'
)
for row in "${table[@]}"; do
  IFS='|' read -r name input wanted <<<"$row"
  printf "$input" >"tree/$name"
  printf "$wanted" >"want.$(echo "$name" | tr / _)"
done
printf 'bin\0ary  \r\n' >tree/src/data.bin
cp tree/src/data.bin data.before

# The files the fix must change: those whose bytes differ from the wanted.
: >differ.want
for row in "${table[@]}"; do
  IFS='|' read -r name _ _ <<<"$row"
  cmp -s "tree/$name" "want.$(echo "$name" | tr / _)" || echo "$name" >>differ.want
done
sort -o differ.want differ.want

# The files as the repository holds them: git's list where git is.
cd tree || exit 1
if command -v git >/dev/null; then
  git init -q . && git add -A
  files() { git ls-files; }
else
  files() { find . -type f ! -name .editorconfig | sed 's|^\./||' | sort; }
fi

# shellcheck disable=SC2046
"$S" --unix --editorconfig --check $(files) >../check.out 2>../check.err
expect_status "--check before the fix" 1 $?
sed 's/: .*//' ../check.out | sort | cmp -s - ../differ.want ||
  fail "--check lists exactly the files that differ: $(cat ../check.out)"
[ -s ../check.err ] && fail "--check printed messages: $(cat ../check.err)"
# What would change, in the words of the properties of each file.
while IFS='|' read -r line; do
  grep -qxF "$line" ../check.out || fail "--check says: $line ($(cat ../check.out))"
done <<'LINES'
src/main.py: CRLF line ends (2 lines), trailing blanks (1 line)
scripts/build.bat: LF line ends (2 lines), trailing blanks (1 line), no final line end
scripts/mixed.bat: LF line ends (1 line), CR line ends (1 line)
docs/notes.txt: CRLF line ends (1 line), trailing blanks (1 line), no final line end
vendor/pkg/mod.py: LF line ends (1 line)
LINES

# shellcheck disable=SC2046
"$S" --unix --editorconfig $(files) /REPLACE 2>../fix.err
# The binary file among them is left out, as the Unix mode always does.
expect_status "the fix with /REPLACE" 1 $?
[ "$(wc -l <../fix.err)" -eq 1 ] && grep -q '^scrivel: src/data.bin: binary' ../fix.err ||
  fail "the fix names only the binary file: $(cat ../fix.err)"
for row in "${table[@]}"; do
  IFS='|' read -r name _ _ <<<"$row"
  same_file "fixed as its properties ask: $name" "../want.$(echo "$name" | tr / _)" "$name"
done
same_file "a binary file is left out as ever" ../data.before src/data.bin
[ -n "$(find . -name '*.bak')" ] && fail "the Unix mode kept a backup: $(find . -name '*.bak')"

# shellcheck disable=SC2046
"$S" --unix --editorconfig --check $(files) >../check.out 2>&1
expect_status "--check after the fix" 0 $?
[ -s ../check.out ] && fail "--check after the fix listed: $(cat ../check.out)"

# A large file, converted in parts on worker threads, takes its properties
# as a small one does.
yes $'a line \t \r' | head -n 400000 >big.py
"$S" --unix --editorconfig big.py /REPLACE
expect_status "a large file" 0 $?
yes 'a line' | head -n 400000 | cmp -s - big.py || fail "a large file takes its properties"

# The properties held for their files alone: the run's options, read
# without them, want LF in the batch files and the vendor's Python files.
# shellcheck disable=SC2046
"$S" --unix --check $(files) | sed 's/: .*//' | sort >../plain.out
printf '%s\n' scripts/build.bat scripts/clean.bat scripts/mixed.bat vendor/pkg/done.py \
  vendor/pkg/mod.py | cmp -s - ../plain.out || fail "without --editorconfig: $(cat ../plain.out)"
cd "$work" || exit 1

# ---------------------------------------------------------------- sources of the option
# The option works from the SCRIVEL variable and an init file as on the
# command line, over the run's own options (/TO CR), and --no-editorconfig
# turns it off again.
mkdir -p words
printf '[*.py]\nend_of_line = lf\n' >words/.editorconfig
printf 'a\r\n' >words/a.py
printf 'b\r\n' >words/b.txt
printf '/EDITORCONFIG\n' >words/my.ini
while IFS='|' read -r variable words wanted_a wanted_b; do
  printf 'a\r\n' >words/a.py
  printf 'b\r\n' >words/b.txt
  # shellcheck disable=SC2086
  SCRIVEL=$variable "$S" $words words/a.py words/b.txt /REPLACE 2>err.txt
  expect_status "from $variable $words" 0 $?
  expect_bytes "a.py from $variable $words" words/a.py "$wanted_a"
  expect_bytes "b.txt from $variable $words" words/b.txt "$wanted_b"
done <<'CASES'
/-I|--unix --editorconfig /TO CR|a\n|b\r
/-I,--unix,/EDITORCONFIG|/TO CR|a\n|b\r
/IWORDS\MY.INI|--unix /TO CR|a\n|b\r
/-I,--unix,/EDITORCONFIG|--no-editorconfig /TO CR|a\r|b\r
/-I|--unix /TO CR /EDITORCONFIG /-NO-EDITORCONFIG|a\r|b\r
CASES

# Standard input lies in no folder: the run's options. --info tells what a
# file holds, whatever the options.
printf 'a  \r\n' | (cd words && "$S" --unix --editorconfig - -) >stdin.out
expect_bytes "standard input keeps the run's options" stdin.out 'a  \n'
"$S" --info --editorconfig tree/src/main.py tree/scripts/build.bat >info.with
"$S" --info tree/src/main.py tree/scripts/build.bat >info.without
same_file "--info is not affected" info.without info.with

# ---------------------------------------------------------------- charset
# utf-8-bom keeps the mark that the Unix mode would drop, utf-8 drops the
# one the DOS mode would keep (where nothing else changes, the DOS mode
# leaves the file as it is, end-of-file mark and all).
mkdir -p marks
printf '[keep.*]\ncharset = utf-8-bom\n[drop.*]\ncharset = utf-8\n' >marks/.editorconfig
while IFS='|' read -r words name wanted; do
  printf '\357\273\277caf\303\251\r\n' >"marks/$name"
  # shellcheck disable=SC2086
  "$S" $words --editorconfig "marks/$name" /REPLACE /Q >/dev/null 2>err.txt
  expect_bytes "charset: $words $name" "marks/$name" "$wanted"
  rm -f marks/*.bak marks/*.BAK
done <<CASES
--unix|keep.txt|\357\273\277caf\303\251\n
--unix|drop.txt|caf\303\251\n
--unix|other.txt|caf\303\251\n
/L$SOURCE_DIR/samples/identity.lkp|drop.txt|caf\303\251\r\n\032
/L$SOURCE_DIR/samples/identity.lkp|keep.txt|\357\273\277caf\303\251\r\n
CASES

# utf-8-bom adds the mark where the file has none, and never a second one.
printf 'caf\303\251\r\n' >marks/keep.new
"$S" --unix --editorconfig marks/keep.new /REPLACE >/dev/null 2>err.txt
expect_bytes "charset: utf-8-bom adds a mark" marks/keep.new '\357\273\277caf\303\251\n'
"$S" --unix --editorconfig marks/keep.new /REPLACE >/dev/null 2>err.txt
expect_bytes "charset: utf-8-bom adds no second mark" marks/keep.new '\357\273\277caf\303\251\n'

# ---------------------------------------------------------------- not honoured
# The properties the program has no option for are named by --check in one
# line for the whole run, whatever number of files has them; a conversion
# does not name them.
mkdir -p styles/sub
printf '[*]\nindent_style = space\nindent_size = 4\nmax_line_length = 80\ncharset = latin1\nquote_type = single\n[*.md]\nindent_style = unset\n' \
  >styles/.editorconfig
printf 'a\n' >styles/one.txt
printf 'b\n' >styles/sub/two.txt
printf 'c\r\n' >styles/three.txt
printf 'd\n' >styles/four.md
"$S" --unix --editorconfig --check styles/one.txt styles/sub/two.txt styles/three.txt styles/four.md \
  >check.out 2>check.err
expect_status "--check with properties not honoured" 1 $?
grep -qx 'styles/three.txt: CRLF line ends (1 line)' check.out || fail "the listing: $(cat check.out)"
[ "$(wc -l <check.err)" -eq 1 ] || fail "not honoured: one line for the run: $(cat check.err)"
grep -q '^scrivel: .editorconfig properties not honoured: ' check.err || fail "the line: $(cat check.err)"
for named in indent_style indent_size max_line_length 'charset = latin1'; do
  [ "$(grep -o "$named" check.err | wc -l)" -eq 1 ] || fail "not honoured: $named named once: $(cat check.err)"
done
# Another tool's property is that tool's business.
grep -q quote_type check.err && fail "not honoured: another tool's property named: $(cat check.err)"
"$S" --unix --editorconfig --check styles/four.md 2>check.err >/dev/null
grep -q indent_style check.err && fail "not honoured: unset is no property: $(cat check.err)"
"$S" --unix --editorconfig styles/three.txt /REPLACE 2>fix.err
expect_status "a conversion with properties not honoured" 0 $?
[ -s fix.err ] && fail "a conversion named them: $(cat fix.err)"
expect_bytes "a conversion with properties not honoured" styles/three.txt 'c\n'

# ---------------------------------------------------------------- a broken .editorconfig
# A file whose .editorconfig cannot be read is left as it is, with one
# line naming that .editorconfig: the run's options might undo what it asks
# for. The other files are done; the run ends 1.
mkdir -p broken/bad
printf '[*.bat]\nend_of_line = crlf\n' >broken/.editorconfig
printf '[*.bat\nend_of_line = lf\n' >broken/bad/.editorconfig
printf 'a\r\n' >broken/bad/run.bat
printf 'b\r\n' >broken/good.txt
cp broken/bad/run.bat run.before
"$S" --unix --editorconfig --check broken/bad/run.bat broken/good.txt >check.out 2>check.err
expect_status "--check with a broken .editorconfig" 1 $?
grep -qx 'broken/good.txt: CRLF line ends (1 line)' check.out || fail "broken: the listing: $(cat check.out)"
grep -q "broken/bad/run.bat" check.out && fail "broken: the file was listed: $(cat check.out)"
[ "$(wc -l <check.err)" -eq 1 ] || fail "broken: one line: $(cat check.err)"
grep -q "^scrivel: broken/bad/run.bat: $work/broken/bad/.editorconfig: line 1 cannot be read" check.err ||
  fail "broken: the line names it: $(cat check.err)"
"$S" --unix --editorconfig broken/bad/run.bat broken/good.txt /REPLACE 2>fix.err
expect_status "the fix with a broken .editorconfig" 1 $?
grep -q "$work/broken/bad/.editorconfig" fix.err || fail "broken: the fix names it: $(cat fix.err)"
same_file "broken: the file is left as it is" run.before broken/bad/run.bat
expect_bytes "broken: the other file is done" broken/good.txt 'b\n'

# ---------------------------------------------------------------- the DOS mode
# Without --unix the run's options are the DOS mode's defaults (CR LF, the
# end-of-file mark, trailing blanks trimmed, a backup kept); the properties
# change only what they name. The file words are DOS names.
mkdir -p dos
printf '[*.py]\nend_of_line = lf\ntrim_trailing_whitespace = false\n[*.bat]\ninsert_final_newline = false\n' \
  >dos/.editorconfig
while IFS='|' read -r name input wanted; do
  printf "$input" >"dos/$name"
  (cd dos && "$S" "$name" /REPLACE /EDITORCONFIG /Q >../screen.txt 2>&1)
  expect_status "DOS mode: $name" 0 $?
  expect_bytes "DOS mode: $name" "dos/$name" "$wanted"
done <<'CASES'
a.py|x = 1  \r\ny = 2\r\n|x = 1  \ny = 2\n\032
b.bat|echo a  \necho b|echo a\r\necho b\032
c.txt|text  \n|text\r\n\032
CASES
[ -e dos/a.bak ] || fail "DOS mode: the backup is kept"
# --check without --unix: the DOS mode's options, with the properties.
printf 'x = 1  \r\n' >dos/a.py
printf 'text  \r\n\032' >dos/c.txt
"$S" --check --editorconfig dos/a.py dos/c.txt >check.out 2>check.err
expect_status "DOS mode: --check" 1 $?
printf 'dos/a.py: CRLF line ends (1 line)\ndos/c.txt: trailing blanks (1 line)\n' | cmp -s - check.out ||
  fail "DOS mode: --check: $(cat check.out)"
# A whole folder: the .editorconfig file itself is passed over, as the
# end-of-file mark would make it unreadable to the files after it.
printf 'x  \r\n' >dos/a.py
printf 'y  \n' >dos/z.bat
cp dos/.editorconfig config.before
(cd dos && "$S" '*.*' /REPLACE /EDITORCONFIG /Q >../screen.txt 2>&1)
expect_status "DOS mode: a whole folder" 0 $?
same_file "DOS mode: the .editorconfig file is left as it is" config.before dos/.editorconfig
grep -q 'Passing over .*EDITORCO.* (the .editorconfig file itself)' screen.txt ||
  fail "DOS mode: passing over the .editorconfig file: $(cat screen.txt)"
grep -q 'Skipping' screen.txt && fail "DOS mode: a whole folder: $(grep Skipping screen.txt)"
expect_bytes "DOS mode: a whole folder: a.py" dos/a.py 'x  \n\032'
expect_bytes "DOS mode: a whole folder: z.bat" dos/z.bat 'y\r\n\032'
# A broken .editorconfig: the file is named and left; a file error.
printf 'junk\n' >dos/.editorconfig
printf 'x  \r\n' >dos/a.py
cp dos/a.py a.before
(cd dos && "$S" a.py /REPLACE /EDITORCONFIG /Q >../screen.txt 2>&1)
expect_status "DOS mode: a broken .editorconfig" 255 $?
grep -q 'Skipping .*A\.PY: .*/dos/\.editorconfig: line 1 cannot be read' screen.txt ||
  fail "DOS mode: the broken file named: $(cat screen.txt)"
same_file "DOS mode: left as it is" a.before dos/a.py

finish
