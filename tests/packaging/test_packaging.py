#!/usr/bin/env python3
"""test_packaging.py WINE_RUN PREFIX PACKAGE STANDIN: checks the zip PACKAGE.zip, then installs
PACKAGE-setup.exe silently into the Wine prefix, starts the installed program in Xvfb through its
Start-menu shortcut and searches a folder with it, searches one with the installed console
program, uninstalls it silently and checks that nothing is left. STANDIN, built with the
program's resources, reports what Windows made of them."""
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from catalogue import HEADER_TAIL, expected_rows, report_lines  # noqa: E402
from mp3bytes import mp3, write_file  # noqa: E402
from trees import Song, build_wide_tree  # noqa: E402
from xsession import Session, Xvfb, missing_tools, wait_for_wine_to_end  # noqa: E402

wine_run, prefix, package, standin = sys.argv[1:5]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tunerake"
user = os.path.join(prefix, "drive_c", "users", getpass.getuser())
install_dir = os.path.join(user, "AppData", "Local", "Programs", "Tunerake")
shortcut = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Tunerake.lnk")
documents = os.path.join(user, "Documents")
windows_install_dir = "C:\\users\\%s\\AppData\\Local\\Programs\\Tunerake" % getpass.getuser()
# A folder of c:\ that the directory list's type-ahead reaches by its first letter.
MUSIC = "mp3-packaging"
# The console program's: more rows than a pipe holds, so that it waits while nobody reads them.
CONSOLE_MUSIC = "console-packaging"
CONSOLE_FOLDERS = 1500
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def wine(*args, **kwargs):
    """Runs a program under Wine and returns its exit status and output. The output goes through
    files: Wine's own helper processes hold a pipe open for seconds after the program ends."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([wine_run, prefix, *args], stdout=out, stderr=err, timeout=240,
                              **kwargs)
        out.seek(0)
        err.seek(0)
        return done.returncode, out.read(), err.read()


def registry():
    """The uninstall entry's values by name, or None where there is none."""
    status, out, _ = wine("reg", "query", KEY)
    if status != 0:
        return None
    values = {}
    for line in out.decode("cp932", "replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return values


def wait_for(condition):
    """Whether condition() came true. The bound only ends a failing run: the uninstaller goes on
    in a copy of itself after the process started here has ended."""
    deadline = time.monotonic() + 120
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.5)
    return True


def check_zip():
    with zipfile.ZipFile(package + ".zip") as archive:
        files = sorted(n for n in archive.namelist() if not n.endswith("/"))
        check(files == ["Tunerake/readme.txt", "Tunerake/tunerake-cli.exe",
                        "Tunerake/tunerake.exe", "Tunerake/vbmp3.dll"],
              "the zip holds the programs, the library and the readme in one folder: %s" % files)
        programs = {name: archive.read("Tunerake/" + name)
                    for name in ("tunerake.exe", "tunerake-cli.exe")}
        readme = archive.read("Tunerake/readme.txt")
    check(readme.startswith(b"\xef\xbb\xbf"), "the readme starts with UTF-8's byte-order mark")
    check(readme.count(b"\n") > 10 and readme.count(b"\n") == readme.count(b"\r\n"),
          "the readme's lines end in CR LF")
    text = readme[3:].decode("utf-8")
    check("日本語" in text and "English" in text, "the readme is in Japanese and English")
    return programs


def leftovers():
    """What is left of an installation."""
    left = [path for path in (install_dir, shortcut) if os.path.exists(path)]
    return left + ([KEY] if registry() is not None else [])


PUBLISHER = "The Tunerake developers"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def check_resources():
    """What Windows makes of the program's resources: its icon's sizes, its version and the
    common controls of version 6 that its manifest asks for; and the versions and maker of our
    library and of the installer."""
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "standin.txt")
        with zipfile.ZipFile(package + ".zip") as archive:
            archive.extract("Tunerake/vbmp3.dll", folder)
        files = [os.path.join(folder, "Tunerake", "vbmp3.dll"), package + "-setup.exe"]
        env = dict(os.environ, TUNERAKE_STANDIN_REPORT=windows_path(report),
                   TUNERAKE_STANDIN_FILES="|".join(windows_path(f) for f in files))
        status, _, err = wine(standin, env=env)
        check(status == 0, "the stand-in reports: %s" % err[-500:])
        facts = {}
        if os.path.exists(report):
            with open(report, encoding="utf-8-sig") as f:
                facts = dict(line.rstrip("\n").split("=", 1) for line in f)
    expected = {
        "comctl32v6": "1",
        "icons": "16,24,32,48,256",
        "product": "Tunerake",
        "version": "0.01",
        "version:vbmp3.dll": "0.01",
        "company:vbmp3.dll": PUBLISHER,
        "version:%s-setup.exe" % os.path.basename(package): "0.01",
        "company:%s-setup.exe" % os.path.basename(package): PUBLISHER,
    }
    for name, value in expected.items():
        check(facts.get(name, "").lower() == value.lower(),
              "the program's %s: %r, not %r" % (name, facts.get(name), value))


def check_installed_program():
    """Started the way the Start menu starts it, the installed program searches a folder with
    its own copy of our library and writes its catalogue into Documents."""
    drive_c = os.path.join(prefix, "drive_c")
    music = os.path.join(drive_c, MUSIC)
    others = [n for n in os.listdir(drive_c) if n[0].lower() == MUSIC[0] and n != MUSIC]
    check(not others, "c:\\ holds %s: the folder cannot be reached by its first letter" % others)
    song = Song(("曲.mp3",), "歌手", "題名", "コメント")
    write_file(os.path.join(music, *song.parts), mp3(song.title, song.artist, song.comment))
    report = os.path.join(documents, "Default-c.csv")
    session = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            session = Session(os.environ["DISPLAY"], folder,
                              [wine_run, prefix, "start", "/wait", "/unix", shortcut],
                              report_name=report, detached=True)
            check_refused_while_running()
            session.open_folder([MUSIC[0]])
            session.keys("Return")
            session.wait_for_search_end(120)
            lines = report_lines(session.report() or b"\r\n")
            row = expected_rows([song], lambda parts: "c:\\%s\\%s" % (MUSIC, parts[-1]), "cp932")
            check(lines[2:] == HEADER_TAIL + row,
                  "the installed program's catalogue in Documents: %r" % lines)
            session.keys("alt+x")
            check(wait_for(lambda: not session.window_shown()), "Exit ends the installed program")
    except AssertionError as e:
        check(False, "the installed program: %s" % e)
    finally:
        if session:
            if session.window_shown():  # a program left running would keep its files
                session.close_window()
                wait_for(lambda: not session.window_shown())
            session.stop()
        shutil.rmtree(music, ignore_errors=True)
        if os.path.exists(report):
            os.remove(report)


def check_refused_while_running():
    """Neither the installer nor the uninstaller goes on while a program of the package runs:
    the files in use would be left behind or half replaced."""
    before = sorted(os.listdir(install_dir))
    status, _, _ = wine(package + "-setup.exe", "/S")
    check(status == 2, "the installer refuses while the program runs: status %d" % status)
    status, _, _ = wine(os.path.join(install_dir, "uninstall.exe"), "/S")
    check(status == 2, "the silent uninstaller tells its caller it refused: status %d" % status)
    # Had it gone on, it would go on in a copy of itself: give that time to do what it would.
    time.sleep(15)
    check(sorted(os.listdir(install_dir)) == before and registry() is not None,
          "the uninstaller refuses while the program runs: %s" % sorted(os.listdir(install_dir)))


def check_installed_console_program():
    """The installed console program searches a folder with its own copy of our library, and
    the installer and the uninstaller refuse while it runs."""
    music = os.path.join(prefix, "drive_c", CONSOLE_MUSIC)
    rows = expected_rows(build_wide_tree(music, CONSOLE_FOLDERS),
                         lambda parts: "c:\\%s\\%s" % (CONSOLE_MUSIC, "\\".join(parts)),
                         "cp932")
    out = []
    started, release = threading.Event(), threading.Event()

    def read():
        out.append(program.stdout.read(1))
        started.set()
        # Meanwhile the program fills the pipe and waits, still running.
        release.wait(300)
        out.append(program.stdout.read())

    try:
        with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryFile() as err:
            # In a folder without our library: the program loads its own.
            program = subprocess.Popen(
                [wine_run, prefix, os.path.join(install_dir, "tunerake-cli.exe"), "-o", "-",
                 "c:\\" + CONSOLE_MUSIC], cwd=folder, stdout=subprocess.PIPE, stderr=err)
            reader = threading.Thread(target=read, daemon=True)
            reader.start()
            try:
                if started.wait(120):
                    check_refused_while_running()
                else:
                    check(False, "the installed console program writes no catalogue")
                release.set()
                status = program.wait(240)
            except subprocess.TimeoutExpired:
                program.kill()
                status = program.wait()
            reader.join(240)
            err.seek(0)
            check(status == 0, "the installed console program: %r" % err.read()[-500:])
        lines = report_lines(b"".join(out) or b"\r\n")
        check(lines[5:] == rows, "the installed console program's catalogue: %r ... (%d rows)"
              % (lines[:7], len(lines) - 5))
    finally:
        release.set()
        shutil.rmtree(music, ignore_errors=True)


def check_installer(programs):
    setup = package + "-setup.exe"
    if leftovers():  # what a failed run left behind
        wine("reg", "delete", KEY, "/f")
        shutil.rmtree(install_dir, ignore_errors=True)
        if os.path.exists(shortcut):
            os.remove(shortcut)

    status, _, err = wine(setup, "/S")
    check(status == 0, "the silent install succeeds: %s" % err[-500:])
    for name in ("tunerake.exe", "tunerake-cli.exe", "vbmp3.dll", "readme.txt", "uninstall.exe",
                 "uninstall-files.exe"):
        check(os.path.isfile(os.path.join(install_dir, name)), "installed: " + name)
    for name, program in programs.items():
        with open(os.path.join(install_dir, name), "rb") as f:
            check(f.read() == program, "the installer's %s is the zip's" % name)
    check(os.path.isfile(shortcut), "the Start-menu shortcut")
    values = registry() or {}
    uninstaller = '"%s\\uninstall.exe"' % windows_install_dir
    expected = {
        "DisplayName": "Tunerake",
        "DisplayIcon": windows_install_dir + "\\tunerake.exe,0",
        "UninstallString": uninstaller,
        "QuietUninstallString": uninstaller + " /S",
        "NoModify": "0x1",
        "NoRepair": "0x1",
    }
    for name, value in expected.items():
        check(values.get(name, "").lower() == value.lower(),
              "uninstall entry %s: %r, not %r" % (name, values.get(name), value))
    check(int(values.get("EstimatedSize", "0"), 16) > 0, "uninstall entry EstimatedSize")
    check(values.get("Publisher") == PUBLISHER,
          "uninstall entry Publisher: %r" % values.get("Publisher"))

    check_installed_program()
    check_installed_console_program()

    status, _, _ = wine(os.path.join(install_dir, "uninstall.exe"), "/S")
    check(status == 0, "the silent uninstall starts: status %d" % status)
    wait_for(lambda: not leftovers())
    check(not leftovers(), "the silent uninstall left %s" % leftovers())


def main():
    if not os.path.exists(package + "-setup.exe"):
        print("installer test skipped: makensis is missing (package nsis)")
        sys.exit(77)
    if missing_tools():
        print("installer test skipped: missing " + " ".join(missing_tools()))
        sys.exit(77)
    xvfb = Xvfb()
    try:
        # Every program of the prefix's session on this X server, the installed one included.
        wait_for_wine_to_end(prefix)
        os.environ["DISPLAY"] = xvfb.display
        check_resources()
        check_installer(check_zip())
    finally:
        xvfb.stop()
    sys.exit(1 if failures else 0)


main()
