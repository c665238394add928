#!/usr/bin/env bash
# A large file converted in parts on several threads gives what one
# processor gives: the same output, screen and exit code, also with long
# lines, lines without end, mixed line ends and end-of-file marks where
# the parts meet (every 128 KB) and at the end of the file.
. "$(dirname "$0")/fault_lib.sh"

command -v taskset >/dev/null 2>&1 || { echo "taskset missing"; exit 77; }
command -v python3 >/dev/null 2>&1 || { echo "python3 missing"; exit 77; }
if [ "$(nproc)" -lt 2 ]; then echo "one processor: nothing to compare"; exit 77; fi

dir="$(fresh_dir parts)"
SAMPLES="$(cd "$(dirname "$0")/../../samples" && pwd)"
python3 - "$dir" <<'PY'
import os, random, sys
out = sys.argv[1]
rng = random.Random(24)
PART = 128 * 1024
words = b"the of and to in is file line record value".split()
def text(size, ends):
    parts, total = [], 0
    while total < size:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(0, 12)))
        r = rng.random()
        if r < 0.2:
            line = b"\t" + line
        elif r < 0.3:
            line += b"   "
        elif r < 0.34:
            line += bytes([rng.choice([0x82, 0xC4, 8, 12, 26])]) + b"x"
        e = rng.choice(ends)
        parts.append(line + e)
        total += len(line) + len(e)
    return b"".join(parts)[:size]
def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
base = text(3 * 1024 * 1024, [b"\r\n"])
save("crlf.txt", base)
save("mixed.txt", text(3 * 1024 * 1024 + 7, [b"\r\n", b"\n", b"\r", b"\r\r\n", b"\n\r"]))
save("cr.txt", text(2 * 1024 * 1024 + 100, [b"\r"]))
for length, at in ((4095, PART - 5), (6100, 2 * PART + 9), (13000, 5 * PART), (30000, 3 * PART)):
    line = b"w" * (length // 2) + (b" " if length < 20000 else b"w") + b"v" * (length - length // 2 - 1)
    save(f"long{length}.txt", base[:at] + b"\r\n" + line + b"\r\n" + base[at:])
save("tail.txt", base[:-200] + b"\r\n" + b"w" * 13000)
save("eof.txt", base + b"\x1a")
# A UTF-8 byte-order mark at the start, and the same bytes where a part starts.
mark = b"\xef\xbb\xbf"
marked = mark + base
# The first line end after PART not preceded by another line-end byte.
at = next(i for i in range(PART, len(marked))
          if marked[i - 2:i] == b"\r\n" and marked[i - 3] not in b"\r\n")
save("mark.txt", marked[:at] + mark + marked[at:])
PY

# run NAME DIR ARGS...: the conversion of NAME into DIR, its screen with
# the clock times masked and its exit code kept beside the output.
run() {
  local name="$1" to="$2"; shift 2
  mkdir -p "$to"
  (cd "$to" && "$@" > screen.txt 2>&1; echo "exit $?" >> screen.txt)
  sed -i -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/hh:mm:ss/g' "$to/screen.txt"
}

cd "$dir" || exit 1
for name in crlf mixed cr long4095 long6100 long13000 long30000 tail eof mark; do
  for opts in "" "/TO LF /-EOF" "/TRIM /ZAPNULL" "/L$SAMPLES/utf8.lkp /TO LF" "/-TRIM /-FIXTAB /Q" \
    "--remove-bom"; do
    read -ra words <<< "$opts"
    # The same folder name for both runs: the screen shows it.
    rm -rf one all run
    run "$name" run taskset -c 0 "$SCRIVEL_BIN" "$dir/$name.txt" out.txt "${words[@]}"
    mv run one
    run "$name" run "$SCRIVEL_BIN" "$dir/$name.txt" out.txt "${words[@]}"
    mv run all
    what="$name.txt $opts"
    expect_same all/screen.txt one/screen.txt "$what: screen"
    if [ -e one/out.txt ] || [ -e all/out.txt ]; then
      expect_same all/out.txt one/out.txt "$what: output"
    fi
  done
  # The Unix mode: lines of any length pass whole.
  rm -rf one all run
  run "$name" run taskset -c 0 "$SCRIVEL_BIN" --unix "$dir/$name.txt" out.txt
  mv run one
  run "$name" run "$SCRIVEL_BIN" --unix "$dir/$name.txt" out.txt
  mv run all
  expect_same all/screen.txt one/screen.txt "--unix $name.txt: messages"
  expect_same all/out.txt one/out.txt "--unix $name.txt: output"
done

# Status lines drawn at an 80x25 terminal. Which due line is drawn depends
# on the clock (at most one every few milliseconds), so the raw bytes sent
# to the terminal are compared with the status lines taken out; every
# status line drawn with the parts must show the counts one processor
# gives for the same first lines.
if command -v tmux >/dev/null 2>&1 && command -v perl >/dev/null 2>&1; then
  socket="parts-status-$$"
  # at_terminal NAME COMMAND: the bytes COMMAND sends to the terminal, in
  # NAME.raw, the clock masked.
  at_terminal() {
    rm -f "$1.raw" "$1.done"
    tmux -L "$socket" new-session -d -x 80 -y 25 -s run "sh"
    tmux -L "$socket" pipe-pane -t run -o "cat >'$dir/$1.bytes'"
    tmux -L "$socket" send-keys -t run "clear; $2 </dev/null; echo \$? >'$dir/$1.done'" Enter
    local waited=0
    while [ ! -s "$1.done" ] && [ "$waited" -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
    [ -s "$1.done" ] || fail "$1: no end at the terminal"
    tmux -L "$socket" kill-server
    # From the clearing on, the typed command left out.
    perl -0777 -pe 's/^.*?\e\[H\e\[J//s; s/\d\d:\d\d:\d\d/hh:mm:ss/g' "$1.bytes" >"$1.raw"
  }
  # The bytes without the status lines; a cursor move that only led to
  # one goes too.
  without_status() {
    perl -0777 -pe 's/\e\[\d+;1Hhh:mm:ss: Lines processed[^\e]*//g;
      s/(?:\e\[\d+;\d+H)+(\e\[\d+;\d+H)/$1/g' "$1"
  }
  for case in "1000:" "7:/ZAPNULL /TO LF"; do
    interval="${case%%:*}" rest="${case#*:}"
    opts="/Q$interval $rest"
    at_terminal one "taskset -c 0 '$SCRIVEL_BIN' crlf.txt out.txt /OVERWRITE $opts"
    at_terminal all "'$SCRIVEL_BIN' crlf.txt out.txt /OVERWRITE $opts"
    without_status one.raw >one.rest
    without_status all.raw >all.rest
    expect_same all.rest one.rest "$opts at a terminal: bytes besides the status lines"
    grep -aq "Lines processed" all.raw || fail "$opts at a terminal: no status line"
    perl -ne 'print "$1 $2\n" while /Lines processed +([\d,]+) +(.*?)(?=\e|$)/g' all.raw |
      sort -u >drawn.txt
    # The first line due is drawn at once, from the first part.
    first_drawn="$(sort -n <(tr -d , <drawn.txt | cut -d' ' -f1) | head -1)"
    [ "$first_drawn" = "$interval" ] ||
      fail "$opts at a terminal: the first status line is at line $first_drawn"
    while read -r lines counts; do
      head -n "${lines//,/}" crlf.txt >first.txt
      at_terminal first "taskset -c 0 '$SCRIVEL_BIN' first.txt first.out /OVERWRITE /Q$interval $rest"
      grep -aqF -- "$counts" first.raw ||
        fail "$opts at a terminal: line $lines shows $counts, one processor does not"
    done <drawn.txt
  done
fi
finish
