#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes cp932-reference.txt, code page 932 as Windows reads and writes it, for
# tst_codepage932. Reading is Python's cp932 codec, which follows Microsoft's table. Writing is
# Microsoft's choice among the byte pairs that read as the same character, where Python's
# encoder differs: a JIS X 0208 row first, then NEC's row 13, then IBM's extensions (FA-FC),
# and NEC's copy of IBM's extensions (ED-EE) only when nothing else reads as it.
# Usage: tests/core/cp932-reference.py > tests/core/cp932-reference.txt
#        tests/core/cp932-reference.py --row 87   (one lead byte's row, as the test prints ours)
import hashlib
import sys

LEADS = [b for b in range(0x81, 0xFD) if b <= 0x9F or b >= 0xE0]
TRAILS = [b for b in range(0x40, 0xFD) if b != 0x7F]


def read(data):
    try:
        text = data.decode("cp932")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def row_text(lead):
    """The row as the test spells it: each trail byte that reads, with its character."""
    return "".join(
        "%02X %04X\n" % (trail, read(bytes([lead, trail])))
        for trail in TRAILS
        if read(bytes([lead, trail])) is not None
    )


def preference(data):
    lead = data[0]
    if len(data) == 1:
        return 0
    if lead == 0x87:
        return 2
    if 0xFA <= lead <= 0xFC:
        return 3
    if 0xED <= lead <= 0xEE:
        return 4
    return 1


def runs(pairs):
    """[(first key, first value, count)] for keys and values that go up by one together."""
    out = []
    for key, value in pairs:
        if out and out[-1][0] + out[-1][2] == key and out[-1][1] + out[-1][2] == value:
            out[-1][2] += 1
        else:
            out.append([key, value, 1])
    return out


def main():
    if sys.argv[1:2] == ["--row"]:
        sys.stdout.write(row_text(int(sys.argv[2], 16)))
        return
    print("# Code page 932 as Windows reads and writes it; made by cp932-reference.py.")
    print("# byte FIRST COUNT CHAR: COUNT bytes alone from FIRST read as CHAR and on.")
    print("# row LEAD COUNT SHA1: COUNT pairs with LEAD read; SHA-1 (first 16 digits) of the")
    print("#   row's text, one line per pair that reads: the trail byte and the character, as")
    print("#   cp932-reference.py --row LEAD prints it. Pairs not in a row do not read.")
    print("# writes FIRST COUNT AS: COUNT pairs from FIRST are written as the pairs from AS;")
    print("#   every other character that reads is written as the bytes it is read from.")
    singles = [(b, read(bytes([b]))) for b in range(256) if b not in LEADS]
    for first, char, count in runs([(b, c) for b, c in singles if c is not None]):
        print("byte %02X %d %04X" % (first, count, char))
    for lead in LEADS:
        text = row_text(lead)
        digest = hashlib.sha1(text.encode("ascii")).hexdigest()[:16]
        print("row %02X %d %s" % (lead, text.count("\n"), digest))
    # Every byte sequence that reads, by the character it reads as.
    readers = {}
    for b, c in singles:
        if c is not None:
            readers.setdefault(c, []).append(bytes([b]))
    for lead in LEADS:
        for trail in TRAILS:
            c = read(bytes([lead, trail]))
            if c is not None:
                readers.setdefault(c, []).append(bytes([lead, trail]))
    moved = []
    for sequences in readers.values():
        chosen = min(sequences, key=lambda s: (preference(s), s))
        moved += [(s, chosen) for s in sequences if s != chosen]
    # Counted over valid trail bytes, so that a run may cross 0x7F.
    index = {(lead, trail): i for i, (lead, trail) in
             enumerate((l, t) for l in LEADS for t in TRAILS)}
    pair = {i: key for key, i in index.items()}
    numbered = sorted((index[tuple(s)], index[tuple(c)]) for s, c in moved)
    for first, chosen, count in runs(numbered):
        print("writes %02X%02X %d %02X%02X" % (*pair[first], count, *pair[chosen]))


main()
