#!/usr/bin/env python3
"""Puts the web page together: the folder to publish, and the same page in one
file that plays from disk. Prints their sizes against their targets."""

import argparse
import base64
import gzip
import pathlib
import shutil

# The program (its .wasm and the script that loads it), and the whole folder gzipped.
PROGRAM_TARGET = 100 * 1024
SITE_GZIPPED_TARGET = 250 * 1024


def gzipped_size(path):
    return len(gzip.compress(path.read_bytes(), compresslevel=9, mtime=0))


def kib(size):
    return f"{size / 1024:.1f} KiB"


def verdict(size, target):
    return "met" if size <= target else "missed"


def inline_page(index, scripts, style, font, licence):
    """index.html with its style sheet, font and scripts written into it."""
    page = index.replace('<link rel="stylesheet" href="xterm.css">', f"<style>\n{style}</style>")
    font_url = 'url("pc-glyphs.ttf")'
    # The font's early fetch: the one-file page holds the font itself.
    preload = '<link rel="preload" href="pc-glyphs.ttf" as="font" type="font/ttf" crossorigin>\n'
    for text in (font_url, preload):
        if text not in page:
            raise SystemExit(f"build_site: index.html has no {text.strip()}")
    page = page.replace(preload, "").replace(font_url, f'url("data:font/ttf;base64,{base64.b64encode(font).decode()}")')
    for name, text in scripts.items():
        tag = f'<script src="{name}"></script>'
        if tag not in page:
            raise SystemExit(f"build_site: index.html has no {tag}")
        # A script's text must not end the script element early.
        page = page.replace(tag, "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>")
    return page.replace("<!doctype html>\n", f"<!doctype html>\n<!--\n{licence}-->\n", 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", type=pathlib.Path, required=True, help="the page's sources (web/)")
    parser.add_argument("--xterm", type=pathlib.Path, required=True, help="node_modules/@xterm")
    parser.add_argument("--program", type=pathlib.Path, required=True, help="release_screen.js")
    parser.add_argument("--single-file-program", type=pathlib.Path, required=True)
    parser.add_argument("--glyph-font", type=pathlib.Path, required=True, help="the PC's glyphs, a TrueType font")
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--one-file-page", type=pathlib.Path, required=True)
    arguments = parser.parse_args()

    xterm = arguments.xterm / "xterm"
    webgl = arguments.xterm / "addon-webgl"
    files = {
        "index.html": arguments.page / "index.html",
        "page.js": arguments.page / "page.js",
        "xterm.js": xterm / "lib" / "xterm.js",
        "xterm.css": xterm / "css" / "xterm.css",
        "addon-webgl.js": webgl / "lib" / "addon-webgl.js",
        "release_screen.js": arguments.program,
        "release_screen.wasm": arguments.program.with_suffix(".wasm"),
        "pc-glyphs.ttf": arguments.glyph_font,
        "LICENSE-xterm.txt": xterm / "LICENSE",
        "LICENSE-addon-webgl.txt": webgl / "LICENSE",
    }
    site = arguments.site
    if site.exists():
        shutil.rmtree(site)
    site.mkdir(parents=True)
    for name, source in files.items():
        shutil.copyfile(source, site / name)

    licence = (
        "The PC's glyphs, inlined below as a font, come from Debian's console fonts\n"
        "(console-setup), which are public domain.\n\n"
        "xterm.js and its WebGL add-on, inlined below:\n\n"
        + (xterm / "LICENSE").read_text()
        + "\n"
        + (webgl / "LICENSE").read_text()
    )
    scripts = {
        "xterm.js": files["xterm.js"].read_text(),
        "addon-webgl.js": files["addon-webgl.js"].read_text(),
        "release_screen.js": arguments.single_file_program.read_text(),
        "page.js": files["page.js"].read_text(),
    }
    one_file = inline_page(files["index.html"].read_text(), scripts, files["xterm.css"].read_text(),
                           files["pc-glyphs.ttf"].read_bytes(), licence)
    arguments.one_file_page.write_text(one_file)

    program = (site / "release_screen.js").stat().st_size + (site / "release_screen.wasm").stat().st_size
    program_gzipped = gzipped_size(site / "release_screen.js") + gzipped_size(site / "release_screen.wasm")
    site_size = sum(path.stat().st_size for path in site.iterdir())
    site_gzipped = sum(gzipped_size(path) for path in site.iterdir())
    print(f"web page: {site}")
    print(f"  program (.wasm and its script): {kib(program)}, {kib(program_gzipped)} gzipped;"
          f" target {kib(PROGRAM_TARGET)} or less: {verdict(program, PROGRAM_TARGET)}")
    print(f"  whole folder: {kib(site_size)}, {kib(site_gzipped)} gzipped;"
          f" target {kib(SITE_GZIPPED_TARGET)} or less gzipped: {verdict(site_gzipped, SITE_GZIPPED_TARGET)}")
    print(f"  one-file page that plays from disk: {arguments.one_file_page}:"
          f" {kib(len(one_file.encode()))}, {kib(gzipped_size(arguments.one_file_page))} gzipped")


if __name__ == "__main__":
    main()
