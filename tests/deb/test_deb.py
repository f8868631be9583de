#!/usr/bin/python3
"""The Debian packages made from this build folder: tunerake-cli (the console program and our MP3
library) and tunerake (the window). Their files, fields, programs, lintian.

Usage: test_deb.py CPACK BUILD_DIR SOURCE_DIR LIBDIR VERSION [unittest options]
(LIBDIR relative, as configured)

The packages are made with the build folder's CPack configuration into a temporary folder,
unpacked there each into a folder of its own, and installed by dpkg into temporary roots: the
console program's alone, and both. Where a tool it needs is missing, the test is skipped (exit
status 77) with a message naming it.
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
CLI, WINDOW = "tunerake-cli", "tunerake"
PACKAGES = [CLI, WINDOW]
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


def control_fields(deb):
    fields = run(["dpkg-deb", "-f", deb]).stdout
    # Continuation lines (the description's) belong to the field above.
    return dict(re.findall(r"^([A-Za-z-]+): (.*(?:\n[ \t].*)*)", fields, flags=re.MULTILINE))


def files_below(root):
    found = set()
    for folder, _, files in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, f), root) for f in files}
    return found


def dpkg_install(root, debs):
    """Installs the packages into root with dpkg, their Depends checked against what this machine
    has installed (the packages dpkg-shlibdeps took them from)."""
    for folder in ["info", "updates"]:
        os.makedirs(os.path.join(root, "var/lib/dpkg", folder))
    shutil.copyfile("/var/lib/dpkg/status", os.path.join(root, "var/lib/dpkg/status"))
    result = subprocess.run(
        ["dpkg", "--root", root, "--log", os.devnull, "--force-not-root", "--install"] + debs,
        capture_output=True, text=True, timeout=300,
    )
    # The machine's packages come without their file lists: dpkg says so for each of them.
    said = [line for line in (result.stdout + result.stderr).splitlines()
            if "files list file for package" not in line]
    if result.returncode != 0:
        raise AssertionError(f"dpkg --install {' '.join(debs)} failed:\n" + "\n".join(said))


class DebianPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tunerake-deb-")
        try:
            config = os.path.join(BUILD, "CPackConfig.cmake")
            run([CPACK, "-G", "DEB", "--config", config, "-B", cls.work], cwd=cls.work)
            arch = run(["dpkg", "--print-architecture"]).stdout.strip()
            cls.debs = {p: os.path.join(cls.work, f"{p}_{VERSION}_{arch}.deb") for p in PACKAGES}
            cls.made = {f for f in os.listdir(cls.work) if f.endswith(".deb")}
            cls.fields = {p: control_fields(deb) for p, deb in cls.debs.items()}
            # What each holds, unpacked alone.
            cls.contents = {}
            for package, deb in cls.debs.items():
                folder = os.path.join(cls.work, "contents-" + package)
                run(["dpkg-deb", "-x", deb, folder])
                cls.contents[package] = folder
            # Installed by dpkg: the console program alone, as on a server, and both, which
            # dpkg refuses where one overwrites a file of the other or a Depends is not met.
            cls.cli_root = os.path.join(cls.work, "root-" + CLI)
            dpkg_install(cls.cli_root, [cls.debs[CLI]])
            cls.root = os.path.join(cls.work, "root")
            dpkg_install(cls.root, [cls.debs[CLI], cls.debs[WINDOW]])
        except BaseException:
            shutil.rmtree(cls.work)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def installed(self, path):
        return os.path.join(self.root, path)

    def private(self, name=""):
        return os.path.join("usr", LIBDIR, "tunerake", name)

    def test_makes_the_two_packages_only(self):
        self.assertEqual(self.made, {os.path.basename(d) for d in self.debs.values()})

    def test_each_file_in_one_package(self):
        icons = "usr/share/icons/hicolor"
        expected = {
            # Our MP3 library here only: the window uses it from the folder they share.
            CLI: {
                "usr/bin/tunerake-cli",
                self.private("tunerake-cli"),
                self.private("libvbmp3.so"),
                "usr/share/man/man1/tunerake-cli.1.gz",
                "usr/share/man/ja/man1/tunerake-cli.1.gz",
                "usr/share/doc/tunerake-cli/copyright",
                "usr/share/doc/tunerake-cli/changelog.gz",
            },
            WINDOW: {
                "usr/bin/tunerake",
                self.private("tunerake"),
                "usr/share/applications/tunerake.desktop",
                "usr/share/metainfo/tunerake.metainfo.xml",
                "usr/share/man/man1/tunerake.1.gz",
                "usr/share/man/ja/man1/tunerake.1.gz",
                "usr/share/doc/tunerake/copyright",
                "usr/share/doc/tunerake/changelog.gz",
                f"{icons}/scalable/apps/tunerake.svg",
            } | {f"{icons}/{n}x{n}/apps/tunerake.png" for n in ICON_SIZES},
        }
        for package in PACKAGES:
            with self.subTest(package=package):
                self.assertEqual(files_below(self.contents[package]), expected[package])

    def test_programs_and_library_share_one_folder_linked_from_bin(self):
        for name in ["tunerake", "tunerake-cli", "libvbmp3.so"]:
            with self.subTest(name=name):
                path = self.installed(self.private(name))
                self.assertFalse(os.path.islink(path))
                described = run(["file", "-b", path], env=dict(os.environ, LC_ALL="C")).stdout
                self.assertTrue(described.startswith("ELF "), described)
                self.assertIn(", stripped", described)
        for program in ["tunerake", "tunerake-cli"]:
            with self.subTest(link=program):
                link = self.installed(os.path.join("usr/bin", program))
                self.assertTrue(os.path.islink(link))
                # Relative, so that it holds wherever the tree is unpacked.
                self.assertFalse(os.path.isabs(os.readlink(link)))
                self.assertEqual(
                    os.path.realpath(link), os.path.realpath(self.installed(self.private(program)))
                )
                self.assertTrue(os.access(link, os.X_OK))

    def test_control_fields(self):
        for package in PACKAGES:
            with self.subTest(package=package):
                fields = self.fields[package]
                self.assertEqual(fields["Package"], package)
                self.assertEqual(fields["Version"], VERSION)
                self.assertEqual(fields["Section"], "sound")
                self.assertEqual(fields.get("Source", package), "tunerake")
                self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
                self.assertRegex(fields["Description"], r"^\S.*\n \S")
        synopses = {self.fields[p]["Description"].split("\n")[0] for p in PACKAGES}
        self.assertEqual(len(synopses), len(PACKAGES), synopses)

    def test_depends_are_what_the_binaries_link_to(self):
        # The C and C++ runtimes, and zlib, which only our MP3 library links to: its needs count
        # although it lies out of the linker's path. The window's toolkit, and the package that
        # holds the library it loads, in the very same version.
        wanted = {CLI: ["libc6", "libstdc++6", "zlib1g"],
                  WINDOW: ["libqt6widgets6", "libc6", "libstdc++6", CLI]}
        for package in PACKAGES:
            names = depends_names(self.fields[package]["Depends"])
            with self.subTest(package=package):
                for wanted_name in wanted[package]:
                    matches = [n for n in names if n in (wanted_name, wanted_name + "t64")]
                    self.assertTrue(matches, f"{wanted_name} missing from Depends: {names}")
                # dpkg-shlibdeps gives each its lowest version from the symbols the binaries use.
                for name, constraint in names.items():
                    expected = rf"^= {re.escape(VERSION)}$" if name == CLI else r"^>= \S+$"
                    self.assertRegex(constraint or "", expected, name)
                self.assertFalse([n for n in names if "vbmp3" in n or n == WINDOW])
        # A server with no display: no toolkit, no graphics.
        cli_names = depends_names(self.fields[CLI]["Depends"])
        self.assertFalse([n for n in cli_names if re.match(r"libqt|libgl|libx|libegl", n)],
                         cli_names)

    def test_manual_pages(self):
        # The English page is the main one; its Japanese twin is shown in Japanese locales.
        pages = {
            (CLI, "man1"): ["NAME", "SYNOPSIS", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                            "EXAMPLES"],
            (WINDOW, "man1"): ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"],
            (CLI, "ja/man1"): ["名前", "書式", "オプション", "終了ステータス", "環境変数", "ファイル",
                               "例"],
            (WINDOW, "ja/man1"): ["名前", "書式", "説明", "終了ステータス", "関連項目"],
        }
        for (program, folder), headings in pages.items():
            with self.subTest(page=f"{folder}/{program}"):
                path = os.path.join(self.contents[program], f"usr/share/man/{folder}/{program}.1.gz")
                with gzip.open(path, "rt", encoding="utf-8") as f:
                    source = f.read()
                title = re.escape(program.upper().replace("-", "\\-"))
                self.assertRegex(source, rf"(?m)^\.TH {title} 1 ")
                if program == CLI:
                    # The page names where the package put the program.
                    self.assertIn("/usr/" + LIBDIR + "/tunerake/", source.replace("\\-", "-"))
                man = shutil.which("man")
                if man is None:
                    continue
                env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANROFFSEQ="")
                result = subprocess.run(
                    [man, "--warnings", "-E", "UTF-8", "-l", path],
                    capture_output=True, text=True, env=env, timeout=60,
                )
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                for heading in headings:
                    self.assertRegex(result.stdout, rf"(?m)^{heading}$")

    def test_copyright_and_changelog(self):
        for package in PACKAGES:
            with self.subTest(package=package):
                doc = os.path.join(self.contents[package], "usr/share/doc", package)
                with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
                    copyright = f.read()
                self.assertTrue(
                    copyright.startswith(
                        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                    )
                )
                self.assertRegex(copyright, r"(?m)^Files: \*\nCopyright: .+\nLicense: \S+\n ")
                # The source both packages are built from.
                with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
                    self.assertTrue(f.readline().startswith(f"tunerake ({VERSION}) "))

    def test_console_program_runs_installed_alone(self):
        cli = os.path.join(self.cli_root, "usr/bin/tunerake-cli")
        result = subprocess.run([cli, "--version"], capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, f"tunerake-cli {VERSION}\n"))

        sys.path.insert(0, os.path.join(SOURCE, "tests/e2e"))
        from mp3bytes import mp3, write_file

        with tempfile.TemporaryDirectory() as tree:
            song = os.path.join(os.path.realpath(tree), "song.mp3")
            write_file(song, mp3("Title", "Artist", "Comment"))
            # Not MPEG audio: what only our MP3 library, from the program's folder, can tell.
            write_file(os.path.join(tree, "notes.mp3"), b"not audio\n")
            # Its messages read below are the Japanese ones.
            result = subprocess.run(
                [cli, "-m", "deb", "-o", "-", tree], capture_output=True, cwd=tree, timeout=120,
                env=dict(os.environ, LC_ALL="ja_JP.UTF-8"),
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

    def test_lintian_finds_no_error_or_warning(self):
        debs = [self.debs[p] for p in PACKAGES]
        result = subprocess.run(
            ["lintian", "--tag-display-limit", "0"] + debs,
            capture_output=True, text=True, timeout=840,
        )
        # Shown in the test's log, notes included.
        print(f"\nlintian {' '.join(map(os.path.basename, debs))}:\n{result.stdout}",
              file=sys.stderr)
        complaints = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(complaints, [], result.stderr)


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
