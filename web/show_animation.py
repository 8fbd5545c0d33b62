#!/usr/bin/env python3
"""Draws the whole show as an animated GIF, as the PC's screen shows it: every
screen the model shows (show_pictures' screens listing), each drawn as
pc_picture.py draws the title screen, at its time to the hundredth of a
second, the message scene's lines 70 ms apart and the wipe's 50 ms. Each key
pause is held for KEY_PAUSE_BLINKS blinks of the PC's cursor (its underline
lit for 8/70 s, then clear for as long) and the credit for CREDIT_HOLD; then
the show plays again. Prints its size.

    show_animation.py --screens DIR/screens --glyphs FILE --palette console/pc_palette.h --output FILE.gif"""

import argparse
import pathlib

import gif
import pc_picture

# About 3 s for each key pause (13 blinks are 2.97 s), a whole number of
# blinks, so that the show goes on as the cursor goes out.
KEY_PAUSE_BLINKS = 13
CREDIT_HOLD = 300  # hundredths of a second
# The PC's cursor: the cell's two lines above the bottom one, in the cell's
# foreground colour.
CURSOR_TOP, CURSOR_LINES = 13, 2


def blink_start(half_blinks):
    """When the cursor has been lit and cleared half_blinks times (8/70 s
    each), in hundredths of a second from the key pause's start, rounded."""
    return (half_blinks * 80 + 3) // 7


def read_screens(listing):
    """The listing's screens: (keys taken, milliseconds after the last key,
    whether a key wait begins there, the picture's file), in order."""
    screens = []
    for line in listing.read_text().splitlines():
        keys, milliseconds, kind, name = line.split()
        if kind not in ("shown", "key-wait"):
            raise SystemExit(f"show_animation: {listing}: a screen of kind {kind}")
        screens.append((int(keys), float(milliseconds), kind == "key-wait", listing.parent / name))
    return screens


def hundredths(milliseconds, listing):
    """The milliseconds in hundredths of a second, the GIF's unit of time."""
    if milliseconds % 10:
        raise SystemExit(f"show_animation: {listing}: a screen at {milliseconds} ms, not a whole hundredth")
    return int(milliseconds) // 10


def with_cursor(pixels, cells, cursor):
    """The picture with the cursor's underline lit over its cell."""
    row, column = cursor
    foreground = cells[row * pc_picture.COLUMNS + column][1] & 0x0F
    lit = bytearray(pixels)
    for line in range(CURSOR_LINES):
        start = (row * pc_picture.GLYPH_HEIGHT + CURSOR_TOP + line) * pc_picture.WIDTH + column * pc_picture.GLYPH_WIDTH
        lit[start:start + pc_picture.GLYPH_WIDTH] = bytes([foreground]) * pc_picture.GLYPH_WIDTH
    return bytes(lit)


def timeline(listing, glyphs):
    """The show's pictures (colour numbers, 640x400 row by row), each with the
    hundredth of a second at which it is shown: a line's screen at its time, a
    key pause's screen blinking, the keys arriving as each pause ends."""
    shown = []
    key_time = 0  # when the last key arrived, in the animation's time
    keys_taken = 0
    drawn = {}
    for keys, milliseconds, key_wait, picture in read_screens(listing):
        data = picture.read_bytes()
        if data not in drawn:
            drawn[data] = b"".join(pc_picture.colour_indices(pc_picture.read_cells(picture), glyphs))
        pixels = drawn[data]
        if keys != keys_taken:
            raise SystemExit(f"show_animation: {listing}: a screen after key {keys} follows key {keys_taken}")
        start = key_time + hundredths(milliseconds, listing)
        if not key_wait:
            shown.append((start, pixels))
            continue
        lit = with_cursor(pixels, pc_picture.read_cells(picture), (data[-2], data[-1]))
        for half_blink in range(2 * KEY_PAUSE_BLINKS):
            shown.append((start + blink_start(half_blink), pixels if half_blink % 2 else lit))
        key_time = start + blink_start(2 * KEY_PAUSE_BLINKS)
        keys_taken += 1
    return shown


def frames(shown):
    """The frames of the pictures at their times, each (delay, pixels): of
    the pictures at one time the last, a picture that shows no change taken
    into the one before; the last frame held CREDIT_HOLD."""
    latest = {}
    for start, pixels in shown:
        latest[start] = pixels
    kept = []
    for start, pixels in sorted(latest.items()):
        if not kept or kept[-1][1] != pixels:
            kept.append((start, pixels))
    ends = [start for start, _ in kept[1:]] + [kept[-1][0] + CREDIT_HOLD]
    return [(end - start, pixels) for (start, pixels), end in zip(kept, ends)]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--screens", type=pathlib.Path, required=True, help="show_pictures' screens listing")
    parser.add_argument("--glyphs", type=pathlib.Path, required=True, help="the PC's glyphs (pc_glyphs.py)")
    parser.add_argument("--palette", type=pathlib.Path, required=True, help="console/pc_palette.h")
    parser.add_argument("--output", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    shown = frames(timeline(arguments.screens, arguments.glyphs.read_bytes()))
    picture = gif.animation(pc_picture.read_palette(arguments.palette), pc_picture.WIDTH, pc_picture.HEIGHT, shown)
    arguments.output.write_bytes(picture)
    print(f"the show as an animated picture: {arguments.output}: {len(picture) / 1024:.1f} KiB,"
          f" {len(shown)} frames, {sum(delay for delay, _ in shown) / 100:.2f} s")


if __name__ == "__main__":
    main()
