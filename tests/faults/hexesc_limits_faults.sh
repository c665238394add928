#!/usr/bin/env bash
# hexesc short of what it asks the system for, and killed at moments made
# certain: address space limits (ulimit -v) from 10,000 to 60,000 KB on a
# small and a big input (the big one goes the way of the threads), encoding
# and decoding, into a named output and in place; threads refused by
# strace -e inject; a single processor (taskset); no thread for a small
# file or a stream; kill -9 after the Nth
# read or write of 50 runs of each form, held there by strace; and a file
# system without unnamed files (strace makes O_TMPFILE fail). No run may
# end by a signal or abort; every exit is 0 with the right result or 255
# with one line and the old file as it was; no temporary file is left.
source "$(dirname "$0")/hexesc_lib.sh"
chmod 711 "$WORK"
cd "$WORK" || exit 1

make_text 3000000 > big.txt
make_text 20000 > small.txt
printf 'the old output\r\n' > old.q
# The results of every form, made once: NAME.e.named, NAME.e.inplace and
# the decoded forms of those.
for name in small big; do
  "$BIN" -e "$name.txt" "$name.e.named" || fail "reference: encode $name"
  cp "$name.txt" "$name.e.inplace" && "$BIN" "$name.e.inplace" -e || fail "reference: encode $name in place"
  "$BIN" "$name.e.named" "$name.d.named" || fail "reference: decode $name"
  cp "$name.e.named" "$name.d.inplace" && "$BIN" "$name.d.inplace" || fail "reference: decode $name in place"
done
cmp -s big.txt big.e.inplace && fail "the reference runs changed nothing"

# one_run DIR NAME WAY FORM [PREFIX...]: converts the input of NAME and WAY
# (e encodes NAME.txt, d decodes NAME.e.named) in DIR, into a named output
# over old.q or in place, with the PREFIX command in front; checks the
# outcome. Sets rc.
one_run() {
  local dir="$1" name="$2" way="$3" form="$4" what input lines
  shift 4
  what="$*: $way $name $form"
  rm -rf "$dir" && mkdir "$dir"
  input="$name.txt" && [ "$way" = d ] && input="$name.e.named"
  local opt=() && [ "$way" = e ] && opt=(-e)
  if [ "$form" = named ]; then
    cp "$input" "$dir/in" && cp old.q "$dir/out"
    "$@" "$BIN" "$dir/in" "$dir/out" "${opt[@]}" > "$dir.log" 2>&1
  else
    cp "$input" "$dir/out"
    "$@" "$BIN" "$dir/out" "${opt[@]}" > "$dir.log" 2>&1
  fi
  rc=$?
  lines=$(wc -l < "$dir.log")
  if [ "$rc" -eq 0 ]; then
    cmp -s "$dir/out" "$name.$way.$form" || fail "$what: exit 0 with a wrong result"
    [ "$lines" -eq 0 ] || fail "$what: exit 0 said $(head -c 200 "$dir.log")"
  elif [ "$rc" -eq 255 ]; then
    [ "$lines" -eq 1 ] || fail "$what: exit 255 with $lines lines: $(head -c 200 "$dir.log")"
    local old=old.q && [ "$form" = inplace ] && old="$input"
    cmp -s "$dir/out" "$old" || fail "$what: failed and the old file changed"
  else
    fail "$what: exit $rc ($(head -c 200 "$dir.log"))"
  fi
  no_temp "$dir" "$what"
}

# ------------------------------------------------------------ ulimit -v
limited() { local kb="$1"; shift; ( ulimit -v "$kb" && exec "$@" ); }
if sanitized "$BIN"; then
  note "a sanitizer build: its address space does not fit any limit, ulimit -v is not checked"
else
  declare -A exits
  for ((kb = 10000; kb <= 60000; kb += 5000)); do
    for name in small big; do
      for way in e d; do
        for form in named inplace; do
          one_run v "$name" "$way" "$form" limited "$kb"
          exits[$name $rc]=$(( ${exits[$name $rc]:-0} + 1 ))
        done
      done
    done
  done
  note "ulimit -v 10,000 to 60,000 KB: small exits 0: ${exits[small 0]:-0}, 255: ${exits[small 255]:-0};" \
       "big exits 0: ${exits[big 0]:-0}, 255: ${exits[big 255]:-0}"
  # Below that, down to where the program cannot even be loaded: the
  # conversion itself runs short, and says so in one line.
  short=0
  for ((kb = 9500; kb >= 3000 && short == 0; kb -= 500)); do
    ( ulimit -v "$kb" && exec "$BIN" --version 2> /dev/null ) > /dev/null
    [ $? -eq 127 ] && break  # the loader ran short: nothing of the program ran
    for form in named inplace; do
      one_run v small e "$form" limited "$kb"
      [ "$rc" -eq 255 ] && short=$kb
    done
  done
  [ "$short" -gt 0 ] && note "ulimit -v $short KB: the conversion runs short, 255 with one line"
fi
if ! strace_works; then
  note "strace missing or not allowed: refused threads and held kills are not checked"
  finish
fi

# ------------------------------------------------------------ threads refused
# The Nth thread and every one after it cannot be started: the work goes
# on on the threads there are, or on the calling one.
for ((n = 1; n <= 7; n++)); do
  for name in small big; do
    for form in named inplace; do
      one_run t "$name" e "$form" traced -f -o /dev/null -e trace=clone,clone3 \
        -e inject=clone,clone3:error=EAGAIN:when="$n+"
      [ "$rc" -eq 0 ] || fail "thread $n refused: $name $form: exit $rc"
    done
  done
done
note "threads refused from the 1st to the 7th on: converted on the threads there were"

# ------------------------------------------------------------ memory refused
# Every mapping of memory from the Nth one after the program's start (as
# strace counts them, those of the loader before it) fails: thread stacks
# and large blocks cannot be mapped, and what memory there is comes from
# the heap. (A failing brk cannot be injected: the call reports a failure
# by the break it returns, not by an error.) Not for a sanitizer build,
# whose allocator needs mappings of its own.
if sanitized "$BIN"; then
  note "a sanitizer build: its allocator maps memory of its own, refused mappings are not checked"
else
  traced -f -o m.trace -e trace=mmap,openat "$BIN" -e small.txt m.q
  mmaps=$(awk '/openat\(.*small.txt/ { exit } / mmap\(/ { n++ } END { print n + 0 }' m.trace)
  declare -A mexits
  for ((n = 1; n <= 8; n++)); do
    for name in small big; do
      for form in named inplace; do
        one_run m "$name" e "$form" traced -f -o /dev/null -e trace=mmap \
          -e inject=mmap:error=ENOMEM:when="$((mmaps + n))+"
        mexits[$rc]=$(( ${mexits[$rc]:-0} + 1 ))
      done
    done
  done
  note "mappings refused from the 1st to the 8th on: exits 0: ${mexits[0]:-0}, 255: ${mexits[255]:-0}"
fi

# threads_of COMMAND...: the threads COMMAND started.
threads_of() {  # COMMAND...: the threads it started
  traced -f -o c.trace -e trace=clone,clone3 "$@" > c.out 2> c.err ||
    fail "$*: exit $? ($(head -c 200 c.err))"
  grep -cE '(clone|clone3)\(' c.trace
}

# ------------------------------------------------------------ one processor
if command -v taskset > /dev/null; then
  for name in small big; do
    one_run p "$name" e named traced -f -o p.trace -e trace=clone,clone3 taskset -c 0
    started=$(grep -cE '(clone|clone3)\(' p.trace)
    [ "$started" -eq 0 ] || fail "one processor, $name: $started threads started"
  done
  # The forms of a Unix shell too, each way, into a file and in place.
  for opts in "-u -e" "-u" "-b -e" "-b"; do
    input=big.txt
    [[ $opts == *-e ]] || input=big.e.named
    cp "$input" p.in
    for args in "$input p.out" "p.in"; do
      # shellcheck disable=SC2086  # the options and names are words
      started=$(threads_of taskset -c 0 "$BIN" $opts $args)
      [ "$started" -eq 0 ] || fail "one processor, $opts $args: $started threads started"
    done
  done
  note "one processor: no thread started, in the DOS and the Unix forms"
fi

# ------------------------------------------------------------ no threads
# A small file, and a stream of any size, are converted on the calling
# thread, on any number of processors; a big file on threads of its own.
for way in "-e" ""; do
  started=$(threads_of "$BIN" small.txt c.q $way)
  [ "$started" -eq 0 ] || fail "small file $way: $started threads started"
  started=$(cat big.txt | threads_of "$BIN" - - $way)
  [ "$started" -eq 0 ] || fail "big stream $way: $started threads started"
done
if [ "$(nproc)" -gt 1 ]; then
  started=$(threads_of "$BIN" big.txt c.q -e)
  [ "$started" -gt 0 ] || fail "big file: no thread started on $(nproc) processors"
  # Binary data is decoded on threads, but encoded on the calling one: it
  # has no line ends to cut it at.
  started=$(threads_of "$BIN" -b big.e.named c.q)
  [ "$started" -gt 0 ] || fail "big file, -b: no thread started on $(nproc) processors"
  started=$(threads_of "$BIN" -b -e big.txt c.q)
  [ "$started" -eq 0 ] || fail "big file, -b -e: $started threads started"
fi
note "small file and stream: no thread started"

# ------------------------------------------------------------ kill -9, held
# The moments: the writes of the result (all made by one thread, which
# strace counts apart from the others) of a 7 MB input, spread evenly over
# 49 runs from the first to the last, and the setting of the result's
# mode, the last step before the result is named. Held there, the run is
# killed.
make_text 7000000 > huge.txt
for form in named inplace; do
  rm -rf k && mkdir k
  if [ "$form" = named ]; then
    cp old.q k/out && args=(-e huge.txt k/out) && old=old.q
  else
    cp huge.txt k/out && args=(-e k/out) && old=huge.txt
  fi
  traced -f -o ref.trace -e trace=writev,write "$BIN" "${args[@]}" || fail "traced reference run ($form)"
  writes=$(grep -cE '^[0-9]+ +writev?\(' ref.trace)
  call=writev && grep -qE '^[0-9]+ +writev\(' ref.trace || call=write
  held=0 retried=0 left=0
  for ((i = 0; i < 50; i++)); do
    event=("$call" $((1 + i * (writes - 1) / 49)))
    [ "$i" -eq 49 ] && event=(fchmod 1)
    # The number of writes may differ from run to run by a few (how many
    # converted stretches the writer finds ready at once): a run that ends
    # before the write asked for is run again, held at the write before.
    for ((;;)); do
      rm -rf k && mkdir k
      if [ "$form" = named ]; then cp old.q k/out; else cp huge.txt k/out; fi
      stopped=0
      run_stopped "${event[0]}" "${event[1]}" "$BIN" "${args[@]}" > /dev/null 2>&1 || stopped=$?
      [ "$stopped" -eq 0 ] && break
      [ "$stopped" -eq 1 ] || { fail "$form: not held at ${event[*]} within 30 s"; continue 2; }
      wait "$TRACER" 2> /dev/null
      retried=$((retried + 1))
      [ "${event[1]}" -gt 1 ] || { fail "$form: never held at ${event[*]}"; continue 2; }
      event[1]=$((event[1] - 1))
    done
    held=$((held + 1))
    end_traced
    cmp -s k/out "$old" || fail "$form killed after ${event[*]}: the old file is not whole"
    extra="$(unexpected_entries k out)"
    [ -z "$extra" ] || { left=$((left + 1)); fail "$form killed after ${event[*]}: left $extra"; }
  done
  note "kill -9 of $form runs after $call 1 to $writes and at the mode: $held held and killed" \
       "($retried runs again at an earlier write), $left left a file"
done

# ------------------------------------------------------------ no unnamed files
# strace makes the creation of the unnamed file fail as a file system
# without them does: the hidden temporary file is made instead, and removed
# when the run fails or is ended by a signal.
for form in named inplace; do
  rm -rf n && mkdir n && cp small.txt n/in && cp old.q n/out
  if [ "$form" = named ]; then args=(-e n/in n/out); else args=(-e n/in); fi
  traced -f -o n.trace -e trace=openat "$BIN" "${args[@]}"
  nth=$(grep -E '^[0-9]+ +openat' n.trace | grep -n O_TMPFILE | head -1 | cut -d: -f1)
  [ -n "$nth" ] || { fail "no unnamed file made ($form)"; continue; }
  one_run n small e "$form" traced -f -o n.trace -e trace=openat -e inject=openat:error=EOPNOTSUPP:when="$nth"
  grep -q 'hexesc-.*O_EXCL' n.trace || fail "no unnamed files, $form: no temporary file was made"
  # Ended by SIGTERM once written in full, as its mode is set: the
  # temporary file goes too.
  rm -rf n && mkdir n && cp small.txt n/in && cp old.q n/out
  traced -f -o /dev/null -e trace=openat,fchmod -e inject=openat:error=EOPNOTSUPP:when="$nth" \
    -e inject=fchmod:signal=TERM:when=1 "$BIN" "${args[@]}" > /dev/null 2>&1
  rc=$?
  [ "$rc" -eq 143 ] || fail "no unnamed files, $form, SIGTERM as the mode is set: exit $rc"
  cmp -s n/in small.txt && cmp -s n/out old.q || fail "no unnamed files, $form, SIGTERM: a file changed"
  [ -z "$(unexpected_entries n in out)" ] || fail "no unnamed files, $form, SIGTERM: left $(unexpected_entries n in out)"
done
note "no unnamed files: the hidden temporary file is made and removed"

finish
