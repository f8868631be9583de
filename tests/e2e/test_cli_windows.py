#!/usr/bin/python3
"""Tests of the Windows console program under Wine in the Japanese locale (code page 932): its
catalogue in each encoding, its messages and exit statuses, on a console and in a file, the
catalogue on standard output, and Ctrl+C.

Usage: test_cli_windows.py WINE_RUN PREFIX PATH/TO/tunerake-cli.exe PATH/TO/ctrlc.exe
       [unittest options]

The trees and the folders the program runs in sit in the Wine prefix's drive c, so that the
catalogue is named as on a Windows system: Default-c.csv. Where Wine is missing, the tests are
skipped with a message that says so (exit status 77).
"""

import fcntl
import json
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import unittest

from catalogue import HEADER_SIZE, expected_rows, report_lines
from mp3bytes import mp3, write_file
from test_e2e_windows import ansi_rows
from trees import Song, build_wide_tree

SKIPPED = 77
WINE_RUN = PREFIX = PROGRAM = CTRL_C = None  # set from the command line
BOM = b"\xef\xbb\xbf"
JUNK_REASON = "MPEG オーディオではありません"
# Enough that a search under Wine is still running when Ctrl+C comes.
WIDE_FOLDERS = 3000
# What the Ctrl+C helper ends with where it could not press the key.
CTRL_C_FAILURES = {250: "bad arguments", 251: "the program did not start",
                   252: "the search ended before Ctrl+C", 253: "no rows came",
                   254: "Ctrl+C could not be sent", 255: "the program did not end after Ctrl+C"}


def windows_path(path):
    """A path under the prefix's drive c as the program names it."""
    relative = os.path.relpath(path, os.path.join(PREFIX, "drive_c"))
    return "c:\\" + relative.replace("/", "\\")


def host_path(path):
    """A path of this machine as Wine names it."""
    return "Z:" + path.replace("/", "\\")


def run(args, cwd, stdin=None, timeout=300, locale=None):
    """Runs a Windows program under Wine; returns its exit status, standard output and standard
    error. The output goes through files: Wine's own helper processes hold a pipe open for
    seconds after the program ends. Wine takes the user's display language from the locale it
    starts in: the Japanese one unless `locale` names another, in which the prefix's own Wine
    runs."""
    command, env = [WINE_RUN, PREFIX, *args], None
    if locale:
        command = ["wine", *args]
        env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all", LANG=locale, LC_ALL=locale)
        env.pop("LC_MESSAGES", None)
    # A program that starts just as the prefix's idle Wine server ends loses its connection
    # before it runs ("wine client error"): Wine's race, not the program's; it is started again.
    for attempt in (1, 2):
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(command, cwd=cwd, stdin=stdin, stdout=out, stderr=err,
                                  env=env, timeout=timeout)
            out.seek(0)
            err.seek(0)
            result = done.returncode, out.read(), err.read()
        if attempt == 2 or not result[2].startswith(b"wine client error"):
            return result


def error_lines(err):
    """Standard error's lines in code page 932, each checked to end in CR LF. Wine's own line,
    that drive z has no volume label, is left out."""
    err = re.sub(rb"(?m)^wine: .*\n", b"", err)
    if not err.endswith(b"\r\n"):
        raise AssertionError("standard error does not end with CR LF: %r" % err[-80:])
    lines = err[:-2].split(b"\r\n")
    for line in lines:
        if b"\n" in line or b"\r" in line:
            raise AssertionError("a bare CR or LF on standard error: %r" % line)
    return [line.decode("cp932") for line in lines]


class Terminal:
    """A terminal, of which Wine makes a console for the programs started on it; what the console
    shows on it is kept."""

    def __init__(self):
        self.controller, self.fd = pty.openpty()
        # Wide enough that no line wraps.
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 300, 0, 0))
        self.shown = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        # Read all along, so that the console never waits for a reader.
        try:
            while True:
                data = os.read(self.controller, 4096)
                if not data:
                    break
                self.shown.append(data)
        except OSError:  # the last program on the terminal is gone
            pass

    def close(self):
        """What the console showed, once the programs on the terminal are gone."""
        os.close(self.fd)
        self.reader.join(60)
        os.close(self.controller)
        return b"".join(self.shown)


def summary(found, rows, where):
    return "%d 個のファイルを見つけ、%d 行を書きました: %s" % (found, rows, where)


def data_lines(data):
    """The catalogue's lines but the time: two searches never run in the same second."""
    lines = report_lines(data)
    return lines[:1] + lines[2:]


class ConsoleProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.base = tempfile.mkdtemp(prefix="tunerake-cli-", dir=os.path.join(PREFIX, "drive_c"))
        # Named outside code page 932: found only if the program takes its arguments as UTF-16.
        cls.tree = os.path.join(cls.base, "노래 é😀")
        cls.songs = [
            Song(("日本語", "曲.mp3"), "歌手", "題名", "コメント"),
            # Names and UTF-16 tags that code page 932 cannot hold, a character past U+FFFF
            # among them: two UTF-16 units.
            Song(("Café ö 한글 😀.mp3",), "Motörhead", "Pokémon 😀", "한글 노래"),
        ]
        for song in cls.songs:
            write_file(os.path.join(cls.tree, *song.parts),
                       mp3(song.title, song.artist, song.comment))
        cls.junk = os.path.join(cls.tree, "junk.mp3")  # counted, no row
        write_file(cls.junk, b"not audio at all\n" * 40)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.base, ignore_errors=True)

    def setUp(self):
        self.workdir = tempfile.mkdtemp(dir=self.base)

    def path_of(self, parts):
        return windows_path(os.path.join(self.tree, *parts))

    def catalogue(self, name="Default-c.csv"):
        with open(os.path.join(self.workdir, name), "rb") as f:
            return f.read()

    def test_each_encoding_holds_the_names_and_tags_it_can(self):
        tree = windows_path(self.tree)
        cases = [
            # What the window writes: code page 932, "?" for what it cannot hold.
            ([], b"", ansi_rows(self.songs, self.path_of)),
            (["--encoding", "system"], b"", ansi_rows(self.songs, self.path_of)),
            # Every name and tag exactly.
            (["--encoding", "utf-8"], b"", expected_rows(self.songs, self.path_of, "utf-8")),
            (["--encoding=utf-8-bom"], BOM, expected_rows(self.songs, self.path_of, "utf-8")),
        ]
        for options, mark, rows in cases:
            with self.subTest(options=options):
                self.workdir = tempfile.mkdtemp(dir=self.base)
                status, out, err = run([PROGRAM, *options, tree], self.workdir)
                self.assertEqual(status, 0, err.decode("cp932", "replace"))
                self.assertEqual(out, b"")
                lines = report_lines(self.catalogue())
                self.assertEqual(lines[0], mark + b"Machine,Drive,Time")
                self.assertRegex(lines[1], rb"^Default,c,\d\d:\d\d:\d\d$")
                self.assertEqual(lines[5:], rows)
                # Standard error is in code page 932 whatever the catalogue's encoding, through
                # the system's conversion, as names are.
                junk = windows_path(self.junk).encode("cp932", "utf-16-units").decode("cp932")
                where = windows_path(os.path.join(self.workdir, "Default-c.csv"))
                self.assertEqual(error_lines(err), [junk + ": " + JUNK_REASON,
                                                    summary(3, 2, where)])

    def test_the_catalogue_for_scripts_holds_every_name_in_utf_8(self):
        status, out, err = run([PROGRAM, "--format", "jsonl", "-o", "-", windows_path(self.tree)],
                               self.workdir)
        self.assertEqual(status, 0, err.decode("cp932", "replace"))
        rows = [json.loads(line) for line in out.decode("utf-8").split("\n")[:-1]]
        self.assertEqual([row["path"] for row in rows],
                         [self.path_of(song.parts) for song in self.songs]
                         + [windows_path(self.junk)])
        self.assertEqual([(row["title"], row["artist"], row["status"]) for row in rows],
                         [(song.title, song.artist, "ok") for song in self.songs]
                         + [("", "", "not-mpeg")])
        self.assertEqual(rows[0]["folder"], self.path_of(self.songs[0].parts[:-1]))
        self.assertEqual(rows[-1]["size"], os.path.getsize(self.junk))
        self.assertRegex(rows[-1]["modified"], r"\A\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\Z")

    def test_standard_output_takes_the_catalogue_as_written_to_a_file(self):
        for encoding in ("system", "utf-8-bom"):
            with self.subTest(encoding=encoding):
                options = ["--encoding", encoding, windows_path(self.tree)]
                status, _, _ = run([PROGRAM, "-o", "file.csv", *options], self.workdir)
                self.assertEqual(status, 0)
                written = self.catalogue("file.csv")
                status, out, err = run([PROGRAM, "-o", "-", *options], self.workdir)
                self.assertEqual(status, 0, err.decode("cp932", "replace"))
                # Bytes as they are: no line end made two, nothing of standard error.
                self.assertNotIn(b"\r\r\n", out)
                self.assertEqual(data_lines(out), data_lines(written))
                self.assertEqual(error_lines(err)[-1], summary(3, 2, "標準出力"))

    def test_a_console_shows_names_outside_code_page_932(self):
        catalogue = os.path.join(self.workdir, "노래 é.csv")
        terminal = Terminal()
        try:
            program = subprocess.Popen(
                [WINE_RUN, PREFIX, PROGRAM, "-o", windows_path(catalogue), windows_path(self.tree)],
                cwd=self.workdir, stdin=terminal.fd, stdout=terminal.fd, stderr=terminal.fd)
            try:
                status = program.wait(300)
            finally:
                program.kill()
        finally:
            shown = terminal.close().decode("utf-8", "replace")
        self.assertEqual(status, 0, shown)
        # Wine's console shows a character past U+FFFF as two unknown ones: the name has none.
        self.assertIn(summary(3, 2, windows_path(catalogue)) + "\r", shown)

    def test_usage_errors_end_with_status_2_and_a_message_in_code_page_932(self):
        missing = os.path.join(self.base, "無い")
        cases = [
            (["--bogus", windows_path(self.tree)],
             ["tunerake-cli: オプション --bogus は使えません"]),
            ([], ["tunerake-cli: 検索するフォルダーを指定してください"]),
            ([windows_path(missing)], None),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run([PROGRAM, *args], self.workdir)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                lines = error_lines(err)
                if message is None:
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn("「%s」" % windows_path(missing), lines[0])
                else:
                    self.assertEqual(lines, message + [
                        "詳しくは tunerake-cli --help を見てください"])
                self.assertEqual(os.listdir(self.workdir), [], "a catalogue was written")

    def test_each_form_of_folder_is_searched_where_the_system_reads_it(self):
        music = os.path.join(self.base, "Music")
        song = Song(("Dots", "Live", "one.mp3"), "Artist", "Title", "c")
        write_file(os.path.join(music, *song.parts), mp3(song.title, song.artist, song.comment))
        # Wine takes \\SERVER\SHARE from its prefix's dosdevices\unc\SERVER\SHARE.
        server = os.path.join(PREFIX, "dosdevices", "unc", "tunerake-srv")
        os.makedirs(server, exist_ok=True)
        self.addCleanup(shutil.rmtree, server, ignore_errors=True)
        os.symlink(music, os.path.join(server, "Songs"))
        base = windows_path(self.base)[2:]  # from the root of drive c, where the tests run
        local = windows_path(music)
        share = "\\\\tunerake-srv\\Songs"
        cases = [
            # (folder as typed, catalogue, drive in its header, the song's path in its row)
            (base + "\\MUSIC\\dots", "Default-c.csv", "c", local),
            ("C:..\\music\\DOTS", "Default-c.csv", "c", local),
            ("..\\Music\\Dots\\Live\\..", "Default-c.csv", "c", local),
            ("C:" + base.replace("\\", "/") + "/music/dots/", "Default-c.csv", "c", local),
            ("\\\\?\\C:" + base + "\\Music\\dots", "Default-c.csv", "c", local),
            ("\\\\.\\c:" + base + "\\music\\Dots\\LIVE", "Default-c.csv", "c", local),
            (share + "\\DOTS", "Default-Songs.csv", "Songs", share),
            ("\\\\?\\UNC\\tunerake-srv\\Songs\\dots\\", "Default-Songs.csv", "Songs", share),
            (share, "Default-Songs.csv", "Songs", share),
        ]
        for folder, catalogue, drive, root in cases:
            with self.subTest(folder=folder):
                self.workdir = tempfile.mkdtemp(dir=self.base)
                status, _, err = run([PROGRAM, "-q", folder], self.workdir)
                self.assertEqual(status, 0, err.decode("cp932", "replace"))
                self.assertEqual(os.listdir(self.workdir), [catalogue])
                lines = report_lines(self.catalogue(catalogue))
                self.assertRegex(lines[1], rb"^Default,%s,\d\d:" % drive.encode())
                self.assertEqual(lines[5:], expected_rows(
                    [song], lambda parts: "\\".join((root,) + parts), "cp932"))

    def test_a_quote_in_the_folder_says_how_a_trailing_backslash_is_written(self):
        # In a batch file the backslash before the closing quote makes the quote a character,
        # and the options after it part of the folder.
        batch = os.path.join(self.workdir, "catalogue.bat")
        with open(batch, "w", newline="\r\n") as f:
            f.write('@"%s" "C:\\My Music\\" -q -m foo\n' % host_path(PROGRAM))
        status, _, err = run(["cmd", "/c", windows_path(batch)], self.workdir)
        self.assertEqual(status, 2)
        self.assertEqual(error_lines(err), [
            'フォルダー「C:\\My Music" -q -m foo」: Windows の名前に「"」は使えません。'
            '閉じる「"」の直前の「\\」は、その「"」を名前の一部にします: '
            '「"C:\\My Music\\\\"」と「\\」を二つ書くか、「"C:\\My Music"」と最後の「\\」を省いてください'])
        self.assertEqual(os.listdir(self.workdir), ["catalogue.bat"], "a catalogue was written")

    def test_a_catalogue_on_standard_output_that_cannot_be_written_ends_with_status_1(self):
        # The header's first line fails: the search's failure, not the command line's.
        def reader_gone():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return write_end

        for name, output, reason in (
            ("a reader gone", reader_gone, "読み取る側が閉じられました"),
            ("a full disc", lambda: os.open("/dev/full", os.O_WRONLY), "ディスクがいっぱいです"),
        ):
            with self.subTest(name), tempfile.TemporaryFile() as err:
                fd = output()
                try:
                    status = subprocess.run(
                        [WINE_RUN, PREFIX, PROGRAM, "-q", "-o", "-", windows_path(self.tree)],
                        cwd=self.workdir, stdout=fd, stderr=err, timeout=300).returncode
                finally:
                    os.close(fd)
                err.seek(0)
                lines = error_lines(err.read())
                self.assertEqual(status, 1, lines)
                self.assertEqual(lines, ["レポートファイル「-」に書き込めません: " + reason])

    def test_help_and_version_go_to_standard_output(self):
        for option, text in (("--help", "使い方: tunerake-cli"), ("--version", "tunerake-cli ")):
            with self.subTest(option=option):
                status, out, err = run([PROGRAM, option], self.workdir)
                self.assertEqual((status, err), (0, b""))
                self.assertTrue(out.startswith(text.encode("cp932")), out[:80])
                self.assertEqual(out.count(b"\n"), out.count(b"\r\n"))

    def test_a_catalogue_replaces_the_last_one_whole(self):
        catalogue = os.path.join(self.workdir, "Default-c.csv")
        # Longer than the new one: nothing of it may stay at the end.
        write_file(catalogue, b"Machine,Drive,Time\r\n" + b"an earlier row\r\n" * 2000)
        status, _, err = run([PROGRAM, "-q", windows_path(self.tree)], self.workdir)
        self.assertEqual(status, 0, err.decode("cp932", "replace"))
        lines = report_lines(self.catalogue())
        self.assertRegex(lines[1], rb"^Default,c,\d\d:\d\d:\d\d$")
        self.assertEqual(lines[5:], ansi_rows(self.songs, self.path_of))
        self.assertEqual(os.listdir(self.workdir), ["Default-c.csv"])

    def test_messages_in_english_where_the_display_language_is_not_japanese(self):
        missing = windows_path(os.path.join(self.base, "missing"))
        status, out, err = run([PROGRAM, "--bogus", windows_path(self.tree)], self.workdir,
                               locale="C")
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(error_lines(err), ["tunerake-cli: unknown option --bogus",
                                            "Try 'tunerake-cli --help' for more information."])
        status, out, err = run([PROGRAM, missing], self.workdir, locale="C")
        self.assertEqual(status, 2)
        self.assertEqual(error_lines(err), ["cannot open folder '%s': not found" % missing])
        status, out, err = run([PROGRAM, "--help"], self.workdir, locale="C")
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"Usage: tunerake-cli "), out[:80])

    def test_ctrl_c_ends_the_search_with_status_130_and_the_last_catalogue(self):
        wide = os.path.join(self.base, "wide")
        rows = expected_rows([Song(("wide",) + s.parts, *s[1:]) for s in
                              build_wide_tree(wide, WIDE_FOLDERS)],
                             lambda parts: windows_path(os.path.join(self.base, *parts)), "cp932")
        catalogue = os.path.join(self.workdir, "wide.csv")
        previous = b"Machine,Drive,Time\r\nEarlier,c,01:02:03\r\n" + b"an earlier row\r\n" * 300
        write_file(catalogue, previous)
        # Ctrl+C once the first rows are written beside it.
        size = HEADER_SIZE + 20 * len(rows[0])
        unfinished = os.path.join(self.workdir, ".wide.csv.*.tmp")
        args = [CTRL_C, windows_path(unfinished), str(size), host_path(PROGRAM), "-o",
                windows_path(catalogue), windows_path(wide)]
        # The key reaches only the programs of a console.
        terminal = Terminal()
        try:
            status, _, err = run(args, self.workdir, stdin=terminal.fd)
        finally:
            terminal.close()
        self.assertEqual(status, 130, CTRL_C_FAILURES.get(status, err.decode("cp932", "replace")))
        self.assertEqual(self.catalogue("wide.csv"), previous)
        self.assertEqual(os.listdir(self.workdir), ["wide.csv"])
        lines = error_lines(err)
        self.assertRegex(lines[-2], "^[0-9]+ 個のファイルを見つけ、[0-9]+ 行を書きました: %s$"
                         % re.escape(windows_path(catalogue)))
        self.assertEqual(lines[-1], "レポートファイル「%s」は元のままです" % windows_path(catalogue))


def skip(reason):
    print("Windows console program tests skipped:", reason)
    sys.exit(SKIPPED)


def main():
    global WINE_RUN, PREFIX, PROGRAM, CTRL_C
    if len(sys.argv) < 5:
        sys.exit("usage: test_cli_windows.py WINE_RUN PREFIX PATH/TO/tunerake-cli.exe "
                 "PATH/TO/ctrlc.exe [unittest options]")
    WINE_RUN, PREFIX, PROGRAM, CTRL_C = (os.path.abspath(a) for a in sys.argv[1:5])
    del sys.argv[1:5]
    if not shutil.which("wine"):
        skip("missing wine")
    # Makes the prefix, whose drive c the trees go into, if no test made it yet.
    started = subprocess.run([WINE_RUN, PREFIX, "cmd", "/c", "exit"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=300)
    if started.returncode != 0:
        skip("Wine cannot start: " + started.stdout.decode(errors="replace"))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
