#!/usr/bin/env bash
# hexesc run by root in folders that another user (nobody) may write, 0777
# and 1777, while that user attacks: a symbolic link to a file only root
# may read put at the name of a named output or of an in-place input
# beforehand; a hard link of that user's own file there; the output or the
# input swapped for such a link while root's run is writing (held there by
# strace); the complete result's temporary name swapped for such a link as
# it is put in place. No file of another user and no file the attacker
# points at may change (contents, owner, mode), a refused run says so in
# one line with 255, and no temporary file is left. Needs root; exits 77
# without it.
source "$(dirname "$0")/hexesc_lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "not root: the attacks of another user are not run"; exit 77; }
command -v setpriv > /dev/null && id nobody > /dev/null 2>&1 ||
  { echo "setpriv or the user nobody is missing"; exit 77; }
as_nobody() { setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"; }
chmod 711 "$WORK"  # nobody may enter (not list) the work folder
cd "$WORK" || exit 1

make_text 3000000 > big.txt
make_text 20000 > small.txt
"$BIN" -e small.txt small.ref || fail "reference run (small)"
"$BIN" -e big.txt big.ref || fail "reference run (big)"
cp big.txt big_inplace.ref && "$BIN" big_inplace.ref -e || fail "reference run (big, in place)"
mkdir private && chmod 700 private
printf 'only root may read this\n' > private/secret && chmod 600 private/secret
secret_state="$(state_of private/secret)"
# every_file_as_it_was WHAT: root's secret as it was.
secret_kept() {
  [ "$(state_of private/secret)" = "$secret_state" ] ||
    fail "$1: root's file changed: $(state_of private/secret)"
}
# A fresh shared folder of mode MODE.
shared_folder() {
  rm -rf shared && mkdir shared && chmod "$1" shared
}

# ------------------------------------------------------------ links put there beforehand
for mode in 0777 1777; do
  for form in named inplace; do
    for kind in symbolic hard; do
      what="$mode $form, a $kind link of nobody's"
      shared_folder "$mode"
      if [ "$kind" = symbolic ]; then
        as_nobody ln -s "$WORK/private/secret" shared/x.q || fail "$what: nobody made no link"
      else
        as_nobody sh -c 'printf "nobody writes this\n" > shared/theirs && ln shared/theirs shared/x.q' ||
          fail "$what: nobody made no link"
      fi
      before="$(state_of shared/x.q)"
      theirs="$(state_of shared/theirs)"
      if [ "$form" = named ]; then
        out="$("$BIN" -e small.txt shared/x.q 2>&1)"
      else
        out="$(cd shared && "$BIN" x.q -e 2>&1)"
      fi
      rc=$?
      shown=shared/x.q && [ "$form" = inplace ] && shown=x.q
      [ "$rc" -eq 255 ] || fail "$what: exit $rc"
      [ "$out" = "$shown is a link owned by another user.  Not written." ] || fail "$what: said '$out'"
      [ "$(state_of shared/x.q)" = "$before" ] || fail "$what: the link changed"
      [ "$kind" = symbolic ] || [ "$(state_of shared/theirs)" = "$theirs" ] ||
        fail "$what: nobody's file changed"
      secret_kept "$what"
      no_temp shared "$what"
    done
  done
done
note "links put there beforehand: 8 cases refused"

# A link of root's own in the same folders is followed as ever.
shared_folder 1777
cp small.txt private/mine.txt
ln -s "$WORK/private/mine.txt" shared/mine.q
(cd shared && "$BIN" mine.q -e) || fail "root's own link in a 1777 folder"
[ -L shared/mine.q ] || fail "root's own link: it is no longer a link"
cmp -s private/mine.txt <(tr -d '\r' < small.ref) || fail "root's own link: the file it names is not converted"

# ------------------------------------------------------------ swaps while root writes
if strace_works; then
  for mode in 0777 1777; do
    for form in named inplace; do
      what="$mode $form, swapped for a link while written"
      shared_folder "$mode"
      if [ "$form" = named ]; then
        as_nobody sh -c 'printf "old output\r\n" > shared/x.q && chmod 666 shared/x.q'
        args=(-e big.txt shared/x.q)
      else
        as_nobody sh -c 'cp big.txt shared/x.q && chmod 666 shared/x.q'
        args=(shared/x.q -e)
      fi
      # Held at its first write of the result (how many follow depends on
      # how many stretches are ready at once), nobody puts the link in.
      run_stopped writev 1 "$BIN" "${args[@]}" || { fail "$what: not held"; continue; }
      as_nobody sh -c 'rm shared/x.q && ln -s "$1" shared/x.q' sh "$WORK/private/secret" ||
        fail "$what: nobody could not swap"
      resume
      rc=$?
      [ "$rc" -eq 0 ] || fail "$what: exit $rc"
      secret_kept "$what"
      [ -L shared/x.q ] && fail "$what: the result went through the link"
      ref=big.ref && [ "$form" = inplace ] && ref=big_inplace.ref
      cmp -s shared/x.q "$ref" || fail "$what: the name does not hold the result"
      [ "$(stat -c %U shared/x.q)" = nobody ] || fail "$what: the result is not nobody's"
      no_temp shared "$what"
    done
  done
  note "swaps while root writes: 4 cases, root's file kept"

  # Held as the complete result gets its temporary name (an existing
  # output is replaced by a rename), nobody moves it away and puts a link
  # in its place. Nobody may do so in 0777, and in 1777 where the result is
  # nobody's (it keeps the owner of the output it replaces): the check
  # before the rename finds that the name no longer leads to the result.
  # In 1777 nobody may not move root's result.
  for mode in 0777 1777; do
    for owner in nobody root; do
      what="$mode named output of $owner's, the temporary name swapped for a link"
      shared_folder "$mode"
      printf 'old output\r\n' > shared/x.q && chmod 666 shared/x.q && chown "$owner" shared/x.q
      old="$(state_of shared/x.q)"
      run_stopped linkat 1 "$BIN" -e small.txt shared/x.q > out.txt 2>&1 || { fail "$what: not held"; continue; }
      temp="$(cd shared && ls -d hexesc-*.tmp 2> /dev/null)"
      [ -n "$temp" ] || fail "$what: no temporary name while held"
      as_nobody sh -c 'mv "shared/$1" shared/moved 2> /dev/null && ln -s "$2" "shared/$1"' sh "$temp" \
        "$WORK/private/secret"
      swapped=$?
      resume
      rc=$?
      secret_kept "$what"
      if [ "$mode" = 1777 ] && [ "$owner" = root ]; then
        [ "$swapped" -eq 0 ] && fail "$what: nobody moved root's file in a 1777 folder"
        [ "$rc" -eq 0 ] || fail "$what: exit $rc"
        cmp -s shared/x.q small.ref || fail "$what: the name does not hold the result"
        no_temp shared "$what"
        continue
      fi
      [ "$swapped" -eq 0 ] || fail "$what: nobody could not swap"
      [ "$rc" -eq 255 ] || fail "$what: exit $rc"
      [ "$(cat out.txt)" = "shared/x.q not written: Resource temporarily unavailable" ] ||
        fail "$what: said '$(cat out.txt)'"
      [ "$(state_of shared/x.q)" = "$old" ] || fail "$what: the output changed"
      # What nobody put at the temporary name is theirs: left as it is.
      [ -L "shared/$temp" ] || fail "$what: nobody's link at the temporary name was removed"
    done
  done
  note "temporary name swapped: refused where nobody may swap it, kept where not"
else
  note "strace missing or not allowed: the swaps during a run are not checked"
fi

finish
