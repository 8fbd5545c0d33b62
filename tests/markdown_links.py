"""Checks the links between the markdown pages of a source tree.

Every relative link in a markdown file must name a file or folder that exists,
and a link with #anchor into a markdown file must name one of its headings, as
GitHub makes anchors of them. Links with a scheme (https:, mailto:) are not
followed. Prints each broken link as FILE:LINE: TARGET (why) and exits 1 when
there is one.

Usage: markdown_links.py SOURCE-DIR
"""

import os
import re
import sys
from urllib.parse import unquote

# Folders that are not the pages: builds (they hold a CMakeCache.txt), the
# release folder, npm's packages and hidden folders.
SKIPPED_FOLDERS = {"node_modules", "dist"}

INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+).*?\1")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def markdown_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            name
            for name in subfolders
            if not name.startswith(".")
            and name not in SKIPPED_FOLDERS
            and not os.path.exists(os.path.join(folder, name, "CMakeCache.txt"))
        )
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(folder, name)


def prose_lines(path):
    """The file's lines outside fenced code, with code spans blanked."""
    in_fence = None
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            fence = FENCE.match(line)
            if fence:
                if in_fence is None:
                    in_fence = fence.group(1)
                elif fence.group(1) == in_fence:
                    in_fence = None
                continue
            if in_fence is None:
                yield number, CODE_SPAN.sub("", line.rstrip("\n"))


def anchor_of(heading):
    """GitHub's anchor for a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    counts = {}
    for _, line in prose_lines(path):
        heading = HEADING.match(line)
        if heading:
            anchor = anchor_of(heading.group(1))
            count = counts.get(anchor, 0)
            counts[anchor] = count + 1
            found.add(anchor if count == 0 else f"{anchor}-{count}")
    return found


def links(path):
    for number, line in prose_lines(path):
        for match in INLINE_LINK.finditer(line):
            yield number, match.group(1)
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)


def broken_links(root):
    anchor_cache = {}
    for page in markdown_files(root):
        for number, target in links(page):
            if not target or SCHEME.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            file_part = unquote(file_part)
            if file_part.startswith("/"):
                destination = os.path.join(root, file_part.lstrip("/"))
            elif file_part:
                destination = os.path.join(os.path.dirname(page), file_part)
            else:
                destination = page
            destination = os.path.normpath(destination)
            where = f"{os.path.relpath(page, root)}:{number}: {target}"
            if not os.path.exists(destination):
                yield f"{where} (no such file)"
            elif anchor and destination.endswith(".md"):
                if destination not in anchor_cache:
                    anchor_cache[destination] = anchors(destination)
                if unquote(anchor).lower() not in anchor_cache[destination]:
                    yield f"{where} (no such heading)"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    root = os.path.abspath(sys.argv[1])
    broken = list(broken_links(root))
    for line in broken:
        print(line)
    pages = sum(1 for _ in markdown_files(root))
    if broken:
        print(f"{len(broken)} broken link(s) in {pages} markdown files")
        return 1
    print(f"Every link between the {pages} markdown files resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
