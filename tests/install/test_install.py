#!/usr/bin/python3
"""The installed program as a packager stages it, and the package script without root.

Usage: test_install.py CMAKE BUILD_DIR SOURCE_DIR BINDIR LIBDIR DATADIR MANDIR [unittest options]
(BINDIR, LIBDIR, DATADIR, MANDIR: absolute, as configured)

The build is installed into a staging folder (DESTDIR); nothing outside it is touched but the
build folder's install_manifest.txt.
"""

import gzip
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

CMAKE = BUILD = SOURCE = BINDIR = LIBDIR = DATADIR = MANDIR = None  # from the command line
PROGRAMS = ["tunerake", "tunerake-cli"]
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class StagedInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stage = tempfile.mkdtemp(prefix="tunerake-stage-")
        env = dict(os.environ, DESTDIR=cls.stage)
        subprocess.run([CMAKE, "--install", BUILD], env=env, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            cls.manifest = f.read().split()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage)

    def staged(self, path):
        return self.stage + path

    def expected_files(self):
        icons = os.path.join(DATADIR, "icons/hicolor")
        return (
            {
                os.path.join(LIBDIR, "tunerake/libvbmp3.so"),
                os.path.join(DATADIR, "applications/tunerake.desktop"),
                os.path.join(DATADIR, "metainfo/tunerake.metainfo.xml"),
                os.path.join(MANDIR, "man1/tunerake.1.gz"),
                os.path.join(MANDIR, "man1/tunerake-cli.1.gz"),
                os.path.join(MANDIR, "ja/man1/tunerake.1.gz"),
                os.path.join(MANDIR, "ja/man1/tunerake-cli.1.gz"),
                os.path.join(icons, "scalable/apps/tunerake.svg"),
            }
            | {os.path.join(BINDIR, p) for p in PROGRAMS}
            | {os.path.join(LIBDIR, "tunerake", p) for p in PROGRAMS}
            | {os.path.join(icons, f"{n}x{n}/apps/tunerake.png") for n in ICON_SIZES}
        )

    def test_layout_and_manifest(self):
        found = set()
        for folder, _, files in os.walk(self.stage):
            found |= {os.path.join(folder, f)[len(self.stage) :] for f in files}
        self.assertEqual(found, self.expected_files())
        # Whatever is installed is listed, so that an uninstall leaves nothing behind.
        self.assertEqual(set(self.manifest), self.expected_files())

    def test_links_on_the_path_reach_the_programs(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                link = self.staged(os.path.join(BINDIR, program))
                self.assertTrue(os.path.islink(link))
                # Relative, so that the staged tree can move to its real place.
                self.assertFalse(os.path.isabs(os.readlink(link)))
                self.assertEqual(
                    os.path.realpath(link),
                    os.path.realpath(self.staged(os.path.join(LIBDIR, "tunerake", program))),
                )
                self.assertTrue(os.access(link, os.X_OK))

    def test_manual_page(self):
        for folder in ("man1", "ja/man1"):
            with self.subTest(folder=folder):
                path = self.staged(os.path.join(MANDIR, folder, "tunerake-cli.1.gz"))
                with gzip.open(path, "rt", encoding="utf-8") as f:
                    source = f.read()
                self.assertRegex(source, r"(?m)^\.TH TUNERAKE\\-CLI 1 ")
                # The folders filled in are the ones configured.
                self.assertNotIn("@", source)
                self.assertIn(os.path.join(LIBDIR, "tunerake/libvbmp3.so"),
                              source.replace("\\-", "-"))

    def test_manual_pages_render_without_warnings(self):
        # The main pages in the C locale, which holds no character beyond ASCII; the Japanese
        # ones on a UTF-8 terminal (C.UTF-8: a Japanese locale may not be installed).
        man = shutil.which("man")
        if man is None:
            self.skipTest("man is missing (Debian package man-db)")
        for folder, locale in (("man1", "C"), ("ja/man1", "C.UTF-8")):
            for program in PROGRAMS:
                with self.subTest(page=os.path.join(folder, program)):
                    path = self.staged(os.path.join(MANDIR, folder, program + ".1.gz"))
                    env = dict(os.environ, LANG=locale, MANWIDTH="80", MANROFFSEQ="")
                    for name in ("LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE"):
                        env.pop(name, None)
                    result = subprocess.run([man, "--warnings", "-l", path], capture_output=True,
                                            env=env, timeout=60)
                    self.assertEqual((result.returncode, result.stderr.decode(errors="replace")),
                                     (0, ""))
                    self.assertIn(b"TUNERAKE", result.stdout)

    def test_icons_have_their_sizes(self):
        for n in ICON_SIZES:
            with self.subTest(size=n):
                icon = f"icons/hicolor/{n}x{n}/apps/tunerake.png"
                path = self.staged(os.path.join(DATADIR, icon))
                self.assertEqual(png_size(path), (n, n))

    def test_desktop_entry(self):
        path = self.staged(os.path.join(DATADIR, "applications/tunerake.desktop"))
        tool = shutil.which("desktop-file-validate")
        self.assertIsNotNone(tool, "desktop-file-validate is missing (desktop-file-utils)")
        result = subprocess.run([tool, path], capture_output=True, text=True)
        # Hints too: they name faults such as two main categories.
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(path, encoding="utf-8") as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Exec"], "tunerake")
        self.assertEqual(entry["Icon"], "tunerake")

    def test_metainfo(self):
        tool = shutil.which("appstreamcli")
        if tool is None:
            self.skipTest("appstreamcli is not installed")
        path = self.staged(os.path.join(DATADIR, "metainfo/tunerake.metainfo.xml"))
        # The id is the desktop entry's name: there is no domain of the project's own to make a
        # reverse domain name of.
        result = subprocess.run(
            [tool, "validate", "--no-net", "--override=cid-desktopapp-is-not-rdns=info", path],
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_installed_program_starts(self):
        with tempfile.TemporaryDirectory() as work:
            runtime = os.path.join(work, "runtime")
            os.mkdir(runtime, 0o700)
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
            with open(os.path.join(work, "output"), "w+") as output:
                program = subprocess.Popen(
                    [self.staged(os.path.join(BINDIR, "tunerake"))],
                    cwd=work,
                    env=env,
                    stdout=output,
                    stderr=subprocess.STDOUT,
                )
                try:
                    # The window waits for the user: the program is still up a while later.
                    time.sleep(1.5)
                    self.assertIsNone(program.poll(), "the program ended by itself")
                finally:
                    program.send_signal(signal.SIGTERM)
                    program.wait(10)
                output.seek(0)
                self.assertEqual(output.read(), "")
            self.assertEqual(program.returncode, -signal.SIGTERM)


class PackagesWithoutRoot(unittest.TestCase):
    """scripts/install-deps.sh run by a user who cannot install."""

    def run_script(self, *packages):
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)
            # Only what the script needs on the path: no sudo.
            tools = os.path.join(work, "bin")
            os.mkdir(tools)
            for tool in ["bash", "dpkg-query", "grep", "id"]:
                os.symlink(shutil.which(tool), os.path.join(tools, tool))
            script = os.path.join(work, "install-deps.sh")
            shutil.copy(os.path.join(SOURCE, "scripts/install-deps.sh"), script)
            os.chmod(script, 0o755)
            command = [script, *packages]
            if os.geteuid() == 0:
                nobody = ["--reuid=65534", "--regid=65534", "--clear-groups"]
                command = [shutil.which("setpriv"), *nobody, *command]
            return subprocess.run(
                command, env={"PATH": tools}, cwd=work, capture_output=True, text=True
            )

    def test_missing_packages_are_named(self):
        result = self.run_script("dpkg", "tunerake-no-such-package")
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "")
        # Only the missing one is named, and what to do about it.
        self.assertIn("missing Debian packages: tunerake-no-such-package\n", result.stderr)
        self.assertIn("needs root", result.stderr)
        self.assertNotIn("not found", result.stderr)

    def test_nothing_missing_needs_nothing(self):
        result = self.run_script("dpkg")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))


if __name__ == "__main__":
    CMAKE, BUILD, SOURCE, BINDIR, LIBDIR, DATADIR, MANDIR = sys.argv[1:8]
    unittest.main(argv=[sys.argv[0]] + sys.argv[8:])
