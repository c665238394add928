#!/usr/bin/env bash
# The Unix mode passes lines of any length whole: a 50 KB one-line JSON file
# still parses after the conversion, as dos2unix leaves it; a 100 MB single
# line streams through in bounded memory. Skipped without python3 or
# dos2unix.
source "$(dirname "$0")/shell_lib.sh"

command -v python3 >/dev/null && command -v dos2unix >/dev/null || {
  echo "python3 or dos2unix missing: skipped"
  exit 77
}
S=$SCRIVEL_BINARY
cd "$work" || exit 1
export SCRIVEL=/-I

# A sanitizer's shadow memory is no part of the program's: the bound on the
# peak is for a plain build.
peak_limit_kib=$((16 * 1024))
if grep -qaE '__(asan|tsan|msan)_init' "$S" 2>/dev/null; then
  peak_limit_kib=$((256 * 1024))
fi
export peak_limit_kib

# A one-line JSON file of 50 KB, blanks all through it, CR LF at its end.
python3 - <<'EOF'
import json
items = [{"name": "item %d" % i, "tags": ["a b", "c d"], "note": "x " * 8} for i in range(700)]
text = json.dumps(items)
assert len(text) > 50000
open("data.json", "w", newline="").write(text + "\r\n")
EOF
cp data.json ref.json
dos2unix -q ref.json
"$S" --unix data.json out.json 2>err.txt
[ $? -eq 0 ] || fail "the JSON file: exit status"
same_file "the JSON file as dos2unix makes it" ref.json out.json
python3 -c 'import json; json.load(open("out.json"))' || fail "the JSON file no longer parses"
[ ! -s err.txt ] || fail "the JSON file: $(cat err.txt)"

# A 100 MB line: whole, and the peak memory of the run under 16 MiB.
python3 - <<'EOF'
with open("long.txt", "wb") as f:
    piece = b"0123456789abcdef " * 4096
    for _ in range(100 * 1024 * 1024 // len(piece)):
        f.write(piece)
    f.write(b"\r\n")
EOF
python3 - "$S" <<'EOF' || fail "the 100 MB line"
import resource, subprocess, sys, os
status = subprocess.call([sys.argv[1], "--unix", "long.txt", "long.out"])
peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
size_in = os.path.getsize("long.txt")
size_out = os.path.getsize("long.out")
ok = status == 0 and size_out == size_in - 1 and peak_kib < int(os.environ["peak_limit_kib"])
with open("long.out", "rb") as f:
    f.seek(-2, os.SEEK_END)
    ok = ok and f.read() == b" \n"
print("exit %d, %d bytes out of %d, peak %d KiB" % (status, size_out, size_in, peak_kib))
sys.exit(0 if ok else 1)
EOF
[ "$(wc -l <long.out)" -eq 1 ] || fail "the 100 MB line is one line"

finish
