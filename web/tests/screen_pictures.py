"""The host model's pictures of the PC's screen (show_pictures), and what the
PC's adapter shows for them pixel for pixel, drawn here with the font's
bitmaps and the PC's colours, for the tests to hold the page's screen and its
pixels against; and a reader of the PNG images they are compared in."""

import struct
import zlib

COLUMNS, ROWS = 80, 25
GLYPH_WIDTH, GLYPH_HEIGHT = 8, 16
WIDTH, HEIGHT = COLUMNS * GLYPH_WIDTH, ROWS * GLYPH_HEIGHT
# The PC's cursor: two lines of its cell, above the bottom one.
CURSOR_LINES = (13, 14)
# The PC's 16 text colours.
PC_COLOURS = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


class PictureError(Exception):
    pass


class Picture:
    """One screen the host's model drew: 80x25 cells (the code page 437 byte,
    then the attribute) and the cursor."""

    def __init__(self, path):
        data = path.read_bytes()
        if len(data) != COLUMNS * ROWS * 2 + 2:
            raise PictureError(f"{path}: {len(data)} bytes, not a picture")
        self.name = f"{path.parent.name}/{path.stem}"
        self.cells = data[:-2]
        self.cursor = [data[-2], data[-1]]

    def row_bytes(self, row):
        """A row's characters, the code page 437 bytes."""
        return bytes(self.cells[(row * COLUMNS + column) * 2] for column in range(COLUMNS))

    def differences(self, screen):
        """Where a screen ({columns, rows, cells, cursor}) shows something
        else, in words."""
        if [screen["columns"], screen["rows"]] != [COLUMNS, ROWS] or len(screen["cells"]) != len(self.cells):
            return [f"the screen is {screen['columns']}x{screen['rows']} with {len(screen['cells'])} bytes,"
                    f" not 80x25 with {len(self.cells)}"]
        found = []
        if screen["cursor"] != self.cursor:
            found.append(f"cursor at {screen['cursor']}, expected {self.cursor}")
        for cell in range(COLUMNS * ROWS):
            shown = screen["cells"][cell * 2:cell * 2 + 2]
            expected = self.cells[cell * 2:cell * 2 + 2]
            if shown != expected:
                found.append(f"row {cell // COLUMNS}, column {cell % COLUMNS}: character {shown[0]:#04x}"
                             f" attribute {shown[1]:#04x}, expected {expected[0]:#04x} {expected[1]:#04x}")
        return found

    def pixels(self, glyphs, cursor_lit):
        """The PC's 640x400 pixels of the picture, rows of (red, green, blue):
        each cell its glyph in its two colours, and the cursor's lines in the
        cell's foreground where it is lit."""
        rows = []
        for pixel_row in range(HEIGHT):
            row, line = divmod(pixel_row, GLYPH_HEIGHT)
            pixels = []
            for column in range(COLUMNS):
                character, attribute = self.cells[(row * COLUMNS + column) * 2:(row * COLUMNS + column) * 2 + 2]
                bits = glyphs[character * GLYPH_HEIGHT + line]
                if cursor_lit and [row, column] == self.cursor and line in CURSOR_LINES:
                    bits = 0xFF
                foreground, background = PC_COLOURS[attribute & 0x0F], PC_COLOURS[(attribute >> 4) & 0x07]
                pixels += [foreground if bits & (0x80 >> x) else background for x in range(GLYPH_WIDTH)]
            rows.append(pixels)
        return rows


def pixel_faults(shot, picture, glyphs):
    """What is wrong with a picture of the screen taken in screen pixels: it
    must show each of the PC's pixels as the block of screen pixels that fall
    in it (screen pixel x shows the PC's column x * 640 // width), exactly in
    its colour, with the cursor lit or not. The faults in words."""
    height, width = len(shot), len(shot[0])
    columns = [x * WIDTH // width for x in range(width)]
    rows = [y * HEIGHT // height for y in range(height)]
    faults = None
    for cursor_lit in (False, True):
        expected = picture.pixels(glyphs, cursor_lit)
        wrong = [(x, y) for y in range(height) for x in range(width) if shot[y][x] != expected[rows[y]][columns[x]]]
        if not wrong:
            return []
        if faults is None or len(wrong) < len(faults):
            faults = wrong
    cells = sorted({(rows[y] // GLYPH_HEIGHT, columns[x] // GLYPH_WIDTH) for x, y in faults})
    return [f"{len(faults)} screen pixels in {len(cells)} cells differ, first at x {faults[0][0]}, y {faults[0][1]};"
            f" cells (row, column) {cells[:12]}"]


def png_pixels(data):
    """The rows of an 8-bit RGB or RGBA PNG, or of one with a palette (1 to 8
    bits), each a list of (red, green, blue)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PictureError("not a PNG image")
    width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    chunks, palette, at = b"", None, 8
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        if name == b"IDAT":
            chunks += data[at + 8:at + 8 + length]
        elif name == b"PLTE":
            entries = data[at + 8:at + 8 + length]
            palette = [tuple(entries[i:i + 3]) for i in range(0, length, 3)]
        at += 12 + length
    if interlace or not ((kind in (2, 6) and depth == 8) or (kind == 3 and palette)):
        raise PictureError(f"a PNG image in a form this reader does not take ({depth} bits, colour type {kind})")
    samples = {2: 3, 6: 4, 3: 1}[kind]
    stride = (width * samples * depth + 7) // 8
    size = max(1, samples * depth // 8)
    raw = zlib.decompress(chunks)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind_of_filter, row = line[0], bytearray(line[1:])
        for x in range(stride):
            left = row[x - size] if x >= size else 0
            up = previous[x]
            up_left = previous[x - size] if x >= size else 0
            if kind_of_filter == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind_of_filter == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind_of_filter == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind_of_filter == 4:
                estimate = left + up - up_left
                nearest = min((abs(estimate - left), 0, left), (abs(estimate - up), 1, up),
                              (abs(estimate - up_left), 2, up_left))[2]
                row[x] = (row[x] + nearest) & 0xFF
        if kind == 3:
            per_byte = 8 // depth
            indices = [(row[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                       for x in range(width)]
            rows.append([palette[index] for index in indices])
        else:
            rows.append([tuple(row[x:x + 3]) for x in range(0, stride, samples)])
        previous = row
    return rows
