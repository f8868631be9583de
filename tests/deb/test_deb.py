#!/usr/bin/python3
"""The Debian package made from this build folder: its files, its fields, its programs, lintian.

Usage: test_deb.py CPACK BUILD_DIR SOURCE_DIR LIBDIR VERSION [unittest options]
(LIBDIR relative, as configured)

The package is made with the build folder's CPack configuration into a temporary folder and
unpacked there, as dpkg would install it. Where a tool it needs is missing, the test is skipped
(exit status 77) with a message naming it.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CPACK = BUILD = SOURCE = LIBDIR = VERSION = None  # from the command line
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
SKIPPED = 77
# The tools and the Debian packages they come in.
TOOLS = {
    "dpkg-deb": "dpkg",
    "dpkg-shlibdeps": "dpkg-dev",
    "file": "file",
    "lintian": "lintian",
}


def run(command, **options):
    """The command's result; a failure shows what it said."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=600, **options)
    if result.returncode != 0:
        raise AssertionError(
            f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}{result.stderr}"
        )
    return result


def depends_names(depends):
    """The package names of a Depends field, each with its version constraint or None."""
    names = {}
    for alternatives in depends.split(","):
        for item in alternatives.split("|"):
            m = re.fullmatch(r"\s*([a-z0-9][a-z0-9+.-]*)(?::\S+)?\s*(\(([^)]*)\))?\s*", item)
            if m is None:
                raise AssertionError(f"malformed Depends entry {item!r} in {depends!r}")
            names[m.group(1)] = m.group(3)
    return names


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tunerake-deb-")
        try:
            config = os.path.join(BUILD, "CPackConfig.cmake")
            run([CPACK, "-G", "DEB", "--config", config, "-B", cls.work], cwd=cls.work)
            arch = run(["dpkg", "--print-architecture"]).stdout.strip()
            cls.deb = os.path.join(cls.work, f"tunerake_{VERSION}_{arch}.deb")
            cls.root = os.path.join(cls.work, "root")
            run(["dpkg-deb", "-x", cls.deb, cls.root])
            fields = run(["dpkg-deb", "-f", cls.deb]).stdout
            # Continuation lines (the description's) belong to the field above.
            cls.fields = dict(
                re.findall(r"^([A-Za-z-]+): (.*(?:\n[ \t].*)*)", fields, flags=re.MULTILINE)
            )
        except BaseException:
            shutil.rmtree(cls.work)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def unpacked(self, path):
        return os.path.join(self.root, path)

    def private(self, name=""):
        return os.path.join("usr", LIBDIR, "tunerake", name)

    def test_holds_the_installed_files_and_debians_own(self):
        icons = "usr/share/icons/hicolor"
        expected = {
            "usr/bin/tunerake",
            "usr/bin/tunerake-cli",
            self.private("tunerake"),
            self.private("tunerake-cli"),
            self.private("libvbmp3.so"),
            "usr/share/applications/tunerake.desktop",
            "usr/share/metainfo/tunerake.metainfo.xml",
            "usr/share/man/man1/tunerake.1.gz",
            "usr/share/man/man1/tunerake-cli.1.gz",
            "usr/share/doc/tunerake/copyright",
            "usr/share/doc/tunerake/changelog.gz",
            f"{icons}/scalable/apps/tunerake.svg",
        } | {f"{icons}/{n}x{n}/apps/tunerake.png" for n in ICON_SIZES}
        found = set()
        for folder, _, files in os.walk(self.root):
            found |= {os.path.relpath(os.path.join(folder, f), self.root) for f in files}
        self.assertEqual(found, expected)

    def test_programs_and_library_share_one_folder_linked_from_bin(self):
        for name in ["tunerake", "tunerake-cli", "libvbmp3.so"]:
            with self.subTest(name=name):
                path = self.unpacked(self.private(name))
                self.assertFalse(os.path.islink(path))
                described = run(["file", "-b", path], env=dict(os.environ, LC_ALL="C")).stdout
                self.assertTrue(described.startswith("ELF "), described)
                self.assertIn(", stripped", described)
        for program in ["tunerake", "tunerake-cli"]:
            with self.subTest(link=program):
                link = self.unpacked(os.path.join("usr/bin", program))
                self.assertTrue(os.path.islink(link))
                # Relative, so that it holds wherever the tree is unpacked.
                self.assertFalse(os.path.isabs(os.readlink(link)))
                self.assertEqual(
                    os.path.realpath(link), os.path.realpath(self.unpacked(self.private(program)))
                )
                self.assertTrue(os.access(link, os.X_OK))

    def test_control_fields(self):
        self.assertEqual(self.fields["Package"], "tunerake")
        self.assertEqual(self.fields["Version"], VERSION)
        self.assertEqual(self.fields["Section"], "sound")
        self.assertRegex(self.fields["Maintainer"], r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        self.assertRegex(self.fields["Description"], r"^\S.*\n \S")

    def test_depends_are_what_the_binaries_link_to(self):
        names = depends_names(self.fields["Depends"])
        # The window's toolkit, the C and C++ runtimes, and zlib, which only our MP3 library
        # links to: its needs count although it lies out of the linker's path.
        for package in ["libqt6widgets6", "libc6", "libstdc++6", "zlib1g"]:
            matches = [n for n in names if n == package or n.startswith(package + "t64")]
            self.assertTrue(matches, f"{package} missing from Depends: {names}")
        # dpkg-shlibdeps gives each its lowest version from the symbols the binaries use.
        for name, constraint in names.items():
            with self.subTest(package=name):
                self.assertRegex(constraint or "", r"^>= \S+$")
        self.assertFalse([n for n in names if "vbmp3" in n])

    def test_manual_page(self):
        path = self.unpacked("usr/share/man/man1/tunerake-cli.1.gz")
        with gzip.open(path, "rt", encoding="utf-8") as f:
            source = f.read()
        self.assertRegex(source, r"(?m)^\.TH TUNERAKE\\-CLI 1 ")
        # The page names where the package put the program.
        self.assertIn("/usr/" + LIBDIR + "/tunerake/", source.replace("\\-", "-"))
        man = shutil.which("man")
        if man is None:
            return
        env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
        result = subprocess.run(
            [man, "--warnings", "-E", "UTF-8", "-l", path],
            capture_output=True, text=True, env=env, timeout=60,
        )
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        for heading in ["NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"]:
            self.assertRegex(result.stdout, rf"(?m)^{heading}$")

    def test_copyright_and_changelog(self):
        with open(self.unpacked("usr/share/doc/tunerake/copyright"), encoding="utf-8") as f:
            copyright = f.read()
        self.assertTrue(
            copyright.startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            )
        )
        self.assertRegex(copyright, r"(?m)^Files: \*\nCopyright: .+\nLicense: \S+\n ")
        with gzip.open(self.unpacked("usr/share/doc/tunerake/changelog.gz"), "rt") as f:
            self.assertTrue(f.readline().startswith(f"tunerake ({VERSION}) "))

    def test_unpacked_console_program_runs(self):
        cli = self.unpacked("usr/bin/tunerake-cli")
        result = subprocess.run([cli, "--version"], capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, f"tunerake-cli {VERSION}\n"))

        sys.path.insert(0, os.path.join(SOURCE, "tests/e2e"))
        from mp3bytes import mp3, write_file

        with tempfile.TemporaryDirectory() as tree:
            song = os.path.join(os.path.realpath(tree), "song.mp3")
            write_file(song, mp3("Title", "Artist", "Comment"))
            # Not MPEG audio: what only our MP3 library, from the program's folder, can tell.
            write_file(os.path.join(tree, "notes.mp3"), b"not audio\n")
            result = subprocess.run(
                [cli, "-m", "deb", "-o", "-", tree], capture_output=True, cwd=tree, timeout=120
            )
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
        lines = result.stdout.split(b"\r\n")
        self.assertEqual(lines[0], b"Machine,Drive,Time")
        self.assertRegex(lines[1], rb"^deb,[a-z],\d\d:\d\d:\d\d$")
        self.assertEqual(lines[3:], [b"Artist,Title,FileName,Comment,PathName", b"",
                                     b"Artist,Title,(song.mp3),Comment," + song.encode(), b""])
        self.assertEqual(
            result.stderr.decode().splitlines(),
            [os.path.join(os.path.realpath(tree), "notes.mp3") + ": MPEG オーディオではありません",
             "2 個のファイルを見つけ、1 行を書きました: 標準出力"],
        )

    def test_lintian_finds_no_error(self):
        result = subprocess.run(
            ["lintian", "--tag-display-limit", "0", self.deb],
            capture_output=True, text=True, timeout=540,
        )
        # Shown in the test's log, warnings included.
        print(f"\nlintian {os.path.basename(self.deb)}:\n{result.stdout}", file=sys.stderr)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stderr)


if __name__ == "__main__":
    CPACK, BUILD, SOURCE, LIBDIR, VERSION = sys.argv[1:6]
    missing = {tool: package for tool, package in TOOLS.items() if shutil.which(tool) is None}
    if missing:
        print(
            f"skipped: {', '.join(missing)} missing (Debian packages: "
            f"{' '.join(sorted(set(missing.values())))})"
        )
        sys.exit(SKIPPED)
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:])
