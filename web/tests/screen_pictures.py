"""The host model's pictures of the PC's screen (show_pictures), and what the
PC's adapter shows for them pixel for pixel, drawn here with the font's
bitmaps and the PC's colours, for the tests to hold the page's screen and its
pixels (engines.Picture, rows of red, green and blue bytes) against."""

COLUMNS, ROWS = 80, 25
GLYPH_WIDTH, GLYPH_HEIGHT = 8, 16
WIDTH, HEIGHT = COLUMNS * GLYPH_WIDTH, ROWS * GLYPH_HEIGHT
# The PC's cursor: two lines of its cell, above the bottom one.
CURSOR_LINES = (13, 14)
# The PC's 16 text colours, as a pixel's bytes.
PC_COLOURS = [bytes.fromhex(colour) for colour in (
    "000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
    "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff")]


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
        """The PC's 640x400 pixels of the picture, rows of 640 pixels of three
        bytes (red, green, blue): each cell its glyph in its two colours, and
        the cursor's lines in the cell's foreground where it is lit."""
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

    def shown_at(self, glyphs, cursor_lit, width, height):
        """The picture shown in width x height screen pixels, as rows of bytes:
        each screen pixel the PC's pixel it falls in (screen pixel x shows the
        PC's column x * 640 // width, y its row y * 400 // height)."""
        pixels = self.pixels(glyphs, cursor_lit)
        columns = [x * WIDTH // width for x in range(width)]
        rows = {}
        for y in range(height):
            pixel_row = y * HEIGHT // height
            if pixel_row not in rows:
                rows[pixel_row] = b"".join(pixels[pixel_row][column] for column in columns)
        return [rows[y * HEIGHT // height] for y in range(height)]


def pixel_faults(shot, picture, glyphs, width=None, height=None):
    """What is wrong with a picture of the screen taken in screen pixels (an
    engines.Picture), the top left of one width x height (the shot's size if
    not given): it must show each of the PC's pixels as the block of screen
    pixels that fall in it, exactly in its colour, with the cursor lit or
    not. The faults in words."""
    width, height = width or shot.width, height or shot.height
    faults = None
    for cursor_lit in (False, True):
        expected = [row[:3 * shot.width] for row in picture.shown_at(glyphs, cursor_lit, width, height)[:shot.height]]
        wrong = [(x, y) for y in range(shot.height) if shot.rows[y] != expected[y]
                 for x in range(shot.width) if shot.rows[y][3 * x:3 * x + 3] != expected[y][3 * x:3 * x + 3]]
        if not wrong:
            return []
        if faults is None or len(wrong) < len(faults):
            faults = wrong
    cells = sorted({(y * HEIGHT // height // GLYPH_HEIGHT, x * WIDTH // width // GLYPH_WIDTH) for x, y in faults})
    return [f"{len(faults)} screen pixels in {len(cells)} cells differ, first at x {faults[0][0]}, y {faults[0][1]};"
            f" cells (row, column) {cells[:12]}"]
