"""Writes an animated GIF (GIF89a) of pictures of colour numbers into one
palette of 16 colours, looping. Each frame after the first is only the
rectangle that changed since the one before, laid over it. (Leaving the
rectangle's unchanged pixels transparent makes a screen of text that moved
up a row larger in LZW, not smaller.) The same frames give the same bytes."""

import struct

# 16 colours: four bits a pixel, the smallest code size LZW takes for them.
COLOUR_BITS = 4
LARGEST_CODE = 4095
# The frame stays as it is under the next one (disposal method 1).
KEEP = 1 << 2


def lzw(pixels):
    """The GIF LZW codes of a frame's colour numbers, packed into bytes."""
    clear = 1 << COLOUR_BITS
    end = clear + 1
    out = bytearray()
    bits = 0
    count = 0
    width = COLOUR_BITS + 1

    def put(code):
        nonlocal bits, count
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8

    put(clear)
    table = {}
    next_code = end + 1
    prefix = pixels[0]
    for pixel in pixels[1:]:
        key = prefix << 8 | pixel
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        put(prefix)
        table[key] = next_code
        # A decoder makes this code only as it reads the next one, and reads
        # that one a bit wider where this code needs the bit.
        if next_code == 1 << width:
            width += 1
        next_code += 1
        if next_code > LARGEST_CODE:
            put(clear)
            table.clear()
            width = COLOUR_BITS + 1
            next_code = end + 1
        prefix = pixel
    put(prefix)
    # The decoder makes a code as it reads the last one too.
    if next_code == 1 << width:
        width += 1
    put(end)
    if count:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    """Data as GIF's blocks of up to 255 bytes, then the empty one."""
    return b"".join(bytes([len(data[at:at + 255])]) + data[at:at + 255] for at in range(0, len(data), 255)) + b"\0"


def changed_rectangle(before, after, width):
    """(left, top, right, bottom), right and bottom past the end, of the
    pixels that differ between two pictures; None where none do."""
    height = len(after) // width
    rows = [y for y in range(height) if before[y * width:(y + 1) * width] != after[y * width:(y + 1) * width]]
    if not rows:
        return None
    left, right = width, 0
    for y in rows:
        old, new = before[y * width:(y + 1) * width], after[y * width:(y + 1) * width]
        left = min(left, next(x for x in range(width) if old[x] != new[x]))
        right = max(right, next(x for x in range(width, 0, -1) if old[x - 1] != new[x - 1]))
    return left, rows[0], right, rows[-1] + 1


def frame(delay, picture, width, rectangle):
    """One frame: its delay in hundredths of a second, and the rectangle of
    the picture it draws (left, top, right, bottom; right and bottom past the
    end)."""
    left, top, right, bottom = rectangle
    pixels = b"".join(picture[y * width + left:y * width + right] for y in range(top, bottom))
    return (b"\x21\xf9\x04" + struct.pack("<BHB", KEEP, delay, 0) + b"\0"
            + b"\x2c" + struct.pack("<HHHHB", left, top, right - left, bottom - top, 0)
            + bytes([COLOUR_BITS]) + sub_blocks(lzw(pixels)))


def animation(palette, width, height, frames):
    """The GIF of frames, each (delay in hundredths of a second, colour
    numbers row by row), in the palette's 16 (red, green, blue) colours,
    looping for ever."""
    if len(palette) != 1 << COLOUR_BITS:
        raise ValueError(f"a palette of {len(palette)} colours, not {1 << COLOUR_BITS}")
    # A global table of 2 ** (3 + 1) colours of 8 bits each.
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF0 | (COLOUR_BITS - 1), 0, 0))
    data += b"".join(bytes(colour) for colour in palette)
    # Loop for ever (a count of 0).
    data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\0"
    shown = None
    for delay, pixels in frames:
        rectangle = (0, 0, width, height) if shown is None else changed_rectangle(shown, pixels, width)
        if rectangle is None:
            raise ValueError("a frame that shows the one before it again")
        data += frame(delay, pixels, width, rectangle)
        shown = pixels
    return bytes(data + b"\x3b")
