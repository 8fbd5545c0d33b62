"""A screen reader of its own for a test: Orca on a virtual X display, with
everything it talks to private to the test (its home and XDG folders, a D-Bus
session bus and the accessibility bus it starts, a window manager, and a
speech-dispatcher whose one output module writes down each message instead of
saying it), all in one process group that ends with it.

    with ScreenReader(folder) as reader:   # started: Orca has said it is on
        reader.desktop               # the environment a program runs in to be read
        reader.heard()               # the messages spoken so far, in order
        reader.wait_until_quiet()    # until nothing has been said for a while
    reader.left_running()            # what of it still runs after: nothing

Orca refuses to start beside another Orca of the same user (it looks for
them by name), and is never started here with --replace, which would end
them: two tests with a reader never run at once."""

import contextlib
import os
import pathlib
import shutil
import signal
import subprocess
import time

from engines.common import Closing, EngineError, XServer, ends_with_this_process

# What the reader is given the longest to start or speak: a bound for a
# failure, never a wait for success.
PATIENCE = 60
# How long nothing new must be said, nor happen in Orca (its log), for the
# reader to count as quiet: many times the 100 ms between the live region's
# messages Orca presents.
QUIET_SECONDS = 2
# What Orca says once it has started.
STARTED = "Screen reader on."

TOOLS = ("orca", "speech-dispatcher", "dbus-daemon", "Xvfb", "openbox")

# The speech server's settings: one output module, the recorder, which is
# speech-dispatcher's generic module running a command for each message; it
# plays nothing (libao's null driver, in the private home's .libao). Its
# messages in en-US, whose characters it passes on as UTF-8.
SPEECHD_CONF = """\
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
DefaultLanguage "en-US"
AudioOutputMethod "libao"
"""
# Each message one line of the record (its line breaks made spaces), whole:
# the module cuts a message after a delimiter followed by a space, and its
# one delimiter is a control character no message has.
RECORDER_CONF = """\
GenericExecuteSynth "printf %s \\'$DATA\\' | tr '\\\\n' ' ' >> {record}; echo >> {record}"
GenericMaxChunkLength 1000000
GenericDelimiters "\x01"
GenericDefaultCharset "utf-8"
AddVoice "en-US" "MALE1" "en-US"
"""


def missing():
    """Why the reader cannot run here, or None."""
    absent = [tool for tool in TOOLS if not shutil.which(tool)]
    return f"{', '.join(absent)} not installed" if absent else None


def processes():
    """Each process running now (Linux: from /proc) as its name, its user and
    its process group."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            # After the name: state, parent, process group.
            name, fields = pathlib.Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)
            found.append((name.split("(", 1)[1], os.stat(f"/proc/{entry}").st_uid, int(fields.split()[2])))
    return found


def other_orcas():
    """The Orcas of this user running now, found by name as Orca finds them."""
    return [name for name, user, _ in processes() if name == "orca" and user == os.getuid()]


def group_members(group):
    """The names of the processes of a process group."""
    return [name for name, _, in_group in processes() if in_group == group]


class ScreenReader(Closing):
    def __init__(self, folder):
        self._folder = pathlib.Path(folder)
        self._processes = []
        self._x_server = None
        self._orca_output = None
        self._group = None
        self.record = self._folder / "spoken"
        self.debug_file = self._folder / "orca-debug.out"
        home = self._folder / "home"
        runtime = self._folder / "runtime"
        for path in (home, runtime, self._folder / "speechd" / "modules"):
            path.mkdir(parents=True)
        runtime.chmod(0o700)
        (home / ".libao").write_text("default_driver=null\n")
        (self._folder / "speechd" / "speechd.conf").write_text(SPEECHD_CONF)
        (self._folder / "speechd" / "modules" / "recorder.conf").write_text(
            RECORDER_CONF.format(record=self.record))
        self.record.touch()
        socket = runtime / "speechd.sock"
        environment = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local" / "share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_STATE_HOME": str(home / ".local" / "state"),
            "XDG_RUNTIME_DIR": str(runtime),
            "SPEECHD_ADDRESS": f"unix_socket:{socket}",
            "LANG": "C.UTF-8",
        }
        try:
            # The X server leads the process group the others join.
            self._x_server = XServer(process_group=0)
            self._group = self._x_server.pid
            environment["DISPLAY"] = self._x_server.display
            bus = self._start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], environment,
                              stdout=subprocess.PIPE)
            environment["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
            if not environment["DBUS_SESSION_BUS_ADDRESS"]:
                raise EngineError("dbus-daemon did not start")
            self.desktop = environment
            self._start(["openbox", "--sm-disable"], environment)
            self._start(["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method",
                         "unix_socket", "--socket-path", str(socket), "--config-dir",
                         str(self._folder / "speechd"), "--log-dir", str(self._folder / "speechd")],
                        environment)
            self._orca_output = open(self._folder / "orca.out", "w")
            self._orca = self._start(["orca", "--user-prefs", str(self._folder / "orca"),
                                      "--debug-file", str(self.debug_file)], environment, stdout=self._orca_output)
            self.wait_for(lambda: STARTED in self.heard(), "Orca to start")
        except BaseException:
            self.close()
            raise

    def _start(self, command, environment, stdout=subprocess.DEVNULL):
        """Starts a program in the reader's process group."""
        process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL, stdout=stdout,
                                   stderr=subprocess.DEVNULL if stdout == subprocess.PIPE else subprocess.STDOUT,
                                   text=True, process_group=self._group, preexec_fn=ends_with_this_process)
        self._processes.append(process)
        return process

    def heard(self):
        """The messages spoken so far, one a line, in order."""
        return self.record.read_text(errors="replace").splitlines()

    def wait_for(self, condition, what):
        deadline = time.monotonic() + PATIENCE
        while not condition():
            if self._orca.poll() is not None:
                raise EngineError(f"Orca ended (status {self._orca.returncode}) while waiting for {what}: "
                                  + (self._folder / "orca.out").read_text(errors="replace")[-2000:])
            if time.monotonic() > deadline:
                raise EngineError(f"waited {PATIENCE} s for {what}")
            time.sleep(0.05)

    def wait_until_quiet(self):
        """Waits until neither the speech nor Orca's own log has changed for
        QUIET_SECONDS."""
        def sizes():
            return self.record.stat().st_size, self.debug_file.stat().st_size

        last = {"sizes": sizes(), "since": time.monotonic()}

        def quiet():
            now = sizes()
            if now != last["sizes"]:
                last["sizes"], last["since"] = now, time.monotonic()
            return time.monotonic() - last["since"] >= QUIET_SECONDS

        self.wait_for(quiet, "the reader to be quiet")

    def close(self):
        """Ends the whole process group (Orca, the speech server and its
        module, the buses and what they started, the window manager, the X
        server) and waits for those it started."""
        if self._group:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self._group, signal.SIGTERM)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and any(process.poll() is None for process in self._processes):
                time.sleep(0.05)
            with contextlib.suppress(ProcessLookupError):
                os.killpg(self._group, signal.SIGKILL)
        for process in self._processes:
            process.wait()
            if process.stdout:
                process.stdout.close()
        if self._x_server:
            self._x_server.close()
        if self._orca_output:
            self._orca_output.close()

    def left_running(self):
        """After close: what of the reader's process group still runs, in
        words (nothing, where all is well). Those its programs started and
        did not wait for are reaped by another process, soon."""
        deadline = time.monotonic() + 10
        while self._group and group_members(self._group) and time.monotonic() < deadline:
            time.sleep(0.05)
        left = group_members(self._group) if self._group else []
        return [f"left running: {', '.join(left)}"] if left else []
