#!/usr/bin/env bash
# Many files into a folder, where the next inputs are opened (and read into
# the cache) ahead of their turn: a file changed through a shared writable
# memory map after that keeps its length and its times; another one grows
# (appended to), its length and times changing. Its output must hold what
# the file held at its turn, never the bytes or the length seen ahead.
#
# The moment is made certain: the run's messages go to a pipe of one page
# that nobody reads, so the main thread stops at a message of an early file
# while the thread ahead goes on. Once a later file and the one after it
# are open in the run (the thread ahead has passed it), the later file is
# changed through a map made before the run began (its page is dirty and
# writable already, so the change moves no time) or appended to, and the
# pipe is drained.
source "$(dirname "$0")/fault_lib.sh"

command -v python3 > /dev/null || { echo "python3 is missing"; exit 77; }
# Inputs are read ahead only where the file system's times tell changes.
case "$(stat -f -c %T "$WORK")" in
  ext2/ext3 | xfs | btrfs | tmpfs) ;;
  *) echo "no read-ahead on $(stat -f -c %T "$WORK")"; exit 77 ;;
esac

# The two contents, of the same length (a change that keeps the size), and
# what each becomes.
REF="$WORK/ref"; mkdir -p "$REF/in" "$REF/out"
for kind in old NEW; do
  for ((i = 0; i < 40; i++)); do printf '%s line %03d\tafter a tab   \n' "$kind" "$i"; done \
    > "$REF/in/$kind.txt"
done
{ cat "$REF/in/old.txt"; printf 'grown line %03d\tafter a tab   \n' 1 2 3; } > "$REF/in/grown.txt"
"$SCRIVEL_BIN" "$(dos "$REF/in")\\*.txt" "$(dos "$REF/out")" /Q /-I > "$WORK/ref.log" 2>&1 ||
  { fail "the reference run failed: $(tail -2 "$WORK/ref.log" | tr '\n' '|')"; finish; }

TRIALS=3
for ((t = 0; t < TRIALS + 1; t++)); do
  # The last trial grows the file instead.
  change=map expected=NEW
  if [ "$t" -eq "$TRIALS" ]; then change=grow expected=grown; fi
  dir="$(fresh_dir maps)"
  mkdir -p "$dir/in" "$dir/out"
  result="$(python3 - "$SCRIVEL_BIN" "$dir" "$REF/in" "$change" <<'PY'
import fcntl, mmap, os, re, subprocess, sys, time

binary, d, ref, change = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
COUNT = 400
OLD = open(os.path.join(ref, "old.txt"), "rb").read()
NEW = open(os.path.join(ref, "NEW.txt"), "rb").read()
GROWN = open(os.path.join(ref, "grown.txt"), "rb").read()
names = ["F%03d.TXT" % i for i in range(COUNT)]
maps = []
for n in names:
    with open(os.path.join(d, "in", n), "wb") as f:
        f.write(OLD)
for n in names:
    f = open(os.path.join(d, "in", n), "r+b")
    m = mmap.mmap(f.fileno(), 0)
    m[0:1] = m[0:1]  # the page is dirty and writable from now on
    maps.append((f, m))
time.sleep(0.02)  # past the clock tick of the last change (times only)

r, w = os.pipe()
fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: one page
run = subprocess.Popen([binary, "in\\*.txt", "out", "/OVERWRITE", "/-I"], cwd=d,
                       stdin=subprocess.DEVNULL, stdout=w, stderr=subprocess.STDOUT)
os.close(w)

def open_inputs():
    found = set()
    fds = "/proc/%d/fd" % run.pid
    try:
        for fd in os.listdir(fds):
            try:
                target = os.readlink(os.path.join(fds, fd))
            except OSError:
                continue
            hit = re.search(r"/in/F(\d{3})\.TXT$", target)
            if hit:
                found.add(int(hit.group(1)))
    except OSError:
        pass
    return found

def main_thread_writes():
    try:
        with open("/proc/%d/syscall" % run.pid) as f:
            return f.read().split()[:2] == ["1", "0x1"]
    except OSError:
        return False

def pipe_full():
    buf = bytearray(4)
    fcntl.ioctl(r, 0x541B, buf)  # FIONREAD
    return int.from_bytes(buf, "little") >= 4096

deadline = time.time() + 60
target = None
while time.time() < deadline and run.poll() is None:
    # The pipe is full and the main thread is in its write: held there.
    if pipe_full() and main_thread_writes():
        opened = open_inputs()
        if opened:
            first = min(opened)
            # Two past the lowest open one: past the main thread's own input.
            k = first + 2
            if k in opened and k + 1 in opened:
                target = k
                break
    time.sleep(0.01)
if target is None:
    run.kill()
    print("NOHOLD")
    sys.exit(0)
if change == "grow":
    with open(os.path.join(d, "in", names[target]), "ab") as f:
        f.write(GROWN[len(OLD):])
else:
    maps[target][1][:] = NEW  # same size, no time moves
out = b""
while True:
    chunk = os.read(r, 65536)
    if not chunk:
        break
    out += chunk
code = run.wait()
print("%d %s %d" % (target, names[target], code))
PY
)"
  case "$result" in
    NOHOLD) fail "trial $t: the run never held with a later file opened ahead"; continue ;;
  esac
  read -r target name code <<<"$result"
  [ "$code" = 0 ] || fail "trial $t: the run ended with $code"
  expect_same "$dir/out/$name" "$REF/out/$expected.txt" "trial $t: $name changed ($change) while opened ahead"
  for f in "$dir"/out/F*.TXT; do
    [ "$(basename "$f")" = "$name" ] && continue
    expect_same "$f" "$REF/out/old.txt" "trial $t: $(basename "$f")"
  done
  [ "$(ls "$dir/out" | wc -l)" -eq 400 ] || fail "trial $t: $(ls "$dir/out" | wc -l) outputs, not 400"
  note "trial $t: $name changed ($change) while opened ahead; exit $code"
  rm -rf "$dir"
done
finish
