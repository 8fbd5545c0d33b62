#!/usr/bin/env python3
"""The show's animated picture that the web build draws (release_screen.gif)
and the one the README shows (docs/release_screen.gif) are the same, and are
the host model's show frame by frame: decoded by Pillow, each frame is the
PC's 640x400 pixels of the model's screen at that time, drawn with the font's
bitmaps and the PC's colours, and comes when the model shows it, to the
hundredth of a second. At each key pause the cursor blinks, lit for 8/70 s
and clear for as long, from its start, for whole blinks of 2.5 to 3.5 s in
all; the credit stays at least 2 s at the end, and the picture loops.

    show_animation_test.py --built FILE --committed FILE --screens FILE --glyphs FILE

Exits 0 when they are, 1 when they are not, 77 (skipped) without Pillow."""

import argparse
import io
import pathlib
import sys

from screen_pictures import GLYPH_HEIGHT, GLYPH_WIDTH, HEIGHT, WIDTH, Picture

KEY_PAUSE_SHORTEST, KEY_PAUSE_LONGEST = 250, 350  # hundredths of a second
CREDIT_SHORTEST = 200


def decode(gif):
    """The GIF's frames as Pillow shows them: (start in hundredths of a
    second, red, green and blue bytes row by row), and the whole length."""
    from PIL import Image, ImageSequence

    image = Image.open(io.BytesIO(gif))
    if image.size != (WIDTH, HEIGHT) or image.info.get("loop") != 0:
        raise SystemExit(f"FAILED: a {image.size} picture with loop {image.info.get('loop')}, not 640x400 looping")
    frames, start = [], 0
    for frame in ImageSequence.Iterator(image):
        frames.append((start, frame.convert("RGB").tobytes()))
        if frame.info["duration"] % 10:
            raise SystemExit(f"FAILED: frame {len(frames) - 1} lasts {frame.info['duration']} ms")
        start += frame.info["duration"] // 10
    return frames, start


def model_scenes(listing):
    """The model's screens between the key waits: for each, its screens
    (milliseconds after the key, Picture) and the key wait's Picture that
    ends it (None for the end)."""
    scenes, screens = [], []
    for line in listing.read_text().splitlines():
        keys, milliseconds, kind, name = line.split()
        picture = Picture(listing.parent / name)
        if int(keys) != len(scenes):
            raise SystemExit(f"FAILED: {listing}: a screen after key {keys} in scene {len(scenes)}")
        screens.append((float(milliseconds), picture))
        if kind == "key-wait":
            scenes.append((screens[:-1], screens[-1]))
            screens = []
    scenes.append((screens, None))
    return scenes


def blink(half_blinks):
    """When the cursor has blinked half_blinks times (lit or cleared), in
    hundredths of a second from the key pause's start, to the nearest."""
    return round(half_blinks * 800 / 70)


class Expected:
    """The frames the model's show gives, built in order: (start, pixels);
    of the pictures at one time the last, and a picture that shows no
    change belongs to the frame before."""

    def __init__(self, glyphs):
        self.glyphs = glyphs
        self.frames = []
        self.drawn = {}

    def pixels(self, picture, cursor_lit):
        key = (picture.cells, tuple(picture.cursor) if cursor_lit else None)
        if key not in self.drawn:
            self.drawn[key] = b"".join(b"".join(row) for row in picture.pixels(self.glyphs, cursor_lit))
        return self.drawn[key]

    def show(self, start, pixels, what):
        if self.frames and self.frames[-1][0] == start:
            self.frames.pop()
        if not self.frames or self.frames[-1][1] != pixels:
            self.frames.append((start, pixels, what))


def cells_differing(shown, expected):
    cells = sorted({(y // GLYPH_HEIGHT, x // GLYPH_WIDTH) for y in range(HEIGHT) for x in range(WIDTH)
                    if shown[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]
                    != expected[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3]})
    return f"{len(cells)} cells (row, column) differ: {cells[:12]}"


def faults(frames, length, scenes, glyphs):
    """What is wrong with the decoded frames, against the model's scenes."""
    expected = Expected(glyphs)
    scene_start = 0
    for number, (screens, key_wait) in enumerate(scenes):
        for milliseconds, picture in screens:
            if milliseconds % 10:
                return [f"the model shows {picture.name} at {milliseconds} ms, no whole hundredth"]
            expected.show(scene_start + int(milliseconds) // 10, expected.pixels(picture, False), picture.name)
        if key_wait is None:
            continue
        milliseconds, picture = key_wait
        pause_start = scene_start + int(milliseconds) // 10
        lit, clear = expected.pixels(picture, True), expected.pixels(picture, False)
        # The pause lasts until the GIF shows the next scene's first screen.
        ends = [(start, pixels) for start, pixels in frames if start > pause_start and pixels not in (lit, clear)]
        hold = (ends[0][0] if ends else length) - pause_start
        half_blinks = [count for count in range(2, 100, 2) if blink(count) == hold]
        if not half_blinks or not KEY_PAUSE_SHORTEST <= hold <= KEY_PAUSE_LONGEST:
            return [f"key pause {number + 1} ({picture.name}) is held {hold / 100} s, not whole blinks of 2.5 to"
                    f" 3.5 s: the frame at {hold / 100} s after its start shows neither the lit nor the clear"
                    f" cursor" + (f", against the lit one {cells_differing(ends[0][1], lit)}" if ends else "")]
        for count in range(half_blinks[0]):
            expected.show(pause_start + blink(count), clear if count % 2 else lit,
                          f"{picture.name}, the cursor {'clear' if count % 2 else 'lit'}")
        scene_start = pause_start + hold
    found = []
    if length - frames[-1][0] < CREDIT_SHORTEST:
        found.append(f"the credit is held {(length - frames[-1][0]) / 100} s, less than 2 s")
    for index, ((start, pixels), (expected_start, expected_pixels, what)) in enumerate(zip(frames,
                                                                                          expected.frames)):
        if start != expected_start or pixels != expected_pixels:
            found.append(f"frame {index} at {start / 100} s: expected {what} at {expected_start / 100} s"
                         + ("" if pixels == expected_pixels else "; " + cells_differing(pixels, expected_pixels)))
            break
    if not found and len(frames) != len(expected.frames):
        found.append(f"{len(frames)} frames, the model's show gives {len(expected.frames)}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--built", type=pathlib.Path, required=True)
    parser.add_argument("--committed", type=pathlib.Path, required=True)
    parser.add_argument("--screens", type=pathlib.Path, required=True, help="show_pictures' screens listing")
    parser.add_argument("--glyphs", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    try:
        import PIL  # noqa: F401 (the decoder, independent of the build's encoder)
    except ImportError:
        print("skipped: Pillow is not installed (apt-get install python3-pil)")
        return 77
    frames, length = decode(arguments.built.read_bytes())
    found = faults(frames, length, model_scenes(arguments.screens), arguments.glyphs.read_bytes())
    if found:
        print(f"FAILED: {arguments.built} is not the model's show: " + "; ".join(found))
        return 1
    if arguments.committed.read_bytes() != arguments.built.read_bytes():
        print(f"FAILED: {arguments.committed} is not the picture the build draws: copy {arguments.built} there")
        return 1
    print(f"passed: {len(frames)} frames, {length / 100} s, {arguments.built.stat().st_size} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
