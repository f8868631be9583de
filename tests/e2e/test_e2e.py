#!/usr/bin/python3
"""End-to-end tests of the built program: a real X server (Xvfb), real keystrokes (xdotool).

Usage: test_e2e.py PATH/TO/tunerake [unittest options]

Every test starts the program in a fresh folder, drives it as a person would and reads the
report it leaves behind. The folder trees live under /var/tmp, because the directory list
reaches them from "/" one typed folder name at a time and must not cross into another volume.
"""

import ctypes
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None  # set from the command line
# ImageMagick's own tools, not a stand-in that may come first on the path.
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"
# What a test killed by its time-out must not leave behind.
CHILDREN = []
FOLDERS = []

CRLF = b"\r\n"
HEADER_TAIL = [b"", b"Artist,Title,FileName,Comment,PathName", b""]

# Where the window's parts sit inside its client area, in pixels (fixed layout).
EXIT_BUTTON_CENTRE = (32 + 40, 232 + 12)
MACHINE_NAME_BOX = (136, 64, 129, 18)  # left, top, width, height
COUNT_LABEL = (64, 16, 97, 17)
DIRECTORY_LIST = (24, 72, 105, 104)
# The wide tree: enough folders that a search outlasts the keys sent into it, read-ahead or not.
WIDE_FOLDERS = 16000


# --- MP3 bytes ---------------------------------------------------------------------------


def mpeg_frames(count=4):
    # MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, no padding: 417 bytes a frame.
    return (b"\xff\xfb\x90\x00" + bytes(413)) * count


def utf16(text):
    return b"\xff\xfe" + text.encode("utf-16-le")


def id3v2_frame(frame_id, body):
    return frame_id.encode("ascii") + struct.pack(">I", len(body)) + b"\x00\x00" + body


def id3v2_tag(title=None, artist=None, comment=None):
    """An ID3v2.3 tag with UTF-16 texts, so any character can be put in."""
    frames = b""
    if title is not None:
        frames += id3v2_frame("TIT2", b"\x01" + utf16(title))
    if artist is not None:
        frames += id3v2_frame("TPE1", b"\x01" + utf16(artist))
    if comment is not None:
        # empty description: the only kind of COMM that counts as the comment
        frames += id3v2_frame("COMM", b"\x01eng" + utf16("") + b"\x00\x00" + utf16(comment))
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\x03\x00\x00" + syncsafe + frames


def mp3(title, artist, comment):
    return id3v2_tag(title, artist, comment) + mpeg_frames()


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def build_wide_tree(tree, folders, per_folder=2):
    """Many small folders; returns the report's rows in the walk's order. Bare system calls:
    at 32,000 files, open() and makedirs() cost more than the writing itself."""
    frames = mpeg_frames()
    width = len(str(folders - 1))  # one width, so that the names sort as the numbers do
    os.makedirs(tree)
    rows = []
    for i in range(folders):
        folder = os.path.join(tree, "f%0*d" % (width, i))
        os.mkdir(folder)
        for j in range(per_folder):
            path = os.path.join(folder, "s%d.mp3" % j)
            artist, title = "Artist %d" % i, "Title %d.%d" % (i, j)
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            os.write(fd, id3v2_tag(title, artist, "c") + frames)
            os.close(fd)
            rows.append(success_row(artist, title, path, "c"))
    # The walk takes subfolders from the last to the first, each folder's files in order.
    return [row for i in reversed(range(folders))
            for row in rows[i * per_folder:(i + 1) * per_folder]]


# --- expected report ---------------------------------------------------------------------


def csv_field(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def success_row(artist, title, path, comment):
    name = os.path.basename(path)
    fields = [artist, title, "(" + name + ")", comment, path]
    return ",".join(csv_field(f) for f in fields).encode("utf-8")


FAILURE_ROW = b" , , , , "
# The header block's length: the clock time is always eight characters.
HEADER_SIZE = len(b"Machine,Drive,Time\r\nDefault,c,00:00:00\r\n\r\n"
                  b"Artist,Title,FileName,Comment,PathName\r\n\r\n")


def report_lines(data):
    """The report's lines without their CR LF; fails on a last line that lacks one."""
    if not data.endswith(CRLF):
        raise AssertionError("report does not end with CR LF: ...%r" % data[-80:])
    lines = data[: -len(CRLF)].split(CRLF)
    for i, line in enumerate(lines):
        if b"\r" in line or b"\n" in line:
            raise AssertionError("line %d holds a bare CR or LF: %r" % (i + 1, line))
    return lines


# --- X helpers ---------------------------------------------------------------------------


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


# --- the program under test --------------------------------------------------------------


class Session:
    """One run of the program in its own current folder, on the shared X server."""

    def __init__(self, display, workdir, args=()):
        self.display = display
        self.workdir = workdir
        self.report_path = os.path.join(workdir, "Default-c.csv")
        self.output = open(os.path.join(workdir, "program-output.txt"), "wb")
        env = dict(os.environ)
        env.update(
            DISPLAY=display,
            QT_QPA_PLATFORM="xcb",  # ctest may hand down offscreen
            QT_ACCESSIBILITY="0",
            LC_ALL="C.UTF-8",
            XDG_RUNTIME_DIR=workdir,
        )
        self.env = env
        self.proc = subprocess.Popen(
            [PROGRAM, *args], cwd=workdir, env=env, stdout=self.output, stderr=subprocess.STDOUT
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
            if self.proc.poll() is not None:
                raise AssertionError(
                    "program ended with %s before its window showed\n%s"
                    % (self.proc.returncode, self.program_output())
                )
            # By process: the window of the previous test's program may not be gone yet.
            out = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name",
                 "^Tunerake"],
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

    def open_folder(self, path):
        """From the start (focus on Search, list at "/"), open path by typing its names."""
        self.keys("Tab", "Tab", "Tab")
        for name in path.strip("/").split("/"):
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


class EndToEnd(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The directory list never crosses into another volume, so the trees must sit on "/".
        if os.stat("/var/tmp").st_dev != os.stat("/").st_dev:
            raise unittest.SkipTest("/var/tmp is not on the root volume")
        cls.xvfb = Xvfb()
        cls.wide = None

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()
        if cls.wide:
            shutil.rmtree(cls.wide[0], True)

    @classmethod
    def wide_tree(cls):
        """The wide tree's folder and expected rows: built once a run, since searches only
        read it."""
        if cls.wide is None:
            base = tempfile.mkdtemp(prefix="tunerake-e2e-wide-", dir="/var/tmp")
            FOLDERS.append(base)
            tree = os.path.join(base, "tree")
            cls.wide = (base, tree, build_wide_tree(tree, WIDE_FOLDERS))
        return cls.wide[1], cls.wide[2]

    def setUp(self):
        # Reached from "/" through plain folders: /var/tmp stays on the root volume.
        self.base = tempfile.mkdtemp(prefix="tunerake-e2e-", dir="/var/tmp")
        FOLDERS.append(self.base)
        self.addCleanup(shutil.rmtree, self.base, True)
        self.tree = os.path.join(self.base, "tree")
        self.workdir = os.path.join(self.base, "run")
        os.makedirs(self.workdir, mode=0o700)  # also the runtime folder Qt asks for
        self.session = None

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
            write_file(os.path.join(folder, "Default-c.csv"), data)
        print("\n" + s.program_output(), file=sys.stderr)
        print("report:", "(none)" if data is None else data[:4000], file=sys.stderr)
        print("evidence kept in", folder, file=sys.stderr)

    def start(self, args=()):
        self.session = Session(self.xvfb.display, self.workdir, args)
        return self.session

    def check_header(self, lines):
        self.assertEqual(lines[0], b"Machine,Drive,Time")
        self.assertRegex(lines[1].decode(), r"^Default,c,\d\d:\d\d:\d\d$")
        self.assertEqual(lines[2:5], HEADER_TAIL)

    def start_search(self):
        s = self.start()
        s.open_folder(self.tree)
        s.keys("Return")
        return s

    def test_search_by_keyboard_writes_the_report(self):
        t = self.tree
        japanese = os.path.join(t, "日本語", "曲.mp3")
        quoted = os.path.join(t, "Beta, with comma", "b,1.mp3")
        deep = os.path.join(t, "alpha", "deep", "d1.mp3")
        alpha = os.path.join(t, "alpha", "a1.mp3")
        notag = os.path.join(t, "notag.mp3")
        top = os.path.join(t, "top.MP3")
        write_file(japanese, mp3("題名", "歌手", "コメント"))
        write_file(quoted, mp3('Say "hi"', "Comma, Artist", "plain"))
        write_file(deep, mp3("Deep", "Diver", "down there"))
        write_file(alpha, mp3("One", "Alpha", ""))
        write_file(notag, mpeg_frames())  # opens, has no tag: a row of blanks
        write_file(os.path.join(t, "junk.mp3"), b"not audio at all\n" * 40)  # no row
        write_file(top, mp3("Top", "Root", "last"))
        write_file(os.path.join(t, "notes.txt"), mp3("Hidden", "No", "match"))
        write_file(os.path.join(t, ".hidden", "h.mp3"), mp3("Hidden", "No", "walk"))

        expected = [
            success_row("歌手", "題名", japanese, "コメント"),
            success_row("Comma, Artist", 'Say "hi"', quoted, "plain"),
            success_row("Diver", "Deep", deep, "down there"),
            success_row("Alpha", "One", alpha, ""),
            FAILURE_ROW,
            success_row("Root", "Top", top, "last"),
        ]

        s = self.start_search()
        s.wait_for_rows(len(expected), 60)
        data = s.wait_until_stable(30)
        lines = report_lines(data)
        self.check_header(lines)
        self.assertEqual(lines[5:], expected)

        shot = os.path.join(self.workdir, "after-search.png")
        s.screenshot(shot)
        x, y = s.window_origin()
        # The window is drawn where it belongs, in its grey.
        pixel = subprocess.run(
            [CONVERT, shot, "-format", "%%[pixel:p{%d,%d}]" % (x + 5, y + 5), "info:"],
            check=True,
            stdout=subprocess.PIPE,
        ).stdout.decode()
        self.assertIn(pixel, ("srgb(192,192,192)", "gray(192)", "grey(192)"), shot)

        self.assertTrue(s.alive(), "program ended by itself after the search")
        self.assertEqual(s.press_exit(), 0)

    def test_enter_after_a_keyboard_search_keeps_the_program(self):
        write_file(os.path.join(self.tree, "a", "one.mp3"), mp3("One", "A", "c"))
        write_file(os.path.join(self.tree, "two.mp3"), mp3("Two", "B", "c"))
        earlier = b"the last search's catalogue\r\n"
        write_file(os.path.join(self.workdir, "Default-c.csv"), earlier)
        s = self.start()
        idle_count = s.pixels(COUNT_LABEL)
        s.open_folder(self.tree)
        self.assertEqual(s.report(), earlier, "opening folders changed the catalogue")
        s.keys("Return")  # the search starts from the directory list
        data = s.wait_until_stable(60)
        self.assertEqual(len(report_lines(data)[5:]), 2)
        final_count = s.still_pixels(COUNT_LABEL)
        self.assertNotEqual(final_count, idle_count, "the final count is not shown")
        # The focus is back on the directory list, where Enter does nothing now.
        s.keys("Return", "Return")
        time.sleep(1)
        self.assertTrue(s.alive(), "Enter ended the program\n" + s.program_output())
        self.assertEqual(s.pixels(COUNT_LABEL), final_count)
        self.assertEqual(s.report(), data)
        self.assertEqual(s.press_exit(), 0)

    def test_cancel_stops_the_search_and_keeps_whole_rows(self):
        self.tree, expected = self.wide_tree()
        s = self.start()
        x, y = s.window_origin()
        s.open_folder(self.tree)
        # A second search would empty the open report: Enter and Alt+S must do nothing while
        # the first runs. Then Cancel.
        s.xdo("key", "Return", "sleep", "0.03", "key", "--delay", "0", "Return", "alt+s",
              "mousemove", str(x + EXIT_BUTTON_CENTRE[0]), str(y + EXIT_BUTTON_CENTRE[1]),
              "click", "1")
        data = s.wait_until_stable(60)
        self.assertTrue(s.alive(), "Cancel ended the program\n" + s.program_output())
        lines = report_lines(data)
        self.check_header(lines)
        rows = lines[5:]
        self.assertLess(len(rows), len(expected), "the search was not stopped")
        self.assertEqual(rows, expected[: len(rows)])
        # Done state: the same button now ends the program.
        self.assertEqual(s.press_exit(), 0)
        self.assertEqual(s.report(), data)

    def test_closing_the_window_during_a_search_keeps_whole_rows(self):
        self.tree, expected = self.wide_tree()
        s = self.start()
        s.open_folder(self.tree)
        s.xdo("key", "Return", "sleep", "0.03")
        s.close_window()
        self.assertEqual(s.wait_exit(15), 0)
        lines = report_lines(s.report())
        self.check_header(lines)
        rows = lines[5:]
        self.assertLess(len(rows), len(expected), "the search was not interrupted")
        self.assertEqual(rows, expected[: len(rows)])

    def test_a_second_enter_does_not_cancel_the_search(self):
        # Big enough that the search still runs 0.2 s in, though it reads ahead of itself.
        self.tree, expected = self.wide_tree()
        s = self.start()
        s.open_folder(self.tree)
        s.keys("Tab", "Tab")  # from the directory list to the Search button
        s.xdo("key", "Return", "sleep", "0.2", "key", "Return")
        data = s.wait_until_stable(120)
        lines = report_lines(data)
        self.check_header(lines)
        self.assertEqual(lines[5:], expected)
        self.assertTrue(s.alive(), "the program ended by itself\n" + s.program_output())
        self.assertEqual(s.press_exit(), 0)

    def test_escape_cancels_the_search_like_the_button(self):
        self.tree, expected = self.wide_tree()
        s = self.start()
        s.open_folder(self.tree)
        s.xdo("key", "Return", "sleep", "0.1", "key", "Escape")
        data = s.wait_until_stable(60)
        self.assertTrue(s.alive(), "Escape ended the program\n" + s.program_output())
        rows = report_lines(data)[5:]
        self.assertLess(len(rows), len(expected), "the search was not stopped")
        self.assertEqual(rows, expected[: len(rows)])
        self.assertEqual(s.press_exit(), 0)

    def test_keys_during_a_search_leave_the_machine_name(self):
        self.tree, expected = self.wide_tree()
        s = self.start()
        s.open_folder(self.tree)  # the search starts from the directory list
        before = s.machine_name_pixels()
        # Soon after the start: the whole search takes well under a second.
        s.xdo("key", "Return", "sleep", "0.05", "key", "--delay", "10", "alt+x", "space", "x",
              "y", "BackSpace", "Delete", "Return")
        data = s.wait_until_stable(120)
        self.assertTrue(s.alive(), "a key ended the program\n" + s.program_output())
        self.assertEqual(report_lines(data)[5:], expected, "a key stopped the search")
        self.assertEqual(s.machine_name_pixels(), before, "the machine name changed")
        self.assertEqual(s.press_exit(), 0)

    def test_qt_options_on_the_command_line_are_not_taken(self):
        # Taken, -platform offscreen would keep the window off the X server.
        s = self.start(["-platform", "offscreen", "-reverse", "-style", "windows"])
        s.close_window()
        self.assertEqual(s.wait_exit(15), 0)

    def test_a_failed_report_write_ends_the_program_with_status_1(self):
        for i in range(20):
            write_file(os.path.join(self.tree, "f%02d" % i, "s.mp3"), mp3("T", "A", "c"))
        s = self.start()
        s.open_folder(self.tree)
        # The header fits, the rows do not; set once the window is up, the limit spares what
        # the toolkit writes while it starts.
        limit = HEADER_SIZE + 150
        resource.prlimit(s.proc.pid, resource.RLIMIT_FSIZE, (limit, limit))
        s.keys("Return")
        box = s.find_message_box()
        s.xdo("windowfocus", "--sync", str(box))
        s.keys("Return")
        self.assertEqual(s.wait_exit(15), 1)
        self.assertLessEqual(len(s.report()), limit)

    def test_closing_the_idle_window_ends_the_program(self):
        s = self.start()
        s.close_window()
        self.assertEqual(s.wait_exit(15), 0)
        self.assertIsNone(s.report(), "a report was written without a search")


def killed(*_):
    for proc in CHILDREN:
        if proc.poll() is None:
            proc.kill()
    for folder in FOLDERS:
        shutil.rmtree(folder, ignore_errors=True)
    os._exit(1)


def main():
    global PROGRAM
    if len(sys.argv) < 2:
        sys.exit("usage: test_e2e.py PATH/TO/tunerake [unittest options]")
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    for tool in ("Xvfb", "xdotool", IMPORT, CONVERT):
        if not shutil.which(tool):
            sys.exit("missing tool: " + tool)
    signal.signal(signal.SIGTERM, killed)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
