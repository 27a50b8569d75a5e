#!/usr/bin/env python3
"""Runs the full-screen saver on displays of two monitors under Wine.

    monitors_test.py --build-dir BUILD [unittest arguments]

Wine reports several monitors when its 32-bit side can load libXinerama and the prefix turns
XRandR off; each layout is then one Xvfb screen that `xrandr --setmonitor` splits, the first
monitor named being Wine's primary one. The prefix and the displays are made for this run and
removed afterwards, so the test runs beside the others. For each layout: the window covers the
virtual screen, the screen read back equals the engine's frame at that size, input on the
second monitor ends the saver, and with a password that the check refuses, none of that input
reaches a program on the second monitor.
"""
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
from shared.usage import Parser  # noqa: E402
from shared.xvfb import Xvfb, XvfbError  # noqa: E402

SAVER_CLASS = "LUMORA.lmx"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
BUILD = ""
PREFIX = {}  # folder and env of the one prefix of this run


def run(env, args, timeout=60):
    """wine.run, with the program's errors in its output for the test's messages."""
    return wine.run(env, args, timeout=timeout, with_errors=True)


def fields(line):
    """One line of the probe's output, "name=value ..." up to a title, as a dict of numbers."""
    found = {}
    for word in line.split(" title=")[0].split():
        if "=" in word:
            name, value = word.split("=", 1)
            found[name] = int(value, 0) if value.lstrip("-").isdigit() else value
    return found


def setUpModule():
    folder = tempfile.mkdtemp(prefix="monitors-prefix-", dir=BUILD)
    try:
        display = Xvfb()
    except XvfbError as error:
        sys.exit(f"monitors_test: {error}")
    env = wine.fresh_environment(os.path.join(folder, "prefix"), display.display)
    PREFIX.update(folder=folder, env=env)
    try:
        status, _ = run(env, ["wineboot", "-i"], timeout=180)
        assert status == 0, "wineboot failed in the fresh prefix"
        # Wine takes the monitors from Xinerama only with XRandR off. The test's own programs
        # are left unmanaged: with no window manager Wine would wait for one at every close.
        settings = [(r"HKCU\Software\Wine\X11 Driver", "UseXRandR")]
        settings += [(r"HKCU\Software\Wine\AppDefaults\%s\X11 Driver" % program, "Managed")
                     for program in ("skyvale-shell-tests.exe", "skyvale-probe.exe")]
        for key, name in settings:
            status, _ = run(env, ["wine", "reg", "add", key, "/v", name, "/d", "N", "/f"])
            assert status == 0, "reg add %s failed" % name
        # The password check's stand-in, told by SKYVALE_VERIFY what to answer.
        shutil.copy2(os.path.join(BUILD, "skyvale-test-password.dll"),
                     os.path.join(env["WINEPREFIX"], "drive_c", "windows", "system32",
                                  "PASSWORD.CPL"))
        run(env, ["wineserver", "-w"], timeout=120)
    finally:
        run(env, ["wineserver", "-k"])
        display.stop()


def tearDownModule():
    run(PREFIX["env"], ["wineserver", "-k"])
    shutil.rmtree(PREFIX["folder"], ignore_errors=True)


class Layout:
    """The tests of one layout of monitors, which each test case below names. MONITORS lists each monitor as it lies on
    the X screen (width, height, x, y), the primary first; VIRTUAL is the virtual screen Wine
    gives for it (x, y, width, height), whose corner is the X screen's corner."""

    @classmethod
    def setUpClass(cls):
        cls.display = Xvfb(screen=cls.SCREEN + "x24")
        cls.env = dict(PREFIX["env"], DISPLAY=cls.display.display)
        for number, (width, height, x, y) in enumerate(cls.MONITORS):
            # A millimetre size is needed; 96 dots per inch.
            geometry = "%d/%dx%d/%d+%d+%d" % (width, width * 254 // 960, height,
                                             height * 254 // 960, x, y)
            subprocess.run(["xrandr", "--setmonitor", "M%d" % number, geometry,
                            "screen" if number == 0 else "none"], env=cls.env, check=True,
                           capture_output=True, timeout=30)

    @classmethod
    def tearDownClass(cls):
        run(cls.env, ["wineserver", "-k"])
        cls.display.stop()

    def setUp(self):
        self.started = []

    def tearDown(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)
        run(self.env, ["wineserver", "-w"], timeout=60)

    # --- helpers -----------------------------------------------------------------------------

    def probe(self, *args, timeout=60):
        return wine.probe(self.env, BUILD, *args, timeout=timeout, with_errors=True)

    def start(self, program, *args, env=None):
        process = subprocess.Popen(["wine", os.path.join(BUILD, program), *args],
                                   env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def wait_exit(self, process, timeout=20):
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("the saver did not end within %d s" % timeout)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def start_saver(self, env=None):
        """The saver full screen, its window found and checked; the process."""
        saver = self.start("skyvale.scr", "/s", env=env)
        status, output = self.probe("find", SAVER_CLASS, "Screen Saver", "20000")
        self.assertEqual(status, 0, "no full-screen saver window appeared")
        window = fields(output.strip().splitlines()[-1])
        self.assertEqual((window["x"], window["y"], window["w"], window["h"]), self.VIRTUAL,
                         "the window does not cover the virtual screen")
        time.sleep(0.5)  # past the moves that the window's appearance gives
        self.window = window["hwnd"]
        return saver

    def assert_runs(self, saver, message):
        """The saver's window stays for two seconds: on a busy machine the saver may take more
        than one to act on the input it was given."""
        deadline = time.time() + 2
        while time.time() < deadline:
            self.assertEqual(self.probe("exists", str(self.window))[0], 0, message)
            time.sleep(0.2)
        self.assertIsNone(saver.poll(), message)

    def on_second(self, dx=0, dy=0):
        """A point of the X screen near the second monitor's centre."""
        width, height, x, y = self.MONITORS[1]
        return str(x + width // 2 + dx), str(y + height // 2 + dy)

    def diagonal(self, step_x, step_y, moves=10):
        x, y = (int(n) for n in self.on_second())
        for step in range(1, moves + 1):
            self.xdotool("mousemove", str(x + step_x * step), str(y + step_y * step))
            time.sleep(0.05)

    # --- the tests ---------------------------------------------------------------------------

    def test_wine_sees_the_layout(self):
        status, output = self.probe("monitors")
        self.assertEqual(status, 0, output)
        lines = output.strip().splitlines()
        self.assertEqual(fields(lines[0]), dict(count=len(self.MONITORS), x=self.VIRTUAL[0],
                                                y=self.VIRTUAL[1], w=self.VIRTUAL[2],
                                                h=self.VIRTUAL[3]))
        shown = sorted((m["x"] - self.VIRTUAL[0], m["y"] - self.VIRTUAL[1], m["w"], m["h"])
                       for m in map(fields, lines[1:]))
        self.assertEqual(shown, sorted((x, y, w, h) for w, h, x, y in self.MONITORS))

    def test_one_frame_covers_every_monitor_and_the_screen_shows_it(self):
        status, output = run(self.env, ["wine", os.path.join(BUILD, "skyvale-shell-tests.exe"),
                                        "--gtest_filter=VirtualScreenTest.*"], timeout=120)
        self.assertEqual(status, 0, output)

    def test_input_on_the_second_monitor_ends_it(self):
        cases = [
            ("left button", lambda: self.xdotool("click", "1")),
            ("right button", lambda: self.xdotool("click", "3")),
            ("key", lambda: self.xdotool("key", "a")),
            ("diagonal move", lambda: self.diagonal(8, 6)),
        ]
        for name, act in cases:
            with self.subTest(name):
                self.xdotool("mousemove", *self.on_second())
                saver = self.start_saver()
                act()
                self.assertEqual(self.wait_exit(saver), 0)

    def test_moves_on_the_second_monitor_along_one_axis_or_within_3_pixels_do_not_end_it(self):
        # The rule compares with the position saved on the screen, whatever the window's
        # corner: moves there that are not clear moves must not end the saver.
        self.xdotool("mousemove", *self.on_second())
        saver = self.start_saver()
        for name, act in [("within 3 pixels", lambda: self.diagonal(0, 0, moves=8)),
                          ("horizontal", lambda: self.diagonal(30, 0)),
                          ("vertical", lambda: self.diagonal(0, 20))]:
            with self.subTest(name):
                act()
                self.assert_runs(saver, "the saver ended")
        self.xdotool("key", "space")
        self.assertEqual(self.wait_exit(saver), 0)

    def test_with_a_password_no_input_reaches_a_program_on_the_second_monitor(self):
        status, _ = run(self.env, ["wine", "reg", "add", DESKTOP_KEY, "/v",
                                   "ScreenSaveUsePassword", "/t", "REG_DWORD", "/d", "1", "/f"])
        self.assertEqual(status, 0)
        self.addCleanup(run, self.env, ["wine", "reg", "delete", DESKTOP_KEY, "/v",
                                        "ScreenSaveUsePassword", "/f"])
        log = os.path.join(PREFIX["folder"], "input.log")
        open(log, "w").close()
        width, height, x, y = self.MONITORS[1]
        # A program on the second monitor, in Wine's coordinates, which writes down its input.
        listener = subprocess.Popen(
            ["wine", os.path.join(BUILD, "skyvale-probe.exe"), "listen",
             str(self.VIRTUAL[0] + x + 100), str(self.VIRTUAL[1] + y + 100), str(width - 200),
             str(height - 200), "60", "Z:" + log.replace("/", "\\")],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        self.started.append(listener)
        self.addCleanup(listener.stdout.close)
        self.assertIn("class=SkyvaleProbeListener", listener.stdout.readline())

        def clicks():
            for button in ("1", "3"):
                self.xdotool("click", button)
                time.sleep(0.2)
            self.xdotool("key", "space")
            time.sleep(0.5)
            with open(log) as text:
                return text.read().split()

        # Without the saver the clicks reach the program, so the log can show them.
        self.xdotool("mousemove", *self.on_second())
        self.assertIn("left", clicks())
        open(log, "w").close()

        saver = self.start_saver(env=dict(self.env, SKYVALE_VERIFY="refuse"))
        self.xdotool("mousemove", *self.on_second())
        self.assertEqual(clicks(), [], "input went past the saver to the program")
        self.assert_runs(saver, "the saver ended although the password was refused")


class SideBySide(Layout, unittest.TestCase):
    SCREEN = "2560x720"
    MONITORS = ((1280, 720, 0, 0), (1280, 720, 1280, 0))
    VIRTUAL = (0, 0, 2560, 720)


class SecondOnTheLeft(Layout, unittest.TestCase):
    # The primary monitor is the right-hand one, so the virtual screen starts left of 0.
    SCREEN = "2560x720"
    MONITORS = ((1280, 720, 1280, 0), (1280, 720, 0, 0))
    VIRTUAL = (-1280, 0, 2560, 720)


class DifferentSizes(Layout, unittest.TestCase):
    # Below the smaller monitor lies a part of the virtual screen that no monitor shows.
    SCREEN = "3200x1080"
    MONITORS = ((1920, 1080, 0, 0), (1280, 720, 1920, 0))
    VIRTUAL = (0, 0, 3200, 1080)


def main():
    global BUILD
    parser = Parser(__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build_dir)
    for tool in ("wine", "wineboot", "wineserver", "xdotool", "xrandr", "Xvfb"):
        if shutil.which(tool) is None:
            sys.exit("monitors_test: %s is missing (scripts/deps installs it)" % tool)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
