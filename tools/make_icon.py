#!/usr/bin/env python3
"""Draws the game's icon: the N of Nightledger in the game's own VGA 8x16
glyph, in the yellow-on-blue of its endings, with the black shadow of a
text-mode window.

The picture is a 16 x 16 grid of text-mode pixels, scaled without smoothing
to 16, 32, 48, 64, 128 and 256 pixels (PNG, hicolor theme), so it keeps the
hard square pixels of the screen.

Sources, read from the repository so the icon follows the game:
  display/glyphs.cpp       GLYPHS_8X16 (made by tools/make_glyphs.py from the
                           IBM VGA font of VileR's "Ultimate Oldschool PC Font
                           Pack", CC BY-SA 4.0; the icon is shared under it too)
  console/text_screen.cpp  TEXT_PALETTE, the 16 text colours

Needs only Python 3. Run from the repository root:
    python3 tools/make_icon.py [output folder]   (default: packaging/icons)
"""

import re
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 32, 48, 64, 128, 256)
GRID = 16
LETTERS = "N"
INK, PAPER, SHADOW = 14, 1, 0  # yellow, blue, black: text colour numbers
ICON_NAME = "nightledger.png"


def read_glyph_rows(source, code):
    """The sixteen row bytes of one glyph of GLYPHS_8X16."""
    table = source.split("GLYPHS_8X16[", 1)[1]
    pattern = re.compile(r"/\*\s*%d\s.*?\*/(.*)" % code)
    for line in table.splitlines():
        found = pattern.match(line.strip())
        if found:
            rows = [int(value, 16) for value in re.findall(r"G\((0x[0-9A-Fa-f]{2})\)", found.group(1))]
            if len(rows) != 16:
                sys.exit("glyph %d: %d rows, expected 16" % (code, len(rows)))
            return rows
    sys.exit("glyph %d not found in GLYPHS_8X16" % code)


def read_palette(source):
    body = re.search(r"TEXT_PALETTE\[16\]\s*=\s*\{(.*?)\};", source, re.S)
    if not body:
        sys.exit("TEXT_PALETTE not found")
    colours = [int(value, 16) for value in re.findall(r"0x([0-9A-Fa-f]{8})", body.group(1))]
    if len(colours) != 16:
        sys.exit("TEXT_PALETTE: %d colours, expected 16" % len(colours))
    return [((c >> 16) & 255, (c >> 8) & 255, c & 255) for c in colours]


def draw_grid(glyphs):
    """16 x 16 colour numbers: the letters side by side with their shadow one
    pixel down and right, the whole centred."""
    ink = set()
    for index, rows in enumerate(glyphs):
        for y, row in enumerate(rows):
            for x in range(8):
                if row & (0x80 >> x):
                    ink.add((index * 8 + x, y))
    shadow = {(x + 1, y + 1) for x, y in ink}
    drawn = ink | shadow
    left, right = min(x for x, _ in drawn), max(x for x, _ in drawn)
    top, bottom = min(y for _, y in drawn), max(y for _, y in drawn)
    if right - left + 1 > GRID or bottom - top + 1 > GRID:
        sys.exit("the letters do not fit in %d x %d" % (GRID, GRID))
    dx = (GRID - (right - left + 1)) // 2 - left
    dy = (GRID - (bottom - top + 1)) // 2 - top
    grid = [[PAPER] * GRID for _ in range(GRID)]
    for x, y in shadow:
        grid[y + dy][x + dx] = SHADOW
    for x, y in ink:
        grid[y + dy][x + dx] = INK
    return grid


def png_bytes(pixels):
    """An 8-bit RGB PNG of rows of (r, g, b), written the same way every time
    (no dates)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for rgb in row for v in rgb) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    root = Path(__file__).resolve().parent.parent
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else root / "packaging" / "icons"
    glyph_source = (root / "display" / "glyphs.cpp").read_text(encoding="utf-8")
    palette = read_palette((root / "console" / "text_screen.cpp").read_text(encoding="utf-8"))
    grid = draw_grid([read_glyph_rows(glyph_source, ord(letter)) for letter in LETTERS])
    for size in SIZES:
        scale = size // GRID
        pixels = [[palette[grid[y // scale][x // scale]] for x in range(size)] for y in range(size)]
        folder = output / "hicolor" / ("%dx%d" % (size, size)) / "apps"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / ICON_NAME).write_bytes(png_bytes(pixels))


if __name__ == "__main__":
    main()
