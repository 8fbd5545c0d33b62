#!/usr/bin/env python3
"""The title screen's picture that the web build draws (the page's preview,
title-screen.png) and the one the README shows (docs/title-screen.png) are
the same, and are the host model's picture at the first key pause drawn pixel
for pixel with the font's bitmaps and the PC's colours.

    title_screen_test.py --built FILE --committed FILE --picture FILE --glyphs FILE

Exits 0 when they are, 1 when they are not."""

import argparse
import pathlib
import sys

from screen_pictures import Picture, pixel_faults, png_pixels


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--built", type=pathlib.Path, required=True)
    parser.add_argument("--committed", type=pathlib.Path, required=True)
    parser.add_argument("--picture", type=pathlib.Path, required=True, help="show_pictures' first_key_pause.screen")
    parser.add_argument("--glyphs", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    built = png_pixels(arguments.built.read_bytes())
    faults = pixel_faults(built, Picture(arguments.picture), arguments.glyphs.read_bytes())
    if faults or (len(built[0]), len(built)) != (640, 400):
        print(f"FAILED: {arguments.built} ({len(built[0])}x{len(built)}) is not the model's title screen: "
              + "; ".join(faults))
        return 1
    if png_pixels(arguments.committed.read_bytes()) != built:
        print(f"FAILED: {arguments.committed} is not the title screen the build draws: copy {arguments.built} there")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
