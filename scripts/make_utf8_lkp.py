#!/usr/bin/env python3
"""Writes samples/utf8.lkp: code page 850 text to UTF-8 in one scrivel run.

scrivel first translates every byte through its one-for-one table, then
applies the multi-character entries one after another, and each entry also
rewrites the bytes that earlier entries inserted. A byte that an entry
writes must therefore never be the key of a later entry. Every byte above
127 is both a character of the input and, for many of them, a byte of some
UTF-8 form, so the table first moves the input characters to other byte
values (one-for-one statements) and orders the entries so that each one
writes only bytes whose own entries already ran.

That needs one byte value that holds no input character to start from: the
soft hyphen (code 240) is deleted, which empties its byte value first.
"""
import sys

SOFT_HYPHEN = 0xF0
START = 0xC3  # the first byte value emptied: the lead byte of most letters

utf8 = {b: bytes([b]).decode("cp850").encode("utf-8") for b in range(128, 256)}


def solve():
    label = {SOFT_HYPHEN: START}
    order = [SOFT_HYPHEN]
    done = {START}
    free = set(range(128, 256)) - {START}
    remaining = [b for b in range(128, 256) if b != SOFT_HYPHEN]
    while remaining:
        pick = None
        for c in remaining:
            need = set(utf8[c]) - done
            if not need:
                wanted = [c] if c in free else []
                # a byte value no remaining character writes, else any
                wanted += [v for v in sorted(free)
                           if not any(v in utf8[x] for x in remaining)]
                pick = (c, (wanted or sorted(free))[0])
                break
            if len(need) == 1 and next(iter(need)) in free and pick is None:
                pick = (c, next(iter(need)))
        if pick is None:
            sys.exit("no order found")
        c, v = pick
        label[c] = v
        order.append(c)
        done.add(v)
        free.discard(v)
        remaining.remove(c)
    return label, order


def apply(label, order, text):
    """What scrivel makes of text: one-for-one first, then each entry."""
    out = bytes(label.get(b, b) for b in text)
    for c in order:
        value = b"" if c == SOFT_HYPHEN else utf8[c]
        out = out.replace(bytes([label[c]]), value)
    return out


def main():
    label, order = solve()
    every = bytes(range(256))
    expected = b"".join(bytes([b]) if b < 128 else
                        (b"" if b == SOFT_HYPHEN else utf8[b]) for b in every)
    assert apply(label, order, every) == expected
    lines = [
        "; utf8.lkp - code page 850 text to UTF-8 in one run.",
        ";",
        ";   scrivel dos.txt unix.txt /TO LF /-EOF /Lutf8.lkp",
        ";",
        "; Every byte above 127 becomes the UTF-8 form of its code page 850",
        "; character (\\130 = e acute becomes &HC3A9), except the soft hyphen",
        "; (\\240), which is deleted. Bytes below 128 stay as they are.",
        ";",
        "; The multi-character entries below are applied one after another, and",
        "; each one also rewrites what the earlier ones wrote. So that no byte of",
        "; a UTF-8 form is rewritten again, the one-for-one statements first move",
        "; the characters to other byte values, and the entries run in an order",
        "; where each writes only bytes whose own entries already ran. Deleting",
        "; the soft hyphen is what frees the first byte value; without it no such",
        "; order exists. The right-hand comment names the character each line",
        "; is about. Made by scripts/make_utf8_lkp.py; edit that, not this.",
        "",
        "[SCRIVEL]",
        "; Moves: input character = the byte value it is carried in.",
    ]
    for c in range(128, 256):
        if label[c] != c:
            lines.append("\\%03d = \\%03d   /* U+%04X */" % (c, label[c], ord(bytes([c]).decode("cp850"))))
    lines.append("; Entries, in the order they must run.")
    for c in order:
        ch = ord(bytes([c]).decode("cp850"))
        value = "NONE" if c == SOFT_HYPHEN else "&H" + utf8[c].hex().upper()
        lines.append("\\%03d = %s   /* \\%03d U+%04X */" % (label[c], value, c, ch))
    sys.stdout.write("\n".join(lines) + "\n")


main()
