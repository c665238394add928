#!/usr/bin/env bash
# The runs that only look: --check lists exactly the files a conversion
# would change and writes nothing, --info and --json count what each file
# holds (checked against a table made by hand and against dos2unix --info),
# and -k gives outputs the input's time. Skipped when dos2unix is missing.
source "$(dirname "$0")/shell_lib.sh"

command -v dos2unix >/dev/null && command -v python3 >/dev/null || {
  echo "dos2unix/python3 missing: skipped"
  exit 77
}
S=$SCRIVEL_BINARY
cd "$work" || exit 1
export SCRIVEL=/-I

# ---- --check over a tree: 100 CR LF files, 100 LF files, 10 binaries
mkdir tree
for i in $(seq 1 100); do
  printf 'line %s\r\nsecond\r\n' "$i" >"tree/dos$i.txt"
  printf 'line %s\nsecond\n' "$i" >"tree/unix$i.txt"
done
for i in $(seq 1 10); do printf 'bin\0%s\r\n' "$i" >"tree/data$i.bin"; done
find tree -type f -printf '%p %T@\n' | sort >times.before

"$S" --unix --check "$work"/tree/* >check.out 2>check.err
expect_status "--check over the tree" 1 $?
for i in $(seq 1 100); do echo "$work/tree/dos$i.txt: CRLF line ends (2 lines)"; done | sort >want.out
sort check.out | cmp -s - want.out || fail "--check lists exactly the 100 CR LF files"
[ -s check.err ] && fail "--check printed messages: $(head -2 check.err)"
find tree -type f -printf '%p %T@\n' | sort | cmp -s - times.before || fail "--check wrote a file"
[ "$(find tree -type f | wc -l)" -eq 210 ] || fail "--check left a file behind"

"$S" --unix "$work"/tree/* /REPLACE 2>/dev/null
"$S" --unix --check "$work"/tree/* >check.out 2>&1
expect_status "--check after /REPLACE" 0 $?
[ -s check.out ] && fail "--check after /REPLACE listed: $(head -2 check.out)"

# ---- --check says a file changes exactly where /REPLACE changes it
mkdir kinds
printf 'a\r\nb\r\n' >kinds/crlf.txt
printf 'a\nb\n' >kinds/lf.txt
printf 'a\rb\r' >kinds/cr.txt
printf 'a\nb' >kinds/nofinal.txt
printf 'a\nb\n\032' >kinds/mark.txt
printf 'a \t\nb\tc\n' >kinds/blanks.txt
printf 'a\bb\n' >kinds/backspace.txt
printf '' >kinds/empty.txt
printf 'bin\0ary\r\n' >kinds/data.bin
# A difference far past the first window of the file.
{ yes 'a line of text' | head -c 3000000; printf 'last\r\n'; } >kinds/late.txt
printf '\357\273\277bom\n' >kinds/bom.txt
printf '\357\273\277bom\r\n' >kinds/bomcrlf.txt
for options in "--unix" "--unix /TRIM" "--unix /TO CRLF" "--unix --force" "--unix --keep-bom" \
  "--unix --final-eol" "/TO LF /-EOF" "/TO LF" "/TO LF --remove-bom --no-final-eol"; do
  # shellcheck disable=SC2086
  "$S" $options --check kinds/* >listed.out 2>&1
  for file in kinds/*; do
    cp -p "$file" copy.txt
    # shellcheck disable=SC2086
    "$S" $options copy.txt /REPLACE /Q >/dev/null 2>&1
    rm -f copy.bak COPY.BAK
    listed=no changed=no
    grep -q "^$file: " listed.out && listed=yes
    cmp -s "$file" copy.txt || changed=yes
    [ "$listed" = "$changed" ] || fail "$options: $file listed $listed, changed by /REPLACE $changed"
  done
done
grep -q '^kinds/mark.txt: end-of-file mark$' <("$S" --unix --check kinds/mark.txt) ||
  fail "--check tells the end-of-file mark"
grep -q '^kinds/late.txt: CRLF line ends (1 line)$' <("$S" --unix --check kinds/late.txt) ||
  fail "--check finds a difference at the end of a large file"
grep -q '^kinds/bomcrlf.txt: byte-order mark, CRLF line ends (1 line)$' \
  <("$S" --unix --check kinds/bomcrlf.txt) || fail "--check tells the byte-order mark"
grep -q '^kinds/nofinal.txt: no final line end$' <("$S" --unix --final-eol --check kinds/nofinal.txt) ||
  fail "--check tells the missing final line end"
"$S" --check kinds/blanks.txt kinds/backspace.txt >listed.out
expect_status "--check in the DOS mode" 1 $?
printf '%s\n' "kinds/blanks.txt: LF line ends (2 lines), trailing blanks (1 line), tabs (2)" \
  "kinds/backspace.txt: LF line ends (1 line), backspaces (1)" | cmp -s - listed.out ||
  fail "--check in the DOS mode: $(cat listed.out)"

# Errors: a missing file is named and fails the run, the others are still
# looked at; no file at all is a usage error.
"$S" --unix --check kinds/lf.txt missing.txt >listed.out 2>check.err
expect_status "--check with a missing file" 1 $?
grep -q '^scrivel: missing.txt: No such file or directory$' check.err || fail "missing file named"
"$S" --unix --check >/dev/null 2>&1
expect_status "--check without a file" 2 $?
"$S" --unix --check --nonsense kinds/lf.txt >/dev/null 2>&1
expect_status "--check with an unknown option" 2 $?
printf 'a\r\nb\r\n' | "$S" --unix --check - >listed.out
expect_status "--check of standard input" 1 $?
grep -q '^-: would change$' listed.out || fail "--check of standard input: $(cat listed.out)"

# ---- --info against a table made by hand
mkdir small
printf 'one\r\ntwo  \r\nthree' >small/dos.txt
printf 'tab\there\nend \n\032' >small/unix.txt
printf 'mac\rline\r\r\nx\r' >small/mixed.txt
printf '\357\273\277caf\303\251\n' >small/utf8.txt
printf 'caf\202\b\n' >small/cp850.txt
printf 'bin\0ary' >small/data.bin
: >small/empty.txt
(cd small && "$S" --info dos.txt unix.txt mixed.txt utf8.txt cp850.txt data.bin empty.txt) >info.out
expect_status "--info" 0 $?
tab=$'\t'
cat >want.out <<TABLE
name${tab}bytes${tab}lines${tab}crlf${tab}lf${tab}cr${tab}crcrlf${tab}trailing_blanks${tab}tabs${tab}backspaces${tab}high_bytes${tab}utf8${tab}bom${tab}final_eol${tab}eof_mark${tab}binary
dos.txt${tab}17${tab}3${tab}2${tab}0${tab}0${tab}0${tab}1${tab}0${tab}0${tab}0${tab}yes${tab}none${tab}no${tab}no${tab}no
unix.txt${tab}15${tab}2${tab}0${tab}2${tab}0${tab}0${tab}1${tab}1${tab}0${tab}0${tab}yes${tab}none${tab}yes${tab}yes${tab}no
mixed.txt${tab}13${tab}3${tab}0${tab}0${tab}2${tab}1${tab}0${tab}0${tab}0${tab}0${tab}yes${tab}none${tab}yes${tab}no${tab}no
utf8.txt${tab}9${tab}1${tab}0${tab}1${tab}0${tab}0${tab}0${tab}0${tab}0${tab}5${tab}yes${tab}UTF-8${tab}yes${tab}no${tab}no
cp850.txt${tab}6${tab}1${tab}0${tab}1${tab}0${tab}0${tab}0${tab}0${tab}1${tab}1${tab}no${tab}none${tab}yes${tab}no${tab}no
data.bin${tab}7${tab}1${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}yes${tab}none${tab}no${tab}no${tab}yes
empty.txt${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}0${tab}yes${tab}none${tab}no${tab}no${tab}no
TABLE
if ! cmp -s want.out info.out; then
  fail "--info against the table made by hand"
  diff want.out info.out
fi

# ---- --info against dos2unix --info: its DOS count is CR LF and CR CR LF,
# its Mac count CR alone and CR CR LF.
mkdir peer
for i in $(seq 1 30); do
  python3 - "$i" >"peer/f$i.txt" <<'PY'
import random, sys
rng = random.Random(int(sys.argv[1]))
ends = ["\r\n", "\n", "\r", "\r\r\n"]
out = []
for _ in range(rng.randint(0, 40)):
    out.append("w" * rng.randint(0, 9) + rng.choice(["", " ", "\t"]) + rng.choice(ends))
if rng.random() < 0.5:
    out.append("tail")
sys.stdout.write("".join(out))
PY
done
(cd peer && dos2unix --info=dum f*.txt) | awk '{print $4, $1, $2, $3}' | sort >peer.out
(cd peer && "$S" --info f*.txt) | awk -F'\t' 'NR > 1 {print $1, $4 + $7, $5, $6 + $7}' | sort >ours.out
if ! cmp -s peer.out ours.out; then
  fail "--info line-end counts equal dos2unix --info"
  diff peer.out ours.out | head -5
fi

# ---- --json: one object per file, names escaped, the table's numbers
cp small/dos.txt 'small/say "hi"\x.txt'
cp small/dos.txt "small/tab${tab}name.txt"
"$S" --json small/* >json.out
expect_status "--json" 0 $?
"$S" --info small/* >info.out
python3 - json.out info.out <<'PY' || fail "--json objects match the table"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[2], encoding="utf-8")]
header, rows = rows[0], rows[1:]
assert len(objects) == len(rows) == 9, (len(objects), len(rows))
for obj, row in zip(objects, rows):
    assert list(obj) == header, list(obj)
    name = row[0].replace("\\t", "\t").replace("\\\\", "\\")
    assert obj["name"] == name, (obj["name"], name)
    for key, cell in zip(header[1:], row[1:]):
        value = obj[key]
        if isinstance(value, bool):
            want = "yes" if value else "no"
        else:
            want = str(value)
        assert want == cell, (key, value, cell)
names = [o["name"] for o in objects]
assert 'small/say "hi"\\x.txt' in names and "small/tab\tname.txt" in names, names
PY

# ---- -k: the input's modification time on every output but standard output
mkdir dated out
printf 'a\r\nb\r\n' >dated/one.txt
printf 'c\r\n' >dated/two.txt
touch -d '2001-02-03 04:05:06.5' dated/one.txt dated/two.txt
stamp=$(stat -c %y dated/one.txt)
"$S" --unix -k dated/one.txt dated/two.txt out
for file in out/one.txt out/two.txt; do
  [ "$(stat -c %y $file)" = "$stamp" ] || fail "-k into a folder: $file $(stat -c %y $file)"
done
cp -p dated/one.txt replaced.txt
"$S" --unix --keep-date replaced.txt /REPLACE
[ "$(stat -c %y replaced.txt)" = "$stamp" ] || fail "--keep-date under /REPLACE"
[ "$(od -An -c replaced.txt | tr -d ' ')" = 'a\nb\n' ] || fail "--keep-date: converted"
cp -p dated/one.txt DOSKEPT.TXT
"$S" DOSKEPT.TXT /REPLACE /KEEPDATE /Q >/dev/null
[ "$(stat -c %y DOSKEPT.TXT)" = "$stamp" ] || fail "/KEEPDATE in the DOS mode"
"$S" --unix dated/one.txt fresh.txt
[ "$(stat -c %y fresh.txt)" = "$stamp" ] && fail "without -k the output got the old time"
"$S" --unix -k dated/one.txt - >stdout.txt
expect_status "-k to standard output" 0 $?
[ "$(stat -c %y stdout.txt)" = "$stamp" ] && fail "-k set the time of standard output"
finish
