#!/usr/bin/python3
"""The show on real terminals' screens: each terminal set-up runs the program
80x25 on a display of its own under Xvfb, is photographed at the first and the
second key pause, and is judged by the pixels at the centres of sample cells.
A key is typed with xdotool at each pause; the program must end with status 0.

usage: terminal_screens.py PROGRAM OUTPUT_FOLDER [SET-UP ...]
       terminal_screens.py --list   (the set-ups' names, one a line)
The screenshots stay in OUTPUT_FOLDER for a person to look at. A set-up whose
terminal is not installed, or cannot start a window here, is skipped with a
line saying why. Exits 1 if a set-up failed, else 77 (a skipped test) if every
set-up was skipped or Xvfb or xdotool is missing, else 0.
"""

import array
import fcntl
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import zlib

# The terminals' own background: a colour no PC colour nor palette entry has,
# so that a cell the program leaves to the terminal shows.
OWN_BACKGROUND = (0x40, 0x60, 0x80)
OWN_BACKGROUND_NAME = "#406080"
FONT = "DejaVu Sans Mono"
SCREEN_WIDTH = 1280

# How long the screen may take to show a picture: a bound on a failure, never
# a wait; a passing set-up moves on as soon as its screen shows the picture.
PICTURE_TIMEOUT = 60.0
EXIT_TIMEOUT = 30.0
# How long a key may go unanswered before the set-up looks for it.
KEY_TIMEOUT = 10.0

PC_PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK, BLUE, MAGENTA, LIGHT_BLUE, YELLOW = 0, 1, 5, 9, 14
COLOUR_NAMES = {BLACK: "black", BLUE: "blue", MAGENTA: "magenta", LIGHT_BLUE: "light blue",
                YELLOW: "yellow"}


def palette_256(index):
    """The colour of an entry of the 256-colour palette past the first 16."""
    if index < 232:
        levels = (0, 95, 135, 175, 215, 255)
        index -= 16
        return (levels[index // 36], levels[index // 6 % 6], levels[index % 6])
    grey = 8 + 10 * (index - 232)
    return (grey, grey, grey)


def nearest_256(colour):
    def distance(index):
        return sum((a - b) ** 2 for a, b in zip(palette_256(index), colour))
    return palette_256(min(range(16, 256), key=distance))


# Sample cells: (row, column, where in the cell, PC colour). "whole" is the
# centre of a full block or a space; "top" and "bottom" the centres of the
# halves of a half block.
FIRST_PAUSE = [
    (0, 3, "whole", BLACK),          # a space in the title line
    (1, 40, "whole", BLACK),         # the row under the title
    (3, 27, "bottom", LIGHT_BLUE),   # the logo's first row of lower halves
    (3, 27, "top", BLACK),
    (4, 25, "top", LIGHT_BLUE),      # upper halves on the magenta band
    (4, 25, "bottom", MAGENTA),
    (4, 28, "whole", LIGHT_BLUE),
    (4, 50, "whole", MAGENTA),
    (5, 0, "whole", BLUE),           # the blue band
    (5, 3, "whole", LIGHT_BLUE),
    (10, 6, "whole", LIGHT_BLUE),
    (10, 11, "whole", BLUE),
    (16, 40, "whole", MAGENTA),      # the magenta band under the logo
    (18, 40, "whole", BLACK),
    (23, 40, "whole", BLACK),        # cleared at the start
]
# The message scene has scrolled the title away: the wave's half blocks in
# yellow on black near the top.
SECOND_PAUSE = [
    (1, 40, "whole", BLACK),
    (3, 39, "bottom", YELLOW),       # the crest
    (3, 39, "top", BLACK),
    (4, 1, "bottom", YELLOW),        # the wave
    (4, 5, "top", YELLOW),
    (4, 5, "bottom", BLACK),
    (4, 20, "whole", BLACK),
    (5, 15, "top", YELLOW),          # the trough
    (5, 15, "bottom", BLACK),
    (10, 40, "whole", BLACK),
    (24, 40, "whole", BLACK),
]

XTERM = ["xterm", "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "12", "-bg", OWN_BACKGROUND_NAME,
         "-fg", "white", "+sb", "-xrm", "XTerm*cursorBlink: false"]

# The set-ups: name, how its colours are judged ("exact"; "256", the nearest
# entry of the 256-colour palette; "exact or 256", for mlterm, which draws a
# 24-bit colour close to an entry as the entry, and for tmux, which in some
# runs converts 24-bit colour to the palette; "relation", for 16 colours, and
# for screen, whose TERM names 256 colours only where its terminfo entry is
# installed), the terminal's command, which runs {command} (as words) or
# {command line} (as one string), and the environment the program starts in
# (set by the command the terminal runs, so that no terminal's own COLORTERM
# hides it).
SET_UPS = [
    ("xterm-24bit", "exact", XTERM + ["-tn", "xterm-256color", "-e", "{command}"], ["COLORTERM=truecolor"]),
    ("xterm-256", "256", XTERM + ["-tn", "xterm-256color", "-e", "{command}"], []),
    ("xterm-16", "relation", XTERM + ["-tn", "xterm", "-e", "{command}"], []),
    ("mlterm-24bit", "exact or 256",
     ["mlterm", "-g", "80x25+0+0", "-w", "16", "-b", OWN_BACKGROUND_NAME, "-f", "white", "--sb=false",
      "-y", "xterm-256color", "-e", "{command}"], ["COLORTERM=truecolor"]),
    ("urxvt-24bit", "exact",
     ["urxvt", "-geometry", "80x25+0+0", "-fn", "xft:" + FONT + ":size=12", "-bg", OWN_BACKGROUND_NAME,
      "-fg", "white", "+sb", "-tn", "xterm-256color", "-e", "{command}"], ["COLORTERM=truecolor"]),
    ("sakura-24bit", "exact", ["sakura", "-c", "80", "-r", "25", "-f", FONT + " 12", "-x", "{command line}"],
     ["COLORTERM=truecolor"]),
    # The multiplexers start from an xterm that says it draws 24-bit colour.
    ("tmux-in-xterm", "exact or 256", XTERM + ["-tn", "xterm-256color", "-e", "env", "COLORTERM=truecolor",
                                        "TMUX_TMPDIR={folder}", "tmux", "-f", "{folder}/tmux.conf",
                                        "new-session", "{command}"], []),
    ("screen-in-xterm", "relation", XTERM + ["-tn", "xterm-256color", "-e", "env", "COLORTERM=truecolor",
                                             "SCREENDIR={folder}/screens", "screen", "-c",
                                             "{folder}/screenrc", "-q", "{command}"], []),
]

CONFIGURATION = {
    "tmux.conf": "set -g status off\n",
    "screenrc": "startup_message off\n",
    # sakura's own colours and no scroll bar; it keeps the keys it has no value for.
    ".config/sakura/sakura.conf": "[sakura]\nscrollbar=false\nshow_tab_bar=never\n"
                                  "colorset1_back=rgb(64,96,128)\ncolorset1_fore=rgb(255,255,255)\n",
}


def run(command, **options):
    """A tool's output; a tool that hangs is a failure of the set-up."""
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30,
                          **options)


# What a set-up came to, and the status that tells ctest a test was skipped.
PASSED, FAILED, SKIPPED = "passed", "failed", "skipped"
SKIP_STATUS = 77


def write_configuration(folder, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        with open(os.path.join(folder, path), "w") as file:
            file.write(text)


def desktop_environment(display, folder):
    """The environment of a desktop on this display, its home the folder."""
    return {"DISPLAY": display, "HOME": folder, "XDG_CONFIG_HOME": folder + "/.config",
            "PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
            "XDG_RUNTIME_DIR": folder, "NO_AT_BRIDGE": "1"}


class SetUpFailed(Exception):
    pass


class KeyDropped(Exception):
    pass


def unread_input(folder):
    """The bytes waiting unread on the terminal of the program this set-up
    runs: the one process whose command line does not name the folder, while
    its parent's (the shell that runs it) does."""
    named = set()
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as file:
                if (folder + "/status").encode() in file.read():
                    named.add(entry)
        except OSError:
            continue
    for entry in os.listdir("/proc"):
        if entry in named:
            continue
        try:
            with open("/proc/%s/stat" % entry) as file:
                if file.read().rsplit(")", 1)[1].split()[1] not in named:
                    continue
            return unread_bytes(entry)
        except (OSError, IndexError):
            continue
    raise SetUpFailed("the program is not running")


def unread_bytes(process):
    """The bytes waiting unread on the terminal of this process."""
    terminal = os.open("/proc/%s/fd/0" % process, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        count = array.array("i", [0])
        fcntl.ioctl(terminal, termios.FIONREAD, count)
        return count[0]
    finally:
        os.close(terminal)


def end_servers_of(folder):
    """Ends the servers that outlive their terminal (tmux's, screen's): they
    left its session, and their command lines name the set-up's own folder.
    The program shown in them then ends too, as its terminal goes away."""
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as file:
                if folder.encode() in file.read():
                    os.kill(int(entry), signal.SIGTERM)
        except (OSError, ValueError):
            continue


class Display:
    """An Xvfb server on a display number it chose itself."""

    def __init__(self):
        # Without -noreset the server resets whenever its last client leaves,
        # and refuses a terminal that comes then.
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx1024x24" % SCREEN_WIDTH,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as answer:
            number = answer.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        # Now and then Xvfb lets a SIGTERM pass without ending.
        self.server.terminate()
        try:
            self.server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


class Picture:
    def __init__(self, ppm):
        # "P6", width, height, maximum, each ending with one white space, then
        # the pixels; import writes no comments.
        header = ppm[:64].split(maxsplit=4)
        if len(header) < 5 or header[0] != b"P6" or header[3] != b"255":
            raise ValueError("not a screenshot")
        self.width, self.height = int(header[1]), int(header[2])
        start = len(b"P6 %d %d 255 " % (self.width, self.height))
        self.pixels = ppm[start: start + self.width * self.height * 3]
        if len(self.pixels) != self.width * self.height * 3:
            raise ValueError("a short screenshot")

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset: offset + 3])

    def save_png(self, path):
        rows = b"".join(b"\0" + self.pixels[y * self.width * 3: (y + 1) * self.width * 3]
                        for y in range(self.height))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                       + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

    def grid(self):
        """The 80x25 cells: where the pixels stop being the terminal's own
        background; from the window's size where that gives no grid of the
        cells' proportions (a screen the program did not paint)."""
        own = bytes(OWN_BACKGROUND)
        row_bytes = self.width * 3
        painted = [y for y in range(self.height)
                   if self.pixels[y * row_bytes: (y + 1) * row_bytes] != own * self.width]
        if painted:
            left, right = self.width, -1
            for y in painted:
                row = self.pixels[y * row_bytes: (y + 1) * row_bytes]
                for x in range(0, self.width):
                    if row[x * 3: x * 3 + 3] != own:
                        left = min(left, x)
                        break
                for x in range(self.width - 1, left, -1):
                    if row[x * 3: x * 3 + 3] != own:
                        right = max(right, x)
                        break
            width, height = (right - left + 1) / 80, (painted[-1] - painted[0] + 1) / 25
            if 5 <= width <= 30 and 1.4 <= height / width <= 3:
                return left, painted[0], width, height
        return 0, 0, self.width / 80, self.height / 25


def sample_colours(picture, samples):
    left, top, width, height = picture.grid()
    shown = []
    for row, column, part, colour in samples:
        y = top + height * {"whole": 0.5, "top": 0.25, "bottom": 0.75}[part]
        x = left + width * (column + 0.5)
        shown.append((row, column, part, colour, picture.at(int(x), int(y + (row * height)))))
    return shown


def unlike(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) > 60


def judge(picture, samples, judgement):
    """What is wrong with the colours shown; empty where they are right."""
    shown = sample_colours(picture, samples)
    faults = []

    def place(sample):
        row, column, part, colour, rgb = sample
        return "row %d column %d (%s, %s) shows #%02X%02X%02X" % (
            row + 1, column + 1, part, COLOUR_NAMES[colour], *rgb)
    if judgement in ("exact", "256", "exact or 256"):
        for sample in shown:
            exact = PC_PALETTE[sample[3]]
            wanted = {"exact": [exact], "256": [nearest_256(exact)],
                      "exact or 256": sorted({exact, nearest_256(exact)})}[judgement]
            if sample[4] not in wanted:
                faults.append(place(sample) + " instead of " + " or ".join("#%02X%02X%02X" % w for w in wanted))
        return faults
    # The terminal's own 16 colours: black darker than the bands and the
    # letters, each PC colour one colour, the colours unlike one another.
    for a in shown:
        for b in shown:
            if a[3] == BLACK and b[3] != BLACK and not sum(a[4]) + 60 < sum(b[4]):
                faults.append(place(a) + ", not darker than " + place(b))
            elif a[3] == b[3] and unlike(a[4], b[4]):
                faults.append(place(a) + ", unlike " + place(b))
            elif a[3] < b[3] and not unlike(a[4], b[4]):
                faults.append(place(a) + ", like " + place(b))
    return faults


class SetUp:
    def __init__(self, name, judgement, terminal, environment, output):
        self.name, self.judgement = name, judgement
        self.terminal, self.environment = terminal, environment
        self.output = output
        self.report = []
        self.started = time.monotonic()

    def say(self, line):
        self.report.append("%s (%.1f s)" % (line, time.monotonic() - self.started))

    def window(self, display, process):
        """The terminal's window, once it is on the screen."""
        deadline = time.monotonic() + PICTURE_TIMEOUT
        while time.monotonic() < deadline and process.poll() is None:
            found = run(["xdotool", "search", "--onlyvisible", "--name", ""], env=display).stdout.split()
            for window in found:
                size = run(["xdotool", "getwindowgeometry", "--shell", window], env=display).stdout
                values = dict(line.split("=", 1) for line in size.decode().split())
                # Not the screen's own window (Xvfb has one as large as the screen).
                if 200 < int(values.get("WIDTH", 0)) < SCREEN_WIDTH and int(values.get("HEIGHT", 0)) > 200:
                    return window
            time.sleep(0.05)  # polling for the window to appear
        return None

    def grab(self, display, window):
        try:
            return Picture(run(["import", "-window", window, "-depth", "8", "ppm:-"], env=display).stdout)
        except ValueError:
            return None

    def type_key(self, display, window):
        run(["xdotool", "windowfocus", "--sync", window], env=display)
        run(["xdotool", "key", "space"], env=display)
        self.key_typed = time.monotonic()

    def faults(self, picture, samples):
        """What is wrong with the picture at the sample cells; empty where nothing is."""
        return judge(picture, samples, self.judgement)

    def unread_input(self):
        """The bytes waiting unread on the program's terminal."""
        return unread_input(self.folder)

    def check_unanswered(self, picture, pause):
        """Where the pause a key answered still shows long after the key: if the
        key waits unread on the program's terminal, the program failed; if not,
        the terminal dropped it (now and then one takes no key at all)."""
        if (pause is None or time.monotonic() - self.key_typed < KEY_TIMEOUT
                or self.faults(picture, pause)):
            return
        unread = self.unread_input()
        if unread:
            raise SetUpFailed("the key waits unread on the program's terminal (%d bytes)" % unread)
        raise KeyDropped()

    def await_picture(self, display, window, samples, shot_name, answered_pause=None):
        """Screenshots until the sample cells are right in two screenshots in a
        row that are the same; the faults of the last one where they never are."""
        deadline = time.monotonic() + PICTURE_TIMEOUT
        last, faults = None, ["no screenshot"]
        while time.monotonic() < deadline:
            picture = self.grab(display, window)
            if picture is None:
                continue
            if last is not None and picture.pixels == last.pixels:
                faults = self.faults(picture, samples)
                if not faults:
                    picture.save_png(os.path.join(self.output, shot_name))
                    return []
                self.check_unanswered(picture, answered_pause)
            last = picture
        if last is not None:
            last.save_png(os.path.join(self.output, shot_name))
        return faults

    def play(self, program):
        """PASSED, FAILED or SKIPPED."""
        if shutil.which(self.terminal[0]) is None:
            self.say("skipped: %s is not installed" % self.terminal[0])
            return SKIPPED
        for attempt in range(2):
            self.folder = tempfile.mkdtemp(prefix="terminal-screens-")
            try:
                return self.play_in(program, self.folder)
            except KeyDropped:
                if attempt == 0:
                    self.say("the terminal dropped a key typed into it: started once more")
                    continue
                self.say("failed: the terminal dropped a key typed into it, twice")
            except (OSError, subprocess.SubprocessError, SetUpFailed) as error:
                self.say("failed: %s" % error)
            finally:
                shutil.rmtree(self.folder, ignore_errors=True)
        return FAILED

    def open_display(self):
        """A display of its own for the set-up, or None, said, where Xvfb did
        not start."""
        try:
            return Display()
        except (OSError, RuntimeError) as error:
            self.say("failed: Xvfb did not start (%s)" % error)
            return None

    def play_in(self, program, folder):
        write_configuration(folder, CONFIGURATION)
        os.makedirs(os.path.join(folder, "screens"), mode=0o700)
        status_file = os.path.join(folder, "status")
        # The program's status, written once it ends.
        shown = shlex.join(["exec", "env"] + self.environment + [program])
        inner = ["sh", "-c", "(%s); echo $? > %s" % (shown, shlex.quote(status_file))]
        command = []
        for part in self.terminal:
            if part == "{command}":
                command += inner
            elif part == "{command line}":
                command.append(shlex.join(inner))
            else:
                command.append(part.replace("{folder}", folder))
        display = self.open_display()
        if display is None:
            return FAILED
        environment = desktop_environment(display.name, folder)
        self.errors = os.path.join(self.output, "terminal-errors.txt")
        with open(self.errors, "w") as errors:
            terminal = subprocess.Popen(command, env=environment, stdout=errors, stderr=errors,
                                        start_new_session=True)
        try:
            return self.judge_run(environment, terminal, status_file)
        finally:
            if terminal.poll() is None:
                os.killpg(terminal.pid, signal.SIGTERM)
                terminal.wait()
            end_servers_of(folder)
            display.close()

    def judge_run(self, display, terminal, status_file):
        window = self.window(display, terminal)
        if window is None:
            with open(self.errors) as errors:
                said = " ".join(errors.read().split())[:600]
            self.say("skipped: %s could not start a window on Xvfb (status %s): %s"
                     % (self.terminal[0], terminal.poll(), said))
            return SKIPPED
        # The keys go where the pointer is and to the focus: both on the window.
        run(["xdotool", "mousemove", "--sync", "10", "10"], env=display)
        answered = None
        for samples, shot in ((FIRST_PAUSE, "1-first-pause.png"), (SECOND_PAUSE, "2-second-pause.png")):
            faults = self.await_picture(display, window, samples, shot, answered)
            if faults:
                self.say("failed at %s:" % shot)
                self.report.extend("  " + fault for fault in faults[:12])
                return FAILED
            self.say("shown " + shot)
            self.type_key(display, window)
            answered = samples
        deadline = time.monotonic() + EXIT_TIMEOUT
        status = ""
        while not status.endswith("\n") and time.monotonic() < deadline:
            time.sleep(0.05)  # polling for the program's end
            if os.path.exists(status_file):
                status = open(status_file).read()
            elif time.monotonic() - self.key_typed > KEY_TIMEOUT:
                picture = self.grab(display, window)
                if picture is not None:
                    self.check_unanswered(picture, answered)
        status = status.strip() or "none"
        if status != "0":
            self.say("failed: the program ended with status %s" % status)
            return FAILED
        self.say("passed")
        return PASSED


def play_all(set_ups, program, name_width):
    """Plays every set-up at once, each on a display of its own, and prints
    their reports; the set of what they came to."""
    results = {}
    threads = []
    for set_up in set_ups:
        shutil.rmtree(set_up.output, ignore_errors=True)
        os.makedirs(set_up.output)
        thread = threading.Thread(target=lambda s=set_up: results.__setitem__(s.name, s.play(program)))
        threads.append(thread)
        thread.start()
    for thread in threads:
        thread.join()
    for set_up in set_ups:
        print("%-*s %s" % (name_width, set_up.name, "\n".join(set_up.report)))
    return {results.get(s.name, FAILED) for s in set_ups}


def main():
    if sys.argv[1:] == ["--list"]:
        print("\n".join(name for name, _, _, _ in SET_UPS))
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, output = os.path.abspath(sys.argv[1]), sys.argv[2]
    wanted = sys.argv[3:]
    unknown = set(wanted) - {name for name, _, _, _ in SET_UPS}
    if unknown:
        sys.exit("no set-up named %s" % ", ".join(sorted(unknown)))
    for tool in ("Xvfb", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("skipped: %s is missing (tools/install-test-packages installs it)" % tool)
            sys.exit(SKIP_STATUS)
    set_ups = [SetUp(name, judgement, terminal, environment, os.path.join(output, name))
               for name, judgement, terminal, environment in SET_UPS if not wanted or name in wanted]
    outcomes = play_all(set_ups, program, 16)
    print("screenshots in", os.path.abspath(output))
    if FAILED in outcomes:
        sys.exit(1)
    sys.exit(SKIP_STATUS if outcomes == {SKIPPED} else 0)


if __name__ == "__main__":
    main()
