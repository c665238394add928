#!/usr/bin/env python3
"""Test data for bench/run.

  make_data.py text PATH MEGABYTES   a DOS text: CR LF lines of varied length,
                                     indents by tabs, trailing blanks, blank
                                     lines, accented letters (code page 850)
                                     and box-drawing frames
  make_data.py short PATH MEGABYTES  a DOS text of 10-byte lines (8 characters
                                     and CR LF)
  make_data.py files DIR COUNT       COUNT small DOS texts of 200 B to 3 KB,
                                     named F000000.TXT and on

Every file is written in large writes (1 MiB, a small file in one): the
page cache then holds it as a file copied by a program would, and reading
it back runs at the speed it has for such files.
"""
import os
import random
import sys

WORDS = ("the of and to in is that for it as was with be by on not he this are or "
         "his from at which but have an they you were her she there one all we "
         "their can has been if more when will would who so no file line record "
         "value index buffer program routine error status table report output "
         "input screen column printer".split())
ACCENTED = [bytes([c]) for c in (0x82, 0x85, 0x8A, 0x94, 0x81, 0x87, 0xA4, 0xE1)]
BOX = bytes([0xC4]), bytes([0xB3]), bytes([0xDA]), bytes([0xBF]), bytes([0xC0]), bytes([0xD9])


def prose_line(rng):
    n = rng.randint(3, 14)
    words = []
    for _ in range(n):
        w = rng.choice(WORDS).encode()
        if rng.random() < 0.03:
            w = w + rng.choice(ACCENTED)
        words.append(w)
    line = b" ".join(words)
    if rng.random() < 0.25:
        line = b"\t" * rng.randint(1, 3) + line
    if rng.random() < 0.15:
        line = line + b" " * rng.randint(1, 6)
    return line


def box_lines(rng):
    width = rng.randint(20, 60)
    h, v, tl, tr, bl, br = BOX
    out = [tl + h * width + tr]
    for _ in range(rng.randint(1, 4)):
        text = prose_line(rng).replace(b"\t", b"")[:width]
        out.append(v + text.ljust(width) + v)
    out.append(bl + h * width + br)
    return out


def line_pool(rng, size):
    pool = []
    while len(pool) < size:
        r = rng.random()
        if r < 0.08:
            pool.append(b"")
        elif r < 0.11:
            pool.extend(box_lines(rng))
        else:
            pool.append(prose_line(rng))
    return pool


PIECE = 1 << 20


class PieceWriter:
    """Collects bytes and writes them to the file in pieces of 1 MiB."""

    def __init__(self, f):
        self.f = f
        self.pending = bytearray()

    def write(self, data):
        self.pending += data
        while len(self.pending) >= PIECE:
            self.f.write(self.pending[:PIECE])
            del self.pending[:PIECE]

    def close(self):
        if self.pending:
            self.f.write(self.pending)
        self.pending = bytearray()


def write_text(path, megabytes):
    rng = random.Random(13)
    pool = line_pool(rng, 50000)
    chunk = b"\r\n".join(pool) + b"\r\n"
    target = int(megabytes * 1024 * 1024)
    with open(path, "wb", buffering=0) as raw:
        f = PieceWriter(raw)
        written = 0
        while written < target:
            # Shuffled copies of the pool, so no two megabytes are alike.
            rng.shuffle(pool)
            chunk = b"\r\n".join(pool) + b"\r\n"
            part = chunk[: target - written]
            cut = part.rfind(b"\r\n")
            if written + len(chunk) > target and cut >= 0:
                part = part[: cut + 2]
                if not part:
                    break
            f.write(part)
            written += len(part)
            if len(part) < len(chunk):
                break
        f.close()


def write_short(path, megabytes):
    lines = b"".join(b"%08d\r\n" % (i % 100000000) for i in range(PIECE // 10 + 1))
    target = int(megabytes * 1024 * 1024) // 10 * 10
    with open(path, "wb", buffering=0) as raw:
        f = PieceWriter(raw)
        written = 0
        while written < target:
            part = lines[: min(len(lines) // 10 * 10, target - written)]
            f.write(part)
            written += len(part)
        f.close()


def write_files(directory, count):
    rng = random.Random(7)
    pool = line_pool(rng, 4000)
    os.makedirs(directory, exist_ok=True)
    for i in range(count):
        size = rng.randint(200, 3000)
        lines, n = [], 0
        while n < size:
            line = rng.choice(pool)
            lines.append(line)
            n += len(line) + 2
        with open(os.path.join(directory, "F%06d.TXT" % i), "wb", buffering=0) as f:
            f.write(b"\r\n".join(lines) + b"\r\n")


if __name__ == "__main__":
    kind, where, amount = sys.argv[1], sys.argv[2], sys.argv[3]
    if kind == "text":
        write_text(where, float(amount))
    elif kind == "short":
        write_short(where, float(amount))
    elif kind == "files":
        write_files(where, int(amount))
    else:
        sys.exit("usage: make_data.py text PATH MB | short PATH MB | files DIR COUNT")
