"""The link checker on a small tree of pages: it finds exactly the broken links."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import markdown_links  # noqa: E402

PAGES = {
    "README.md": """# Front

- [a page](docs/page.md), [a folder](docs), [a heading](docs/page.md#exit-statuses)
- [punctuation dropped](docs/page.md#performance-on-a-web-page)
- [the second of two headings](docs/page.md#tests-1)
- [this page's own heading](#front), [a file that is not markdown](tools/run.sh#L3)
- [a web address](https://example.org/missing.md), [mail](mailto:someone@example.org)
- a code span is no link: `[x](missing.md)`
- [broken file](docs/missing.md)
- [broken heading](docs/page.md#no-such-heading)
- [broken own heading](#back)

[reference]: docs/gone.md

```
[in a fence](missing.md)
```
""",
    "docs/page.md": """# Page

[Back](../README.md), [a folder's file from the top](/tools/run.sh)

## Exit statuses
## Performance: on a web page
## Tests
## Tests
""",
    "tools/run.sh": "echo\n",
    "build/CMakeCache.txt": "",
    "build/generated.md": "[not a page of the tree](nowhere.md)\n",
}

EXPECTED = [
    "README.md:9: docs/missing.md (no such file)",
    "README.md:10: docs/page.md#no-such-heading (no such heading)",
    "README.md:11: #back (no such heading)",
    "README.md:13: docs/gone.md (no such file)",
]


class MarkdownLinksTest(unittest.TestCase):
    def test_finds_exactly_the_broken_links(self):
        with tempfile.TemporaryDirectory() as root:
            for name, text in PAGES.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as file:
                    file.write(text)
            self.assertEqual(list(markdown_links.broken_links(root)), EXPECTED)


if __name__ == "__main__":
    unittest.main()
