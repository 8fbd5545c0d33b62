#!/usr/bin/env python3
"""Puts the web page together: the folder to publish, and the same page in one
file that plays from disk. Writes the PC's glyphs and colours as a script for
the page, and the title screen as the page's preview picture. Prints the
sizes against their targets."""

import argparse
import base64
import gzip
import pathlib
import shutil

import pc_picture

# The whole folder, and the one-file page, gzipped.
GZIPPED_TARGET = 40 * 1024
PREVIEW = "title-screen.png"
# The page's own scripts, in the order they run.
SCRIPTS = ("release_screen.js", "show.js", "page.js")
# The show's script (show.js) is made of these files, a file a job, each
# defining what the ones after it use, after the PC's glyphs and colours.
SHOW_PARTS = ("fit.js", "picture.js", "cursor.js", "words.js", "keys.js", "bridge.js", "show.js")


def gzipped_size(data):
    return len(gzip.compress(data, compresslevel=9, mtime=0))


def kib(size):
    return f"{size / 1024:.1f} KiB"


def verdict(size, target):
    return "met" if size <= target else "missed"


def show_script(page, glyphs, palette):
    """The show's one script: the PC's glyphs and colours, then the files of
    SHOW_PARTS, inside a function of their own, so that an embedding page
    gets ReleaseScreen and no other name."""
    colours = ", ".join(f'"#{red:02x}{green:02x}{blue:02x}"' for red, green, blue in palette)
    parts = "\n".join((page / name).read_text() for name in SHOW_PARTS)
    return (
        "// The release screen's show: ReleaseScreen(element, {onEnd, onAbort}), made by the build\n"
        f"// from {', '.join(SHOW_PARTS)}.\n"
        '"use strict";\n'
        "const ReleaseScreen = (() => {\n"
        "// The PC's 8x16 text-mode glyphs, one for each code page 437 byte, 16 bytes each (a row a byte,\n"
        "// the leftmost pixel the top bit), from Debian's console fonts (console-setup, public domain);\n"
        "// and the PC's 16 colours. Made by the build from the program's tables.\n"
        f'const PC_GLYPHS = "{base64.b64encode(glyphs).decode()}";\n'
        f"const PC_PALETTE = [{colours}];\n\n"
        f"{parts}\n"
        "return ReleaseScreen;\n"
        "})();\n"
    )


def shipped(script):
    """A script of the page as the site ships it: without its comment lines,
    blank lines and indentation, which only its readers need (no line of the
    page's scripts is inside a string that spans lines)."""
    lines = (line.strip() for line in script.splitlines())
    return "".join(line + "\n" for line in lines if line and not line.startswith("//"))


def replace_once(page, text, by):
    if page.count(text) != 1:
        raise SystemExit(f"build_site: index.html has not one {text.strip()}")
    return page.replace(text, by)


def one_file_page(index, scripts):
    """index.html with its scripts written into it, at the end of the body (an
    inline script cannot be deferred), and without the preview picture, which
    has no file beside a page on a disk, nor what the page says of it."""
    page = index
    for line in page.splitlines(keepends=True):
        if 'property="og:image' in line:
            page = replace_once(page, line, "")
    inline = ""
    for name, text in scripts.items():
        page = replace_once(page, f'<script defer src="{name}"></script>\n', "")
        # A script's text must not end the script element early.
        inline += "<script>\n" + text.replace("</script", "<\\/script") + "\n</script>\n"
    return replace_once(page, "</body>", inline + "</body>")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--page", type=pathlib.Path, required=True, help="the page's sources (web/)")
    parser.add_argument("--program", type=pathlib.Path, required=True, help="release_screen.js")
    parser.add_argument("--single-file-program", type=pathlib.Path, required=True)
    parser.add_argument("--glyphs", type=pathlib.Path, required=True, help="the PC's glyphs (pc_glyphs.py)")
    parser.add_argument("--palette", type=pathlib.Path, required=True, help="console/pc_palette.h")
    parser.add_argument("--title-screen", type=pathlib.Path, required=True,
                        help="the model's picture at the first key pause (show_pictures)")
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--one-file-page", type=pathlib.Path, required=True)
    arguments = parser.parse_args()

    palette = pc_picture.read_palette(arguments.palette)
    glyphs = arguments.glyphs.read_bytes()
    site = arguments.site
    if site.exists():
        shutil.rmtree(site)
    site.mkdir(parents=True)
    shutil.copyfile(arguments.page / "index.html", site / "index.html")
    (site / "page.js").write_text(shipped((arguments.page / "page.js").read_text()))
    shutil.copyfile(arguments.program, site / "release_screen.js")
    shutil.copyfile(arguments.program.with_suffix(".wasm"), site / "release_screen.wasm")
    (site / "show.js").write_text(shipped(show_script(arguments.page, glyphs, palette)))
    (site / PREVIEW).write_bytes(pc_picture.draw(arguments.title_screen, glyphs, palette))

    scripts = {name: (site / name).read_text() for name in SCRIPTS}
    scripts["release_screen.js"] = arguments.single_file_program.read_text()
    one_file = one_file_page((site / "index.html").read_text(), scripts).encode()
    arguments.one_file_page.write_bytes(one_file)

    program = sum((site / name).stat().st_size for name in ("release_screen.js", "release_screen.wasm"))
    site_size = sum(path.stat().st_size for path in site.iterdir())
    site_gzipped = sum(gzipped_size(path.read_bytes()) for path in site.iterdir())
    one_file_gzipped = gzipped_size(one_file)
    print(f"web page: {site}")
    print(f"  program (.wasm and its script): {kib(program)}")
    print(f"  whole folder: {kib(site_size)}, {kib(site_gzipped)} gzipped;"
          f" target {kib(GZIPPED_TARGET)} or less gzipped: {verdict(site_gzipped, GZIPPED_TARGET)}")
    print(f"  one-file page that plays from disk: {arguments.one_file_page}: {kib(len(one_file))},"
          f" {kib(one_file_gzipped)} gzipped; target {kib(GZIPPED_TARGET)} or less gzipped:"
          f" {verdict(one_file_gzipped, GZIPPED_TARGET)}")


if __name__ == "__main__":
    main()
