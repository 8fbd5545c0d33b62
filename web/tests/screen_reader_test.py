#!/usr/bin/env python3
"""The release screen's web page heard through a real screen reader: Orca,
reading Firefox ESR on a desktop of the test's own (screen_reader.py), as a
listener uses them. The listener types the page's address, hears the title
and presses Space when the speech is quiet at each key pause, hears the notes
and the credit, the end, and Tab to "Play it again". What Orca says, message
by message, is judged against the words the model's console gives (the
pictures folder's words, which show_pictures writes) and the end in words for
the model's exit status:

  - from the page's load on, nothing is heard but the show's words, each once
    and in order, then the end in words; the page's own controls (the show's
    name, the button); Orca's own page summary; and the keys pressed;
  - no message spells letters one by one;
  - the button is heard after the end, a Tab away.

    screen_reader_test.py --site DIR --pictures DIR --artifacts DIR

Exits 0 when the page is heard right, 1 when not, 77 when it cannot run here
(Orca, Firefox ESR or xdotool missing, or another Orca of this user running,
beside which Orca will not start)."""

import argparse
import contextlib
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import engines
import screen_reader
from engines.firefox import Firefox
from page_test import ENDINGS, CaseFailed, Show

SKIPPED = 77
# What Orca says when the page has loaded: its title is the page's.
LOADED = "Finished loading Release screen."
# What else may be heard once the page has loaded: the page's own controls as
# Orca presents them, its summary of the page, and the keys the listener
# presses, as Orca echoes them.
PAGE_OWN = {"The show", "Play it again push button.", "Page has 1 landmark."}
KEYS_ECHOED = {"space", "tab"}
BUTTON = "Play it again push button."
# Three letters or digits in a row, each standing alone: a word spelled out.
SPELLED = re.compile(r"(?<!\S)\w \w \w(?!\S)")


def judge(heard, expected):
    """What is wrong with the messages heard from the page's load on, given
    the show's words expected in order; empty when nothing is."""
    faults = []
    if LOADED not in heard:
        return [f"Orca never said {LOADED!r}"]
    after_load = [message.strip() for message in heard[heard.index(LOADED) + 1:]]
    words = [message for message in after_load if message not in PAGE_OWN | KEYS_ECHOED]
    if words != expected:
        faults.append(f"the show's words heard are {words}, not {expected}")
    spelled = [message for message in after_load if SPELLED.search(message)]
    if spelled:
        faults.append(f"spelled letter by letter: {spelled}")
    ending = expected[-1]
    if BUTTON not in after_load or ending not in after_load or after_load.index(BUTTON) < after_load.index(ending):
        faults.append(f"{BUTTON!r} is not heard after {ending!r}")
    return faults


def key(reader, name):
    """Presses a key on the desktop's keyboard, as the listener does: Orca
    hears it too."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], env=reader.desktop, check=True)


def listen(reader, firefox, site, show):
    """Plays the page as a listener does; what Orca said, message by message."""
    reader.wait_until_quiet()
    key(reader, "ctrl+l")
    subprocess.run(["xdotool", "type", "--delay", "1", site.url], env=reader.desktop, check=True)
    reader.wait_until_quiet()
    key(reader, "Return")
    show.wait_for(lambda: firefox.evaluate("!!window.releaseScreen"), "the page to start the show")
    for pause in ("first_key_pause", "second_key_pause"):
        show.at_key_pause("show", pause)
        reader.wait_until_quiet()
        key(reader, "space")
    show.wait_for_end("show")
    reader.wait_until_quiet()
    key(reader, "Tab")
    show.wait_for(lambda: show.focused() == "play-again", "Tab to reach the button")
    reader.wait_until_quiet()
    return reader.heard()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--site", type=pathlib.Path, required=True)
    parser.add_argument("--pictures", type=pathlib.Path, required=True)
    parser.add_argument("--artifacts", type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    missing = screen_reader.missing() or Firefox.missing() or (None if shutil.which("xdotool")
                                                                else "xdotool is not installed")
    if not missing and screen_reader.other_orcas():
        missing = "another Orca of this user is running: Orca will not start beside it"
    if missing:
        print(f"skipped: {missing}")
        return SKIPPED
    shutil.rmtree(arguments.artifacts, ignore_errors=True)
    arguments.artifacts.mkdir(parents=True)
    with tempfile.TemporaryDirectory(prefix="release-screen-reader-") as folder:
        try:
            with contextlib.ExitStack() as stack:
                reader = stack.enter_context(screen_reader.ScreenReader(folder))
                site = stack.enter_context(engines.Site(arguments.site))
                firefox = stack.enter_context(Firefox(desktop=reader.desktop))
                show = Show(firefox, arguments.pictures, b"", arguments.artifacts)
                heard = listen(reader, firefox, site, show)
            expected = show.words_given("show") + [ENDINGS[show.expected_status("show")]]
            faults = judge(heard, expected) + reader.left_running()
        except (CaseFailed, engines.EngineError) as failure:
            faults = [str(failure)]
            heard = reader.heard() if "reader" in locals() else []
        finally:
            for name in ("spoken", "orca-debug.out"):
                with contextlib.suppress(OSError):
                    shutil.copy(pathlib.Path(folder) / name, arguments.artifacts)
    print("heard:\n  " + "\n  ".join(heard))
    if faults:
        print("FAILED: " + "\n  ".join(faults))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
