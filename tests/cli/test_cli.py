#!/usr/bin/python3
"""End-to-end tests of the console program: the built tunerake-cli run as a script or a person at
a terminal runs it, on folder trees made here.

Usage: test_cli.py PATH/TO/tunerake-cli PATH/TO/run_as_nobody.sh PATH/TO/heldrequest.so
       [unittest options]

The trees live under /var/tmp, on the root volume, so that catalogues are named for drive c as
the window names them there. Where a test must catch the search in the middle, the program's own
standard error holds it there: a pipe of one page, filled by the lines of files that are no MPEG
audio, blocks the search until the test reads it.
"""

import csv
import fcntl
import io
import json
import os
import pty
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unicodedata
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))

from catalogue import HEADER_SIZE, check_header, expected_rows, report_lines  # noqa: E402
from mp3bytes import mp3, write_file  # noqa: E402
from trees import Song, build_full_list_tree, build_mixed_tree  # noqa: E402

PROGRAM = None  # set from the command line
AS_NOBODY = None
HELD_REQUEST = None
# A run that takes longer than this is taken for hung.
WATCHDOG = 120
# The messages these tests read are the Japanese ones, which a Japanese locale asks for.
ENV = dict(os.environ, LC_ALL="ja_JP.UTF-8")
LOCALE_VARIABLES = ("LC_ALL", "LC_MESSAGES", "LANG")
NOT_AUDIO = "MPEG オーディオではありません"
LIST_FULL = "ﾘｽﾄ ﾎﾞｯｸｽがいっぱいになりました。検索を中止します。"
HINT = "詳しくは tunerake-cli --help を見てください\n"
SUMMARY = re.compile(r"^(\d+) 個のファイルを見つけ、(\d+) 行を書きました: (.*)$")
PROGRESS = re.compile(r"^(\d+) 個発見  (\d+) 個/秒  (.*)$")
PAGE = 4096


def decoded(data):
    """What the program wrote, names that are not UTF-8 kept as Python keeps them."""
    return data.decode("utf-8", "surrogateescape")


def rows_of(songs, tree):
    return expected_rows(songs, lambda parts: os.path.join(tree, *parts), "utf-8",
                         "surrogateescape")


def without_time(data):
    """The catalogue with its clock time blanked: two runs differ there alone."""
    return re.sub(rb"\A((?:\xef\xbb\xbf)?Machine,Drive,Time\r\n[^\r\n]*,)\d\d:\d\d:\d\d\r\n",
                  rb"\1--:--:--\r\n", data, count=1)


SCRIPT_COLUMNS = ["path", "folder", "name", "status", "error", "title", "artist", "album", "year",
                  "track", "genre", "comment", "duration", "bitrate", "samplerate", "channels",
                  "size", "modified"]
SCRIPT_NUMBERS = {"duration": float, "bitrate": int, "samplerate": int, "channels": int,
                  "size": int}


def name_bytes(text):
    """A name's exact bytes back from the catalogue's escape rule: every \\xHH is its byte."""
    return re.sub(rb"\\x([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]),
                  text.encode("utf-8"))


def tsv_field(text):
    return re.sub(r"\\(.)", lambda m: {"t": "\t", "n": "\n", "r": "\r"}.get(m.group(1),
                                                                              m.group(1)), text)


def script_rows(form, data):
    """The rows of a catalogue for scripts as dictionaries of one shape whatever the format: its
    text strictly UTF-8, read by Python's own readers."""
    text = data.decode("utf-8")
    if form == "jsonl":
        assert text.endswith("\n") or not text
        rows = [json.loads(line) for line in text.split("\n")[:-1]]
        for row in rows:
            assert list(row) == SCRIPT_COLUMNS, list(row)
        return rows
    if form == "csv":
        table = list(csv.reader(io.StringIO(text, newline=""), strict=True))
    else:
        assert text.endswith("\n")
        table = [[tsv_field(f) for f in line.split("\t")] for line in text.split("\n")[:-1]]
    assert table[0] == SCRIPT_COLUMNS, table[0]
    rows = []
    for values in table[1:]:
        assert len(values) == len(SCRIPT_COLUMNS), values
        row = dict(zip(SCRIPT_COLUMNS, values))
        for key, kind in SCRIPT_NUMBERS.items():
            row[key] = kind(row[key]) if row[key] != "" else None
        row["modified"] = row["modified"] or None
        rows.append(row)
    return rows


def columns(text):
    """The columns a terminal gives the text."""
    width = 0
    for c in text:
        if unicodedata.combining(c) or unicodedata.category(c) in ("Mn", "Me"):
            continue
        width += 2 if unicodedata.east_asian_width(c) in "WF" else 1
    return width


def build_tree(tree):
    """The window's end-to-end tree, and names that are not UTF-8: a folder and a file in
    Latin-1, a file in Shift-JIS. Returns the songs in the walk's order."""
    songs = build_mixed_tree(tree)
    latin1_folder, latin1_file = os.fsdecode(b"d\xe9j\xe0"), os.fsdecode(b"caf\xe9.mp3")
    sjis_file = os.fsdecode("テスト.mp3".encode("cp932"))
    extra = []
    for parts, title in ((("zz-bytes", latin1_folder, latin1_file), "Café"),
                         (("zz-bytes", sjis_file), "テスト")):
        write_file(os.path.join(tree, *parts), mp3(title, "Bytes", "raw"))
        extra.append(Song(parts, "Bytes", title, "raw"))
    # "zz-bytes" sorts between "long" and "日本語", the first folder walked.
    at = next(i for i, s in enumerate(songs) if s.parts[0] != "日本語")
    return songs[:at] + extra + songs[at:]


def build_wide_tree(tree, folders, junk_folders):
    """folders folders of one song each; the junk_folders walked first also hold a file that
    is no MPEG audio. Returns the songs in the walk's order."""
    os.makedirs(tree)
    songs = []
    for i in reversed(range(folders)):
        folder = "f%04d" % i
        os.mkdir(os.path.join(tree, folder))
        data = mp3("Title %d" % i, "Artist %d" % i, "c")
        with open(os.path.join(tree, folder, "song.mp3"), "wb") as f:
            f.write(data)
        if i >= folders - junk_folders:
            with open(os.path.join(tree, folder, "junk.mp3"), "wb") as f:
                f.write(b"no audio here\n")
        songs.append(Song((folder, "song.mp3"), "Artist %d" % i, "Title %d" % i, "c"))
    return songs


def small_pipe():
    """A pipe that holds one page, so that a writer blocks soon."""
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, PAGE)
    return read_end, write_end


def read_all(fd, timeout):
    """Everything written to fd until all its writers closed it; a terminal's master ends with
    EIO once the program is gone."""
    data = b""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("output still open after %g s: ...%r" % (timeout, data[-300:]))
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return data
        if not chunk:
            return data
        data += chunk


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(0.01)


class CliTest(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="tunerake-cli-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, self.base, True)
        self.tree = os.path.join(self.base, "tree")
        self.workdir = os.path.join(self.base, "run")
        os.mkdir(self.workdir)

    def run_cli(self, *args, **kwargs):
        """The program run to its end; stdout and stderr as bytes, unless redirected."""
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        return subprocess.run([PROGRAM, *args], cwd=self.workdir, env=ENV,
                              stdin=subprocess.DEVNULL, timeout=WATCHDOG, **kwargs)

    def start_cli(self, *args, **kwargs):
        kwargs.setdefault("env", ENV)
        proc = subprocess.Popen([PROGRAM, *args], cwd=self.workdir, stdin=subprocess.DEVNULL,
                                **kwargs)

        def stop():
            if proc.poll() is None:
                proc.kill()
                proc.wait()

        self.addCleanup(stop)
        return proc

    def catalogue(self, name="Default-c.csv"):
        with open(os.path.join(self.workdir, name), "rb") as f:
            return f.read()

    def plant_previous(self, name="Default-c.csv"):
        """A catalogue of an earlier run where this one writes; returns its bytes."""
        previous = b"Machine,Drive,Time\r\nEarlier,c,01:02:03\r\n" + b"an earlier row\r\n" * 300
        with open(os.path.join(self.workdir, name), "wb") as f:
            f.write(previous)
        return previous

    def check_left_as_it_was(self, previous, name="Default-c.csv"):
        """The earlier catalogue byte for byte, and nothing the run wrote beside it."""
        self.assertEqual(self.catalogue(name), previous)
        self.assertEqual(os.listdir(self.workdir), [name])

    def unfinished(self):
        """The files the program writes beside the catalogue: their names and sizes."""
        sizes = {}
        for name in os.listdir(self.workdir):
            if name.endswith(".tmp"):
                try:
                    sizes[name] = os.path.getsize(os.path.join(self.workdir, name))
                except FileNotFoundError:
                    pass
        return sizes

    def check_rows_prefix(self, data, expected):
        """A catalogue of whole rows, as the complete one begins; returns the rows."""
        lines = report_lines(data)
        check_header(self, lines)
        rows = lines[5:]
        self.assertEqual(rows, expected[: len(rows)])
        return rows


class Catalogue(CliTest):
    def test_the_catalogue_and_the_lines_on_standard_error(self):
        songs = build_tree(self.tree)
        r = self.run_cli(self.tree)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"")
        lines = report_lines(self.catalogue())
        check_header(self, lines)
        self.assertEqual(lines[5:], rows_of(songs, self.tree))
        # Only lines: standard error is no terminal here.
        self.assertEqual(decoded(r.stderr).split("\n"), [
            os.path.join(self.tree, "junk.mp3") + ": " + NOT_AUDIO,
            "%d 個のファイルを見つけ、%d 行を書きました: %s"
            % (len(songs) + 1, len(songs), os.path.join(self.workdir, "Default-c.csv")),
            "",
        ])

    def test_a_folder_named_through_links_gives_the_rows_of_its_real_path(self):
        write_file(os.path.join(self.tree, "a", "one.mp3"), mp3("One", "A", "c"))
        os.symlink("tree", os.path.join(self.base, "link"))
        expected = rows_of([Song(("a", "one.mp3"), "A", "One", "c")], self.tree)
        for folder in ("../link", "../link/", "../tree/a/..", os.path.join(self.base, "link")):
            with self.subTest(folder=folder):
                r = self.run_cli(folder)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(report_lines(self.catalogue())[5:], expected)

    def test_encodings_and_standard_output_hold_the_same_rows(self):
        build_tree(self.tree)
        system = self.run_cli(self.tree)
        self.assertEqual(system.returncode, 0, system.stderr)
        plain = without_time(self.catalogue())
        bom = b"\xef\xbb\xbf"
        # On Linux the system's code page is UTF-8: the names' bytes as they are either way.
        for args, name, mark in (
            (["--encoding", "utf-8"], "u.csv", b""),
            (["--encoding=system"], "s.csv", b""),
            (["--encoding=utf-8-bom"], "b.csv", bom),
        ):
            with self.subTest(args=args):
                r = self.run_cli(*args, "-o", name, self.tree)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(without_time(self.catalogue(name)), mark + plain)
        for args, mark in (([], b""), (["--encoding", "utf-8-bom"], bom)):
            with self.subTest(args=args, output="-"):
                before = sorted(os.listdir(self.workdir))
                r = self.run_cli(*args, "-o", "-", self.tree)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(without_time(r.stdout), mark + plain)
                self.assertEqual(sorted(os.listdir(self.workdir)), before)
                self.assertTrue(decoded(r.stderr).endswith("行を書きました: 標準出力\n"),
                                r.stderr)

    def test_a_relative_catalogue_name_is_reported_whole(self):
        os.mkdir(os.path.join(self.workdir, "out"))
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        r = self.run_cli("-m", "Box", "-o", "out/list.csv", self.tree)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(decoded(r.stderr), "1 個のファイルを見つけ、1 行を書きました: %s\n"
                         % os.path.join(self.workdir, "out", "list.csv"))
        # The machine names the catalogue's first lines, wherever it goes.
        self.assertEqual(report_lines(self.catalogue("out/list.csv"))[1][:6], b"Box,c,")

    def test_help_and_version(self):
        r = self.run_cli("--help")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(decoded(r.stdout).startswith("使い方: tunerake-cli "), r.stdout)
        r = self.run_cli("--version")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertRegex(decoded(r.stdout), r"\Atunerake-cli \d+\.\d+\.\d+\n\Z")
        self.assertEqual(os.listdir(self.workdir), [])


class Failures(CliTest):
    def test_usage_errors_end_with_status_2_and_no_catalogue(self):
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        a_file = os.path.join(self.tree, "one.mp3")
        target = os.path.join(self.base, "target.csv")
        catalogue = os.path.join(self.workdir, "Default-c.csv")

        def cannot_create(name, reason):
            return "レポートファイル「%s」を作れません: %s\n" % (name, reason)

        def plant_link():
            os.symlink(target, catalogue)

        def plant_link_to_a_file():
            write_file(target, b"kept\r\n")
            os.symlink(target, catalogue)

        def plant_fifo():
            os.mkfifo(catalogue)

        cases = [
            (["--bogus", self.tree], None, "tunerake-cli: オプション --bogus は使えません\n" + HINT),
            (["-m"], None, "tunerake-cli: オプション -m には値が必要です\n" + HINT),
            ([], None, "tunerake-cli: 検索するフォルダーを指定してください\n" + HINT),
            ([self.tree, self.tree], None,
             "tunerake-cli: フォルダーは一つだけ指定してください\n" + HINT),
            (["--encoding", "sjis", self.tree], None,
             "tunerake-cli: 文字コード「sjis」は使えません (system、utf-8、utf-8-bom のどれか)\n"
             + HINT),
            (["../missing"], None, "フォルダー「../missing」: 見つかりません\n"),
            ([a_file], None, "フォルダー「%s」を開けません: フォルダーではありません\n" % a_file),
            (["-m", "a/b", self.tree], None,
             "マシン名「a/b」はファイル名に使えません: 「/」を含んでいます\n"),
            (["-o", self.tree, self.tree], None, cannot_create(self.tree, "フォルダーです")),
            (["-o", "/dev/null", self.tree], None,
             cannot_create("/dev/null", "通常のファイルではありません")),
            (["-o", "nowhere/x.csv", self.tree], None,
             cannot_create(os.path.join(self.workdir, "nowhere/x.csv"), "見つかりません")),
            # Planted where the catalogue goes: never followed, never waited on.
            ([self.tree], plant_link, cannot_create(catalogue, "シンボリックリンクです")),
            ([self.tree], plant_link_to_a_file, cannot_create(catalogue, "シンボリックリンクです")),
            ([self.tree], plant_fifo,
             cannot_create(catalogue, "通常のファイルではありません")),
        ]
        for args, plant, message in cases:
            with self.subTest(args=args, plant=plant and plant.__name__):
                shutil.rmtree(self.workdir)
                os.mkdir(self.workdir)
                if os.path.lexists(target):
                    os.remove(target)
                if plant:
                    plant()
                before = sorted(os.listdir(self.workdir))
                r = self.run_cli(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertEqual(decoded(r.stderr), message)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(sorted(os.listdir(self.workdir)), before)
                if plant is plant_link:
                    self.assertFalse(os.path.lexists(target))
                if plant is plant_link_to_a_file:
                    with open(target, "rb") as f:
                        self.assertEqual(f.read(), b"kept\r\n")

    def test_what_a_user_may_not_open(self):
        # Root opens every folder and file: these run as somebody else.
        as_user = ["sh", AS_NOBODY, PROGRAM] if os.geteuid() == 0 else [PROGRAM]
        os.chmod(self.base, 0o755)
        out = os.path.join(self.base, "out")
        os.mkdir(out)
        os.chmod(out, 0o777)
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        write_file(os.path.join(self.tree, "locked.mp3"), mp3("Locked", "L", "c"))
        os.mkdir(os.path.join(self.tree, "closed"))
        write_file(os.path.join(self.tree, "closed", "inner.mp3"), mp3("Inner", "I", "c"))
        os.chmod(os.path.join(self.tree, "locked.mp3"), 0)
        os.chmod(os.path.join(self.tree, "closed"), 0)
        self.addCleanup(os.chmod, os.path.join(self.tree, "closed"), 0o755)
        catalogue = os.path.join(out, "list.csv")

        def run(folder):
            return subprocess.run(as_user + ["-o", catalogue, folder], env=ENV,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=WATCHDOG)

        closed = os.path.join(self.tree, "closed")
        r = run(closed)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertEqual(decoded(r.stderr),
                         "フォルダー「%s」を開けません: アクセスが許可されていません\n" % closed)
        self.assertFalse(os.path.lexists(catalogue))

        # Inside a search, a closed folder is passed by and a closed file is said and left out.
        r = run(self.tree)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(catalogue, "rb") as f:
            lines = report_lines(f.read())
        self.assertEqual(lines[5:], rows_of([Song(("one.mp3",), "A", "One", "c")], self.tree))
        self.assertEqual(decoded(r.stderr).split("\n")[0],
                         os.path.join(self.tree, "locked.mp3") + ": アクセスが許可されていません")

    def test_a_full_list_ends_the_search_with_status_1(self):
        zed = build_full_list_tree(self.tree)
        r = self.run_cli("-o", "-", self.tree)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(decoded(r.stderr).split("\n")[0], LIST_FULL)
        # "z" is walked first, and the walk stops at "m".
        self.assertEqual(report_lines(r.stdout)[5:], rows_of([zed], self.tree))

    def test_a_failed_write_leaves_the_last_catalogue_and_ends_with_status_1(self):
        songs = build_wide_tree(self.tree, 20, 0)
        expected = rows_of(songs, self.tree)
        # The header and two rows fit, the third is cut.
        limit = HEADER_SIZE + len(expected[0]) + len(expected[1]) + 4 + 10
        previous = self.plant_previous()
        self.assertGreater(len(previous), limit)

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        r = self.run_cli(self.tree, preexec_fn=limited)
        self.assertEqual(r.returncode, 1, r.stderr)
        catalogue = os.path.join(self.workdir, "Default-c.csv")
        self.assertEqual(decoded(r.stderr).split("\n"), [
            "レポートファイル「Default-c.csv」に書き込めません: ファイルが大きすぎます",
            "2 個のファイルを見つけ、2 行を書きました: " + catalogue,
            "レポートファイル「%s」は元のままです" % catalogue,
            "",
        ])
        self.check_left_as_it_was(previous)

    def test_a_failed_write_to_a_file_that_held_lines_before_keeps_them(self):
        # The catalogue after what the file held: appended (>>), or written through a
        # descriptor that stands past what the shell wrote first.
        songs = build_wide_tree(self.tree, 20, 0)
        expected = rows_of(songs, self.tree)
        earlier = b"".join(b"earlier line %04d\r\n" % i for i in range(400))
        # The header and two rows fit, the third is cut.
        limit = len(earlier) + HEADER_SIZE + len(expected[0]) + len(expected[1]) + 4 + 10
        out = os.path.join(self.base, "out.csv")
        for name, flags, written_first in (
            ("appended", os.O_WRONLY | os.O_APPEND, b""),
            ("after the shell's lines", os.O_WRONLY | os.O_TRUNC, earlier),
        ):
            with self.subTest(name):
                with open(out, "wb") as f:
                    f.write(earlier if not written_first else b"")
                fd = os.open(out, flags)
                os.write(fd, written_first)

                def limited():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

                try:
                    r = self.run_cli("-q", "-o", "-", self.tree, stdout=fd, preexec_fn=limited)
                finally:
                    os.close(fd)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(decoded(r.stderr),
                                 "レポートファイル「-」に書き込めません: ファイルが大きすぎます\n")
                with open(out, "rb") as f:
                    data = f.read()
                self.assertEqual(data[: len(earlier)], earlier)
                self.assertEqual(self.check_rows_prefix(data[len(earlier):], expected),
                                 expected[:2])

    def test_a_reader_of_standard_output_that_goes_away(self):
        # More rows than the pipe holds: the program is writing when the reader leaves.
        build_wide_tree(self.tree, 200, 0)
        read_end, write_end = small_pipe()
        proc = self.start_cli("-o", "-", self.tree, stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        header = b""
        while len(header) < HEADER_SIZE:
            header += os.read(read_end, HEADER_SIZE - len(header))
        self.assertTrue(header.startswith(b"Machine,Drive,Time\r\n"))
        os.close(read_end)
        _, err = proc.communicate(timeout=WATCHDOG)
        self.assertEqual(proc.returncode, 1, err)
        self.assertTrue(decoded(err).startswith(
            "レポートファイル「-」に書き込めません: 読み取る側が閉じられました\n"), err)

    def test_a_folder_removed_during_the_walk_ends_the_search_with_status_1(self):
        # The last folder walked goes while standard error holds the walk at the first ones.
        songs = build_wide_tree(self.tree, 4000, 100)
        expected = rows_of(songs, self.tree)
        previous = self.plant_previous()
        read_end, write_end = small_pipe()
        proc = self.start_cli(self.tree, stdout=subprocess.DEVNULL, stderr=write_end)
        os.close(write_end)
        wait_for(lambda: any(size > HEADER_SIZE for size in self.unfinished().values()),
                 WATCHDOG, "the first row")
        gone = os.path.join(self.tree, "f0000")
        shutil.rmtree(gone)
        err = decoded(read_all(read_end, WATCHDOG))
        os.close(read_end)
        self.assertEqual(proc.wait(WATCHDOG), 1, err)
        catalogue = os.path.join(self.workdir, "Default-c.csv")
        self.assertEqual(err.split("\n")[-4:], [
            "フォルダー「%s」を開けません: 見つかりません" % gone,
            "%d 個のファイルを見つけ、%d 行を書きました: %s"
            % (len(expected) - 1 + 100, len(expected) - 1, catalogue),
            "レポートファイル「%s」は元のままです" % catalogue,
            "",
        ])
        self.check_left_as_it_was(previous)


class ScriptFormats(CliTest):
    """The catalogue for scripts: a row for every file the walk counted, whatever became of it,
    every text whole, always UTF-8, read by Python's own csv and json."""

    def build(self):
        songs = build_tree(self.tree)
        odd = [("tab\there.mp3", "Tab"), ("line\nbreak.mp3", "Break"), ('say "hi",x.mp3', "Q"),
               ("back\\x41slash.mp3", "Back")]
        for name, title in odd:
            write_file(os.path.join(self.tree, "odd", name), mp3(title, "Odd", "c"))
        long_title = "長い題名の曲" * 10  # 60 characters, 180 bytes
        write_file(os.path.join(self.tree, "odd", "long.mp3"), mp3(long_title, "Long", "c\nc"))
        return songs, long_title

    def counted(self):
        """Every file the walk counts, as bytes: the pattern's files, no hidden ones."""
        found = set()
        for folder, dirs, files in os.walk(os.fsencode(self.tree)):
            dirs[:] = [d for d in dirs if not d.startswith(b".")]
            found.update(os.path.join(folder, f) for f in files
                         if f.lower().endswith(b".mp3") and not f.startswith(b"."))
        return found

    def test_every_file_a_row_in_each_format(self):
        songs, long_title = self.build()
        results = {}
        for form in ("csv", "tsv", "jsonl"):
            with self.subTest(form):
                r = self.run_cli("--format", form, "-o", "-", self.tree)
                self.assertEqual(r.returncode, 0, r.stderr)
                rows = script_rows(form, r.stdout)
                results[form] = rows
                paths = [name_bytes(row["path"]) for row in rows]
                # one row a file, names back to their exact bytes
                self.assertEqual(len(paths), len(set(paths)))
                self.assertEqual(set(paths), self.counted())
                for row, path in zip(rows, paths):
                    self.assertEqual(name_bytes(row["folder"]), os.path.dirname(path))
                    self.assertEqual(name_bytes(row["name"]), os.path.basename(path))
                by_path = dict(zip(paths, rows))
                # the songs in the walk's order, their texts whole
                tagged = [row for row in rows if row["status"] in ("ok", "no-tag")]
                in_order = [s for s in (name_bytes(row["path"]) for row in tagged)
                            if not s.startswith(os.fsencode(os.path.join(self.tree, "odd")))]
                self.assertEqual(in_order,
                                 [os.fsencode(os.path.join(self.tree, *s.parts)) for s in songs])
                for song in songs:
                    row = by_path[os.fsencode(os.path.join(self.tree, *song.parts))]
                    self.assertEqual(row["status"], "ok" if song.artist is not None else "no-tag")
                    self.assertEqual((row["title"], row["artist"], row["comment"]),
                                     (song.title, song.artist or "", song.comment))
                    self.assertEqual((row["samplerate"], row["channels"], row["bitrate"]),
                                     (44100, 2, 128))
                long_row = by_path[os.fsencode(os.path.join(self.tree, "odd", "long.mp3"))]
                self.assertEqual((long_row["title"], long_row["comment"]), (long_title, "c\nc"))
                junk = by_path[os.fsencode(os.path.join(self.tree, "junk.mp3"))]
                self.assertEqual((junk["status"], junk["error"], junk["duration"]),
                                 ("not-mpeg", "", None))
                self.assertEqual(junk["size"], os.path.getsize(os.path.join(self.tree,
                                                                            "junk.mp3")))
                self.assertRegex(junk["modified"], r"\A\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\Z")
        self.assertEqual(results["csv"], results["tsv"])
        self.assertEqual(results["csv"], results["jsonl"])

    def test_a_folder_removed_during_the_walk_is_a_warning_and_the_walk_goes_on(self):
        # The last folder walked goes while standard error holds the walk at the first ones.
        songs = build_wide_tree(self.tree, 4000, 100)
        read_end, write_end = small_pipe()
        out = os.path.join(self.workdir, "list.csv")
        with open(out, "wb") as f:
            proc = self.start_cli("--format", "csv", "-o", "-", self.tree, stdout=f,
                                  stderr=write_end)
        os.close(write_end)
        wait_for(lambda: os.path.getsize(out) > 200, WATCHDOG, "the first row")
        gone = os.path.join(self.tree, "f0000")
        shutil.rmtree(gone)
        err = decoded(read_all(read_end, WATCHDOG))
        os.close(read_end)
        self.assertEqual(proc.wait(WATCHDOG), 3, err)
        warnings = [line for line in err.split("\n") if gone in line]
        self.assertEqual(len(warnings), 1, err)
        with open(out, "rb") as f:
            rows = script_rows("csv", f.read())
        # every other folder walked to its last file, f0000's song alone missing
        self.assertEqual([row["name"] for row in rows if row["status"] == "ok"],
                         [s.parts[-1] for s in songs[:-1]])
        self.assertEqual([row["folder"] for row in rows if row["status"] == "ok"],
                         [os.path.join(self.tree, s.parts[0]) for s in songs[:-1]])

    def test_a_full_list_is_a_warning_and_the_walk_goes_on(self):
        zed = build_full_list_tree(self.tree)
        # to a file: a catalogue that holds all but what the warnings name is kept
        r = self.run_cli("--format", "jsonl", "-o", "list.jsonl", self.tree)
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(os.path.join(self.tree, "m"), decoded(r.stderr))
        rows = script_rows("jsonl", self.catalogue("list.jsonl"))
        # "z" first, "m" passed by, "a" walked after it
        self.assertEqual([row["path"] for row in rows],
                         [os.path.join(self.tree, *zed.parts), os.path.join(self.tree, "a",
                                                                            "a.mp3")])

    def test_what_a_user_may_not_open_is_named_and_the_status_is_3(self):
        # Root opens every folder and file: these run as somebody else.
        as_user = ["sh", AS_NOBODY, PROGRAM] if os.geteuid() == 0 else [PROGRAM]
        os.chmod(self.base, 0o755)
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        write_file(os.path.join(self.tree, "locked.mp3"), mp3("Locked", "L", "c"))
        write_file(os.path.join(self.tree, "closed", "inner.mp3"), mp3("Inner", "I", "c"))
        os.chmod(os.path.join(self.tree, "locked.mp3"), 0)
        os.chmod(os.path.join(self.tree, "closed"), 0)
        self.addCleanup(os.chmod, os.path.join(self.tree, "closed"), 0o755)
        r = subprocess.run(as_user + ["--format", "tsv", "-o", "-", self.tree], env=ENV,
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=WATCHDOG)
        self.assertEqual(r.returncode, 3, r.stderr)
        rows = script_rows("tsv", r.stdout)
        self.assertEqual([(row["name"], row["status"]) for row in rows],
                         [("locked.mp3", "unreadable"), ("one.mp3", "ok")])
        self.assertNotEqual(rows[0]["error"], "")
        self.assertIsNone(rows[0]["size"])
        err = decoded(r.stderr)
        self.assertIn(os.path.join(self.tree, "closed"), err)
        self.assertIn(os.path.join(self.tree, "locked.mp3"), err)

    def test_the_default_name_says_what_the_file_holds(self):
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        for form, name in (("csv", "Default-c.csv"), ("tsv", "Default-c.tsv"),
                           ("jsonl", "Default-c.jsonl")):
            with self.subTest(form):
                r = self.run_cli("-q", "--format", form, self.tree)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(script_rows(form, self.catalogue(name))[0]["title"], "One")

    def test_the_window_catalogue_stays_the_default(self):
        # A full list still ends the window's catalogue: classic is the window's.
        build_full_list_tree(self.tree)
        r = self.run_cli("--format", "classic", "-o", "-", self.tree)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(decoded(r.stderr).split("\n")[0], LIST_FULL)


class Language(CliTest):
    """The messages follow the locale: Japanese where it names ja, English elsewhere. The
    catalogue is the same bytes in both."""

    def run_in(self, locale, *args):
        env = {k: v for k, v in ENV.items() if k not in LOCALE_VARIABLES}
        env.update(locale)
        return subprocess.run([PROGRAM, *args], cwd=self.workdir, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=WATCHDOG)

    def test_messages_in_the_locales_language(self):
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        junk = os.path.join(self.tree, "junk.mp3")
        write_file(junk, b"no audio here\n")
        missing = os.path.join(self.base, "missing")
        catalogue = os.path.join(self.workdir, "Default-c.csv")
        japanese = {
            "missing": "フォルダー「%s」: 見つかりません\n" % missing,
            "usage": "tunerake-cli: オプション --bogus は使えません\n" + HINT,
            "help": "使い方: tunerake-cli [オプション] フォルダー\n",
            "search": "%s: %s\n2 個のファイルを見つけ、1 行を書きました: %s\n"
                      % (junk, NOT_AUDIO, catalogue),
        }
        english = {
            "missing": "folder '%s': not found\n" % missing,
            "usage": "tunerake-cli: unknown option --bogus\n"
                     "Try 'tunerake-cli --help' for more information.\n",
            "help": "Usage: tunerake-cli [options] FOLDER\n",
            "search": "%s: not MPEG audio\nfound 2 files, wrote 1 row: %s\n" % (junk, catalogue),
        }
        catalogues = set()
        for locale, expected in (
            ({}, english),
            ({"LANG": "C"}, english),
            ({"LANG": "POSIX"}, english),
            ({"LANG": "en_US.UTF-8"}, english),
            ({"LANG": "ja_JP.UTF-8"}, japanese),
            ({"LANG": "ja_JP"}, japanese),
            ({"LANG": "ja_JP.UTF-8", "LC_ALL": "C"}, english),
            ({"LANG": "C", "LC_ALL": "ja_JP.UTF-8"}, japanese),
            ({"LANG": "C", "LC_MESSAGES": "ja_JP.UTF-8"}, japanese),
            ({"LC_ALL": "ja_JP.UTF-8", "LC_MESSAGES": "C"}, japanese),
            ({"LANG": "ja_JP.UTF-8", "LC_MESSAGES": "en_US.UTF-8"}, english),
            ({"LANG": "ja_JP.UTF-8", "LC_ALL": ""}, japanese),
        ):
            with self.subTest(locale=locale):
                r = self.run_in(locale, missing)
                self.assertEqual((r.returncode, decoded(r.stderr)), (2, expected["missing"]))
                r = self.run_in(locale, "--bogus", self.tree)
                self.assertEqual((r.returncode, decoded(r.stderr)), (2, expected["usage"]))
                r = self.run_in(locale, "--help")
                self.assertEqual(r.returncode, 0)
                self.assertEqual(decoded(r.stdout).split("\n")[0] + "\n", expected["help"])
                r = self.run_in(locale, self.tree)
                self.assertEqual((r.returncode, decoded(r.stderr)), (0, expected["search"]))
                catalogues.add(without_time(self.catalogue()))
        self.assertEqual(len(catalogues), 1)

    def test_a_catalogue_for_scripts_is_the_same_in_every_locale(self):
        # Its error column is the catalogue's, not a message. Root opens every folder and file:
        # these run as somebody else.
        as_user = ["sh", AS_NOBODY, PROGRAM] if os.geteuid() == 0 else [PROGRAM]
        os.chmod(self.base, 0o755)
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        locked = os.path.join(self.tree, "locked.mp3")
        write_file(locked, mp3("Locked", "L", "c"))
        closed = os.path.join(self.tree, "closed")
        write_file(os.path.join(closed, "inner.mp3"), mp3("Inner", "I", "c"))
        os.chmod(locked, 0)
        os.chmod(closed, 0)
        self.addCleanup(os.chmod, closed, 0o755)
        said = {}
        catalogues = set()
        for lang in ("C", "ja_JP.UTF-8"):
            env = {k: v for k, v in ENV.items() if k not in LOCALE_VARIABLES}
            r = subprocess.run(as_user + ["-q", "--format", "csv", "-o", "-", self.tree],
                               env=dict(env, LANG=lang), stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=WATCHDOG)
            self.assertEqual(r.returncode, 3, r.stderr)
            said[lang] = decoded(r.stderr)
            catalogues.add(r.stdout)
        self.assertEqual(len(catalogues), 1)
        self.assertIn(",unreadable,permission denied,", decoded(catalogues.pop()))
        self.assertEqual(said["C"], "tunerake-cli: warning: cannot open folder '%s': "
                         "permission denied\n%s: permission denied\n" % (closed, locked))
        self.assertEqual(said["ja_JP.UTF-8"], "tunerake-cli: 警告: フォルダー「%s」を開けません: "
                         "アクセスが許可されていません\n%s: アクセスが許可されていません\n"
                         % (closed, locked))


class Statuses(CliTest):
    """A catalogue refused before its first byte is a usage error (2); one that cannot be
    written is the search's failure (1), wherever the writing stops."""

    def test_exit_statuses(self):
        build_wide_tree(self.tree, 200, 0)

        def reader_gone_at_once():
            read_end, write_end = os.pipe()
            os.close(read_end)
            return write_end

        def full_disc():
            return os.open("/dev/full", os.O_WRONLY)

        cases = [
            ("the reader of -o - gone before the first byte", ["-o", "-"], reader_gone_at_once, 1),
            ("-o - on a full disc", ["-o", "-"], full_disc, 1),
            ("-o naming a device", ["-o", "/dev/full"], None, 2),
            ("an unknown option", ["--bogus"], None, 2),
        ]
        for name, args, output, status in cases:
            with self.subTest(name):
                fd = output() if output else subprocess.DEVNULL
                try:
                    r = self.run_cli("-q", *args, self.tree, stdout=fd)
                finally:
                    if output:
                        os.close(fd)
                self.assertEqual(r.returncode, status, r.stderr)

    def test_a_reader_that_leaves_after_the_first_line_gives_1_every_time(self):
        # As `| head -1`: more rows than the pipe holds, so the program is writing, the header
        # or the rows, when the reader leaves.
        build_wide_tree(self.tree, 200, 0)
        statuses = []
        for _ in range(20):
            read_end, write_end = small_pipe()
            proc = self.start_cli("-q", "-o", "-", self.tree, stdout=write_end,
                                  stderr=subprocess.DEVNULL)
            os.close(write_end)
            line = b""
            while not line.endswith(b"\n"):
                chunk = os.read(read_end, 1)
                if not chunk:
                    break
                line += chunk
            os.close(read_end)
            statuses.append(proc.wait(WATCHDOG))
        self.assertEqual(statuses, [1] * 20)


class StandardStreams(CliTest):
    def test_closed_standard_streams_never_take_the_catalogue(self):
        songs = [Song(("a", "one.mp3"), "A", "One", "c"), Song(("b", "two.mp3"), "B", "Two", "c")]
        for song in songs:
            write_file(os.path.join(self.tree, *song.parts), mp3(song.title, song.artist, "c"))
        # Each says a line on standard error: the catalogue would take it where it took fd 2.
        write_file(os.path.join(self.tree, "junk.mp3"), b"no audio here\n")
        expected = rows_of(list(reversed(songs)), self.tree)
        out = os.path.join(self.base, "out.csv")
        for args, closed, to_file in (
            ([self.tree], (2,), False),
            (["-q", self.tree], (2,), False),
            (["-o", "-", self.tree], (2,), True),
        ):
            with self.subTest(args=args, closed=closed):
                shutil.rmtree(self.workdir)
                os.mkdir(self.workdir)
                stdout = open(out, "wb") if to_file else subprocess.DEVNULL

                def close_them():
                    for fd in closed:
                        os.close(fd)

                try:
                    r = self.run_cli(*args, stdout=stdout, stderr=None, preexec_fn=close_them)
                finally:
                    if to_file:
                        stdout.close()
                self.assertEqual(r.returncode, 0)
                self.assertEqual(report_lines(self.catalogue(out if to_file else
                                                             "Default-c.csv"))[5:], expected)


class HeldStorage(CliTest):
    """A request that the storage never answers, before the catalogue is opened."""

    def test_an_interrupt_before_the_catalogue_ends_the_program_at_once(self):
        write_file(os.path.join(self.tree, "one.mp3"), mp3("One", "A", "c"))
        env = dict(ENV, LD_PRELOAD=HELD_REQUEST, TUNERAKE_HELD_FOLDER=self.tree)
        for signum in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=signum.name):
                proc = self.start_cli(self.tree, env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE)
                with proc.stderr:
                    self.assertEqual(proc.stderr.readline(), b"held\n")
                proc.send_signal(signum)
                # Ends as soon as it runs at all; a hang is the fault.
                self.assertEqual(proc.wait(30), 130)
                self.assertEqual(os.listdir(self.workdir), [])


class SlowStorage(CliTest):
    """Every file of the folder takes long to open, as on a share far away."""

    def test_an_interrupt_in_a_wide_slow_folder_ends_the_search_at_once(self):
        files, slow = 40, 1.0
        for i in range(files):
            write_file(os.path.join(self.tree, "%02d.mp3" % i), mp3("T%d" % i, "A", "c"))
        previous = self.plant_previous()
        env = dict(ENV, LD_PRELOAD=HELD_REQUEST, TUNERAKE_SLOW_FOLDER=self.tree,
                   TUNERAKE_SLOW_MS=str(int(slow * 1000)))
        proc = self.start_cli("-q", self.tree, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        wait_for(lambda: any(size > HEADER_SIZE for size in self.unfinished().values()),
                 WATCHDOG, "the first row")
        proc.send_signal(signal.SIGINT)
        sent = time.monotonic()
        self.assertEqual(proc.wait(WATCHDOG), 130)
        # Seen at once while the walk waits for a file, or between two: well before the next
        # few files, each as slow, could be read. Read on to the next folder, it took seconds.
        self.assertLess(time.monotonic() - sent, 3 * slow, "the folder was read on")
        self.check_left_as_it_was(previous)

    def test_two_runs_on_one_catalogue_leave_one_of_them_whole(self):
        songs = [Song(("%02d.mp3" % i,), "A", "T%d" % i, "c") for i in range(8)]
        for song in songs:
            write_file(os.path.join(self.tree, *song.parts), mp3(song.title, song.artist, "c"))
        expected = rows_of(songs, self.tree)
        previous = self.plant_previous("both.csv")
        env = dict(ENV, LD_PRELOAD=HELD_REQUEST, TUNERAKE_SLOW_FOLDER=self.tree,
                   TUNERAKE_SLOW_MS="300")
        procs = [self.start_cli("-q", "-m", machine, "-o", "both.csv", self.tree, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                 for machine in ("One", "Two")]
        wait_for(lambda: len(self.unfinished()) == 2, WATCHDOG, "both runs to write")

        def whole(data):
            lines = report_lines(data)
            return lines[1][:6] in (b"One,c,", b"Two,c,") and lines[5:] == expected

        # A reader sees the earlier catalogue or a whole new one, never a mix or a piece.
        seen = set()
        while any(proc.poll() is None for proc in procs):
            data = self.catalogue("both.csv")
            self.assertTrue(data == previous or whole(data), data[-200:])
            seen.add(data == previous)
        for proc in procs:
            _, err = proc.communicate(timeout=WATCHDOG)
            self.assertEqual(proc.returncode, 0, err)
        self.assertIn(True, seen, "the runs ended before the test looked")
        self.assertTrue(whole(self.catalogue("both.csv")))
        self.assertEqual(os.listdir(self.workdir), ["both.csv"])


class Interrupts(CliTest):
    """A signal while standard error holds the search in its first folders."""

    FOLDERS = 400

    def setUp(self):
        super().setUp()
        self.expected = rows_of(build_wide_tree(self.tree, self.FOLDERS, 100), self.tree)

    def start_held(self, *args, stdout=subprocess.DEVNULL):
        read_end, write_end = small_pipe()
        proc = self.start_cli(*args, self.tree, stdout=stdout, stderr=write_end)
        os.close(write_end)
        self.addCleanup(os.close, read_end)
        # Held for good once the pipe has no room for another line, the shortest it may say:
        # nothing the program does then, not even ending, gets past its next line.
        shortest = len((os.path.join(self.tree, "f0000", "junk.mp3") + ": " + NOT_AUDIO
                        + "\n").encode())

        def held():
            waiting = struct.unpack("i", fcntl.ioctl(read_end, termios.FIONREAD, b"\0" * 4))[0]
            return PAGE - waiting < shortest

        wait_for(held, WATCHDOG, "standard error to fill")
        self.assertIsNone(proc.poll())
        return proc, read_end

    def test_a_signal_stops_the_search_with_whole_rows(self):
        out = os.path.join(self.base, "out.csv")
        for signum in (signal.SIGINT, signal.SIGTERM):
            for to_file in (True, False):
                with self.subTest(signal=signum.name, to_file=to_file):
                    shutil.rmtree(self.workdir)
                    os.mkdir(self.workdir)
                    if to_file:
                        previous = self.plant_previous()
                        proc, read_end = self.start_held()
                    else:
                        with open(out, "wb") as stdout:
                            proc, read_end = self.start_held("-o", "-", stdout=stdout)
                    proc.send_signal(signum)
                    err = decoded(read_all(read_end, WATCHDOG))
                    self.assertEqual(proc.wait(WATCHDOG), 130, err)
                    lines = err.split("\n")
                    if to_file:
                        # The catalogue is kept whole or not at all.
                        self.check_left_as_it_was(previous)
                        self.assertEqual(lines[-2], "レポートファイル「%s」は元のままです"
                                         % os.path.join(self.workdir, "Default-c.csv"))
                        continue
                    # A stream keeps the rows written so far, whole.
                    with open(out, "rb") as f:
                        rows = self.check_rows_prefix(f.read(), self.expected)
                    self.assertLess(len(rows), len(self.expected), "the search was not stopped")
                    # The count said is that of the rows the catalogue holds.
                    summary = SUMMARY.match(lines[-2])
                    self.assertIsNotNone(summary, err[-300:])
                    self.assertEqual(int(summary.group(2)), len(rows))

    def test_a_second_interrupt_ends_the_program_at_once(self):
        previous = self.plant_previous()
        proc, read_end = self.start_held()
        proc.send_signal(signal.SIGINT)

        def taken():
            # Pending neither for the process nor for any of its threads.
            bit = 1 << (signal.SIGINT - 1)
            task = "/proc/%d/task" % proc.pid
            for status in ["/proc/%d/status" % proc.pid] + [
                    os.path.join(task, t, "status") for t in os.listdir(task)]:
                try:
                    with open(status) as f:
                        fields = dict(line.split(":", 1) for line in f if ":" in line)
                except FileNotFoundError:  # a thread that ended
                    continue
                if int(fields["ShdPnd"], 16) & bit or int(fields["SigPnd"], 16) & bit:
                    return False
            return True

        wait_for(taken, 30, "the first interrupt to be taken")
        proc.send_signal(signal.SIGINT)
        self.assertEqual(proc.wait(WATCHDOG), -signal.SIGINT)
        # Ended where it stood, it still took its unfinished catalogue along.
        self.check_left_as_it_was(previous)


class Terminal(CliTest):
    def run_on_terminal(self, args, width):
        """The program with standard error on a terminal width columns wide; its status and
        what the terminal received, byte for byte."""
        master, slave = pty.openpty()
        tty.setraw(slave)  # no line-end translation: the bytes as written
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, width, 0, 0))
        proc = self.start_cli(*args, stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        try:
            data = read_all(master, WATCHDOG)
        finally:
            os.close(master)
        return proc.wait(WATCHDOG), decoded(data)

    def test_progress_fits_the_terminal_and_is_wiped(self):
        tree = os.path.join(self.tree, "音楽の棚", "とても長い名前のアルバムが並ぶフォルダー　第一集")
        folders = {tree}
        for i in range(300):
            folder = os.path.join(tree, "ディスク%03d" % i, "カ\u3099イド")
            folders.update((folder, os.path.dirname(folder)))
            write_file(os.path.join(folder, "s.mp3"), mp3("T", "A", "c"))
        junk = os.path.join(tree, "ディスク150", "junk.mp3")
        write_file(junk, b"no audio here\n")
        summary = "301 個のファイルを見つけ、300 行を書きました: " + os.path.join(
            self.workdir, "Default-c.csv")
        for width in (60, 30, 12):
            with self.subTest(width=width):
                status, text = self.run_on_terminal([tree], width)
                self.assertEqual(status, 0, text)
                self.assertTrue(text.endswith("\n"), text[-200:])
                said = text.split("\n")[:-1]
                # What each line finally shows: the terminal's carriage returns applied.
                self.assertEqual([line.split("\r")[-1] for line in said],
                                 [junk + ": " + NOT_AUDIO, summary])
                drawn = [part for line in said for part in line.split("\r")[:-1] if part.strip()]
                self.assertTrue(drawn, "no progress line: %r" % text)
                for part in drawn:
                    self.assertLess(columns(part), width, part)
                    m = PROGRESS.match(part.rstrip(" ")) if width > 40 else None
                    if m:
                        head, _, tail = m.group(3).partition("…")
                        self.assertTrue(any(f.startswith(head) and f.endswith(tail)
                                            for f in folders), part)
                        self.assertTrue(tail or m.group(3) in folders, part)
                    elif width > 40:
                        self.fail("not a progress line: %r" % part)
                # Blanks over the last progress line before anything else is said.
                for line in said:
                    parts = line.split("\r")
                    shown = [p for p in parts[:-1] if p.strip()]
                    if shown:
                        self.assertEqual(parts[-2], " " * columns(shown[-1].rstrip(" ")), line)

    def test_quiet_keeps_only_the_failures(self):
        write_file(os.path.join(self.tree, "a", "s.mp3"), mp3("T", "A", "c"))
        junk = os.path.join(self.tree, "junk.mp3")
        write_file(junk, b"no audio here\n")
        for option in ("-q", "--quiet"):
            with self.subTest(option=option):
                status, text = self.run_on_terminal([option, self.tree], 80)
                self.assertEqual(status, 0, text)
                self.assertEqual(text, junk + ": " + NOT_AUDIO + "\n")
                r = self.run_cli(option, self.tree)
                self.assertEqual(decoded(r.stderr), junk + ": " + NOT_AUDIO + "\n")
                self.assertEqual(len(report_lines(self.catalogue())), 6)


def main():
    global PROGRAM, AS_NOBODY, HELD_REQUEST
    if len(sys.argv) < 4:
        sys.exit("usage: test_cli.py PATH/TO/tunerake-cli PATH/TO/run_as_nobody.sh "
                 "PATH/TO/heldrequest.so [unittest options]")
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    AS_NOBODY = os.path.abspath(sys.argv.pop(1))
    HELD_REQUEST = os.path.abspath(sys.argv.pop(1))
    if os.stat("/var/tmp").st_dev != os.stat("/").st_dev:
        sys.exit("/var/tmp is not on the root volume")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
