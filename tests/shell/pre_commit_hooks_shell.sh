#!/usr/bin/env bash
# The repository's pre-commit hooks as a project uses them: a scratch git
# repository whose .pre-commit-config.yaml names a repository of the hooks
# file; the check hook fails on a CR LF file and names it, the fix hook
# gives it LF line ends, and the check then passes. Skipped when pre-commit
# or git is missing.
source "$(dirname "$0")/shell_lib.sh"

command -v pre-commit >/dev/null && command -v git >/dev/null || {
  echo "pre-commit/git missing: skipped"
  exit 77
}
cd "$work" || exit 1
# The hooks run the scrivel under test, by its name.
mkdir bin
ln -s "$SCRIVEL_BINARY" bin/scrivel
export PATH="$work/bin:$PATH"
export SCRIVEL=/-I
export PRE_COMMIT_HOME="$work/cache"
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1

# The hooks' repository: the hooks file as it is in the checkout.
git init -q hooks
cp "$SOURCE_DIR/.pre-commit-hooks.yaml" hooks/
git -C hooks add .pre-commit-hooks.yaml
git -C hooks commit -qm hooks
rev=$(git -C hooks rev-parse HEAD)

git init -q project
cd project || exit 1
cat >.pre-commit-config.yaml <<CONFIG
repos:
  - repo: $work/hooks
    rev: $rev
    hooks:
      - id: scrivel-check
      - id: scrivel-fix
        stages: [manual]
CONFIG
printf 'one\r\ntwo\r\n' >dos.txt
printf 'one\ntwo\n' >unix.txt
printf 'not\0text\r\n' >image.bin
mkdir docs
printf 'three\r\nfour' >"docs/with blank.md"
git add -A
git commit -qm start

pre-commit run --all-files >check.out 2>&1
status=$?
[ "$status" -eq 1 ] || fail "check hook on CR LF files: exit $status, wanted 1"
grep -q '^dos.txt: CRLF line ends (2 lines)$' check.out || fail "check hook names dos.txt"
grep -q '^docs/with blank.md: CRLF line ends (1 line)$' check.out ||
  fail "check hook names the file with a blank in its name"
grep -q 'unix.txt\|image.bin' check.out && fail "check hook names a file that needs no change"

pre-commit run --all-files --hook-stage manual scrivel-fix >fix.out 2>&1
grep -q 'files were modified by this hook' fix.out || fail "fix hook changed the files"
printf 'one\ntwo\n' >want.txt
same_file "fix hook: dos.txt has LF line ends" want.txt dos.txt
printf 'three\nfour' >want.txt
same_file "fix hook: docs/with blank.md" want.txt "docs/with blank.md"
printf 'not\0text\r\n' >want.txt
same_file "fix hook leaves the binary alone" want.txt image.bin
rm want.txt

git add -A
if ! pre-commit run --all-files >after.out 2>&1; then
  fail "check hook after the fix"
  cat after.out
fi
finish
