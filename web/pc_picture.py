"""Draws a picture of the PC's 80x25 colour text screen as its adapter draws
it: each cell its 8x16 glyph in the cell's two colours, 640x400 pixels, into
a PNG of the PC's 16 colours. The picture is one show_pictures writes (80x25
cells row by row, the code page 437 byte then the attribute, then the
cursor's row and column). The glyphs are those pc_glyphs.py takes from the
console fonts; the palette is read from the program's own table."""

import re
import struct
import zlib

COLUMNS, ROWS = 80, 25
GLYPH_WIDTH, GLYPH_HEIGHT = 8, 16
WIDTH, HEIGHT = COLUMNS * GLYPH_WIDTH, ROWS * GLYPH_HEIGHT


def read_palette(header):
    """The PC's 16 colours, (red, green, blue) each, from the C++ table."""
    colours = [tuple(int(value, 16) for value in row) for row in
               re.findall(r'\{"[a-z ]+", 0x([0-9A-Fa-f]{2}), 0x([0-9A-Fa-f]{2}), 0x([0-9A-Fa-f]{2})\}',
                          header.read_text())]
    if len(colours) != 16:
        raise SystemExit(f"pc_picture: {header} gives {len(colours)} colours, not 16")
    return colours


def read_cells(picture):
    """The (character, attribute) of each cell of a picture, row by row."""
    data = picture.read_bytes()
    if len(data) != COLUMNS * ROWS * 2 + 2:
        raise SystemExit(f"pc_picture: {picture} holds {len(data)} bytes, not a picture")
    return [(data[i], data[i + 1]) for i in range(0, COLUMNS * ROWS * 2, 2)]


def colour_indices(cells, glyphs):
    """Each pixel's colour number (0-15), rows of 640 top to bottom: the
    glyph's lit pixels in the foreground, the others in the background."""
    rows = []
    for row in range(ROWS):
        for line in range(GLYPH_HEIGHT):
            pixels = bytearray()
            for character, attribute in cells[row * COLUMNS:(row + 1) * COLUMNS]:
                bits = glyphs[character * GLYPH_HEIGHT + line]
                foreground, background = attribute & 0x0F, (attribute >> 4) & 0x07
                pixels += bytes(foreground if bits & (0x80 >> x) else background for x in range(GLYPH_WIDTH))
            rows.append(bytes(pixels))
    return rows


def png(rows, palette):
    """A PNG of 4-bit colour numbers into the palette."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(row[x] << 4 | row[x + 1] for x in range(0, len(row), 2)) for row in rows)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 4, 3, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"PLTE", b"".join(bytes(colour) for colour in palette))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def draw(picture, glyphs, palette):
    """The picture's PNG."""
    return png(colour_indices(read_cells(picture), glyphs), palette)

