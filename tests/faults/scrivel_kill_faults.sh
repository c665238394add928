#!/usr/bin/env bash
# scrivel ended by kill -9 at moments spread over its run: strace sends
# SIGKILL as the k-th write (or read, or naming call) of a thread returns,
# k spread over what a whole run makes. Four runs, 50 trials each: a big
# named output over an old one, many named outputs into a folder (half of
# them over old files), /REPLACE of a big file and of many files. After
# every kill each name holds its old content or its whole new one, every
# original lies under its name or its backup, and nothing else is left:
# outputs have no name until they are complete. Needs strace.
source "$(dirname "$0")/fault_lib.sh"
command -v strace >/dev/null && strace -f -o /dev/null -e inject=getpid:signal=KILL:when=99 true 2>/dev/null ||
  { echo "strace is missing or may not trace here"; exit 77; }

TRIALS=50
trials=0

# Inputs and what a whole run makes of them, once.
REF="$WORK/ref"; mkdir -p "$REF/many" "$REF/manyconv"
text_lines 400000 big > "$REF/big.txt"  # over 8 MiB: many windows of the conversion loop
for ((i = 0; i < 24; i++)); do text_lines $((40 + i * 13)) "m$i" > "$REF/many/m$i.txt"; done
(cd "$REF" && "$SCRIVEL_BIN" big.txt bigconv.txt > /dev/null 2>&1 && "$SCRIVEL_BIN" 'many/*.txt' manyconv > /dev/null 2>&1) ||
  { echo "the reference runs failed"; exit 1; }
printf 'an old output\r\n' > "$REF/old.txt"

# Every syscall a run makes of one kind, counted per thread as strace
# counts them: the largest count of any thread.
most_calls() {  # most_calls TRACE CALL
  grep -E "^[0-9]+ +$2\(" "$1" | cut -d' ' -f1 | sort | uniq -c | sort -rn | head -1 | awk '{ print $1 }'
}

# The moments of a run: 40 writes and 6 reads spread over it, and each
# naming call (a link, a rename) up to four times.
moments() {  # moments TRACE -> "call:k" words
  local writes reads k i call n
  writes="$(most_calls "$1" write)"; reads="$(most_calls "$1" read)"
  for ((i = 0; i < 40; i++)); do echo "write:$((1 + i * (writes - 1) / 39))"; done
  for call in linkat renameat renameat2; do
    n="$(most_calls "$1" "$call")"
    for ((k = 1; k <= ${n:-0} && k <= 4; k++)); do echo "$call:$k"; done
  done
  for ((i = 0; i < 10; i++)); do echo "read:$((1 + i * (reads - 1) / 9))"; done
}

# One group of trials: setup makes the folder, check looks at it after a kill.
# trial_group NAME SETUP CHECK ARGS...
trial_group() {
  local name="$1" setup="$2" check="$3"; shift 3
  local dir; dir="$(fresh_dir "$name-dry")"; "$setup" "$dir"
  (cd "$dir" && strace -f -o "$WORK/dry" -e trace=read,write,linkat,renameat,renameat2 \
    "$SCRIVEL_BIN" "$@" > /dev/null 2>&1 < /dev/null)
  local all; all="$(moments "$WORK/dry" | head -"$TRIALS")"
  local count=0 moment
  for moment in $all; do
    count=$((count + 1))
    dir="$(fresh_dir "$name")"; "$setup" "$dir"
    { (cd "$dir" && exec strace -f -o /dev/null -e trace=read,write,linkat,renameat,renameat2 \
      -e inject="${moment%%:*}:signal=KILL:when=${moment#*:}" \
      "$SCRIVEL_BIN" "$@" > "$WORK/log" 2>&1 < /dev/null); } 2> /dev/null
    "$check" "$dir" "$name, kill at $moment"
    trials=$((trials + 1))
    rm -rf "$dir"
  done
  [ "$count" -eq "$TRIALS" ] || fail "$name: $count trials, expected $TRIALS"
}

# holds_old_or_new FILE OLD NEW WHAT
holds_old_or_new() {
  cmp -s "$1" "$2" || cmp -s "$1" "$3" || fail "$4: $(basename "$1") holds neither its old nor its new content"
}
only() {  # only DIR WHAT NAME...
  local dir="$1" what="$2"; shift 2
  local extra; extra="$(unexpected_entries "$dir" "$@")"
  [ -z "$extra" ] || fail "$what: left $(echo "$extra" | tr '\n' ' ')"
}

# A new output takes an old one's place by a rename, and the host cannot
# rename a file without a name: it is given a hidden name for the moment
# between that link and the rename. A kill in that moment, and only then,
# leaves the whole new file under the hidden name and the old file under
# its own. Such files are counted, checked and taken away here.
# rename_moment DIR WHAT CONVERTED_DIR_OR_FILE
window_files=0
rename_moment() {
  local dir="$1" what="$2" converted="$3" f name
  for f in "$dir"/.*.scrivel-tmp; do
    [ -e "$f" ] || continue
    name="$(basename "$f")"; name="${name#.}"; name="${name%.*.scrivel-tmp}"
    local whole="$converted"; [ -d "$converted" ] && whole="$converted/$name"
    cmp -s "$f" "$whole" || fail "$what: a partial file was left: $(basename "$f")"
    cmp -s "$dir/$name" "$REF/old.txt" || fail "$what: $(basename "$f") left beside a replaced $name"
    window_files=$((window_files + 1))
    rm -f "$f"
  done
}

# ------------------------------------------------ a big named output
setup_big_named() { cp "$REF/big.txt" "$REF/old.txt" "$1/"; mv "$1/old.txt" "$1/out.txt"; }
check_big_named() {
  cmp -s "$1/big.txt" "$REF/big.txt" || fail "$2: the input changed"
  holds_old_or_new "$1/out.txt" "$REF/old.txt" "$REF/bigconv.txt" "$2"
  rename_moment "$1" "$2" "$REF/bigconv.txt"
  only "$1" "$2" big.txt out.txt
}
trial_group big-named setup_big_named check_big_named big.txt out.txt /OVERWRITE

# ------------------------------------ many named outputs into a folder
setup_many_named() {
  mkdir "$1/in" "$1/out"; cp "$REF"/many/*.txt "$1/in/"
  local i; for ((i = 0; i < 24; i += 2)); do cp "$REF/old.txt" "$1/out/m$i.txt"; done
}
check_many_named() {
  local i
  for ((i = 0; i < 24; i++)); do
    if [ $((i % 2)) -eq 0 ]; then
      holds_old_or_new "$1/out/m$i.txt" "$REF/old.txt" "$REF/manyconv/m$i.txt" "$2"
    elif [ -e "$1/out/m$i.txt" ]; then
      cmp -s "$1/out/m$i.txt" "$REF/manyconv/m$i.txt" || fail "$2: m$i.txt is not whole"
    fi
  done
  rename_moment "$1/out" "$2" "$REF/manyconv"
  only "$1/out" "$2" $(cd "$REF/many" && ls)
}
trial_group many-named setup_many_named check_many_named 'in/*.txt' out /OVERWRITE

# ------------------------------------------- /REPLACE of a big file
setup_big_replace() { cp "$REF/big.txt" "$1/"; }
# in_place DIR NAME ORIGINAL CONVERTED WHAT: the original under its name or,
# once the name holds the converted text or is between its two renames,
# under the backup name.
in_place() {
  local dir="$1" n="$2" original="$3" converted="$4" what="$5"
  if cmp -s "$dir/$n.txt" "$original"; then
    [ ! -e "$dir/$n.bak" ] || fail "$what: a backup of $n.txt before its replacement"
  elif [ -e "$dir/$n.txt" ]; then
    cmp -s "$dir/$n.txt" "$converted" || fail "$what: $n.txt holds neither its original nor its new text"
    cmp -s "$dir/$n.bak" "$original" || fail "$what: $n.txt replaced without its original as the backup"
  else
    cmp -s "$dir/$n.bak" "$original" || fail "$what: the original of $n.txt is lost"
  fi
}
check_big_replace() {
  in_place "$1" big "$REF/big.txt" "$REF/bigconv.txt" "$2"
  only "$1" "$2" big.txt big.bak
}
trial_group big-replace setup_big_replace check_big_replace big.txt /REPLACE

# ----------------------------------------- /REPLACE of many files
setup_many_replace() { cp "$REF"/many/*.txt "$1/"; }
check_many_replace() {
  local i names=""
  for ((i = 0; i < 24; i++)); do
    in_place "$1" "m$i" "$REF/many/m$i.txt" "$REF/manyconv/m$i.txt" "$2"
    names+=" m$i.txt m$i.bak"
  done
  only "$1" "$2" $names
}
trial_group many-replace setup_many_replace check_many_replace '*.txt' /REPLACE

note "kill -9 trials: $trials; whole new files left under a hidden name at a rename: $window_files"
finish
