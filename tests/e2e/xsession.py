"""The program under test on a private X server (Xvfb), driven with real keystrokes and clicks
(xdotool) and seen through screenshots: what the Linux and the Windows end-to-end tests share."""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from catalogue import CRLF
from mp3bytes import write_file

# ImageMagick's own tools, not a stand-in that may come first on the path.
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
TOOLS = ("Xvfb", "xdotool", IMPORT, CONVERT)
# What a test killed by its time-out must not leave behind.
CHILDREN = []
FOLDERS = []

# Where the window's parts sit inside its client area, in pixels at 96 dpi (fixed layout).
EXIT_BUTTON_CENTRE = (32 + 40, 232 + 12)
MACHINE_NAME_BOX = (136, 64, 129, 18)  # left, top, width, height
COUNT_LABEL = (64, 16, 97, 17)
DIRECTORY_LIST = (24, 72, 105, 104)
SEARCH_BUTTON = (32, 200, 80, 24)
GREY = bytes([192, 192, 192])


def missing_tools():
    return [tool for tool in TOOLS if not shutil.which(tool)]


def wait_for_wine_to_end(prefix):
    """Waits until no program runs in the Wine prefix and its server is gone. The first program
    of a prefix's session fixes the display every later one draws on: one started without the
    X server, or on another, would hide their windows."""
    subprocess.run(["wineserver", "--wait"], env=dict(os.environ, WINEPREFIX=prefix),
                   timeout=300, check=False)


def killed(*_):
    for proc in CHILDREN:
        if proc.poll() is None:
            proc.kill()
    for folder in FOLDERS:
        shutil.rmtree(folder, ignore_errors=True)
    os._exit(1)


def clean_up_when_killed():
    """A test killed by its time-out (SIGTERM) stops its programs and removes its folders."""
    signal.signal(signal.SIGTERM, killed)


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33


def send_close_request(display, window):
    """What a window manager sends when the user closes a window: WM_DELETE_WINDOW."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [
        ctypes.c_void_p,
        ctypes.c_ulong,
        ctypes.c_int,
        ctypes.c_long,
        ctypes.POINTER(XEvent),
    ]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(dpy, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("XSendEvent failed")
        xlib.XFlush(dpy)
    finally:
        xlib.XCloseDisplay(dpy)


class Xvfb:
    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            [
                "Xvfb",
                "-displayfd",
                str(write_fd),
                "-nolisten",
                "tcp",
                # No reset when the last program leaves: the next one would find no server.
                "-noreset",
                "-screen",
                "0",
                "1024x768x24",
            ],
            pass_fds=[write_fd],
            stdout=self.log,
            stderr=subprocess.STDOUT,
        )
        CHILDREN.append(self.proc)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            self.log.seek(0)
            raise RuntimeError("Xvfb did not start:\n" + self.log.read().decode(errors="replace"))
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def wait_for(predicate, timeout, what, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(interval)


class Session:
    """One run of the program in its own current folder, on the shared X server."""

    def __init__(self, display, workdir, command, env=None, report_name="Default-c.csv",
                 detached=False):
        """detached: the command starts the program apart from itself and may end first; the
        window is then found by its name alone."""
        self.display = display
        self.detached = detached
        self.workdir = workdir
        self.report_path = os.path.join(workdir, report_name)
        self.output = open(os.path.join(workdir, "program-output.txt"), "wb")
        self.env = dict(os.environ, DISPLAY=display, **(env or {}))
        self.proc = subprocess.Popen(
            command, cwd=workdir, env=self.env, stdout=self.output, stderr=subprocess.STDOUT
        )
        CHILDREN.append(self.proc)
        self.window = self._find_window()
        self.xdo("windowfocus", "--sync", str(self.window))

    def xdo(self, *args, check=True):
        return subprocess.run(
            ["xdotool", *args],
            env=self.env,
            check=check,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            timeout=60,
        ).stdout.decode()

    def _find_window(self):
        def found():
            if self.proc.poll() is not None and not self.detached:
                raise AssertionError(
                    "program ended with %s before its window showed\n%s"
                    % (self.proc.returncode, self.program_output())
                )
            # By process: the window of the previous test's program may not be gone yet.
            pid = [] if self.detached else ["--pid", str(self.proc.pid)]
            out = subprocess.run(
                ["xdotool", "search", "--onlyvisible", *pid, "--name", "^Tunerake"],
                env=self.env,
                stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL,
            ).stdout.split()
            return int(out[0]) if out else None

        return wait_for(found, 30, "the program's window")

    def find_message_box(self, timeout=30):
        """The program's message box: titled with the program's name alone."""

        def found():
            out = self.xdo(
                "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                "^Tunerake$",
                check=False,
            ).split()
            return int(out[0]) if out else None

        return wait_for(found, timeout, "the message box")

    def window_origin(self):
        shell = self.xdo("getwindowgeometry", "--shell", str(self.window))
        values = dict(line.split("=", 1) for line in shell.split())
        return int(values["X"]), int(values["Y"])

    def keys(self, *names):
        self.xdo("key", "--delay", "50", *names)

    def type_ahead(self, text):
        # Quick enough to stay one type-ahead string.
        self.xdo("type", "--delay", "30", text)

    def open_folder(self, names):
        """From the start (focus on Search, list at the drive's root), open a folder by typing
        names into the directory list, one a level: what the list's type-ahead takes."""
        self.keys("Tab", "Tab", "Tab")
        for name in names:
            self.type_ahead(name)
            highlighted = self.still_pixels(DIRECTORY_LIST)
            self.keys("Return")
            # The list shows the folder's own subfolders once it opened it.
            wait_for(
                lambda: self.pixels(DIRECTORY_LIST) != highlighted,
                60,
                "the folder %r to open" % name,
            )
            self.still_pixels(DIRECTORY_LIST)
            # The list's type-ahead string lives for 400 ms; the next name must start afresh.
            time.sleep(0.5)

    def click_exit_button(self):
        x, y = self.window_origin()
        self.xdo(
            "mousemove",
            "--sync",
            str(x + EXIT_BUTTON_CENTRE[0]),
            str(y + EXIT_BUTTON_CENTRE[1]),
            "click",
            "1",
        )

    def close_window(self):
        send_close_request(self.display, self.window)

    def screenshot(self, path):
        subprocess.run(
            [IMPORT, "-display", self.display, "-window", "root", path],
            check=True,
            timeout=60,
        )

    def machine_name_pixels(self):
        """The machine-name box as drawn on the screen, pixel for pixel."""
        return self.pixels(MACHINE_NAME_BOX)

    def still_pixels(self, area, timeout=60):
        """The area's pixels once two looks in a row agree."""
        last = [self.pixels(area)]

        def still():
            now = self.pixels(area)
            same, last[0] = now == last[0], now
            return now if same else None

        return wait_for(still, timeout, "the screen to settle", interval=0.1)

    def pixels(self, area):
        """An area of the window's client area as drawn on the screen, pixel for pixel."""
        shot = os.path.join(self.workdir, "area.png")
        self.screenshot(shot)
        x, y = self.window_origin()
        left, top, width, height = area
        return subprocess.run(
            [CONVERT, shot, "-crop", "%dx%d+%d+%d" % (width, height, x + left, y + top),
             "-depth", "8", "rgb:-"],
            check=True,
            stdout=subprocess.PIPE,
        ).stdout

    def wait_for_search_end(self, timeout):
        """Waits until the Search button is gone, as it is once a search ended."""
        _, _, width, height = SEARCH_BUTTON
        wait_for(lambda: self.pixels(SEARCH_BUTTON) == GREY * (width * height), timeout,
                 "the search to end", interval=0.5)

    def report(self):
        try:
            with open(self.report_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def rows(self):
        data = self.report() or b""
        return max(data.count(CRLF) - 5, 0)

    def wait_for_rows(self, count, timeout):
        return wait_for(lambda: self.rows() >= count, timeout, "%d report rows" % count)

    def wait_until_stable(self, timeout, quiet=1.0):
        """Waits until the report stops growing; returns its bytes."""
        deadline = time.monotonic() + timeout
        last, since = self.report(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.report()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return last
        raise AssertionError("report still changing after %g s" % timeout)

    def alive(self):
        return self.proc.poll() is None

    def window_shown(self):
        return bool(self.xdo("search", "--onlyvisible", "--name", "^Tunerake", check=False).split())

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(
                "program still running %g s later\n%s" % (timeout, self.program_output())
            )

    def press_exit(self, timeout=10):
        """Alt+X, again if the first one fell into the search's last moments."""
        deadline = time.monotonic() + timeout
        while self.alive() and time.monotonic() < deadline:
            self.keys("alt+x")
            try:
                self.proc.wait(2)
            except subprocess.TimeoutExpired:
                pass
        return self.wait_exit(1)

    def program_output(self):
        if not self.output.closed:
            self.output.flush()
        with open(self.output.name, "rb") as f:
            text = f.read().decode(errors="replace").strip()
        return "program output:\n" + (text or "(none)")

    def stop(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()
        self.output.close()


class SessionTest(unittest.TestCase):
    """A test that runs the program in self.session; what it saw is kept when it fails."""

    session = None

    def tearDown(self):
        result = self._outcome.result  # the failure is already recorded there
        failed = any(test is self for test, _ in result.failures + result.errors)
        if self.session:
            if failed:
                self.keep_evidence()
            self.session.stop()

    def keep_evidence(self):
        """The screen, the report and the program's output, kept beside the test run."""
        s = self.session
        folder = os.path.join(os.getcwd(), "e2e-failures", self._testMethodName)
        os.makedirs(folder, exist_ok=True)
        try:
            s.screenshot(os.path.join(folder, "screen.png"))
        except (subprocess.SubprocessError, OSError) as e:
            print("no screenshot:", e, file=sys.stderr)
        data = s.report()
        if data is not None:
            write_file(os.path.join(folder, os.path.basename(s.report_path)), data)
        print("\n" + s.program_output(), file=sys.stderr)
        print("report:", "(none)" if data is None else data[:4000], file=sys.stderr)
        print("evidence kept in", folder, file=sys.stderr)
