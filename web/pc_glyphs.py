#!/usr/bin/env python3
"""Takes the PC's 8x16 glyphs from console fonts (PSF) for the page and its
pictures: the glyph of each code page 437 byte in its order, 16 bytes each (a
row a byte, the leftmost pixel the top bit).

    pc_glyphs.py --psf FILE.psf.gz [--psf ANOTHER.psf.gz] --code-page console/cp437.h --output FILE

Each character comes from the first console font that has it (fonts of one
design for different languages complete each other), or else from the glyph
of a character the PC shows alike (ALIKE). Every character of code page 437
must be found; the build stops with the missing ones otherwise."""

import argparse
import gzip
import pathlib
import re
import struct
import sys

WIDTH, HEIGHT = 8, 16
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
        raise SystemExit(f"pc_glyphs: {path} is not a PSF font")
    if (width, height) != (WIDTH, HEIGHT) or entries is None:
        raise SystemExit(f"pc_glyphs: {path} is {width}x{height} or has no Unicode table; 8x16 with one is needed")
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
        raise SystemExit(f"pc_glyphs: {header} gives {len(points)} characters, not 256")
    return points


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--psf", type=pathlib.Path, action="append", required=True)
    parser.add_argument("--code-page", type=pathlib.Path, required=True)
    parser.add_argument("--output", type=pathlib.Path, required=True)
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
        raise SystemExit(f"pc_glyphs: the console fonts lack {len(missing)} characters of code page 437: "
                         + " ".join(missing))

    arguments.output.write_bytes(b"".join(glyph_of[point] for point in characters))
    print(f"pc_glyphs: {arguments.output}: {len(characters)} glyphs from"
          f" {', '.join(path.name for path in arguments.psf)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
