#!/usr/bin/env bash
# scrivel with "-" as the input, fed through a pipe: the bytes are converted
# as they come, in bounded memory, with nothing copied into $TMPDIR. A pipe
# held half written shows the converted first half on the output; hundreds
# of megabytes go through under a 64 MB address-space limit; and a pipe
# converts to the same bytes, exit code and messages as the same data
# redirected from a file (read as a file: length known, lines converted
# ahead when it is big), the size aside for a pipe longer than 64 KB.
source "$(dirname "$0")/fault_lib.sh"
command -v python3 >/dev/null || { echo "python3 missing: skipped"; exit 77; }

# A fresh, empty folder for $TMPDIR: the runs must leave it so.
expect_empty_tmp() {  # expect_empty_tmp DIR WHAT
  local left
  left="$(ls -A "$1")"
  [ -z "$left" ] || fail "$2: \$TMPDIR holds $(echo "$left" | tr '\n' ' ')"
}

# ---------------------------------------------------------------- a slow pipe
# The first half of the input is written and the pipe held open: its
# converted lines must appear on the output while the run waits for the
# rest (with a generous timeout against a hang, nothing timed). Meanwhile
# the run has no file open in $TMPDIR. Once the rest is written, the output
# is the whole conversion. Also with the pipe's reading end non-blocking, as
# a parent may hand it over.
d="$(fresh_dir slow)"
mkdir "$d/tmp"
for ((i = 0; i < 6000; i++)); do printf 'line %05d\tof the stream   \r\n' "$i"; done > "$d/in.txt"
# The independent conversion: tabs to columns of 8, trailing blanks gone, LF.
tr -d '\r' < "$d/in.txt" | expand | sed 's/ *$//' > "$d/expected.txt"
for mode in blocking nonblocking; do
  TMPDIR="$d/tmp" python3 - "$SCRIVEL_BIN" "$d" "$mode" <<'PY' || fail "slow pipe ($mode): the output did not keep pace with the input"
import os, subprocess, sys, time
binary, folder, mode = sys.argv[1:]
data = open(os.path.join(folder, "in.txt"), "rb").read()
half = data.index(b"line 03000")  # 3000 lines of 29 bytes: past the 64 KB looked ahead
# The converted form of a line well inside the first half: the run reads
# in blocks of 6000 bytes, and one byte more before it cuts the last lines.
marker = b"line 02500      of the stream\n"
out_path = os.path.join(folder, "out." + mode)
read_end, write_end = os.pipe()
if mode == "nonblocking":
    os.set_blocking(read_end, False)
with open(out_path, "wb") as out, open(os.path.join(folder, "err." + mode), "wb") as err:
    run = subprocess.Popen([binary, "-", "-", "/TO", "LF", "/-EOF", "/-L"], stdin=read_end,
                           stdout=out, stderr=err, cwd=folder)
os.close(read_end)
os.write(write_end, data[:half])
deadline = time.monotonic() + 60
while marker not in open(out_path, "rb").read():
    if run.poll() is not None:
        sys.exit("ended before the input did, exit %d" % run.returncode)
    if time.monotonic() > deadline:
        run.kill()
        sys.exit("no converted line of the first half on the output within 60 s")
    time.sleep(0.05)
if run.poll() is not None:
    sys.exit("ended before the input did")
tmp = os.environ["TMPDIR"]
for fd in os.listdir("/proc/%d/fd" % run.pid):
    try:
        target = os.readlink("/proc/%d/fd/%s" % (run.pid, fd))
    except OSError:
        continue
    if target.startswith(tmp):
        run.kill()
        sys.exit("a file open in $TMPDIR: " + target)
if os.listdir(tmp):
    run.kill()
    sys.exit("$TMPDIR holds " + " ".join(os.listdir(tmp)))
os.write(write_end, data[half:])
os.close(write_end)
try:
    code = run.wait(timeout=60)
except subprocess.TimeoutExpired:
    run.kill()
    sys.exit("no end within 60 s after the input ended")
if code != 0:
    sys.exit("exit %d" % code)
PY
  expect_same "$d/out.$mode" "$d/expected.txt" "slow pipe ($mode)"
  grep -q '^Input file:  -  $' "$d/err.$mode" || fail "slow pipe ($mode): the input line shows a size"
  expect_empty_tmp "$d/tmp" "slow pipe ($mode)"
done

# ---------------------------------------------------------------- a big stream
# Hundreds of megabytes through a pipe under a 64 MB address-space limit
# (not in sanitizer builds), the output checked against an independent
# conversion: a line-free run of 'a' as records of 80, and lines with tabs
# and trailing blanks. Nothing goes to disk: $TMPDIR is a 1 MB file system
# where one can be mounted (an unnamed file there would fill it), and the
# run into a pipe may write no file of more than 1 MB (ulimit -f).
d="$(fresh_dir big)"
mkdir "$d/tmp"
small_disk "$d/tmp" 1m && note "\$TMPDIR on a 1 MB file system"
if sanitized "$SCRIVEL_BIN"; then
  limit=unlimited megabytes=20
  note "sanitizer build: no address-space limit, $megabytes MB"
else
  limit=65536 megabytes=200
fi
records=$((megabytes * 1024 * 1024 / 80))
record="$(printf 'a%.0s' $(seq 80))"
got="$(head -c $((records * 80)) /dev/zero | tr '\0' a |
  (ulimit -v "$limit" -f 1024; cd "$d" && TMPDIR="$d/tmp" exec "$SCRIVEL_BIN" - - /80 /TO LF /-EOF 2> "$d/records.log") |
  md5sum)"
want="$(yes "$record" | head -n "$records" | md5sum)"
[ "$got" = "$want" ] || fail "$megabytes MB of 'a' as records of 80: output differs ($(tail -2 "$d/records.log" | tr '\n' '|'))"
grep -q 'Done ' "$d/records.log" || fail "$megabytes MB of 'a': no Done line"
expect_empty_tmp "$d/tmp" "$megabytes MB of 'a'"

lines=$((megabytes * 1024 * 1024 / 16))
got="$(yes $'abc\tdef   xyz  ' | head -n "$lines" |
  (ulimit -v "$limit"; cd "$d" && TMPDIR="$d/tmp" exec "$SCRIVEL_BIN" - out.txt /TO LF /-EOF /Q > "$d/lines.log" 2>&1);
  echo $?)"
[ "$got" = 0 ] || fail "$megabytes MB of lines into a file: exit $got ($(tail -2 "$d/lines.log" | tr '\n' '|'))"
[ -f "$d/out.txt" ] && [ "$(md5sum < "$d/out.txt")" = "$(yes $'abc\tdef   xyz  ' | head -n "$lines" | expand | sed 's/ *$//' | md5sum)" ] ||
  fail "$megabytes MB of lines into a file: output differs"
expect_empty_tmp "$d/tmp" "$megabytes MB of lines"
rm -f "$d/out.txt"

# The peak memory of a stream does not grow with it: 1 MB and 100 times that.
peak() {  # peak MEGABYTES: the run's largest resident size in KB
  python3 - "$SCRIVEL_BIN" "$1" <<'PY'
import resource, subprocess, sys
binary, megabytes = sys.argv[1], int(sys.argv[2])
gen = subprocess.Popen("yes 'abc def ghi' | head -c %d" % (megabytes << 20), shell=True,
                       stdout=subprocess.PIPE)
code = subprocess.run([binary, "-", "-", "/TO", "LF", "/-EOF"], stdin=gen.stdout,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
gen.wait()
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if code == 0 else "exit %d" % code)
PY
}
small="$(peak 1)" large="$(peak $((megabytes / 2)))"
note "peak resident size: 1 MB stream $small KB, $((megabytes / 2)) MB stream $large KB"
case "$small$large" in
  *exit*) fail "peak memory runs failed: $small / $large" ;;
  *) [ "$large" -le $((small + 4096)) ] || fail "memory grows with the stream: $small KB for 1 MB, $large KB for $((megabytes / 2)) MB" ;;
esac

# ---------------------------------------------------------------- pipe or file
# The same bytes through a pipe and redirected from a file: the same output
# and exit code, and the same messages but for the size a pipe of more than
# 64 KB cannot show. The big file is converted ahead on worker threads when
# read as a file, line by line from the pipe.
d="$(fresh_dir table)"
python3 - "$d" <<'PY'
import os, random, sys
random.seed(6)
folder = sys.argv[1]
def put(name, data):
    open(os.path.join(folder, name + ".in"), "wb").write(data)
put("empty", b"")
put("no-line-end", b"just one line")
put("only-mark", b"\x1a")
put("mark-then-text", b"\x1a\r\nafter the mark\r\n")
for n in (11999, 12001, 23999, 24000, 24001):
    put("run-%d" % n, b"x" * n + b"\r\nnext\r\n")
    put("words-%d" % n, b" ".join([b"word"] * (n // 5 + 1))[:n] + b"\r\nnext\r\n")
for k in (5998, 5999, 6000):
    put("split-%d" % k, b"y" * k + b"\r\n" + b"z" * 50 + b"\r\r\nlast\r\n")
for size in (65536, 65537, 66000):
    put("sized-%d" % size, (b"a line\twith a tab  \r\n" * (size // 21 + 1))[:size])
put("binary", bytes(random.randrange(256) for _ in range(150000)))
line = b"  text\twith tabs\x08\x08and backspaces, a page\x0c and \xc4\xcd box  \r\n"
put("big", line * (9 * 1024 * 1024 // len(line)))
PY
opts=("" "/TO LF /-EOF" "/BINARY" "/80 /TO LF" "/TO 40 /ZAPNULL /Q"
      "/L$SOURCE_DIR/samples/visible.lkp" "/L$SOURCE_DIR/samples/utf8.lkp /TO LF /-EOF")
pairs=0
for input in "$d"/*.in; do
  name="$(basename "$input" .in)"
  size="$(stat -c %s "$input")"
  for i in "${!opts[@]}"; do
    # shellcheck disable=SC2086  # the options are words
    (cd "$d" && exec "$SCRIVEL_BIN" - - ${opts[$i]} < "$input" > "$d/file.out" 2> "$d/file.err"); file_rc=$?
    # shellcheck disable=SC2086
    (cd "$d" && cat "$input" | "$SCRIVEL_BIN" - - ${opts[$i]} > "$d/pipe.out" 2> "$d/pipe.err"); pipe_rc=$?
    what="$name with '${opts[$i]}'"
    [ "$file_rc" = "$pipe_rc" ] || fail "$what: exit $pipe_rc through a pipe, $file_rc from a file"
    cmp -s "$d/file.out" "$d/pipe.out" || fail "$what: the output through a pipe differs"
    if [ "$size" -gt 65536 ]; then
      sed -i -E 's/^(Input file:  -  .*)  Size: [0-9,]+ bytes$/\1/' "$d/file.err"
    fi
    sed -i -E 's/[0-9]{2}:[0-9]{2}:[0-9]{2}/TIME/g' "$d/file.err" "$d/pipe.err"
    cmp -s "$d/file.err" "$d/pipe.err" ||
      fail "$what: the messages through a pipe differ: $(diff "$d/file.err" "$d/pipe.err" | head -4 | tr '\n' '|')"
    pairs=$((pairs + 1))
  done
done
note "pipe or file: $pairs (input, options) pairs"

finish
