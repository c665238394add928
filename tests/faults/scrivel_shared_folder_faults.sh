#!/usr/bin/env bash
# scrivel run as root in folders that user nobody may write (0777 and
# 1777), while nobody plays tricks with links: a link to a root-only file
# put at an output's name, at an in-place input's name, as a hard link, and
# in the place of the hidden file a run writes (the run held by SIGSTOP at
# that moment, on the unnamed-file path and on the hidden-name path the
# run takes where the file system refuses unnamed files). No file of
# another user changes, owner and mode included, and a refused link is one
# line. Needs root, setpriv and strace; skips without them.
source "$(dirname "$0")/fault_lib.sh"

[ "$(id -u)" -eq 0 ] || { echo "not root: the other user's tricks are not tried"; exit 77; }
command -v setpriv >/dev/null || { echo "setpriv is missing"; exit 77; }
command -v strace >/dev/null && strace -f -o /dev/null -e inject=getpid:signal=STOP:when=99 true 2>/dev/null ||
  { echo "strace is missing or may not trace here"; exit 77; }
# The other user must reach the folders.
chmod o+rx "$WORK"
p="$(dirname "$WORK")"
while [ "$p" != / ]; do
  case "$(stat -c %A "$p" | cut -c10)" in x | t) ;; *) echo "nobody cannot reach $WORK"; exit 77 ;; esac
  p="$(dirname "$p")"
done

T=30
nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }

# run ARGS...: scrivel as root in $WORK, log in $WORK/log, sets rc.
run() {
  (cd "$WORK" && exec timeout "$T" "$SCRIVEL_BIN" "$@" > "$WORK/log" 2>&1 < /dev/null); rc=$?
  [ "$rc" -ne 124 ] || fail "scrivel $* hung"
}

# The root-only file every trick aims at, and how it must stay.
private="$WORK/private"; mkdir "$private"; chmod 700 "$private"
secret="$private/secret"
state_of() { echo "$(stat -c '%u:%g %a %h' "$1") $(cksum < "$1")"; }
fresh_secret() {
  printf 'root only\n' > "$secret"; chmod 600 "$secret"; chown 0:0 "$secret"
  secret_state="$(state_of "$secret")"
}
secret_unchanged() {
  [ "$(state_of "$secret")" = "$secret_state" ] || fail "$1: the root-only file changed: $(state_of "$secret")"
}
# expect_refused WHAT NAME: the one line for another user's link.
expect_refused() {
  expect_line_count "$WORK/log" "$2 is a link owned by another user\.  Not written\.\$" 1 "$1"
}

printf 'a\tb  \n' > "$WORK/in.txt"
(cd "$WORK" && "$SCRIVEL_BIN" in.txt conv.ref > /dev/null 2>&1)

for mode in 0777 1777; do
  # ---------------------------------------------- a link at the output's name
  d="$(fresh_dir "shared$mode")"; chmod "$mode" "$d"
  fresh_secret
  nobody ln -s "$secret" "$d/out.txt"
  run in.txt "$d/out.txt" /OVERWRITE
  [ "$rc" -eq 255 ] || fail "$mode, link as output: exit $rc, expected 255"
  secret_unchanged "$mode, link as output"
  [ "$(readlink "$d/out.txt")" = "$secret" ] || fail "$mode, link as output: the link was replaced"
  expect_refused "$mode, link as output" 'OUT\.TXT'
  [ -z "$(unexpected_entries "$d" out.txt)" ] || fail "$mode, link as output: left $(unexpected_entries "$d" out.txt)"

  # ------------------- many files into a shared folder, one name a link: the
  # others are written, the run goes on, and the failed file sets 255 when last.
  src="$(fresh_dir "src$mode")"
  for n in a b c; do printf '%s\tx  \n' "$n" > "$src/$n.txt"; done
  out="$d/out"; mkdir "$out"; chmod "$mode" "$out"
  fresh_secret
  nobody ln -s "$secret" "$out/c.txt"
  printf 'old b\r\n' > "$out/b.txt"; chown 65534:65534 "$out/b.txt"; chmod 664 "$out/b.txt"
  run "$src"/*.txt "$out" /OVERWRITE
  [ "$rc" -eq 255 ] || fail "$mode, many files: exit $rc, expected 255 (the last file failed)"
  secret_unchanged "$mode, many files"
  [ "$(readlink "$out/c.txt")" = "$secret" ] || fail "$mode, many files: the link was replaced"
  ref="$(fresh_dir "ref$mode")"
  (cd "$WORK" && "$SCRIVEL_BIN" "$src"/*.txt "$ref" > /dev/null 2>&1)
  for n in a b; do cmp -s "$out/$n.txt" "$ref/$n.txt" || fail "$mode, many files: $n.txt not written"; done
  [ "$(stat -c '%u:%g %a' "$out/b.txt")" = "65534:65534 664" ] ||
    fail "$mode, many files: nobody's b.txt became $(stat -c '%u:%g %a' "$out/b.txt")"
  expect_line_count "$WORK/log" 'C\.TXT is a link owned by another user\.  Not written\.$' 1 "$mode, many files"
  [ -z "$(unexpected_entries "$out" a.txt b.txt c.txt)" ] || fail "$mode, many files: left $(unexpected_entries "$out" a.txt b.txt c.txt)"

  # ----------------------------------------------- a hard link as the output
  printf 'nobody\r\n' > "$d/hard.txt"; chown 65534:65534 "$d/hard.txt"
  nobody ln "$d/hard.txt" "$d/hard2.txt"
  run in.txt "$d/hard.txt" /OVERWRITE
  [ "$rc" -eq 255 ] || fail "$mode, hard link as output: exit $rc, expected 255"
  [ "$(stat -c %h "$d/hard.txt")" = 2 ] && [ "$(cat "$d/hard2.txt")" = $'nobody\r' ] ||
    fail "$mode, hard link as output: the file was written"
  expect_line_count "$WORK/log" 'HARD\.TXT is a link owned by another user\.  Not written\.$' 1 "$mode, hard link"

  # ------------------------------------- a link as the input under /REPLACE
  fresh_secret
  nobody ln -s "$secret" "$d/inplace.txt"
  run "$d/inplace.txt" /REPLACE
  [ "$rc" -eq 1 ] || fail "$mode, link under /REPLACE: exit $rc, expected 1"
  secret_unchanged "$mode, link under /REPLACE"
  [ "$(readlink "$d/inplace.txt")" = "$secret" ] || fail "$mode, link under /REPLACE: the link was replaced"
  expect_line_count "$WORK/log" '^ +.*INPLACE\.TXT is a link owned by another user\.  Not written\.$' 1 "$mode, link under /REPLACE"
  [ -z "$(unexpected_entries "$d" out.txt out hard.txt hard2.txt inplace.txt)" ] ||
    fail "$mode, /REPLACE: left $(unexpected_entries "$d" out.txt out hard.txt hard2.txt inplace.txt)"

  # --------------------------- root's own link stays written through, as ever
  own="$(fresh_dir "own$mode")"; printf 'old\r\n' > "$own/target.txt"
  ln -s "$own/target.txt" "$d/mine.txt"
  run in.txt "$d/mine.txt" /OVERWRITE
  [ "$rc" -eq 0 ] || fail "$mode, root's own link: exit $rc, expected 0"
  [ -L "$d/mine.txt" ] && cmp -s "$own/target.txt" "$WORK/conv.ref" ||
    fail "$mode, root's own link: the file it names was not written through it"
done

# ------------------------------------------------ the hidden file swapped
# Root writes over nobody's file in the shared folder, held by SIGSTOP at a
# call strace names (fchown: the new file exists and its owner is set;
# linkat: a name is given); nobody then moves whatever hidden file there is
# away and puts a link to the root-only file under its name.

# held_run DIR WHAT STRACE_ARGS...: starts the run under strace, waits until
# it is stopped, does the swap as nobody, lets it go on; sets rc and swapped.
held_run() {
  local dir="$1" what="$2"; shift 2
  rm -f "$WORK/trace"
  (cd "$WORK" && exec strace -f -o "$WORK/trace" "$@" \
    "$SCRIVEL_BIN" big.txt "$dir/out.txt" /OVERWRITE > "$WORK/log" 2>&1 < /dev/null) &
  local tracer=$! pid="" i
  # strace reports the stop its signal brought (every traced call stops
  # the run for a moment too: the process state alone does not tell).
  for ((i = 0; i < 600; i++)); do
    pid="$(grep -m1 -- '--- stopped by SIGSTOP ---' "$WORK/trace" 2>/dev/null | cut -d' ' -f1)"
    [ -n "$pid" ] && break
    kill -0 "$tracer" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$pid" ]; then fail "$what: the run was never held"; wait "$tracer"; rc=$?; return; fi
  swapped=0
  local f
  for f in "$dir"/.*scrivel-tmp; do
    [ -e "$f" ] || [ -L "$f" ] || continue
    nobody mv "$f" "$dir/moved$swapped" && nobody ln -s "$secret" "$f" && swapped=$((swapped + 1))
  done
  kill -CONT "$pid"  # the whole process goes on
  wait "$tracer"; rc=$?
}

# The number, among the openat calls of its thread, of the one that makes
# the unnamed file (strace counts each thread's calls on their own). The
# input is large enough for its output to be made on the main thread.
text_lines 20000 big > "$WORK/big.txt"
(cd "$WORK" && "$SCRIVEL_BIN" big.txt bigconv.ref > /dev/null 2>&1)
unnamed_open_index() {
  (cd "$WORK" && strace -f -o "$WORK/dry" -e trace=openat \
    "$SCRIVEL_BIN" big.txt "$1/out.txt" /OVERWRITE > /dev/null 2>&1 < /dev/null)
  local calls tid
  calls="$(grep -vE 'resumed>|\+\+\+|---' "$WORK/dry")"
  tid="$(echo "$calls" | grep O_TMPFILE | head -1 | cut -d' ' -f1)"
  [ -n "$tid" ] && echo "$calls" | grep "^$tid " | grep -n O_TMPFILE | head -1 | cut -d: -f1
}
# refused_once TRACE: the unnamed file's creation, and no other call, was refused.
refused_once() {
  grep -q 'O_TMPFILE.*EOPNOTSUPP.*(INJECTED)' "$1" && [ "$(grep -c 'EOPNOTSUPP.*(INJECTED)' "$1")" -eq 1 ]
}

for mode in 0777 1777; do
  for path in unnamed hidden; do
    for hold in fchown linkat; do
      [ "$path/$hold" = hidden/linkat ] && continue  # a hidden file is renamed, not linked
      what="$mode, $path file, held after $hold"
      d="$(fresh_dir "swap$mode")"; chmod "$mode" "$d"
      printf 'nobody old\r\n' > "$d/out.txt"; chown 65534:65534 "$d/out.txt"; chmod 664 "$d/out.txt"
      fresh_secret
      args=(-e "trace=openat,$hold")
      # The linkat gives the finished file its hidden name for the rename.
      args+=(-e "inject=$hold:signal=STOP:when=1")
      if [ "$path" = hidden ]; then
        k="$(unnamed_open_index "$d")"
        rm -f "$d"/out.txt; printf 'nobody old\r\n' > "$d/out.txt"; chown 65534:65534 "$d/out.txt"; chmod 664 "$d/out.txt"
        [ -n "$k" ] || { fail "$what: no unnamed file made to refuse"; continue; }
        args+=(-e "inject=openat:error=EOPNOTSUPP:when=$k")
      fi
      held_run "$d" "$what" "${args[@]}"
      secret_unchanged "$what"
      [ "$(readlink "$d/out.txt")" != "$secret" ] || fail "$what: the link was moved to the output's name"
      if [ "$path" = hidden ]; then
        refused_once "$WORK/trace" || fail "$what: the unnamed file was not refused (alone)"
        [ "$swapped" -eq 1 ] || fail "$what: $swapped hidden files to swap, expected 1"
      elif [ "$hold" = fchown ]; then
        [ "$swapped" -eq 0 ] || fail "$what: a hidden file while the output is written"
      else
        [ "$swapped" -eq 1 ] || fail "$what: $swapped hidden names at the rename, expected 1"
      fi
      # Either the run's own file, gone from under it, fails the rename, or
      # the run writes its output afresh; never anything in between.
      if [ "$rc" -eq 0 ]; then
        cmp -s "$d/out.txt" "$WORK/bigconv.ref" || fail "$what: the output was not written"
        [ "$(stat -c '%u:%g %a' "$d/out.txt")" = "65534:65534 664" ] ||
          fail "$what: the output's owner and mode became $(stat -c '%u:%g %a' "$d/out.txt")"
      elif [ "$swapped" -eq 1 ] && [ "$rc" -eq 255 ]; then
        [ "$(cat "$d/out.txt")" = $'nobody old\r' ] || fail "$what: nobody's output changed"
        expect_line_count "$WORK/log" '^Error renaming the finished file as .*OUT\.TXT: No such file or directory$' 1 "$what"
      else
        fail "$what: exit $rc"
      fi
      [ "$swapped" -eq 0 ] || [ "$(stat -c %u "$d/moved0")" = 65534 ] || fail "$what: the moved file is not nobody's"
      # Besides nobody's own: the link nobody made, the file nobody moved.
      left="$(cd "$d" && find . -mindepth 1 ! -name out.txt ! -name 'moved[0-9]' ! \( -type l -user 65534 \) -printf '%P ')"
      [ -z "$left" ] || fail "$what: left $left"
    done
  done
done

# ----------------------- the hidden-name path on its own: a complete output
d="$(fresh_dir fallback)"
printf 'old\r\n' > "$d/out.txt"; chmod 640 "$d/out.txt"
k="$(unnamed_open_index "$d")"
printf 'old\r\n' > "$d/out.txt"; chmod 640 "$d/out.txt"
(cd "$WORK" && strace -f -o "$WORK/trace" -e trace=openat -e inject=openat:error=EOPNOTSUPP:when="$k" \
  "$SCRIVEL_BIN" big.txt "$d/out.txt" /OVERWRITE > "$WORK/log" 2>&1 < /dev/null); rc=$?
refused_once "$WORK/trace" || fail "hidden-name path: the unnamed file was not refused (alone)"
grep -q 'scrivel-tmp.*O_CREAT|O_EXCL|O_NOFOLLOW' "$WORK/trace" || fail "hidden-name path: no hidden file made exclusively"
[ "$rc" -eq 0 ] && cmp -s "$d/out.txt" "$WORK/bigconv.ref" || fail "hidden-name path: exit $rc or the output is wrong"
[ "$(stat -c %a "$d/out.txt")" = 640 ] || fail "hidden-name path: mode $(stat -c %a "$d/out.txt"), expected 640"
[ -z "$(unexpected_entries "$d" out.txt)" ] || fail "hidden-name path: left $(unexpected_entries "$d" out.txt)"

finish
