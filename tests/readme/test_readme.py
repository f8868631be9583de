#!/usr/bin/python3
"""The README's examples of catalogues for scripts, run as they stand: its shell and Python
blocks, in order, in a home folder whose Music holds a small tree.

Usage: test_readme.py README.md PATH/TO/tunerake-cli [unittest options]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))

from mp3bytes import id3v2_tag, mp3, mpeg_frames, write_file  # noqa: E402

README = PROGRAM = None  # set from the command line
WATCHDOG = 120


def examples(text, heading):
    """The fenced sh and python blocks of the section under `heading`, in order."""
    section = text.split(heading + "\n", 1)[1]
    section = re.split(r"^#{1,3} ", section, maxsplit=1, flags=re.M)[0]
    return re.findall(r"^```(sh|python)\n(.*?)^```$", section, flags=re.M | re.S)


class ScriptExamples(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tunerake-readme-")
        self.addCleanup(shutil.rmtree, self.home, True)
        music = os.path.join(self.home, "Music")
        # Long songs by one artist, a short one by another, a file without a tag, one that
        # is no audio.
        frames = mpeg_frames(2000)  # 52 s
        write_file(os.path.join(music, "A", "1.mp3"), id3v2_tag("One", "Alpha", "c") + frames)
        write_file(os.path.join(music, "A", "2.mp3"), id3v2_tag("Two", "Alpha", "c") + frames)
        write_file(os.path.join(music, "B", "1.mp3"), mp3("Short", "Beta", "c"))
        write_file(os.path.join(music, "untagged.mp3"), mpeg_frames())
        write_file(os.path.join(music, "junk.mp3"), b"not audio\n")
        self.music = music
        bin_folder = os.path.join(self.home, "bin")
        os.mkdir(bin_folder)
        os.symlink(PROGRAM, os.path.join(bin_folder, "tunerake-cli"))
        # Debian's python3, where python3-pandas installs.
        self.env = dict(os.environ, HOME=self.home, LC_ALL="C.UTF-8",
                        PATH=bin_folder + ":/usr/bin:/bin")

    def run_block(self, kind, code):
        command = ["/bin/sh", "-c", code] if kind == "sh" else ["/usr/bin/python3", "-c", code]
        done = subprocess.run(command, cwd=self.home, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WATCHDOG)
        self.assertEqual(done.returncode, 0, (code, done.stderr.decode()))
        return done.stdout.decode()

    def test_the_examples_run_as_written(self):
        with open(README, encoding="utf-8") as f:
            blocks = examples(f.read(), "### Catalogues for scripts")
        self.assertEqual([kind for kind, _ in blocks], ["sh", "python", "sh", "sh"])
        outputs = [self.run_block(kind, code) for kind, code in blocks]
        # pandas: Alpha's 104 s last, after Beta's
        lines = [line.split() for line in outputs[1].split("\n")
                 if line.startswith(("Alpha", "Beta"))]
        self.assertEqual([artist for artist, _ in lines], ["Beta", "Alpha"])
        self.assertAlmostEqual(float(lines[1][1]), 104.25, delta=0.01)
        self.assertEqual(outputs[2].split(), ["Alpha|2", "Beta|1"])
        self.assertEqual(sorted(outputs[3].strip().split("\n")), [
            "no-tag: " + os.path.join(self.music, "untagged.mp3"),
            "not-mpeg: " + os.path.join(self.music, "junk.mp3"),
        ])


def main():
    global README, PROGRAM
    if len(sys.argv) < 3:
        sys.exit("usage: test_readme.py README.md PATH/TO/tunerake-cli [unittest options]")
    README = os.path.abspath(sys.argv.pop(1))
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
