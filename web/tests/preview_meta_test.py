#!/usr/bin/env python3
"""What the two pages say of their preview picture: the site's page names a
picture in its folder, with that picture's type and size, and the one-file
page, which has no picture beside it on a disk, says nothing of one.

    preview_meta_test.py --site DIR --one-file-page FILE

Exits 0 when they do, 1 when they do not."""

import argparse
import html.parser
import pathlib
import sys

from engines.common import decode_png


class MetaProperties(html.parser.HTMLParser):
    """The page's <meta property=... content=...> pairs."""

    def __init__(self, text):
        super().__init__()
        self.properties = {}
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "meta" and "property" in attributes:
            self.properties[attributes["property"]] = attributes.get("content")


def site_faults(site):
    properties = MetaProperties((site / "index.html").read_text()).properties
    name = properties.get("og:image")
    if not name or not (site / name).is_file():
        return [f"og:image names {name!r}, not a file in {site}"]
    picture = decode_png((site / name).read_bytes())
    wanted = {"og:image:type": "image/png", "og:image:width": str(picture.width),
              "og:image:height": str(picture.height)}
    faults = [f"{key} is {properties.get(key)!r}, not {value!r}" for key, value in wanted.items()
              if properties.get(key) != value]
    if not properties.get("og:image:alt"):
        faults.append("og:image:alt is missing")
    return faults


def one_file_faults(page):
    properties = MetaProperties(page.read_text()).properties
    return [f"{page} says {key}" for key in sorted(properties) if key.startswith("og:image")]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--one-file-page", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    faults = site_faults(arguments.site) + one_file_faults(arguments.one_file_page)
    if faults:
        print("FAILED: " + "; ".join(faults))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
