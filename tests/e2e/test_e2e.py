#!/usr/bin/python3
"""End-to-end tests of the built program: a real X server (Xvfb), real keystrokes (xdotool).

Usage: test_e2e.py PATH/TO/tunerake [unittest options]

Every test starts the program in a fresh folder, drives it as a person would and reads the
report it leaves behind. The folder trees live under /var/tmp, because the directory list
reaches them from "/" one typed folder name at a time and must not cross into another volume.
"""

import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from catalogue import HEADER_SIZE, check_header, expected_rows, report_lines
from mp3bytes import mp3, write_file
from trees import build_full_list_tree, build_mixed_tree, build_wide_tree
from xsession import (CONVERT, COUNT_LABEL, EXIT_BUTTON_CENTRE, FOLDERS, Session, SessionTest,
                      Xvfb, clean_up_when_killed, missing_tools)

PROGRAM = None  # set from the command line
# The wide tree: enough folders that a search outlasts the keys sent into it, read-ahead or not.
WIDE_FOLDERS = 16000


def linux_rows(songs, tree):
    """The rows the Linux build writes: UTF-8, native paths."""
    return expected_rows(songs, lambda parts: os.path.join(tree, *parts), "utf-8")


def without_time(data):
    """A catalogue with its clock time blanked: two searches differ there alone."""
    return re.sub(rb"\A(Machine,Drive,Time\r\n[^\r\n]*,)\d\d:\d\d:\d\d\r\n", rb"\1--:--:--\r\n",
                  data, count=1)


class EndToEnd(SessionTest):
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
            cls.wide = (base, tree, linux_rows(build_wide_tree(tree, WIDE_FOLDERS), tree))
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

    def start(self, args=()):
        env = dict(
            QT_QPA_PLATFORM="xcb",  # ctest may hand down offscreen
            QT_ACCESSIBILITY="0",
            LC_ALL="C.UTF-8",
            XDG_RUNTIME_DIR=self.workdir,
        )
        self.session = Session(self.xvfb.display, self.workdir, [PROGRAM, *args], env)
        return self.session

    def open_folder(self, path):
        """Opens path from "/" by typing its names."""
        self.session.open_folder(path.strip("/").split("/"))

    def start_search(self):
        s = self.start()
        self.open_folder(self.tree)
        s.keys("Return")
        return s

    def test_search_by_keyboard_writes_the_report(self):
        # Tags in UTF-16 and in Shift-JIS, quoting, hidden folders, links and files that are
        # no MPEG audio: the tree the Windows build is checked on too.
        expected = linux_rows(build_mixed_tree(self.tree), self.tree)

        s = self.start_search()
        s.wait_for_rows(len(expected), 60)
        data = s.wait_until_stable(30)
        lines = report_lines(data)
        check_header(self, lines)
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
        self.open_folder(self.tree)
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
        self.open_folder(self.tree)
        # A second search would empty the open report: Enter and Alt+S must do nothing while
        # the first runs. Then Cancel.
        s.xdo("key", "Return", "sleep", "0.03", "key", "--delay", "0", "Return", "alt+s",
              "mousemove", str(x + EXIT_BUTTON_CENTRE[0]), str(y + EXIT_BUTTON_CENTRE[1]),
              "click", "1")
        data = s.wait_until_stable(60)
        self.assertTrue(s.alive(), "Cancel ended the program\n" + s.program_output())
        lines = report_lines(data)
        check_header(self, lines)
        rows = lines[5:]
        self.assertLess(len(rows), len(expected), "the search was not stopped")
        self.assertEqual(rows, expected[: len(rows)])
        # Done state: the same button now ends the program.
        self.assertEqual(s.press_exit(), 0)
        self.assertEqual(s.report(), data)

    def test_closing_the_window_during_a_search_keeps_whole_rows(self):
        self.tree, expected = self.wide_tree()
        s = self.start()
        self.open_folder(self.tree)
        s.xdo("key", "Return", "sleep", "0.03")
        s.close_window()
        self.assertEqual(s.wait_exit(15), 0)
        lines = report_lines(s.report())
        check_header(self, lines)
        rows = lines[5:]
        self.assertLess(len(rows), len(expected), "the search was not interrupted")
        self.assertEqual(rows, expected[: len(rows)])

    def test_a_second_enter_does_not_cancel_the_search(self):
        # Big enough that the search still runs 0.2 s in, though it reads ahead of itself.
        self.tree, expected = self.wide_tree()
        s = self.start()
        self.open_folder(self.tree)
        s.keys("Tab", "Tab")  # from the directory list to the Search button
        s.xdo("key", "Return", "sleep", "0.2", "key", "Return")
        data = s.wait_until_stable(120)
        lines = report_lines(data)
        check_header(self, lines)
        self.assertEqual(lines[5:], expected)
        self.assertTrue(s.alive(), "the program ended by itself\n" + s.program_output())
        self.assertEqual(s.press_exit(), 0)

    def test_escape_cancels_the_search_like_the_button(self):
        self.tree, expected = self.wide_tree()
        s = self.start()
        self.open_folder(self.tree)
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
        self.open_folder(self.tree)  # the search starts from the directory list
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
        self.open_folder(self.tree)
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

    def run_console(self, folder):
        """The console program, beside the window's, on a folder; its status, standard error
        and catalogue. Its messages are the window's in a Japanese locale; the window's own are
        Japanese in every locale (the window runs in C.UTF-8). The catalogue is streamed, so
        that a search that ends in an error shows the rows it wrote, as the window's file does
        (a file of the console program's is then left as it was)."""
        workdir = os.path.join(self.base, "console")
        os.makedirs(workdir)
        r = subprocess.run([os.path.join(os.path.dirname(PROGRAM), "tunerake-cli"), "-o", "-",
                            folder],
                           cwd=workdir, env=dict(os.environ, LC_ALL="ja_JP.UTF-8"),
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120)
        return r.returncode, r.stderr.decode("utf-8", "surrogateescape"), r.stdout

    def test_the_console_program_writes_the_windows_catalogue(self):
        songs = build_mixed_tree(self.tree)
        # Names that are not UTF-8 at all: a folder and a file in Latin-1, a file in Shift-JIS.
        for parts in ((b"zz-bytes", b"d\xe9j\xe0", b"caf\xe9.mp3"),
                      (b"zz-bytes", "テスト.mp3".encode("cp932"))):
            write_file(os.fsdecode(os.path.join(os.fsencode(self.tree), *parts)),
                       mp3("Bytes", "B", "raw"))
        s = self.start_search()
        s.wait_for_rows(len(songs) + 2, 60)
        window = s.wait_until_stable(30)
        self.assertEqual(s.press_exit(), 0)
        check_header(self, report_lines(window))

        status, errors, console = self.run_console(self.tree)
        self.assertEqual(status, 0, errors)
        self.assertEqual(without_time(console), without_time(window))

    def test_a_full_list_stops_the_console_program_where_it_stops_the_window(self):
        zed = build_full_list_tree(self.tree)
        s = self.start_search()
        box = s.find_message_box()
        s.xdo("windowfocus", "--sync", str(box))
        s.keys("Return")
        window = s.wait_until_stable(30)
        self.assertTrue(s.alive(), "a full list ended the program\n" + s.program_output())
        # The closed message box leaves no window focused on a server without a window manager.
        s.xdo("windowfocus", "--sync", str(s.window))
        self.assertEqual(s.press_exit(), 0)
        self.assertEqual(report_lines(window)[5:], linux_rows([zed], self.tree))

        status, errors, console = self.run_console(self.tree)
        self.assertEqual(status, 1, errors)
        self.assertEqual(errors.split("\n")[0], "ﾘｽﾄ ﾎﾞｯｸｽがいっぱいになりました。検索を中止します。")
        self.assertEqual(without_time(console), without_time(window))

    def test_closing_the_idle_window_ends_the_program(self):
        s = self.start()
        s.close_window()
        self.assertEqual(s.wait_exit(15), 0)
        self.assertIsNone(s.report(), "a report was written without a search")


def main():
    global PROGRAM
    if len(sys.argv) < 2:
        sys.exit("usage: test_e2e.py PATH/TO/tunerake [unittest options]")
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if missing_tools():
        sys.exit("missing tools: " + " ".join(missing_tools()))
    clean_up_when_killed()
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
