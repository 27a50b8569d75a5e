#!/usr/bin/env python3
"""Runs the built skyvale.scr under Wine, as the display settings would, and checks what it does.

    program_test.py --build-dir BUILD --maker-page URL [Class.test_name...]

Wine, the prefix and the Xvfb display come from scripts/wine-run. Input to the full-screen saver
is real X input from xdotool; the about box, which has no window manager to hand it the X focus,
gets its keys through Wine's own input queue from skyvale-probe. Every wait is bounded, every
message box is found and closed, and every change to the prefix is put back.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts", "lib"))
from shared import skips, wine  # noqa: E402
from shared.usage import Parser  # noqa: E402

WM_CLOSE = 0x0010
WM_SYSCOMMAND = 0x0112
SC_CLOSE = 0xF060
VK_RETURN, VK_ESCAPE, VK_MENU, VK_F4 = 13, 27, 18, 115
WS_POPUP, WS_CHILD, WS_VISIBLE = 0x80000000, 0x40000000, 0x10000000
WS_EX_TOPMOST = 0x00000008
SAVER_CLASS = "LUMORA.lmx"

BUILD = ""
MAKER_PAGE = ""
ENV = {}


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], env=ENV, check=True, capture_output=True,
                          text=True, timeout=30).stdout.strip()


def parse_window(line):
    """One line of the probe's window listing, as a dict of its fields."""
    fields = {}
    rest = line
    # The title comes last and may hold blanks.
    if " title=" in rest:
        rest, fields["title"] = rest.split(" title=", 1)
    for word in rest.split():
        name, value = word.split("=", 1)
        fields[name] = int(value, 0) if name not in ("class",) else value
    return fields


class Program(unittest.TestCase):
    """Common plumbing: starting the saver, the probe, the X tools, and cleaning up."""

    def setUp(self):
        self.started = []
        self.screen = self.screen_size()
        self.xdotool("mousemove", str(self.screen[0] // 2), str(self.screen[1] // 2))

    def tearDown(self):
        killed = False
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)
                killed = True
        if killed:
            time.sleep(1.0)  # the Wine server takes the windows of a killed process away
        # Nothing of this test may stay on the screen for the next.
        self.assertIsNone(self.find_window(SAVER_CLASS, "-", timeout_ms=0),
                          "a saver window outlived its test")
        self.assertIsNone(self.find_window("#32770", AboutBox.CAPTION, timeout_ms=0),
                          "an about box outlived its test")

    # --- processes -------------------------------------------------------------------------

    def start(self, *args, env=None):
        process = subprocess.Popen(["wine", os.path.join(BUILD, "skyvale.scr"), *args],
                                   env=env or ENV, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.started.append(process)
        return process

    def run_saver(self, *args, env=None, timeout=30):
        """Starts the saver and waits for it; its exit code."""
        return self.wait_exit(self.start(*args, env=env), timeout)

    def wait_exit(self, process, timeout=15):
        try:
            return process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=30)
            self.fail("the program did not end within %d s" % timeout)

    def probe(self, *args, timeout=30, check=True):
        """The probe's run, as its exit status (returncode) and output (stdout)."""
        status, output = wine.probe(ENV, BUILD, *args, timeout=timeout)
        if check:
            self.assertEqual(status, 0, "skyvale-probe %s: %s" % (" ".join(args), output.strip()))
        return subprocess.CompletedProcess(args, status, output)

    def start_host(self, width, height, seconds=60):
        """A window of the probe's, shown and in front; its fields."""
        host = subprocess.Popen(["wine", os.path.join(BUILD, "skyvale-probe.exe"), "host",
                                 str(width), str(height), str(seconds)],
                                env=ENV, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)
        self.started.append(host)
        self.addCleanup(host.stdout.close)
        window = parse_window(host.stdout.readline().strip())
        foreground = host.stdout.readline().strip()
        window["foreground"] = int(foreground.split("=", 1)[1]) if "=" in foreground else 0
        return host, window

    def find_window(self, class_name, title, timeout_ms=10000):
        result = self.probe("find", class_name, title, str(timeout_ms), check=False,
                            timeout=timeout_ms / 1000 + 30)
        return parse_window(result.stdout.strip()) if result.returncode == 0 else None

    def wait_saver(self):
        window = self.find_window(SAVER_CLASS, "Screen Saver")
        self.assertIsNotNone(window, "no full-screen saver window appeared")
        return window

    def take_box(self, caption, timeout_ms=10000):
        """Finds the message box with this caption, presses its OK; its text and owner."""
        result = self.probe("box", caption, str(timeout_ms), check=False,
                            timeout=timeout_ms / 1000 + 30)
        self.assertEqual(result.returncode, 0, "no message box %r appeared" % caption)
        fields = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
        return fields

    # --- the X display -----------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=ENV, check=True, timeout=30)

    def screen_size(self):
        output = subprocess.run(["xdpyinfo"], env=ENV, capture_output=True, text=True,
                                check=True, timeout=30).stdout
        for line in output.splitlines():
            if "dimensions:" in line:
                width, height = line.split()[1].split("x")
                return int(width), int(height)
        self.fail("xdpyinfo gave no screen size")

    def lit_pixels(self, x, y, width, height):
        """Pixels of the screen's rectangle that are not black."""
        with tempfile.TemporaryDirectory() as folder:
            shot = os.path.join(folder, "screen.png")
            subprocess.run(["import", "-window", "root", shot], env=ENV, check=True, timeout=60)
            count = subprocess.run(
                ["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                 "-fill", "white", "+opaque", "black", "-format", "%[fx:round(mean*w*h)]",
                 "info:"], check=True, capture_output=True, text=True, timeout=60).stdout
        return int(count)

    # --- the prefix --------------------------------------------------------------------------

    def set_user_value(self, key, name, kind, data):
        """Sets a value under HKEY_CURRENT_USER until the test ends, then puts back what was there."""
        _, query = wine.run(ENV, ["wine", "reg", "query", "HKCU\\" + key, "/v", name],
                            encoding="cp932")
        before = None
        for line in query.splitlines():
            words = line.split()
            if len(words) >= 3 and words[0] == name:
                before = (words[1], words[2])
        if before:
            # reg query prints numbers in hexadecimal; reg add reads them in decimal.
            kind_before, data_before = before
            if data_before.startswith("0x"):
                data_before = str(int(data_before, 16))
            self.addCleanup(wine.run, ENV, ["wine", "reg", "add", "HKCU\\" + key, "/v", name,
                                            "/t", kind_before, "/d", data_before, "/f"])
        else:
            self.addCleanup(wine.run, ENV, ["wine", "reg", "delete", "HKCU\\" + key, "/v", name,
                                            "/f"])
        status, _ = wine.run(ENV, ["wine", "reg", "add", "HKCU\\" + key, "/v", name, "/t", kind,
                                   "/d", data, "/f"])
        self.assertEqual(status, 0, "reg add %s %s failed" % (key, name))

    def system_folder(self):
        return os.path.join(ENV["WINEPREFIX"], "drive_c", "windows", "system32")

    def replace_system_file(self, name, source):
        """Puts `source` in the prefix's system folder as `name` until the test ends."""
        target = os.path.join(self.system_folder(), name)
        saved = target + ".skyvale-test"
        if os.path.exists(saved):  # an interrupted run left its stand-in in place
            shutil.move(saved, target)
        backup = None
        if os.path.exists(target):
            backup = saved
            shutil.copy2(target, backup)

        def restore():
            if backup:
                shutil.move(backup, target)
            elif os.path.exists(target):
                os.remove(target)
        self.addCleanup(restore)
        if source:
            shutil.copy2(source, target)
        elif os.path.exists(target):
            os.remove(target)


class StartUp(Program):
    def test_command_line_without_switch_shows_nothing(self):
        self.assertEqual(self.run_saver("/x"), 0)
        self.assertEqual(self.run_saver("x", "y"), 0)

    def test_any_start_while_a_full_screen_saver_runs_ends_at_once(self):
        record = tempfile.NamedTemporaryFile(delete=False)
        record.close()
        self.addCleanup(os.remove, record.name)
        self.replace_system_file("mpr.dll", os.path.join(BUILD, "skyvale-test-mpr.dll"))
        env = dict(ENV, WINEDLLOVERRIDES="mpr=n", SKYVALE_MPR_RECORD=windows_path(record.name))

        saver = self.start("/s")
        self.wait_saver()
        for args in (["/c"], ["/p", "1234"], ["/s"], ["/a"], [], ["/x"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_saver(*args, env=env, timeout=15), 0)
        # No second saver window, no about box, no password change.
        self.assertIsNone(self.find_window("#32770", "SKYVALE Version1.00", timeout_ms=0))
        with open(record.name) as text:
            self.assertEqual(text.read(), "")
        self.xdotool("key", "space")
        self.assertEqual(self.wait_exit(saver), 0)

    def test_two_full_screen_starts_a_moment_apart_give_one_saver(self):
        # Both starts pass the window test before either saver has its window; the later one
        # must still end at once.
        for attempt, delay in enumerate((0, 0, 0.05, 0.1)):
            with self.subTest(attempt=attempt, delay=delay):
                pair = [self.start("/s")]
                time.sleep(delay)
                pair.append(self.start("/s"))
                try:
                    deadline = time.time() + 10
                    while time.time() < deadline and all(p.poll() is None for p in pair):
                        time.sleep(0.05)
                    ended = [p for p in pair if p.poll() is not None]
                    self.assertEqual(len(ended), 1, "both savers ran on" if not ended else
                                     "both starts ended")
                    self.assertEqual(ended[0].returncode, 0)
                    self.wait_saver()
                    time.sleep(0.5)
                    self.xdotool("key", "space")
                    self.assertEqual(self.wait_exit(pair[0] if ended[0] is pair[1] else pair[1]), 0)
                finally:
                    for process in pair:  # a failed attempt leaves nothing for the next one
                        if process.poll() is None:
                            process.kill()
                            process.wait(timeout=30)
                            time.sleep(1.0)

    def test_a_running_preview_does_not_stop_a_new_start(self):
        host, pane = self.start_host(200, 150)
        preview = self.start("/p", str(pane["hwnd"]))
        for _ in range(100):
            if "class=" + SAVER_CLASS in self.probe("children", str(pane["hwnd"])).stdout:
                break
            time.sleep(0.1)
        about = self.start("/c")
        box = self.find_window("#32770", AboutBox.CAPTION)
        self.assertIsNotNone(box, "the about box did not open beside a preview")
        self.probe("post", str(box["hwnd"]), str(WM_CLOSE), "0")
        self.assertEqual(self.wait_exit(about), 0)
        self.probe("post", str(pane["hwnd"]), str(WM_CLOSE), "0")
        self.assertEqual(self.wait_exit(preview), 0)
        host.wait(timeout=15)

    def test_preview_with_a_handle_that_names_no_window_reports_it(self):
        saver = self.start("/p", "7")
        box = self.take_box("初期化エラー")
        self.assertEqual(box["text"], "ウィンドウが作成できません")
        self.assertEqual(box["owner"], "0")
        self.assertEqual(self.wait_exit(saver), 0)

    def test_a_preview_of_the_desktop_is_refused_and_a_full_screen_start_still_runs(self):
        # With the desktop in front (or, once a window has gone, nothing at all), "/p 0" and "/p"
        # alone name it; a preview there would be a full-screen child of the desktop that takes
        # no input and makes every "/s" give way.
        desktop = dict(word.split("=", 1) for word in self.probe("desktop").stdout.split())
        for args in (["/p", "0"], ["/p"], ["/p", desktop["desktop"]]):
            with self.subTest(args=args):
                fields = dict(word.split("=", 1) for word in self.probe("desktop").stdout.split())
                self.assertIn(fields["foreground"], ("0", fields["desktop"]))
                saver = self.start(*args)
                box = self.take_box("初期化エラー")
                self.assertEqual(box["text"], "ウィンドウが作成できません")
                self.assertEqual(self.wait_exit(saver), 0)
                self.assertIsNone(self.find_window(SAVER_CLASS, "-", timeout_ms=0))
        saver = self.start("/s")
        self.wait_saver()
        time.sleep(0.5)
        self.xdotool("key", "space")
        self.assertEqual(self.wait_exit(saver), 0)


class FullScreen(Program):
    def test_covers_the_screen_on_top_and_draws_fireworks(self):
        saver = self.start("/s")
        window = self.wait_saver()
        self.assertEqual((window["x"], window["y"], window["w"], window["h"]),
                         (0, 0) + self.screen)
        self.assertEqual(window["style"] & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE)
        self.assertTrue(window["exstyle"] & WS_EX_TOPMOST)
        self.assertEqual(window["owner"], 0)
        lit = 0
        for _ in range(10):  # bursts come at random; a few seconds hold many of them
            time.sleep(0.5)
            lit = self.lit_pixels(0, 0, *self.screen)
            if lit > 0:
                break
        self.assertGreater(lit, 0, "the screen stayed black")
        self.xdotool("key", "space")
        self.assertEqual(self.wait_exit(saver), 0)

    def diagonal(self, dx, dy, moves=10):
        x, y = self.screen[0] // 2, self.screen[1] // 2
        for step in range(1, moves + 1):
            self.xdotool("mousemove", str(x + dx * step), str(y + dy * step))
            time.sleep(0.05)

    def test_input_that_ends_it(self):
        cases = [
            ("key", lambda: self.xdotool("key", "a")),
            ("Alt+F4", lambda: self.xdotool("key", "alt+F4")),
            ("left button", lambda: self.xdotool("click", "1")),
            ("right button", lambda: self.xdotool("click", "3")),
            ("diagonal move", lambda: self.diagonal(8, 6)),
        ]
        for name, act in cases:
            with self.subTest(name):
                self.xdotool("mousemove", str(self.screen[0] // 2), str(self.screen[1] // 2))
                saver = self.start("/s")
                self.wait_saver()
                time.sleep(0.5)
                act()
                self.assertEqual(self.wait_exit(saver), 0)

    def test_input_that_does_not_end_it(self):
        saver = self.start("/s")
        window = self.wait_saver()
        time.sleep(0.5)
        for name, act in [("middle button", lambda: self.xdotool("click", "2")),
                          ("horizontal move", lambda: self.diagonal(30, 0)),
                          ("vertical move", lambda: self.diagonal(0, 30)),
                          ("moves within 3 pixels", lambda: self.diagonal(0, 0, moves=3))]:
            with self.subTest(name):
                act()
                time.sleep(0.7)
                self.assertIsNone(saver.poll(), "the saver ended")
                self.assertEqual(self.probe("exists", str(window["hwnd"]), check=False).returncode, 0)
        self.xdotool("key", "space")
        self.assertEqual(self.wait_exit(saver), 0)

    def test_outlives_the_program_that_was_in_front_at_its_start(self):
        host, front = self.start_host(300, 200)
        self.assertEqual(front["foreground"], front["hwnd"])
        saver = self.start("/s")
        # Wine, unlike Windows, does not destroy an owned window of another process with its
        # owner, so the missing owner is what shows the saver would survive there too.
        self.assertEqual(self.wait_saver()["owner"], 0)
        self.probe("post", str(front["hwnd"]), str(WM_CLOSE), "0")
        host.wait(timeout=15)
        time.sleep(1.0)
        self.assertIsNone(saver.poll(), "the saver ended with the program that was in front")
        self.xdotool("key", "space")
        self.assertEqual(self.wait_exit(saver), 0)


class PreviewPane(Program):
    def pane_colours(self, x, y, width, height):
        """The screen's rectangle as a list of (red, green, blue) pixels."""
        with tempfile.TemporaryDirectory() as folder:
            shot = os.path.join(folder, "screen.png")
            subprocess.run(["import", "-window", "root", shot], env=ENV, check=True, timeout=60)
            raw = subprocess.run(
                ["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                 "-depth", "8", "rgb:-"], check=True, capture_output=True, timeout=60).stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]

    def test_draws_in_a_child_of_the_hosts_outer_size_and_ends_with_it(self):
        host, pane = self.start_host(320, 240)
        # Inside the host's client area, clear of its frame and caption.
        area = (pane["x"] + 20, pane["y"] + 45, 270, 160)
        before = self.pane_colours(*area)
        self.assertGreater(before.count((255, 255, 255)), 0.99 * len(before),
                           "the host's client area is not its white background")
        saver = self.start("/p", str(pane["hwnd"]))
        child = None
        for _ in range(100):
            lines = self.probe("children", str(pane["hwnd"])).stdout.splitlines()
            children = [parse_window(line) for line in lines if "class=" + SAVER_CLASS in line]
            if children:
                child = children[0]
                break
            time.sleep(0.1)
        self.assertIsNotNone(child, "no preview window appeared in the host")
        self.assertEqual((child["w"], child["h"]), (pane["w"], pane["h"]))
        self.assertTrue(child["style"] & WS_CHILD)
        self.assertEqual(child["parent"], pane["hwnd"])
        # The saver's picture, black sky and bursts, must take the place of the host's white
        # background, and light up: neither the background nor a black pane passes.
        shown = False
        for _ in range(12):
            time.sleep(0.5)
            now = self.pane_colours(*area)
            changed = sum(1 for old, new in zip(before, now) if old != new)
            lit = sum(1 for pixel in now if pixel != (0, 0, 0))
            if changed > 0.9 * len(now) and lit > 0:
                shown = True
                break
        reason = None
        if not shown:
            reason = self.cross_process_children_hidden(pane, area)
        self.probe("post", str(pane["hwnd"]), str(WM_CLOSE), "0")
        self.assertEqual(self.wait_exit(saver), 0)
        host.wait(timeout=15)
        if not shown and reason:
            self.skipTest(reason)
        self.assertTrue(shown, "the preview does not show in the pane, though a child window of "
                        "another process does: %d of %d pixels changed, %d lit" % (
                            changed, len(now), lit))

    def cross_process_children_hidden(self, pane, area):
        """Why the pane cannot show the preview here, or None where it can: a red child window
        that another process (the probe) puts in the pane must show."""
        control = subprocess.Popen(["wine", os.path.join(BUILD, "skyvale-probe.exe"),
                                    "paint-child", str(pane["hwnd"]), "20"], env=ENV,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.started.append(control)
        self.addCleanup(control.stdout.close)
        self.assertTrue(control.stdout.readline().strip(), "the control child was not made")
        red = 0
        for _ in range(6):
            time.sleep(0.5)
            now = self.pane_colours(*area)
            red = now.count((255, 0, 0))
            if red > 0.9 * len(now):
                break
        control.kill()
        control.wait(timeout=15)
        if red > 0.9 * len(now):
            return None
        return ("this Wine shows no child window of another process in a window (a red child "
                "that a second process put in the pane did not show either), so the preview "
                "cannot be seen here")


    def test_ends_when_its_host_dies_without_destroying_its_windows(self):
        host, pane = self.start_host(200, 150)
        saver = self.start("/p", str(pane["hwnd"]))
        for _ in range(100):
            if "class=" + SAVER_CLASS in self.probe("children", str(pane["hwnd"])).stdout:
                break
            time.sleep(0.1)
        else:
            self.fail("no preview window appeared in the host")
        host.kill()  # the process ends; its windows go without a WM_DESTROY of their own
        host.wait(timeout=30)
        self.assertEqual(self.wait_exit(saver), 0)


class PasswordCheck(Program):
    def test_password_that_cannot_be_checked_is_reported_above_the_saver_then_it_closes(self):
        # A password in use and no PASSWORD.CPL: the check is impossible, so it must not lock.
        self.set_user_value(r"Control Panel\desktop", "ScreenSaveUsePassword", "REG_DWORD", "1")
        self.replace_system_file("PASSWORD.CPL", None)
        saver = self.start("/s")
        window = self.wait_saver()
        time.sleep(0.5)
        self.xdotool("key", "space")
        box = self.find_window("#32770", "設定値取得エラー")
        self.assertIsNotNone(box, "no message box appeared")
        self.assertEqual(self.probe("above", str(box["hwnd"]), str(window["hwnd"]),
                                    check=False).returncode, 0, "the box is behind the saver")
        self.assertIsNone(saver.poll(), "the saver ended before the box was acknowledged")
        fields = self.take_box("設定値取得エラー")
        self.assertEqual(fields["text"], "パスワードを確認できません")
        self.assertEqual(self.wait_exit(saver), 0)


class AboutBox(Program):
    CAPTION = "SKYVALE Version1.00"

    def setUp(self):
        super().setUp()
        # The maker's page goes to a recorder in place of the browser.
        self.opened = tempfile.NamedTemporaryFile(delete=False)
        self.opened.close()
        self.addCleanup(os.remove, self.opened.name)
        key = r"HKLM\Software\Classes\https\shell\open\command"
        backup = os.path.join(tempfile.mkdtemp(), "https.reg")
        status, _ = wine.run(ENV, ["wine", "reg", "export", key, windows_path(backup), "/y"])
        self.assertEqual(status, 0, "reg export %s failed" % key)
        self.addCleanup(shutil.rmtree, os.path.dirname(backup))
        self.addCleanup(wine.run, ENV, ["wine", "reg", "import", windows_path(backup)])
        command = '"%s" record "%s" "%%1"' % (windows_path(os.path.join(BUILD, "skyvale-probe.exe")),
                                              windows_path(self.opened.name))
        status, _ = wine.run(ENV, ["wine", "reg", "add", key, "/ve", "/d", command, "/f"])
        self.assertEqual(status, 0, "reg add %s failed" % key)

    def opened_pages(self, count, timeout=10):
        deadline = time.time() + timeout
        while True:
            with open(self.opened.name) as text:
                lines = text.read().splitlines()
            if len(lines) >= count or time.time() > deadline:
                return lines
            time.sleep(0.2)

    def open_box(self, *args):
        saver = self.start("/c", *args)
        box = self.find_window("#32770", self.CAPTION)
        self.assertIsNotNone(box, "no about box appeared")
        return saver, box

    def test_sits_at_the_top_left_corner_with_its_two_buttons(self):
        # The window named on the command line neither owns nor places the box.
        host, front = self.start_host(300, 200)
        saver, box = self.open_box(str(front["hwnd"]))
        self.assertEqual((box["x"], box["y"]), (0, 0))
        self.assertEqual(box["owner"], 0)
        buttons = [parse_window(line)
                   for line in self.probe("children", str(box["hwnd"])).stdout.splitlines()]
        self.assertEqual([b["title"] for b in buttons], ["OK", "最新情報"])
        # The focus starts on OK, which is the default button too: Enter ends the box and
        # opens no page, although the template marks both buttons as the default.
        focus = parse_window(self.probe("focus", str(box["hwnd"])).stdout.strip())
        self.assertEqual(focus["title"], "OK")
        self.probe("keys", str(box["hwnd"]), str(VK_RETURN))
        self.assertEqual(self.wait_exit(saver), 0)
        self.assertEqual(self.opened_pages(0, timeout=0), [])
        self.probe("post", str(front["hwnd"]), str(WM_CLOSE), "0")
        host.wait(timeout=15)

    def test_texts_are_drawn_as_glyphs(self):
        # In the box's own font, with whatever the system links to it, each character of its
        # buttons must come out as a glyph: not as nothing, nor as the mark of a missing one.
        saver, box = self.open_box()
        result = self.probe("glyphs", "ＭＳ Ｐゴシック", "9", str(box["hwnd"]), check=False)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("characters=6 missing=0", result.stdout)
        self.probe("post", str(box["hwnd"]), str(WM_CLOSE), "0")
        self.assertEqual(self.wait_exit(saver), 0)

    def test_escape_opens_the_page_and_keeps_the_box(self):
        saver, box = self.open_box()
        self.probe("keys", str(box["hwnd"]), str(VK_ESCAPE))
        self.assertEqual(self.opened_pages(1), [MAKER_PAGE])
        self.probe("keys", str(box["hwnd"]), str(VK_ESCAPE))
        self.assertEqual(self.opened_pages(2), [MAKER_PAGE, MAKER_PAGE])
        self.assertIsNone(saver.poll(), "the about box ended")
        self.assertEqual(self.probe("exists", str(box["hwnd"]), check=False).returncode, 0)
        self.probe("post", str(box["hwnd"]), str(WM_CLOSE), "0")
        self.assertEqual(self.wait_exit(saver), 0)

    def test_close_box_and_alt_f4_end_it(self):
        saver, box = self.open_box()
        self.probe("post", str(box["hwnd"]), str(WM_SYSCOMMAND), str(SC_CLOSE))
        self.assertEqual(self.wait_exit(saver), 0)
        saver, box = self.open_box()
        self.probe("keys", str(box["hwnd"]), str(VK_MENU), str(VK_F4))
        self.assertEqual(self.wait_exit(saver), 0)
        self.assertEqual(self.opened_pages(0, timeout=0), [])


class PasswordChange(Program):
    def test_hands_the_window_to_the_system_password_change(self):
        record = tempfile.NamedTemporaryFile(delete=False)
        record.close()
        self.addCleanup(os.remove, record.name)
        self.replace_system_file("mpr.dll", os.path.join(BUILD, "skyvale-test-mpr.dll"))
        env = dict(ENV, WINEDLLOVERRIDES="mpr=n", SKYVALE_MPR_RECORD=windows_path(record.name))
        self.assertEqual(self.run_saver("/a", "1234", env=env), 0)
        with open(record.name) as text:
            self.assertEqual(text.read().splitlines(), ["attach", "call SCRSAVE 1234 0 0", "detach"])

    def test_library_without_the_entry_point_shows_nothing(self):
        # The password stand-in has no PwdChangePasswordA.
        self.replace_system_file("mpr.dll", os.path.join(BUILD, "skyvale-test-password.dll"))
        saver = self.start("/a", env=dict(ENV, WINEDLLOVERRIDES="mpr=n"))
        self.assertEqual(self.wait_exit(saver), 0)
        self.assertIsNone(self.find_window("#32770", "LUMORA", timeout_ms=0))

    def test_library_beside_the_program_is_never_loaded(self):
        record = tempfile.NamedTemporaryFile(delete=False)
        record.close()
        self.addCleanup(os.remove, record.name)
        planted = os.path.join(BUILD, "MPR.DLL")
        shutil.copy2(os.path.join(BUILD, "skyvale-test-mpr.dll"), planted)
        self.addCleanup(os.remove, planted)
        # The system folder keeps Wine's own library, which the native-first order passes over
        # for a library only when the file there is Wine's placeholder.
        env = dict(ENV, WINEDLLOVERRIDES="mpr=n,b", SKYVALE_MPR_RECORD=windows_path(record.name))
        self.assertEqual(self.run_saver("/a", "1234", env=env), 0)
        with open(record.name) as text:
            self.assertEqual(text.read(), "")

    def test_missing_library_is_reported(self):
        saver = self.start("/a", env=dict(ENV, WINEDLLOVERRIDES="mpr=d"))
        box = self.take_box("LUMORA")
        self.assertEqual(box["text"], "MPR.DLLが見つかりません")
        self.assertEqual(box["owner"], "0")
        self.assertEqual(self.wait_exit(saver), 0)


def main():
    global BUILD, MAKER_PAGE, ENV
    parser = Parser(__doc__)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--maker-page", required=True)
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build_dir)
    MAKER_PAGE = options.maker_page
    for tool in ("wine", "xdotool", "xdpyinfo", "import", "convert", "winepath"):
        if shutil.which(tool) is None:
            sys.exit("program_test: %s is missing (scripts/deps installs it)" % tool)
    ENV = wine.environment(timeout=120)
    # The preview in the pane is a test of its own (shell.program-preview): it skips where Wine
    # draws no child window of another process.
    preview = "PreviewPane.test_draws_in_a_child_of_the_hosts_outer_size_and_ends_with_it"
    without = () if rest else (preview,)
    sys.exit(skips.run_unittests(sys.modules[__name__], rest, without))


if __name__ == "__main__":
    main()
