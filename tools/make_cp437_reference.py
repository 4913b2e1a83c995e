#!/usr/bin/env python3
"""Writes tests/unit/data/cp437_unicode.txt: code page 437 to Unicode, the
reference list the terminal's own table is tested against.

Two published tables, each for the codes it covers:
  - 0x20-0x7E and 0x80-0xFF: the Unicode Consortium's mapping file
    VENDORS/MICSFT/PC/CP437.TXT, as Python's standard "cp437" codec carries
    it (Lib/encodings/cp437.py is generated from that file; Debian ships it in
    libpython3.11-minimal). One code point per code.
  - 0x00-0x1F and 0x7F, which that file maps to control characters: the
    pictures the VGA ROM draws there, from the Linux console's screen font
    map for code page 437 (consoletrans/cp437.sfm of Debian's console-data
    1.12, GPL-2.0). It lists every code point the glyph stands for, its
    preferred one first; all are kept.

Usage: tools/make_cp437_reference.py [path to cp437.sfm or cp437.sfm.gz]
       (default /usr/share/consoletrans/cp437.sfm.gz; without console-data
       installed: apt-get download console-data && dpkg -x console-data_*.deb x)
"""
import codecs
import gzip
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "tests", "unit", "data", "cp437_unicode.txt")
PICTURE_CODES = list(range(0x00, 0x20)) + [0x7F]


def read_screen_font_map(path):
    opener = gzip.open if path.endswith(".gz") else open
    table = {}
    with opener(path, "rt", encoding="ascii") as lines:
        for line in lines:
            line = line.split("#", 1)[0].split()
            if len(line) < 2 or not line[0].startswith("0x"):
                continue
            table[int(line[0], 16)] = [int(word[2:], 16) for word in line[1:] if word.startswith("U+")]
    return table


def main():
    sfm = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/consoletrans/cp437.sfm.gz"
    pictures = read_screen_font_map(sfm)
    rows = []
    for code in range(256):
        if code in PICTURE_CODES:
            points = pictures[code]
        else:
            points = [ord(codecs.decode(bytes([code]), "cp437"))]
        rows.append("0x%02X %s" % (code, " ".join("U+%04X" % point for point in points)))
    with open(OUTPUT, "w", encoding="ascii") as out:
        out.write("# Code page 437 to Unicode: code, then the code points it stands for (preferred first).\n")
        out.write("# Made by tools/make_cp437_reference.py; 0x20-0x7E, 0x80-0xFF from the Unicode\n")
        out.write("# Consortium's CP437.TXT (via Python's cp437 codec), 0x00-0x1F and 0x7F from the\n")
        out.write("# Linux console's cp437.sfm (Debian console-data 1.12, GPL-2.0).\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
