#!/usr/bin/env python3
"""Installs, runs and uninstalls the saver with skyvale-setup.exe in a fresh Wine prefix.

    installer_test.py --build-dir BUILD [unittest arguments]

The prefix and a private Xvfb display are made for this run and removed afterwards. The silent
round trip checks the files and the registry after each step and that nothing of ours is left at
the end; a table of installs, picks and uninstalls holds what the setup remembers of the saver
that was set before; setup and uninstaller are run beside a full-screen saver that ends when
asked, one that ends slowly and one that does not, and a reinstall before the restart that an
uninstall left work to; the interactive setup is shown to open in Japanese; and a 64-bit prefix
takes the saver where 64-bit Windows looks for it.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
import pefile  # noqa: E402

from shared import wine  # noqa: E402
from shared.usage import Parser  # noqa: E402
from shared.xvfb import Xvfb, XvfbError  # noqa: E402

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Skyvale"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
PREVIOUS_SAVER = r"C:\windows\system32\previous.scr"
SKYVALE = r"C:\windows\system32\skyvale.scr"
SESSION_KEY = r"HKLM\System\CurrentControlSet\Control\Session Manager"
VK_RETURN = 13

# The current saver in the installer table's rows: a value of HKCU\Control Panel\Desktop's
# SCRNSAVE.EXE as (type, data), or None for no value.
X = ("REG_SZ", PREVIOUS_SAVER)
Y = ("REG_SZ", r"C:\windows\system32\other.scr")
X_EXPANDABLE = ("REG_EXPAND_SZ", r"%SystemRoot%\system32\previous.scr")
SKY = ("REG_SZ", SKYVALE)
# Skyvale in other spellings, as a tool other than the setup may have written it.
SKY_EXPANDABLE = ("REG_EXPAND_SZ", r"%SystemRoot%\system32\skyvale.scr")
SKY_CAPITALS = ("REG_SZ", r"C:\WINDOWS\SYSTEM32\SKYVALE.SCR")
SKY_ROUNDABOUT = ("REG_SZ", r"C:\windows\system32\..\system32\.\skyvale.scr")

# Each row: its name, the saver set before, then its steps in order, each an action and the
# current saver it must leave. "install" is setup.exe /S, "keep" setup.exe /S /KEEPSAVER,
# "make" setup.exe /S /MAKECURRENT, "both" setup.exe with both switches, which must fail and
# change nothing; "pick" sets the saver as the display settings would.
MEMORY_ROWS = [
    ("no saver before: the uninstall removes the setting", None,
     [("install", SKY), ("uninstall", None)]),
    ("the saver before comes back", X, [("install", SKY), ("uninstall", X)]),
    ("a reinstall keeps the first record, never Skyvale itself", X,
     [("install", SKY), ("install", SKY), ("uninstall", X)]),
    ("reinstall after another pick keeps the pick", X,
     [("install", SKY), ("pick", Y), ("install", Y), ("uninstall", Y)]),
    ("a pick since the install stays at the uninstall", X,
     [("install", SKY), ("pick", Y), ("uninstall", Y)]),
    ("the box cleared, Skyvale picked by hand: the saver before comes back", X,
     [("keep", X), ("pick", SKY), ("uninstall", X)]),
    ("the box cleared, no saver before, Skyvale picked by hand: the setting goes", None,
     [("keep", None), ("pick", SKY), ("uninstall", None)]),
    ("an expandable value comes back with its type", X_EXPANDABLE,
     [("install", SKY), ("uninstall", X_EXPANDABLE)]),
    ("the silent install's switch leaves the current saver alone", X,
     [("keep", X), ("uninstall", X)]),
    ("Skyvale set before the first install is no saver to go back to", SKY,
     [("install", SKY), ("uninstall", None)]),
    ("Skyvale spelled with %SystemRoot% before the first install is none either", SKY_EXPANDABLE,
     [("install", SKY), ("uninstall", None)]),
    ("Skyvale in capitals before the first install is none either", SKY_CAPITALS,
     [("install", SKY), ("uninstall", None)]),
    ("Skyvale by a roundabout path before the first install is none either", SKY_ROUNDABOUT,
     [("install", SKY), ("uninstall", None)]),
    ("Skyvale picked again in another spelling: the saver before comes back", X,
     [("install", SKY), ("pick", SKY_EXPANDABLE), ("uninstall", X)]),
    ("a reinstall over Skyvale in capitals keeps it current", X,
     [("install", SKY), ("pick", SKY_CAPITALS), ("install", SKY), ("uninstall", X)]),
    ("the switch to make Skyvale current after a first install that kept the saver", X,
     [("keep", X), ("make", SKY), ("uninstall", X)]),
    ("the switch to make Skyvale current over another pick", X,
     [("install", SKY), ("pick", Y), ("make", SKY), ("uninstall", X)]),
    ("both switches: refused, nothing installed, nothing recorded", X,
     [("both", X), ("install", SKY), ("uninstall", X)]),
]
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = ""


class Prefix(unittest.TestCase):
    """A fresh prefix on a display of its own for each test case below, and the plumbing. The
    prefix is 32-bit, or 64-bit where bits says so."""
    bits = 32

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="installer-prefix-", dir=BUILD)
        # A display of its own, so that the test needs no turn on the shared one.
        try:
            cls.display = Xvfb()
        except XvfbError as error:
            sys.exit(f"installer_test: {error}")
        cls.env = wine.fresh_environment(os.path.join(cls.folder, "prefix"), cls.display.display,
                                         bits=cls.bits)
        cls.drive = os.path.join(cls.env["WINEPREFIX"], "drive_c")
        status, _ = wine.run(cls.env, ["wineboot", "-i"], timeout=180)
        assert status == 0, "wineboot failed in the fresh prefix"
        cls.wait_idle()

    @classmethod
    def tearDownClass(cls):
        wine.run(cls.env, ["wineserver", "-k"])
        cls.display.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def wait_idle(cls):
        """Until every process of the prefix has ended and its registry is on disk."""
        wine.run(cls.env, ["wineserver", "-w"], timeout=120)

    def wine(self, *args, timeout=60):
        return wine.run(self.env, ["wine", *args], timeout=timeout, encoding="cp932")

    def probe(self, *args):
        return wine.probe(self.env, BUILD, *args, timeout=180)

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

    def install(self, *switches):
        self.assertEqual(self.wine(os.path.join(BUILD, "skyvale-setup.exe"), "/S", *switches)[0],
                         0)
        self.wait_idle()

    def uninstall(self):
        # The uninstaller runs a copy of itself from the temporary folder and returns at once;
        # the copy's end is the prefix's going idle.
        uninstaller = os.path.join(self.drive, "Program Files", "Skyvale", "uninstall.exe")
        self.assertEqual(self.wine(uninstaller, "/S")[0], 0)
        self.wait_idle()

    def set_saver(self, value):
        if value is None:
            self.wine("reg", "delete", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/f")
        else:
            status, _ = self.wine("reg", "add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/t", value[0],
                                  "/d", value[1], "/f")
            self.assertEqual(status, 0)
        self.wait_idle()

    def current_saver(self):
        return self.values(DESKTOP_KEY).get("SCRNSAVE.EXE")

    def system_folder(self):
        """Where the 32-bit saver and the programs it loads live, in the Unix file system."""
        return os.path.join(self.drive, "windows", "syswow64" if self.bits == 64 else "system32")

    def saver_file(self):
        return os.path.join(self.system_folder(), "skyvale.scr")

    def pending_moves(self):
        """The system's list of moves and removals at the next restart, in lower case."""
        status, output = self.wine("reg", "query", SESSION_KEY, "/v", "PendingFileRenameOperations")
        return output.lower() if status == 0 else ""

    def run_as_registered(self, command_line):
        """Runs a command line as it is, as the system's settings run a registered one; its whole
        exit code."""
        status, output = self.probe("run", command_line, "120")
        self.assertEqual(status, 0, "%s did not run to its end: %s" % (command_line, output))
        return int(output.strip().split("=", 1)[1])

    def start_saver(self, verify=None, path=SKYVALE):
        """The installed saver full screen, its window up; with verify, a screen-saver password
        is in use and the check's stand-in answers so."""
        env = self.env
        if verify is not None:
            env = dict(self.env, SKYVALE_VERIFY=verify)
            self.wine("reg", "add", DESKTOP_KEY, "/v", "ScreenSaveUsePassword", "/t", "REG_DWORD",
                      "/d", "1", "/f")
            self.addCleanup(self.wine, "reg", "delete", DESKTOP_KEY, "/v",
                            "ScreenSaveUsePassword", "/f")
            cpl = os.path.join(self.system_folder(), "PASSWORD.CPL")
            shutil.copy2(os.path.join(BUILD, "skyvale-test-password.dll"), cpl)
            self.addCleanup(os.remove, cpl)
        saver = subprocess.Popen(["wine", path, "/s"], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)

        def end():
            if saver.poll() is None:
                saver.kill()
                saver.wait(timeout=30)
            self.wait_idle()
        self.addCleanup(end)
        status, _ = self.probe("find", "LUMORA.lmx", "Screen Saver", "20000")
        self.assertEqual(status, 0, "the installed saver showed no window")
        time.sleep(0.5)
        return saver

    def make_installed_saver_older(self):
        """The installed saver's file made to differ from the build's, as an older one would,
        and the entry's version with it."""
        with open(self.saver_file(), "ab") as installed:
            installed.write(b"\0" * 512)
        self.wine("reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/d", "0.9", "/f")
        self.wait_idle()
        with open(self.saver_file(), "rb") as installed:
            return installed.read()

    def nsis_temporary(self, path):
        """An empty ~nsuN.tmp folder in a temporary folder: where NSIS ran its uninstaller."""
        folder, name = os.path.split(path)
        full = os.path.join(self.drive, path)
        return (os.path.basename(folder) == "Temp" and name.startswith("~nsu")
                and name.endswith(".tmp") and os.path.isdir(full) and not os.listdir(full))



class Installer(Prefix):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The pages drawn in the faces a Japanese Windows draws them in.
        assert wine.map_japanese_faces(cls.env), "the Japanese faces could not be set"

    def walk_pages(self, caption, pages, too_wide=None):
        """Goes through the wizard whose window has this caption, as a user pressing Enter on
        each page: on each, waits for the text that shows the page, then holds that, drawn in
        the dialogs' face, every character is a glyph and every button's and label's text fits
        its control. too_wide: {page: control text} that the even-width face, wider than the
        dialogs' own, does not fit, which the check must find. Returns {page: its controls,
        as the probe lists them}."""
        # The caption gains a blank on later pages: found by its start.
        status, found = self.probe("find", "#32770", "-", "20000")
        self.assertEqual(status, 0, "no dialog window")
        self.assertIn("title=" + caption, found)
        window = found.split()[0].split("=")[1]
        controls = {}
        for text in pages:
            with self.subTest(caption=caption, page=text):
                deadline = time.monotonic() + 60
                while True:
                    shown = [line for line in self.probe("children", window)[1].splitlines()
                             if "visible=1" in line and line.endswith("title=" + text)]
                    if shown or time.monotonic() > deadline:
                        break
                    time.sleep(0.5)
                self.assertTrue(shown, "the page with %r did not show" % text)
                controls[text] = self.probe("children", window)[1]
                status, output = self.probe("glyphs", "ＭＳ Ｐゴシック", "9", window)
                self.assertEqual(status, 0, output)
                if too_wide and text in too_wide:
                    status, output = self.probe("glyphs", "IPAGothic", "9", window)
                    self.assertEqual(status, 1, output)
                    self.assertRegex(output, r"overflow \d+x\d+ in \d+x\d+: %s\r?\n" % (
                        re.escape(too_wide[text])))
            self.assertEqual(self.probe("keys", window, str(VK_RETURN))[0], 0)
        return controls

    def test_every_page_of_setup_and_uninstaller_reads_in_japanese_and_fits(self):
        setup = subprocess.Popen(["wine", os.path.join(BUILD, "skyvale-setup.exe")], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # Our line at the foot of the page, not the installer maker's.
            status, found = self.probe("find", "#32770", "Skyvale セットアップ", "20000")
            self.assertEqual(status, 0, "no setup window with a Japanese caption")
            _, children = self.probe("children", found.split()[0].split("=")[1])
            self.assertIn("title=Skyvale 1.0", children)
            self.assertNotIn("Nullsoft", children)
            pages = self.walk_pages("Skyvale セットアップ", [
                "Skyvale セットアップへようこそ", "インストールする構成要素を選択:",
                "インストールに成功しました。", "Skyvale セットアップの完了"],
                too_wide={"インストールする構成要素を選択:": "インストール(&I)"})
            self.assertEqual(setup.wait(timeout=30), 0)
        finally:
            if setup.poll() is None:
                setup.kill()
                setup.wait(timeout=30)
        uninstaller = os.path.join(self.drive, "Program Files", "Skyvale", "uninstall.exe")
        # The space that the components page asks for is what the setup put down, each file
        # counted in whole KiB as NSIS counts them.
        asked = re.search(r"title=必要容量: ([0-9.]+) KB", pages["インストールする構成要素を選択:"])
        self.assertIsNotNone(asked, "no space asked for")
        installed = [self.saver_file(), uninstaller,
                     os.path.join(os.path.dirname(uninstaller), "LICENSE.txt")]
        put_down = sum((os.path.getsize(path) + 1023) // 1024 for path in installed)
        # It hands the work to a copy of itself and ends.
        self.assertEqual(self.wine(uninstaller)[0], 0)
        self.walk_pages("Skyvale アンインストール", ["アンインストール元:",
                                                     "アンインストールに成功しました。"])
        self.wait_idle()
        self.assertFalse(os.path.exists(self.saver_file()))
        self.assertEqual(float(asked.group(1)), put_down)

    def test_the_setup_carries_our_icon_and_declares_that_it_scales_itself(self):
        setup = pefile.PE(os.path.join(BUILD, "skyvale-setup.exe"))
        with open(os.path.join(BUILD, "shell", "res", "skyvale.ico"), "rb") as icon:
            ico = icon.read()
        # The one image of the icon file, as the setup's one icon resource.
        size, offset = struct.unpack_from("<II", ico, 6 + 8)
        icons, manifests = [], []
        for kind in setup.DIRECTORY_ENTRY_RESOURCE.entries:
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    data = setup.get_data(language.data.struct.OffsetToData,
                                          language.data.struct.Size)
                    if kind.id == pefile.RESOURCE_TYPE["RT_ICON"]:
                        icons.append(data)
                    elif kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
                        manifests.append(data.decode("utf-8"))
        self.assertEqual(icons, [ico[offset:offset + size]])
        self.assertEqual(len(manifests), 1)
        self.assertRegex(manifests[0], r"<dpiAware( [^>]*)?>true</dpiAware>")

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
        self.assertEqual(entry["QuietUninstallString"],
                         ("REG_SZ", r'"C:\Program Files\Skyvale\uninstall.exe" /S '
                                    r'_?=C:\Program Files\Skyvale'))
        licence = os.path.join(os.path.dirname(uninstaller), "LICENSE.txt")
        with open(licence, "rb") as installed, open(os.path.join(ROOT, "LICENSE"), "rb") as source:
            self.assertEqual(installed.read(), source.read(), "the installed licence differs")
        size_kib = (os.path.getsize(saver) + os.path.getsize(uninstaller)
                    + os.path.getsize(licence) + 1023) // 1024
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



class MemoryRows:
    """A third of MEMORY_ROWS (part 0, 1 or 2). Each Wine call in a prefix that has gone idle
    takes seconds, so the table runs as three parts, each in a prefix of its own, side by
    side."""
    part = 0

    def test_what_the_setup_remembers_of_the_saver_set_before(self):
        for name, before, steps in MEMORY_ROWS[self.part::3]:
            with self.subTest(name):
                self.set_saver(before)
                for number, (action, expected) in enumerate(steps):
                    if action == "install":
                        self.install()
                    elif action == "keep":
                        self.install("/KEEPSAVER")
                    elif action == "make":
                        self.install("/MAKECURRENT")
                    elif action == "both":
                        status, _ = self.wine(os.path.join(BUILD, "skyvale-setup.exe"), "/S",
                                              "/KEEPSAVER", "/MAKECURRENT")
                        self.assertEqual(status, 2)
                        self.wait_idle()
                        self.assertIsNone(self.values(UNINSTALL_KEY))
                        self.assertFalse(os.path.exists(self.saver_file()))
                    elif action == "pick":
                        self.set_saver(expected)
                    else:
                        self.uninstall()
                    self.assertEqual(self.current_saver(), expected,
                                     "after step %d, %s" % (number + 1, action))
                self.assertIsNone(self.values(UNINSTALL_KEY))


class MemoryFirstPart(MemoryRows, Prefix):
    part = 0


class MemorySecondPart(MemoryRows, Prefix):
    part = 1


class MemoryThirdPart(MemoryRows, Prefix):
    part = 2


class RunningSaver(Prefix):
    def test_an_upgrade_ends_a_running_saver_and_replaces_its_file(self):
        self.set_saver(X)
        self.install()
        self.make_installed_saver_older()
        saver = self.start_saver()
        self.install()
        self.assertEqual(saver.wait(timeout=20), 0)
        with open(self.saver_file(), "rb") as installed, \
                open(os.path.join(BUILD, "skyvale.scr"), "rb") as built:
            self.assertEqual(installed.read(), built.read(), "the old saver was kept")
        self.assertEqual(self.values(UNINSTALL_KEY)["DisplayVersion"], ("REG_SZ", "1.0"))
        # A saver whose password takes 6 s to be given ends within the setup's wait for it
        # (5 s, then 3 s of tries at its file).
        self.make_installed_saver_older()
        saver = self.start_saver(verify="slow")
        self.install()
        self.assertEqual(saver.wait(timeout=20), 0)
        with open(self.saver_file(), "rb") as installed, \
                open(os.path.join(BUILD, "skyvale.scr"), "rb") as built:
            self.assertEqual(installed.read(), built.read(), "the slow saver's file was kept")
        self.uninstall()

    def test_an_upgrade_that_cannot_replace_the_file_fails_and_changes_nothing(self):
        # A password in use that the check refuses: the saver runs on and holds its file.
        self.set_saver(X)
        self.install()
        old = self.make_installed_saver_older()
        saver = self.start_saver(verify="refuse")
        status, _ = self.wine(os.path.join(BUILD, "skyvale-setup.exe"), "/S")
        self.assertNotEqual(status, 0, "setup reported success over the old saver")
        self.assertIsNone(saver.poll(), "the saver ended without its password")
        with open(self.saver_file(), "rb") as installed:
            self.assertEqual(installed.read(), old)
        self.assertEqual(self.values(UNINSTALL_KEY)["DisplayVersion"], ("REG_SZ", "0.9"))
        saver.kill()
        saver.wait(timeout=30)
        self.wait_idle()
        self.uninstall()
        self.assertEqual(self.current_saver(), X)


class Restart(Prefix):
    def test_a_reinstall_before_the_restart_keeps_the_saver_that_an_uninstall_left(self):
        self.set_saver(X)
        self.install()
        quiet = self.values(UNINSTALL_KEY)["QuietUninstallString"][1]
        # Each start of a Wine server is a boot of the prefix, which carries out the moves left
        # for the restart. A server that stays keeps the system running from the uninstall to
        # the reinstall, as a user's would; nothing here waits for it to end.
        wine.run(self.env, ["wineserver", "-p"])
        self.addCleanup(wine.run, self.env, ["wineserver", "-k"])
        saver = self.start_saver(verify="refuse")
        # The quiet uninstall, run as the system's settings run it: its caller waits for the
        # uninstall and gets 3010, a restart needed for the file that the saver holds.
        self.assertEqual(self.run_as_registered(quiet), 3010)
        self.assertTrue(os.path.exists(self.saver_file()))
        self.assertIsNone(self.values(UNINSTALL_KEY))
        self.assertEqual(self.current_saver(), X)
        self.assertIn(r"\system32\skyvale.scr", self.pending_moves(), "no removal was scheduled")
        saver.kill()
        saver.wait(timeout=30)
        # A reinstall before the restart calls off the removals of what it installs, and the
        # restart leaves the new saver in place and current.
        self.assertEqual(self.wine(os.path.join(BUILD, "skyvale-setup.exe"), "/S")[0], 0)
        pending = self.pending_moves()
        for name in ("skyvale.scr", r"\program files\skyvale"):  # the folder and its files
            self.assertNotIn(name, pending)
        wine.run(self.env, ["wineserver", "-k"])
        wine.run(self.env, ["wineboot", "-r"], timeout=120)
        self.wait_idle()
        with open(self.saver_file(), "rb") as installed, \
                open(os.path.join(BUILD, "skyvale.scr"), "rb") as built:
            self.assertEqual(installed.read(), built.read(), "the restart took the new saver")
        self.assertEqual(self.current_saver(), SKY)
        # With nothing running, the quiet uninstall ends with 0; the uninstaller, which cannot
        # remove its own running file, goes with its folder at the restart.
        self.assertEqual(self.run_as_registered(quiet), 0)
        self.assertFalse(os.path.exists(self.saver_file()))
        self.assertEqual(self.current_saver(), X)
        wine.run(self.env, ["wineboot", "-r"], timeout=120)
        self.wait_idle()
        self.assertFalse(os.path.exists(os.path.join(self.drive, "Program Files", "Skyvale")))


class SixtyFourBit(Prefix):
    """The 32-bit setup on 64-bit Windows, whose display settings are a 64-bit program."""
    bits = 64

    def test_the_saver_goes_where_64_bit_windows_looks_and_leaves_with_the_uninstall(self):
        # The setup is a 32-bit program, told by the system that it runs on 64-bit Windows.
        status, output = self.wine("cmd", "/c", "echo", "%PROCESSOR_ARCHITEW6432%")
        self.assertEqual((status, output.strip()), (0, "AMD64"), "the prefix is not 64-bit")
        self.set_saver(X)
        self.install()
        with open(self.saver_file(), "rb") as installed, \
                open(os.path.join(BUILD, "skyvale.scr"), "rb") as built:
            self.assertEqual(installed.read(), built.read(), "the installed saver differs")
        self.assertFalse(os.path.exists(os.path.join(self.drive, "windows", "system32",
                                                     "skyvale.scr")))
        kind, path = self.current_saver()
        self.assertEqual((kind, path.lower()), ("REG_SZ", r"c:\windows\syswow64\skyvale.scr"))
        # A 64-bit program (cmd), whose system32 is another folder, finds the file by that
        # name; and the saver runs from there.
        cmd_64 = [wine.loader_64(), "cmd", "/c", "dir"]
        self.assertEqual(wine.run(self.env, cmd_64 + [path])[0], 0)
        self.assertNotEqual(wine.run(self.env, cmd_64 + [SKYVALE])[0], 0)
        running = self.start_saver(path=path)
        subprocess.run(["xdotool", "key", "space"], env=self.env, check=True, timeout=30)
        self.assertEqual(running.wait(timeout=20), 0)
        self.wait_idle()

        # The uninstall beside a saver that does not end: its file goes at the restart.
        quiet = self.values(UNINSTALL_KEY)["QuietUninstallString"][1]
        saver = self.start_saver(verify="refuse", path=path)
        self.assertEqual(self.run_as_registered(quiet), 3010)
        self.assertEqual(self.current_saver(), X)
        saver.kill()
        saver.wait(timeout=30)
        self.wait_idle()
        wine.run(self.env, ["wineboot", "-r"], timeout=120)
        self.wait_idle()
        self.assertFalse(os.path.exists(self.saver_file()), "the restart left the saver")
        self.assertFalse(os.path.exists(os.path.join(self.drive, "Program Files (x86)",
                                                     "Skyvale")))
        self.assertIsNone(self.values(UNINSTALL_KEY))


def main():
    global BUILD
    parser = Parser(__doc__)
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build_dir)
    for tool in ("wine", "wineboot", "wineserver", "xdotool", "Xvfb"):
        if shutil.which(tool) is None:
            sys.exit("installer_test: %s is missing (scripts/deps installs it)" % tool)
    if wine.loader_64() is None:
        sys.exit("installer_test: wine64 is missing (scripts/deps installs it)")
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
