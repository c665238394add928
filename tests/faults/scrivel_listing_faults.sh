#!/usr/bin/env bash
# scrivel when a lock or a folder listing fails (strace -e inject): a lock
# refused for any reason but another holder, and a folder that cannot be
# opened or read (the folder of the inputs, a PATH folder searched for the
# init file), are file errors: one line with the reason, exit 255, no file
# changed or left behind, never "Nothing found" or "Another run". A lock
# that another process really holds still skips the file as taken.
source "$(dirname "$0")/fault_lib.sh"
command -v strace >/dev/null || { echo "strace is missing"; exit 77; }
strace -o /dev/null -e inject=getpid:error=EIO:when=1 true 2>/dev/null ||
  { echo "strace cannot inject errors here"; exit 77; }
command -v flock >/dev/null || { echo "flock is missing"; exit 77; }

FILES=5
# Inputs that every default run changes, with a copy to compare against.
make_inputs() {
  local dir="$1" i
  mkdir -p "$dir"
  for ((i = 0; i < FILES; i++)); do text_lines 20 "$i" > "$dir/f$i.txt"; done
  rm -rf "$dir.orig"
  cp -r "$dir" "$dir.orig"
}

# expect_file_error LOG CODE REASON WHAT: exit 255, exactly one error line
# naming the reason, and neither of the lines that would hide the fault.
expect_file_error() {
  local log="$1" code="$2" reason="$3" what="$4"
  [ "$code" = 255 ] || fail "$what: exit $code, not 255 (log: $(tail -2 "$log" | tr '\n' '|'))"
  expect_line_count "$log" "^Error .*: $reason\$" 1 "$what"
  expect_line_count "$log" "^Error " 1 "$what: error lines"
  expect_line_count "$log" "Nothing found|Another run" 0 "$what"
}

# The inputs are as they were and nothing was added beside them.
expect_untouched() {
  local dir="$1" what="$2"
  diff -r "$dir.orig" "$dir" > /dev/null || fail "$what: the folder changed: $(ls -A "$dir" | tr '\n' ' ')"
}

# call_index LOG SYSCALL PATTERN: the number (from 1) of the first call of
# SYSCALL by the first process whose line matches PATTERN, among that
# process's calls of SYSCALL (as strace's when= counts them).
call_index() {
  awk -v call="$2" -v pattern="$3" '
    NR == 1 { pid = $1 }
    $1 == pid && index($2, call "(") == 1 {
      n++
      if ($0 ~ pattern) { print n; exit }
    }' "$1"
}

# The first listing call on the folder: the getdents64 on the descriptor
# its open returned.
first_listing_index() {
  awk -v folder="$2" '
    NR == 1 { pid = $1 }
    $1 != pid { next }
    index($2, "getdents64(") == 1 {
      n++
      if (fd != "" && index($2, "getdents64(" fd ",") == 1) { print n; exit }
    }
    fd == "" && index($0, "openat(AT_FDCWD, \"" folder "\", ") && /O_DIRECTORY/ {
      fd = $NF
    }' "$1"
}

# ------------------------------------------------------------ the lock
for reason in ENOLCK EIO; do
  dir="$(fresh_dir lock)/in"
  make_inputs "$dir"
  (cd "$dir" && strace -f -o /dev/null -e trace=flock -e inject=flock:error=$reason \
    "$SCRIVEL_BIN" '*.txt' /REPLACE > ../log 2>&1)
  code=$?
  text="$([ $reason = EIO ] && echo "Input/output error" || echo "No locks available")"
  expect_file_error "$dir/../log" "$code" "$text" "flock $reason"
  expect_line_count "$dir/../log" "^Error locking C:.*F0\.TXT: $text\$" 1 "flock $reason names the file"
  expect_untouched "$dir" "flock $reason"
done

# A real holder: the lock is taken here and held until scrivel has ended.
dir="$(fresh_dir held)/in"
make_inputs "$dir"
exec 9< "$dir/f1.txt"
flock -x 9 || fail "could not take the lock for the test"
(cd "$dir" && "$SCRIVEL_BIN" 'f1.txt' /REPLACE > ../log 2>&1 9<&-)
code=$?
[ "$code" = 1 ] || fail "held lock: exit $code, not 1 (the file left as it was)"
expect_line_count "$dir/../log" "^ +Another run is replacing C:.*F1\.TXT\.  Skipping\.\$" 1 "held lock"
expect_line_count "$dir/../log" "^Error " 0 "held lock"
expect_untouched "$dir" "held lock"
# The other files of a run still go; the held one is left alone.
(cd "$dir" && "$SCRIVEL_BIN" '*.txt' /REPLACE > ../log 2>&1 9<&-)
code=$?
exec 9<&-
[ "$code" = 0 ] || fail "held lock, many files: exit $code, not 0"
expect_line_count "$dir/../log" "Another run is replacing" 1 "held lock, many files"
cmp -s "$dir/f1.txt" "$dir.orig/f1.txt" || fail "held lock: the held file was replaced"
[ -e "$dir/f1.bak" ] && fail "held lock: a backup of the held file was made"
cmp -s "$dir/f0.txt" "$dir.orig/f0.txt" && fail "held lock: the other files were not converted"

# ------------------------------------------------------------ the folder
# The folder of the inputs, by the DOS form of a wildcard and as the shell
# hands it over, into an existing folder of outputs.
trials=0
for form in dos host; do
  for fault in "openat EIO" "openat ENOSPC" "getdents64 EIO first" "getdents64 EIO second"; do
    read -r call reason which <<< "$fault"
    base="$(fresh_dir folder)"
    dir="$base/in"
    make_inputs "$dir"
    mkdir "$base/out"
    if [ $form = dos ]; then args=("IN\\*.TXT" out /TO LF); else args=("$dir/"*.txt out /TO LF); fi
    # Where the folder's calls come in this run, from the same run untouched.
    (cd "$base" && strace -f -o "$base/calls" -e trace=openat,getdents64 "$SCRIVEL_BIN" "${args[@]}" \
      > /dev/null 2>&1)
    rm -f "$base"/out/*
    if [ "$call" = openat ]; then
      n="$(call_index "$base/calls" openat "\"$dir\", .*O_DIRECTORY")"
    else
      n="$(first_listing_index "$base/calls" "$dir")"
      [ "$which" = second ] && [ -n "$n" ] && n=$((n + 1))
    fi
    if [ -z "$n" ]; then
      fail "$form $fault: the folder's $call was not found in the calls"
      continue
    fi
    (cd "$base" && strace -f -o /dev/null -e trace=$call -e inject=$call:error=$reason:when=$n \
      "$SCRIVEL_BIN" "${args[@]}" > log 2>&1)
    code=$?
    text="$([ $reason = EIO ] && echo "Input/output error" || echo "No space left on device")"
    what="$form form, $call $reason on the folder ($which call $n)"
    expect_file_error "$base/log" "$code" "$text" "$what"
    # The host form lists the folder too; either way the folder is named.
    expect_line_count "$base/log" "^Error reading the folder C:.*\\\\IN: $text\$" 1 "$what"
    expect_untouched "$dir" "$what"
    [ -z "$(ls -A "$base/out")" ] || fail "$what: outputs made: $(ls -A "$base/out" | tr '\n' ' ')"
    trials=$((trials + 1))
  done
done
note "folder of the inputs: $trials faults injected"

# A folder that is missing stays what it was: nothing found, no error.
base="$(fresh_dir missing)"
mkdir "$base/out"
(cd "$base" && "$SCRIVEL_BIN" 'GONE\*.TXT' out > log 2>&1)
code=$?
expect_line_count "$base/log" "^Error reading" 0 "missing folder"
grep -q "Nothing found\|not found\|Could not" "$base/log" ||
  fail "missing folder: no line says so (exit $code: $(tail -2 "$base/log" | tr '\n' '|'))"

# A PATH folder that cannot be read while the init file is looked for:
# the run ends on it with its reason, rather than go on without the file
# that folder may hold.
base="$(fresh_dir path)"
mkdir "$base/p" "$base/w"
printf '/TO=LF\n' > "$base/p/other.ini"
text_lines 3 path > "$base/w/a.txt"
(cd "$base/w" && PATH="$base/p:$PATH" strace -f -o "$base/calls" -e trace=openat,getdents64 \
  "$SCRIVEL_BIN" a.txt b.txt > /dev/null 2>&1)
rm -f "$base/w/b.txt"
n="$(first_listing_index "$base/calls" "$base/p")"
if [ -z "$n" ]; then
  fail "PATH folder: its listing call was not found"
else
  (cd "$base/w" && PATH="$base/p:$PATH" strace -f -o /dev/null -e trace=getdents64 \
    -e inject=getdents64:error=EIO:when=$n "$SCRIVEL_BIN" a.txt b.txt > ../log 2>&1)
  code=$?
  expect_file_error "$base/log" "$code" "Input/output error" "PATH folder getdents64 EIO"
  expect_line_count "$base/log" "^Error reading the folder C:.*\\\\P: Input/output error\$" 1 \
    "PATH folder named"
  [ -e "$base/w/b.txt" ] && fail "PATH folder: an output was made"
fi

finish
