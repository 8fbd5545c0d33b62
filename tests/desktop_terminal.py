#!/usr/bin/python3
"""The program started as a file manager starts a double-clicked one: in a
session of its own, with no controlling terminal, its standard input, output
and error no terminal either.

On a desktop (Xvfb, a display of its own) with x-terminal-emulator on PATH a
link to a real terminal (xterm, sakura, a VTE terminal, rxvt-unicode, mlterm,
each a case of its own): the window must appear, running the program itself
at 80x25 with nothing in between; it is photographed at both key pauses and at the credit and judged by the pixels of
sample cells (as terminal_screens.py judges them), a key typed with xdotool at
each; the credit must stay after the second key, a key must close the window,
and the program first started must end with status 0.

Without a desktop, or with terminals that are stand-ins recording how they
were started: the message and status 1 where no window can be had; a
terminal that cannot be run passed over for the next; the program in the
window, should it find no terminal there either, never opening another.

usage: desktop_terminal.py PROGRAM OUTPUT_FOLDER [CASE ...]
The screenshots stay in OUTPUT_FOLDER for a person to look at. The desktop
cases are skipped with a line saying so where Xvfb, xdotool or import is
missing, or the terminal is not installed.
"""

import fcntl
import json
import os
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import textwrap
import time

from terminal_screens import (EXIT_TIMEOUT, FIRST_PAUSE, FONT, KEY_TIMEOUT, OWN_BACKGROUND_NAME,
                              PC_PALETTE, PICTURE_TIMEOUT, SECOND_PAUSE, CONFIGURATION, Display, SetUp,
                              SetUpFailed, FAILED, PASSED, desktop_environment, play_all, run, unlike,
                              unread_bytes, write_configuration)

NO_TERMINAL = "release_screen: no terminal to show the release screen on ("
# The credit, the one line of the show's last screen, in light grey.
CREDIT_TEXT = "All coding(what coding?!?) done by T8u8..."
LIGHT_GREY = 7
CREDIT = "the credit"

# The terminals' look as terminal_screens.py gives it on their command lines,
# here in their own files: the command line is the program's.
LOOKS = {
    "x_resources": textwrap.dedent("""\
        XTerm*faceName: {font}
        XTerm*faceSize: 12
        XTerm*background: {background}
        XTerm*foreground: white
        XTerm*scrollBar: false
        XTerm*cursorBlink: false
        URxvt*font: xft:{font}:size=12
        URxvt*background: {background}
        URxvt*foreground: white
        URxvt*scrollBar: false
        """).format(font=FONT, background=OWN_BACKGROUND_NAME),
    ".mlterm/main": "fontsize = 16\nbg_color = %s\nfg_color = white\nuse_scrollbar = false\n"
                    % OWN_BACKGROUND_NAME,
}

# The terminals x-terminal-emulator is a link to, and how their colours are
# judged: xterm says TERM=xterm (16 colours), sakura COLORTERM=truecolor.
DESKTOP_CASES = [("xterm", "relation"), ("sakura", "exact"), ("urxvt", "256"), ("mlterm", "relation")]


def credit_faults(picture, judgement):
    """What is wrong with the credit shown: ink in exactly the cells of the
    credit's characters in the first row, nothing under the cursor's row."""
    left, top, width, height = picture.grid()
    black = picture.at(int(left + width * 3.5), int(top + height / 2))
    faults = []
    brightest = black
    for column in range(80):
        inked = False
        for y in range(int(top + 1), int(top + height - 1)):
            for x in range(int(left + width * column + 1), int(left + width * (column + 1) - 1)):
                pixel = picture.at(x, y)
                if unlike(pixel, black):
                    inked = True
                    brightest = max(brightest, pixel, key=sum)
        wanted = column < len(CREDIT_TEXT) and CREDIT_TEXT[column] != " "
        if inked != wanted:
            faults.append("row 1 column %d %s" % (column + 1, "is blank" if wanted else "shows ink"))
    if judgement == "exact" and brightest != PC_PALETTE[LIGHT_GREY]:
        faults.append("the credit's brightest pixel is #%02X%02X%02X, not light grey" % brightest)
    # A pixel spare at each edge, as in the cells above.
    start, end = int(left) + 1, min(int(left + 80 * width), picture.width) - 1
    blank = bytes(black) * (end - start)
    for y in range(int(top + 2 * height) + 1, min(int(top + 25 * height), picture.height) - 1):
        if picture.pixels[(y * picture.width + start) * 3: (y * picture.width + end) * 3] != blank:
            faults.append("rows 3 to 25 are not all black (pixel row %d)" % y)
            break
    return faults


def stat_fields(process):
    """The fields of /proc/PID/stat after the command's name: state first."""
    with open("/proc/%d/stat" % process) as file:
        return file.read().rsplit(")", 1)[1].split()


def program_in_window(program, launcher):
    """The program the terminal runs: the process of the program's file whose
    parent the program first started has started."""
    for entry in os.listdir("/proc"):
        try:
            if not entry.isdigit() or os.readlink("/proc/%s/exe" % entry) != program:
                continue
            terminal = int(stat_fields(int(entry))[1])
            if int(stat_fields(terminal)[1]) == launcher:
                return int(entry)
        except OSError:
            continue
    return None


class DesktopLaunch(SetUp):
    """The program started with no terminal on a desktop whose
    x-terminal-emulator is this terminal."""

    def __init__(self, terminal, judgement, output):
        super().__init__(terminal, judgement, [terminal], [], output)
        self.shown = None

    def faults(self, picture, samples):
        if samples == CREDIT:
            return credit_faults(picture, self.judgement)
        return super().faults(picture, samples)

    def unread_input(self):
        try:
            return unread_bytes(self.shown)
        except OSError:
            raise SetUpFailed("the program in the window is not running")

    def grab(self, display, window):
        if self.shown is not None and not os.path.exists("/proc/%d" % self.shown):
            raise SetUpFailed("the program in the window has ended, and the window has closed")
        return super().grab(display, window)

    def play_in(self, program, folder):
        self.shown = None
        write_configuration(folder, dict(CONFIGURATION, **LOOKS))
        links = os.path.join(folder, "bin")
        os.makedirs(links)
        os.symlink(shutil.which(self.terminal[0]), os.path.join(links, "x-terminal-emulator"))
        display = self.open_display()
        if display is None:
            return FAILED
        environment = desktop_environment(display.name, folder)
        environment["PATH"] = links + ":" + environment["PATH"]
        environment["XENVIRONMENT"] = os.path.join(folder, "x_resources")
        self.errors = os.path.join(self.output, "errors.txt")
        with open(self.errors, "w") as errors:
            launcher = subprocess.Popen([program], env=environment, stdin=subprocess.DEVNULL, stdout=errors,
                                        stderr=errors, start_new_session=True)
        try:
            return self.judge_launch(environment, launcher, program)
        finally:
            if launcher.poll() is None:
                os.killpg(launcher.pid, signal.SIGTERM)
                launcher.wait()
            display.close()

    def said(self):
        with open(self.errors) as errors:
            return " ".join(errors.read().split())[:600]

    def judge_window_program(self, program, launcher):
        """Where the program in the window differs from the program itself
        run by the terminal on a terminal of 80x25; empty where it does not."""
        deadline = time.monotonic() + PICTURE_TIMEOUT
        while self.shown is None and time.monotonic() < deadline and launcher.poll() is None:
            self.shown = program_in_window(program, launcher.pid)
            time.sleep(0.05)  # polling for the terminal to start it
        if self.shown is None:
            return ["the program is not running in the window"]
        faults = []
        with open("/proc/%d/cmdline" % self.shown, "rb") as file:
            words = file.read().split(b"\0")[:-1]
        if words != [program.encode()]:
            faults.append("the window runs %s" % shlex.join(w.decode() for w in words))
        parent = int(stat_fields(self.shown)[1])
        terminal = os.path.realpath(shutil.which(self.terminal[0]))
        parent_file = os.readlink("/proc/%d/exe" % parent)
        if parent_file != terminal:
            faults.append("the program's parent is %s, not %s" % (parent_file, terminal))
        if int(stat_fields(self.shown)[4]) == 0:
            faults.append("the program in the window has no controlling terminal")
        terminal = os.open("/proc/%d/fd/0" % self.shown, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            rows, columns = struct.unpack("HHHH", fcntl.ioctl(terminal, termios.TIOCGWINSZ, bytes(8)))[:2]
        finally:
            os.close(terminal)
        if (columns, rows) != (80, 25):
            faults.append("the window's terminal is %dx%d, not 80x25" % (columns, rows))
        return faults

    def judge_launch(self, display, launcher, program):
        window = self.window(display, launcher)
        if window is None:
            self.say("failed: no window appeared (the program's status %s): %s"
                     % (launcher.poll(), self.said()))
            return FAILED
        faults = self.judge_window_program(program, launcher)
        if faults:
            self.say("failed: " + "; ".join(faults))
            return FAILED
        run(["xdotool", "mousemove", "--sync", "10", "10"], env=display)
        answered = None
        for samples, shot in ((FIRST_PAUSE, "1-first-pause.png"), (SECOND_PAUSE, "2-second-pause.png"),
                              (CREDIT, "3-credit.png")):
            faults = self.await_picture(display, window, samples, shot, answered)
            if faults:
                self.say("failed at %s:" % shot)
                self.report.extend("  " + fault for fault in faults[:12])
                return FAILED
            self.say("shown " + shot)
            if samples == CREDIT:
                # Shown in two screenshots in a row: a program that did not
                # hold it would have ended between them.
                try:
                    waiting = launcher.poll() is None and stat_fields(self.shown)[0] in "SR"
                except OSError:
                    waiting = False
                if not waiting:
                    self.say("failed: the credit did not stay (the program's status %s)" % launcher.poll())
                    return FAILED
                self.say("the credit stays")
            self.type_key(display, window)
            answered = samples
        status = None
        while status is None and time.monotonic() < self.key_typed + EXIT_TIMEOUT:
            try:
                status = launcher.wait(timeout=KEY_TIMEOUT)
            except subprocess.TimeoutExpired:
                picture = self.grab(display, window)
                if picture is not None:
                    self.check_unanswered(picture, CREDIT)
        if status is None:
            self.say("failed: the window stays after the key at the credit")
            return FAILED
        if status != 0:
            self.say("failed: the program ended with status %s: %s" % (status, self.said()))
            return FAILED
        if run(["xdotool", "getwindowgeometry", window], env=display).stdout:
            self.say("failed: the program ended and the window stays")
            return FAILED
        self.say("passed")
        return PASSED


# A stand-in for a terminal: records how it was started, and with "run" runs
# the command it was given as a terminal would not: in a session of its own,
# with no terminal. Three calls at most, should the program loop.
STAND_IN = textwrap.dedent("""\
    #!/usr/bin/python3
    import json, os, subprocess, sys
    calls, behaviour = %r, %r
    with open(calls, "a") as file:
        file.write(json.dumps({"argv": sys.argv[1:],
                               "own_window": "RELEASE_SCREEN_OWN_WINDOW" in os.environ}) + "\\n")
    with open(calls) as file:
        if len(file.readlines()) > 3:
            sys.exit(3)
    if behaviour == "run":
        with open(calls + ".errors", "w") as errors:
            sys.exit(subprocess.run(sys.argv[-1:], stdin=subprocess.DEVNULL, stdout=errors, stderr=errors,
                                    start_new_session=True).returncode)
    """)


class Launch:
    """The program started with no terminal where its terminals are stand-ins
    in a folder of their own, the only one on PATH."""

    def __init__(self, program, folder, display=None):
        self.program, self.folder = program, folder
        self.links = os.path.join(folder, "bin")
        os.makedirs(self.links)
        self.environment = {"PATH": self.links, "HOME": folder, "LANG": "C.UTF-8"}
        # An X display by default; nothing connects to it.
        self.environment.update({"DISPLAY": ":0"} if display is None else display)

    def stand_in(self, name, behaviour="record"):
        path = os.path.join(self.links, name)
        with open(path, "w") as file:
            file.write(STAND_IN % (os.path.join(self.folder, name + ".calls"), behaviour))
        os.chmod(path, 0o755)

    def not_a_program(self, name):
        path = os.path.join(self.links, name)
        with open(path, "w") as file:
            file.write("not a program\n")
        os.chmod(path, 0o755)

    def calls(self, name):
        try:
            with open(os.path.join(self.folder, name + ".calls")) as file:
                return [json.loads(line) for line in file]
        except FileNotFoundError:
            return []

    def start(self):
        """The program's status and what it said on its standard error."""
        done = subprocess.run([self.program], env=self.environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True,
                              timeout=EXIT_TIMEOUT)
        return done.returncode, done.stderr.decode()


def no_desktop(program, folder):
    launch = Launch(program, folder, display={})
    launch.stand_in("x-terminal-emulator")
    status, said = launch.start()
    faults = []
    if status != 1 or not said.startswith(NO_TERMINAL) or said.count("\n") != 1:
        faults.append("status %d, said %r" % (status, said))
    if launch.calls("x-terminal-emulator"):
        faults.append("a terminal was started")
    return faults


def no_terminal_found(program, folder):
    status, said = Launch(program, folder).start()
    if status != 1 or not said.startswith(NO_TERMINAL) or said.count("\n") != 1:
        return ["status %d, said %r" % (status, said)]
    return []


def next_terminal(program, folder):
    launch = Launch(program, folder)
    launch.not_a_program("x-terminal-emulator")
    launch.stand_in("xdg-terminal-exec")
    launch.stand_in("xterm")
    status, said = launch.start()
    faults = []
    not_run = "release_screen: cannot start %s/x-terminal-emulator: Exec format error\n" % launch.links
    if status != 0 or said != not_run:
        faults.append("status %d, said %r" % (status, said))
    calls = launch.calls("xdg-terminal-exec")
    if calls != [{"argv": [program], "own_window": True}]:
        faults.append("xdg-terminal-exec was started as %s" % calls)
    if launch.calls("xterm"):
        faults.append("xterm was started after xdg-terminal-exec")
    return faults


def wayland_only(program, folder):
    """A Wayland desktop, and an x-terminal-emulator the program knows
    nothing of: Debian's -e alone."""
    launch = Launch(program, folder, display={"WAYLAND_DISPLAY": "wayland-0"})
    launch.stand_in("x-terminal-emulator")
    status, said = launch.start()
    faults = []
    if status != 0 or said:
        faults.append("status %d, said %r" % (status, said))
    calls = launch.calls("x-terminal-emulator")
    if calls != [{"argv": ["-e", program], "own_window": True}]:
        faults.append("x-terminal-emulator was started as %s" % calls)
    return faults


def window_without_terminal(program, folder):
    launch = Launch(program, folder)
    launch.stand_in("x-terminal-emulator", "run")
    status, said = launch.start()
    faults = []
    calls = launch.calls("x-terminal-emulator")
    if len(calls) != 1:
        faults.append("the terminal was started %d times" % len(calls))
    with open(os.path.join(folder, "x-terminal-emulator.calls.errors")) as errors:
        inner = errors.read()
    if not inner.startswith(NO_TERMINAL) or inner.count("\n") != 1:
        faults.append("the program in the window said %r" % inner)
    terminal = os.path.join(launch.links, "x-terminal-emulator")
    if status != 1 or said != "release_screen: %s ended with status 1\n" % terminal:
        faults.append("status %d, said %r" % (status, said))
    return faults


LAUNCH_CASES = [
    ("no-desktop", no_desktop),
    ("no-terminal-found", no_terminal_found),
    ("wayland-only", wayland_only),
    ("next-terminal", next_terminal),
    ("window-without-terminal", window_without_terminal),
]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, output = os.path.realpath(sys.argv[1]), sys.argv[2]
    wanted = sys.argv[3:]
    passed = True
    for name, case in LAUNCH_CASES:
        if wanted and name not in wanted:
            continue
        folder = tempfile.mkdtemp(prefix="desktop-terminal-")
        try:
            faults = case(program, folder)
        except (OSError, subprocess.SubprocessError) as error:
            faults = [str(error)]
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print("%-24s %s" % (name, "; ".join(faults) if faults else "passed"))
        passed = passed and not faults
    desktop = [(terminal, judgement) for terminal, judgement in DESKTOP_CASES
               if not wanted or terminal in wanted]
    missing = [tool for tool in ("Xvfb", "xdotool", "import") if shutil.which(tool) is None]
    if desktop and missing:
        print("%-24s skipped: %s missing (tools/install-test-packages installs it)"
              % ("desktop cases", ", ".join(missing)))
        desktop = []
    set_ups = [DesktopLaunch(terminal, judgement, os.path.join(output, terminal))
               for terminal, judgement in desktop]
    passed = FAILED not in play_all(set_ups, program, 24) and passed
    if set_ups:
        print("screenshots in", os.path.abspath(output))
    sys.exit(0 if passed else 1)


if __name__ == "__main__":
    main()
