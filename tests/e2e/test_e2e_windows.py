#!/usr/bin/python3
"""End-to-end tests of the Windows program under Wine in the Japanese locale (code page 932): a
real X server (Xvfb), real keystrokes and clicks (xdotool).

Usage: test_e2e_windows.py WINE_RUN PREFIX PATH/TO/tunerake.exe PATH/TO/tunerake-cli.exe
       [unittest options]

One tree, built once in the Wine prefix's drive c, is searched in a few sessions. Each starts the
program in a fresh folder (its report lands there), opens the tree from c:\\ by typing into the
directory list and reads the report it leaves behind; the console program must write the same
catalogue of the tree. Where a tool or Wine is missing, the tests are skipped with a message that
names it (exit status 77).
"""

import codecs
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from catalogue import FAILURE_ROW, check_header, csv_field, report_lines
from mp3bytes import mp3, write_file
from trees import Song, build_mixed_tree, build_wide_tree
from xsession import (EXIT_BUTTON_CENTRE, FOLDERS, Session, SessionTest, Xvfb,
                      clean_up_when_killed, missing_tools, wait_for_wine_to_end)

SKIPPED = 77
WINE_RUN = PREFIX = PROGRAM = CONSOLE_PROGRAM = None  # set from the command line
# In c:\, where the list's type-ahead reaches it by its first letter: no other folder there
# starts with it.
TREE_NAME = "tunerake-e2e"
# Enough folders that a search under Wine outlasts the keys and clicks sent into it.
WIDE_FOLDERS = 3000


def _question_marks(error):
    return "?" * (len(error.object[error.start:error.end].encode("utf-16-le")) // 2), error.end


# Names reach the report through Windows' conversion to code page 932, which writes each UTF-16
# unit it cannot hold as "?": a character past U+FFFF becomes two. Our library writes a tag's
# characters one "?" each.
codecs.register_error("utf-16-units", _question_marks)


def ansi_rows(songs, path_of):
    """The rows the Windows build writes on a Japanese system: code page 932, a character it
    cannot hold written "?"; the paths made by path_of(parts)."""

    def tag(text):
        return csv_field(text).encode("cp932", "replace")

    def name(text):
        return csv_field(text).encode("cp932", "utf-16-units")

    return [FAILURE_ROW if s.artist is None
            else b",".join([tag(s.artist), tag(s.title), name("(" + s.parts[-1] + ")"),
                            tag(s.comment), name(path_of(s.parts))])
            for s in songs]


def windows_rows(songs):
    """The rows of the songs of the tree in c:\\."""
    return ansi_rows(songs, lambda parts: "c:\\%s\\%s" % (TREE_NAME, "\\".join(parts)))


class WindowsEndToEnd(SessionTest):
    @classmethod
    def setUpClass(cls):
        drive_c = os.path.join(PREFIX, "drive_c")
        cls.tree = os.path.join(drive_c, TREE_NAME)
        shutil.rmtree(cls.tree, ignore_errors=True)  # what a killed run left
        others = [n for n in os.listdir(drive_c) if n[0].lower() == TREE_NAME[0] and n != TREE_NAME]
        if others:
            raise AssertionError("c:\\ holds %s: the tree cannot be reached by its first letter"
                                 % others)
        FOLDERS.append(cls.tree)
        # The wide folder sorts last, so the walk takes it first: a search stopped early stops
        # in it.
        wide = build_wide_tree(os.path.join(cls.tree, "wide"), WIDE_FOLDERS)
        # A character past U+FFFF, in a name and in tags.
        beyond = Song(("outside", "絵文字 😀.mp3"), "Artist 😀", "Title 😀", "é 😀")
        write_file(os.path.join(cls.tree, *beyond.parts),
                   mp3(beyond.title, beyond.artist, beyond.comment))
        mixed = build_mixed_tree(os.path.join(cls.tree, "mixed"))
        cls.expected = windows_rows([Song(("wide",) + s.parts, *s[1:]) for s in wide] + [beyond]
                                    + [Song(("mixed",) + s.parts, *s[1:]) for s in mixed])
        cls.xvfb = Xvfb()
        # Every program of the prefix's session on this X server.
        wait_for_wine_to_end(PREFIX)
        os.environ["DISPLAY"] = cls.xvfb.display

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()
        shutil.rmtree(cls.tree, ignore_errors=True)

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="tunerake-e2e-windows-")
        FOLDERS.append(self.workdir)
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def open_tree(self):
        """Starts the program and opens the tree, its first letter typed into the list."""
        s = self.session = Session(self.xvfb.display, self.workdir, [WINE_RUN, PREFIX, PROGRAM])
        s.open_folder([TREE_NAME[0]])
        return s

    def start_search(self, *keys):
        """Opens the tree and starts a search with Enter, then xdotool's commands: what comes
        while it runs."""
        s = self.open_tree()
        s.xdo("key", "Return", *keys)
        return s

    def check_stopped_early(self, data):
        """The report holds whole rows, the first ones of the search, and not all of them."""
        lines = report_lines(data)
        check_header(self, lines)
        rows = lines[5:]
        self.assertLess(len(rows), len(self.expected), "the search was not stopped")
        self.assertEqual(rows, self.expected[: len(rows)])

    def test_search_writes_the_report_in_code_page_932_whatever_keys_come(self):
        # While it runs, a second Enter, the access keys of Search and Exit, the space bar on
        # the focused button and typing do not stop it.
        s = self.start_search("sleep", "0.2", "key", "--delay", "10", "Return", "alt+s", "alt+x",
                              "space", "x", "y", "BackSpace", "Delete", "Return")
        s.wait_for_search_end(600)
        self.assertTrue(s.alive(), "a key ended the program\n" + s.program_output())
        lines = report_lines(s.report())
        check_header(self, lines)
        self.assertEqual(len(lines[5:]), len(self.expected), "a key stopped the search, or it went where it must not")
        self.assertEqual(lines[5:], self.expected)
        self.assertEqual(s.press_exit(), 0)
        self.check_console_program_writes(s.report())

    def check_console_program_writes(self, report):
        """The console program's catalogue of the tree is the window's, byte for byte but the
        time, in the window's encoding whether asked for or not."""
        window = report_lines(report)
        for options in ([], ["--encoding", "system"]):
            with self.subTest(options=options):
                workdir = tempfile.mkdtemp(dir=self.workdir)
                with tempfile.TemporaryFile() as err:
                    done = subprocess.run([WINE_RUN, PREFIX, CONSOLE_PROGRAM, *options,
                                           "c:\\" + TREE_NAME], cwd=workdir,
                                          stdout=subprocess.DEVNULL, stderr=err, timeout=600)
                    err.seek(0)
                    self.assertEqual(done.returncode, 0, err.read().decode("cp932", "replace"))
                with open(os.path.join(workdir, "Default-c.csv"), "rb") as f:
                    lines = report_lines(f.read())
                check_header(self, lines)
                self.assertEqual(lines[:1] + lines[2:], window[:1] + window[2:])

    def test_cancel_stops_the_search_and_exit_then_ends_the_program(self):
        s = self.open_tree()
        before = s.machine_name_pixels()
        x, y = s.window_origin()
        # Typing during the search does not reach the machine name; a click on Cancel stops
        # the search. It stops in the wide folder, where no file fails and writes its path into
        # the machine-name box.
        s.xdo("key", "Return", "sleep", "0.1", "key", "--delay", "10", "space", "x", "y",
              "BackSpace", "Delete", "mousemove", str(x + EXIT_BUTTON_CENTRE[0]),
              str(y + EXIT_BUTTON_CENTRE[1]), "click", "1")
        s.wait_for_search_end(120)
        self.assertTrue(s.alive(), "Cancel ended the program\n" + s.program_output())
        data = s.report()
        self.check_stopped_early(data)
        self.assertEqual(s.machine_name_pixels(), before, "the machine name changed")
        # Done state: the same button now ends the program.
        s.click_exit_button()
        self.assertEqual(s.wait_exit(30), 0)
        self.assertEqual(s.report(), data)

    def test_escape_cancels_the_search_and_closing_the_window_then_ends_the_program(self):
        s = self.start_search("sleep", "0.1", "key", "Escape")
        s.wait_for_search_end(120)
        self.assertTrue(s.alive(), "Escape ended the program\n" + s.program_output())
        data = s.report()
        self.check_stopped_early(data)
        s.close_window()
        self.assertEqual(s.wait_exit(30), 0)
        self.assertEqual(s.report(), data)

    def test_closing_the_window_during_a_search_keeps_whole_rows(self):
        s = self.start_search("sleep", "0.1")
        s.close_window()
        self.assertEqual(s.wait_exit(30), 0)
        self.check_stopped_early(s.report())


def skip(reason):
    print("Windows end-to-end tests skipped:", reason)
    sys.exit(SKIPPED)


def main():
    global WINE_RUN, PREFIX, PROGRAM, CONSOLE_PROGRAM
    if len(sys.argv) < 5:
        sys.exit("usage: test_e2e_windows.py WINE_RUN PREFIX PATH/TO/tunerake.exe "
                 "PATH/TO/tunerake-cli.exe [unittest options]")
    WINE_RUN, PREFIX, PROGRAM, CONSOLE_PROGRAM = (os.path.abspath(a) for a in sys.argv[1:5])
    del sys.argv[1:5]
    missing = missing_tools() + [tool for tool in ("wine",) if not shutil.which(tool)]
    if missing:
        skip("missing " + " ".join(missing))
    # Makes the prefix, whose drive c the tree goes into, if no test made it yet.
    started = subprocess.run([WINE_RUN, PREFIX, "cmd", "/c", "exit"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=300)
    if started.returncode != 0:
        skip("Wine cannot start: " + started.stdout.decode(errors="replace"))
    clean_up_when_killed()
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
