#!/usr/bin/env python3
"""test_packaging.py WINE_RUN PREFIX PACKAGE: checks the zip PACKAGE.zip, then installs
PACKAGE-setup.exe silently into the Wine prefix, starts the installed program through its
Start-menu shortcut, uninstalls it silently and checks that nothing is left. The program is a
stand-in, which reports what Windows made of its resources."""
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

wine_run, prefix, package = sys.argv[1:4]
KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tunerake"
user = os.path.join(prefix, "drive_c", "users", getpass.getuser())
install_dir = os.path.join(user, "AppData", "Local", "Programs", "Tunerake")
shortcut = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Tunerake.lnk")
windows_install_dir = "C:\\users\\%s\\AppData\\Local\\Programs\\Tunerake" % getpass.getuser()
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


def ended_line(path):
    """Whether the file exists and ends a line, as the stand-in's report does once written."""
    try:
        with open(path, "rb") as f:
            return f.read().endswith(b"\n")
    except FileNotFoundError:
        return False


def check_zip():
    with zipfile.ZipFile(package + ".zip") as archive:
        files = sorted(n for n in archive.namelist() if not n.endswith("/"))
        check(files == ["Tunerake/readme.txt", "Tunerake/tunerake.exe", "Tunerake/vbmp3.dll"],
              "the zip holds the program, the library and the readme in one folder: %s" % files)
        program = archive.read("Tunerake/tunerake.exe")
        readme = archive.read("Tunerake/readme.txt")
    check(readme.startswith(b"\xef\xbb\xbf"), "the readme starts with UTF-8's byte-order mark")
    check(readme.count(b"\n") > 10 and readme.count(b"\n") == readme.count(b"\r\n"),
          "the readme's lines end in CR LF")
    text = readme[3:].decode("utf-8")
    check("日本語" in text and "English" in text, "the readme is in Japanese and English")
    return program


def leftovers():
    """What is left of an installation."""
    left = [path for path in (install_dir, shortcut) if os.path.exists(path)]
    return left + ([KEY] if registry() is not None else [])


def check_installer(program):
    setup = package + "-setup.exe"
    if not os.path.exists(setup):
        print("installer test skipped: makensis is missing (package nsis)")
        sys.exit(77)
    if leftovers():  # what a failed run left behind
        wine("reg", "delete", KEY, "/f")
        shutil.rmtree(install_dir, ignore_errors=True)
        if os.path.exists(shortcut):
            os.remove(shortcut)

    status, _, err = wine(setup, "/S")
    check(status == 0, "the silent install succeeds: %s" % err[-500:])
    for name in ("tunerake.exe", "vbmp3.dll", "readme.txt", "uninstall.exe"):
        check(os.path.isfile(os.path.join(install_dir, name)), "installed: " + name)
    with open(os.path.join(install_dir, "tunerake.exe"), "rb") as f:
        check(f.read() == program, "the installer's program is the zip's")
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
    check("Publisher" not in values, "no publisher in the uninstall entry")

    # Started the way the Start menu starts it.
    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "standin.txt")
        env = dict(os.environ, TUNERAKE_STANDIN_REPORT="Z:" + report.replace("/", "\\"))
        wine("start", "/unix", shortcut, env=env)
        check(wait_for(lambda: ended_line(report)),
              "the installed program started from the shortcut")
        facts = {}
        if os.path.exists(report):
            with open(report, encoding="utf-8-sig") as f:
                facts = dict(line.rstrip("\n").split("=", 1) for line in f)
    expected = {
        # Its catalogue lands in Documents, not in the folder the uninstaller removes.
        "folder": "C:\\users\\%s\\Documents" % getpass.getuser(),
        "acp": "932",
        "comctl32v6": "1",
        "library": "1",
        "icons": "16,24,32,48,256",
        "product": "Tunerake",
        "version": "0.01",
    }
    for name, value in expected.items():
        check(facts.get(name, "").lower() == value.lower(),
              "the program's %s: %r, not %r" % (name, facts.get(name), value))

    wine(os.path.join(install_dir, "uninstall.exe"), "/S")
    wait_for(lambda: not leftovers())
    check(not leftovers(), "the silent uninstall left %s" % leftovers())


check_installer(check_zip())
sys.exit(1 if failures else 0)
