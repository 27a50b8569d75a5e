#!/usr/bin/env python3
"""Installs, runs and uninstalls the saver with skyvale-setup.exe in a fresh Wine prefix.

    installer_test.py --build-dir BUILD [unittest arguments]

The prefix and a private Xvfb display are made for this run and removed afterwards. The silent
round trip checks the files and the registry after each step and that nothing of ours is left at
the end; the interactive setup is shown to open in Japanese.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared import wine  # noqa: E402
from shared.xvfb import Xvfb, XvfbError  # noqa: E402

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Skyvale"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
PREVIOUS_SAVER = r"C:\windows\system32\previous.scr"
BUILD = ""


def run(env, args, timeout=60, encoding="utf-8"):
    """Runs a program to its end; its exit status and output. The output goes through a file:
    Wine's helper processes, started on demand, inherit it and outlive the program, and a pipe
    would wait for them."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.DEVNULL, timeout=timeout).returncode
        out.seek(0)
        return status, out.read().decode(encoding, errors="replace")


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="installer-prefix-", dir=BUILD)
        # A display of its own, so that the test needs no turn on the shared one.
        try:
            cls.display = Xvfb()
        except XvfbError as error:
            sys.exit(f"installer_test: {error}")
        cls.env = wine.fresh_environment(os.path.join(cls.folder, "prefix"), cls.display.display)
        cls.drive = os.path.join(cls.env["WINEPREFIX"], "drive_c")
        status, _ = run(cls.env, ["wineboot", "-i"], timeout=180)
        assert status == 0, "wineboot failed in the fresh prefix"
        cls.wait_idle()

    @classmethod
    def tearDownClass(cls):
        run(cls.env, ["wineserver", "-k"])
        cls.display.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def wait_idle(cls):
        """Until every process of the prefix has ended and its registry is on disk."""
        run(cls.env, ["wineserver", "-w"], timeout=120)

    def wine(self, *args, timeout=60):
        return run(self.env, ["wine", *args], timeout=timeout, encoding="cp932")

    def probe(self, *args):
        return run(self.env, ["wine", os.path.join(BUILD, "skyvale-probe.exe"), *args])

    def values(self, key):
        """{name: (type, data)} of a registry key; None when the key does not exist."""
        status, output = self.wine("reg", "query", key)
        if status != 0:
            return None
        found = {}
        for line in output.splitlines():
            words = line.split(None, 2)
            if len(words) >= 2 and words[1].startswith("REG_"):  # an empty value has no data
                found[words[0]] = (words[1], words[2] if len(words) == 3 else "")
        return found

    def files(self):
        paths = set()
        for folder, _, names in os.walk(self.drive):
            paths.add(os.path.relpath(folder, self.drive))
            for name in names:
                paths.add(os.path.relpath(os.path.join(folder, name), self.drive))
        return paths

    def install(self):
        self.assertEqual(self.wine(os.path.join(BUILD, "skyvale-setup.exe"), "/S")[0], 0)
        self.wait_idle()

    def uninstall(self):
        # The uninstaller runs a copy of itself from the temporary folder and returns at once;
        # the copy's end is the prefix's going idle.
        uninstaller = os.path.join(self.drive, "Program Files", "Skyvale", "uninstall.exe")
        self.assertEqual(self.wine(uninstaller, "/S")[0], 0)
        self.wait_idle()

    def nsis_temporary(self, path):
        """An empty ~nsuN.tmp folder in a temporary folder: where NSIS ran its uninstaller."""
        folder, name = os.path.split(path)
        full = os.path.join(self.drive, path)
        return (os.path.basename(folder) == "Temp" and name.startswith("~nsu")
                and name.endswith(".tmp") and os.path.isdir(full) and not os.listdir(full))

    def test_interactive_setup_opens_in_japanese(self):
        setup = subprocess.Popen(["wine", os.path.join(BUILD, "skyvale-setup.exe")], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            status, found = self.probe("find", "#32770", "Skyvale セットアップ", "20000")
            self.assertEqual(status, 0, "no setup window with a Japanese caption")
            status, children = self.probe("children", found.split()[0].split("=")[1])
            for text in ("次へ(&N) >", "キャンセル", "Skyvale セットアップへようこそ"):
                self.assertIn("title=" + text, children)
        finally:
            setup.kill()
            setup.wait(timeout=30)
            self.wait_idle()

    def test_silent_install_run_and_uninstall_leave_nothing_behind(self):
        self.assertEqual(self.wine("reg", "add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/d",
                                   PREVIOUS_SAVER, "/f")[0], 0)
        self.wait_idle()
        before = self.files()
        saver = os.path.join(self.drive, "windows", "system32", "skyvale.scr")
        uninstaller = os.path.join(self.drive, "Program Files", "Skyvale", "uninstall.exe")

        self.install()
        with open(saver, "rb") as installed, open(os.path.join(BUILD, "skyvale.scr"), "rb") as built:
            self.assertEqual(installed.read(), built.read(), "the installed saver differs")
        self.assertTrue(os.path.isfile(uninstaller))
        entry = self.values(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no Uninstall entry")
        self.assertEqual(entry["DisplayName"], ("REG_SZ", "Skyvale"))
        self.assertEqual(entry["DisplayVersion"], ("REG_SZ", "1.0"))
        self.assertEqual(entry["Publisher"], ("REG_SZ", "Skyvale Project"))
        self.assertEqual(entry["DisplayIcon"], ("REG_SZ", r"C:\windows\system32\skyvale.scr,0"))
        self.assertEqual(entry["UninstallString"],
                         ("REG_SZ", r'"C:\Program Files\Skyvale\uninstall.exe"'))
        size_kib = (os.path.getsize(saver) + os.path.getsize(uninstaller) + 1023) // 1024
        self.assertEqual(entry["EstimatedSize"], ("REG_DWORD", "0x%x" % size_kib))
        self.assertEqual(self.values(DESKTOP_KEY)["SCRNSAVE.EXE"],
                         ("REG_SZ", r"C:\windows\system32\skyvale.scr"))

        # The installed saver runs full screen and ends on a key.
        running = subprocess.Popen(["wine", r"C:\windows\system32\skyvale.scr", "/s"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            status, _ = self.probe("find", "LUMORA.lmx", "Screen Saver", "20000")
            self.assertEqual(status, 0, "the installed saver showed no window")
            time.sleep(0.5)
            subprocess.run(["xdotool", "key", "space"], env=self.env, check=True, timeout=30)
            self.assertEqual(running.wait(timeout=20), 0)
        finally:
            if running.poll() is None:
                running.kill()
                running.wait(timeout=30)
        self.wait_idle()

        self.uninstall()
        self.assertFalse(os.path.exists(saver))
        self.assertFalse(os.path.exists(os.path.dirname(uninstaller)))
        self.assertIsNone(self.values(UNINSTALL_KEY))
        self.assertEqual(self.values(DESKTOP_KEY)["SCRNSAVE.EXE"], ("REG_SZ", PREVIOUS_SAVER))
        # Only NSIS's own temporary folder may stay, empty.
        left = sorted(path for path in self.files() - before if not self.nsis_temporary(path))
        self.assertEqual(left, [])
        for hive in ("system.reg", "user.reg", "userdef.reg"):
            with open(os.path.join(self.env["WINEPREFIX"], hive), encoding="utf-8",
                      errors="replace") as text:
                self.assertNotIn("skyvale", text.read().lower(), hive)

    def test_uninstall_removes_the_setting_where_no_saver_was_set_before(self):
        self.wine("reg", "delete", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/f")
        self.install()
        self.assertEqual(self.values(DESKTOP_KEY)["SCRNSAVE.EXE"],
                         ("REG_SZ", r"C:\windows\system32\skyvale.scr"))
        self.uninstall()
        self.assertNotIn("SCRNSAVE.EXE", self.values(DESKTOP_KEY))
        self.assertIsNone(self.values(UNINSTALL_KEY))


def main():
    global BUILD
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build_dir)
    for tool in ("wine", "wineboot", "wineserver", "xdotool", "Xvfb"):
        if shutil.which(tool) is None:
            sys.exit("installer_test: %s is missing (scripts/deps installs it)" % tool)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
