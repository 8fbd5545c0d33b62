#!/usr/bin/python3
"""Turns a PC console font (PSF, 8x16) into the web font the page draws text
in: each lit pixel a square, the squares of a row merged into runs and runs
alike in the rows below into one rectangle, so that block and line glyphs
meet their neighbours' without seams. The font's em is the cell's 16 pixels
and its advance 8: at a font size of 16 x n pixels each pixel is n x n.

    glyph_font.py --psf FILE.psf.gz [--psf ANOTHER.psf.gz] --code-page console/cp437.h --output FILE.ttf
                  --bitmaps FILE

The bitmaps file holds the glyph of each code page 437 byte in its order, 16
bytes each (a row a byte, the leftmost pixel the top bit): what the page's
tests compare the screen with.

Each character comes from the first console font that has it (fonts of one
design for different languages complete each other), or else from the glyph
of a character the PC shows alike (ALIKE). Every character of code page 437
must be found; the build stops with the missing ones otherwise. Needs fontTools
(Debian's python3-fonttools)."""

import argparse
import gzip
import pathlib
import re
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "PC Glyphs"
WIDTH, HEIGHT = 8, 16
# Font units per pixel: the em is the cell's height.
UNIT = 64
# Of the cell's 16 rows, those below the baseline.
DESCENT_ROWS = 4
# Characters the PC shows with one glyph: the pointers at 0x10 and 0x11 are
# the triangles that console fonts name otherwise.
ALIKE = {0x25BA: 0x25B6, 0x25C4: 0x25C0}


def read_psf(path):
    """The console font's glyphs (rows of bits, one byte a row) and the
    characters each shows."""
    data = gzip.decompress(path.read_bytes()) if path.suffix == ".gz" else path.read_bytes()
    if data[:2] == b"\x36\x04":
        mode, size = data[2], data[3]
        count = 512 if mode & 1 else 256
        offset, width, height, has_table = 4, 8, size, bool(mode & 6)
        table = data[offset + count * size:]
        glyph_size = size
        entries = unicode_entries_psf1(table, count) if has_table else None
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, offset, flags, count, glyph_size, height, width = struct.unpack("<7I", data[4:32])
        table = data[offset + count * glyph_size:]
        entries = unicode_entries_psf2(table, count) if flags & 1 else None
    else:
        raise SystemExit(f"glyph_font: {path} is not a PSF font")
    if (width, height) != (WIDTH, HEIGHT) or entries is None:
        raise SystemExit(f"glyph_font: {path} is {width}x{height} or has no Unicode table; 8x16 with one is needed")
    glyphs = [data[offset + index * glyph_size:offset + (index + 1) * glyph_size] for index in range(count)]
    return glyphs, entries


def unicode_entries_psf1(table, count):
    entries = []
    values = struct.unpack(f"<{len(table) // 2}H", table[:len(table) // 2 * 2])
    current, in_sequence = [], False
    for value in values:
        if value == 0xFFFF:
            entries.append(current)
            current, in_sequence = [], False
            if len(entries) == count:
                break
        elif value == 0xFFFE:
            in_sequence = True
        elif not in_sequence:
            current.append(value)
    return entries


def unicode_entries_psf2(table, count):
    entries = []
    for entry in table.split(b"\xff")[:count]:
        # Sequences of several characters (after 0xFE) show no single one.
        entries.append([ord(character) for character in entry.split(b"\xfe")[0].decode("utf-8")])
    return entries


def code_page(header):
    """The 256 characters the page's text screen shows, from the C++ table."""
    points = [int(value, 16) for value in re.findall(r"\{0x([0-9A-Fa-f]+), \"", header.read_text())]
    if len(points) != 256:
        raise SystemExit(f"glyph_font: {header} gives {len(points)} characters, not 256")
    return points


def rectangles(rows):
    """The lit pixels of a glyph as rectangles (x, y, width, height), y down."""
    open_runs, done = {}, []
    for y, bits in enumerate(rows):
        runs, x = [], 0
        while x < WIDTH:
            if bits & (0x80 >> x):
                start = x
                while x < WIDTH and bits & (0x80 >> x):
                    x += 1
                runs.append((start, x - start))
            else:
                x += 1
        still_open = {}
        for run in runs:
            top = open_runs.pop(run, y)
            still_open[run] = top
        for (start, length), top in open_runs.items():
            done.append((start, top, length, y - top))
        open_runs = still_open
    for (start, length), top in open_runs.items():
        done.append((start, top, length, len(rows) - top))
    return done


def glyph_outline(rows):
    pen = TTGlyphPen(None)
    for x, y, width, height in rectangles(rows):
        left, right = x * UNIT, (x + width) * UNIT
        top, bottom = (HEIGHT - DESCENT_ROWS - y) * UNIT, (HEIGHT - DESCENT_ROWS - y - height) * UNIT
        # Clockwise, as TrueType fills.
        pen.moveTo((left, bottom))
        pen.lineTo((left, top))
        pen.lineTo((right, top))
        pen.lineTo((right, bottom))
        pen.closePath()
    return pen.glyph()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--psf", type=pathlib.Path, action="append", required=True)
    parser.add_argument("--code-page", type=pathlib.Path, required=True)
    parser.add_argument("--output", type=pathlib.Path, required=True)
    parser.add_argument("--bitmaps", type=pathlib.Path, required=True)
    arguments = parser.parse_args()

    glyph_of = {}
    for path in arguments.psf:
        glyphs, entries = read_psf(path)
        for index, characters in enumerate(entries):
            for character in characters:
                glyph_of.setdefault(character, glyphs[index])
    for point, alike in ALIKE.items():
        if point not in glyph_of and alike in glyph_of:
            glyph_of[point] = glyph_of[alike]
    characters = code_page(arguments.code_page)
    wanted = sorted(set(characters))
    missing = [f"U+{point:04X}" for point in wanted if point not in glyph_of]
    if missing:
        raise SystemExit(f"glyph_font: the console fonts lack {len(missing)} characters of code page 437: "
                         + " ".join(missing))

    names = [".notdef"] + [f"u{point:04X}" for point in wanted]
    outlines = {".notdef": glyph_outline([0] * HEIGHT)}
    for point in wanted:
        outlines[f"u{point:04X}"] = glyph_outline(glyph_of[point])
    advance = WIDTH * UNIT
    builder = FontBuilder(HEIGHT * UNIT, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({point: f"u{point:04X}" for point in wanted})
    builder.setupGlyf(outlines)
    # A glyph's left side bearing is where its outline starts: a renderer
    # places the outline by it.
    glyf = builder.font["glyf"]
    builder.setupHorizontalMetrics({name: (advance, getattr(glyf[name], "xMin", 0)) for name in names})
    ascent, descent = (HEIGHT - DESCENT_ROWS) * UNIT, DESCENT_ROWS * UNIT
    builder.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    builder.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                     usWinAscent=ascent, usWinDescent=descent, fsSelection=0x40)
    builder.setupPost(isFixedPitch=1)
    builder.save(str(arguments.output))
    arguments.bitmaps.write_bytes(b"".join(glyph_of[point] for point in characters))
    print(f"glyph_font: {arguments.output}: {len(wanted)} characters from"
          f" {', '.join(path.name for path in arguments.psf)},"
          f" {arguments.output.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
