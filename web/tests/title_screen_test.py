#!/usr/bin/env python3
"""The title screen's picture that the web build draws (the page's preview,
title-screen.png) and the one docs/web.md shows (docs/title-screen.png) are
the same, and are the host model's picture at the first key pause drawn pixel
for pixel with the font's bitmaps and the PC's colours.

    title_screen_test.py --built FILE --committed FILE --picture FILE --glyphs FILE

Exits 0 when they are, 1 when they are not."""

import argparse
import pathlib
import sys

from engines.common import decode_png
from screen_pictures import Picture, pixel_faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--built", type=pathlib.Path, required=True)
    parser.add_argument("--committed", type=pathlib.Path, required=True)
    parser.add_argument("--picture", type=pathlib.Path, required=True, help="show_pictures' first_key_pause.screen")
    parser.add_argument("--glyphs", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    built = decode_png(arguments.built.read_bytes())
    faults = pixel_faults(built, Picture(arguments.picture), arguments.glyphs.read_bytes())
    if faults or (built.width, built.height) != (640, 400):
        print(f"FAILED: {arguments.built} ({built.width}x{built.height}) is not the model's title screen: "
              + "; ".join(faults))
        return 1
    if decode_png(arguments.committed.read_bytes()).rows != built.rows:
        print(f"FAILED: {arguments.committed} is not the title screen the build draws: copy {arguments.built} there")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
