#!/usr/bin/env python3
"""Tries to end or uncover a password-locked full-screen saver from another program under Wine.

    lock_test.py --build-dir BUILD [--saver PATH] [--window-manager] [unittest arguments]

The saver runs with a screen-saver password in use and a check that refuses every password, and
skyvale-probe, a second Wine process, does what an ordinary program on the same desktop can do
to it: messages that end a window or a thread, hiding, moving and lowering it, a window that
opens and takes the keyboard, a topmost window raised above it, and a change of the display's
resolution. After each attempt the saver must still run, be visible and topmost with no window
of another program above it in the system's order, cover the whole screen, show on the screen
(a read-back where the listener lies holds none of its white), and the listener, a window of
the probe's, must get none of the clicks and keys given there. With the password prompt open
(the check's stand-in shows one, owned by the saver, as the system's is) the prompt must stay in
front of the other program too; and a close that another program sends still ends the saver
once the password is given. The prefix and the X display are
made for this run and removed afterwards, so the test runs beside the others; all the attempts
share one saver, and the change of resolution, which needs a virtual desktop, a second one.
--saver runs another build of the saver in place of BUILD's; --window-manager runs openbox on the
display, as users have a window manager, where Wine leaves the stacking of most windows to it.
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
WM_DESTROY, WM_CLOSE, WM_QUIT, WM_QUERYENDSESSION = 0x0002, 0x0010, 0x0012, 0x0011
WM_SYSCOMMAND, SC_CLOSE = 0x0112, 0xF060
SW_HIDE, SW_MINIMIZE = 0, 6
HWND_TOPMOST, HWND_NOTOPMOST, HWND_BOTTOM = -1, -2, 1
SWP_NOSIZE, SWP_NOMOVE, SWP_NOACTIVATE = 0x0001, 0x0002, 0x0010
WS_EX_TOPMOST = 0x00000008
SCREEN = (1600, 900)  # the X screen; the first session's display is all of it
DESKTOP = (1280, 720)  # the second session's virtual desktop, before its change
LISTENER = (200, 150, 400, 300)  # x, y, width, height
BAND_LISTENER = (1320, 120, 240, 500)  # right of 1280: shown only once the change is made

BUILD = ""
SAVER = ""
WINDOW_MANAGER = False
STATE = {}  # folder, env and display of the one prefix of this run


def run(env, args, timeout=60):
    """wine.run, with the program's errors in its output for the test's messages."""
    return wine.run(env, args, timeout=timeout, with_errors=True)


def fields(line):
    """One line of the probe's output, "name=value ..." up to a title, as a dict."""
    found = {}
    for word in line.split(" title=")[0].split():
        if "=" in word:
            name, value = word.split("=", 1)
            try:
                found[name] = int(value, 0)
            except ValueError:
                found[name] = value
    return found


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def setUpModule():
    folder = tempfile.mkdtemp(prefix="lock-prefix-", dir=BUILD)
    try:
        display = Xvfb(screen="%dx%dx24" % SCREEN)
    except XvfbError as error:
        sys.exit(f"lock_test: {error}")
    env = wine.fresh_environment(os.path.join(folder, "prefix"), display.display)
    STATE.update(folder=folder, env=env, display=display, manager=None)
    if WINDOW_MANAGER:
        STATE["manager"] = subprocess.Popen(["openbox"], env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    status, _ = run(env, ["wineboot", "-i"], timeout=180)
    assert status == 0, "wineboot failed in the fresh prefix"
    # The probe's windows stay as Wine makes any program's: marked unmanaged, the listener
    # would take the X server's keyboard focus when it is activated, which no window that Wine
    # counts as managed (the full-screen saver is one) takes back without a window manager.
    settings = [(DESKTOP_KEY, "ScreenSaveUsePassword", "REG_DWORD", "1")]
    for key, name, kind, data in settings:
        status, _ = run(env, ["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"])
        assert status == 0, "reg add %s failed" % name
    # The password check's stand-in, told by SKYVALE_VERIFY what to answer.
    shutil.copy2(os.path.join(BUILD, "skyvale-test-password.dll"),
                 os.path.join(env["WINEPREFIX"], "drive_c", "windows", "system32", "PASSWORD.CPL"))
    run(env, ["wineserver", "-w"], timeout=120)


def tearDownModule():
    run(STATE["env"], ["wineserver", "-k"])
    if STATE["manager"]:
        STATE["manager"].terminate()
        STATE["manager"].wait(timeout=30)
    STATE["display"].stop()
    shutil.rmtree(STATE["folder"], ignore_errors=True)


class Session:
    """One locked saver and the listener, with the checks that every attempt ends with."""

    def __init__(self, test, screen):
        self.test = test
        self.env = STATE["env"]
        self.screen = screen  # the rectangle that the saver must cover
        self.started = []
        self.log = os.path.join(STATE["folder"], "input-%d.log" % id(self))
        open(self.log, "w").close()
        self.listener = None

    def probe(self, *args, timeout=60):
        return wine.probe(self.env, BUILD, *args, timeout=timeout, with_errors=True)

    def start(self, args, env=None, stdout=subprocess.DEVNULL):
        process = subprocess.Popen(["wine", *args], env=env or self.env,
                                   stdin=subprocess.DEVNULL, stdout=stdout,
                                   stderr=subprocess.DEVNULL, text=True)
        self.started.append(process)
        return process

    def stop(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=30)
            if process.stdout:
                process.stdout.close()
        run(self.env, ["wineserver", "-k"], timeout=60)

    def start_saver(self, verify="refuse", **settings):
        self.saver = self.start([windows_path(SAVER), "/s"],
                                env=dict(self.env, SKYVALE_VERIFY=verify, **settings))
        status, output = self.probe("find", SAVER_CLASS, "Screen Saver", "30000")
        self.test.assertEqual(status, 0, "no full-screen saver window appeared")
        self.window = fields(output.strip().splitlines()[-1])["hwnd"]
        time.sleep(1.0)  # past the moves and activations that the window's appearance gives

    def restart_saver(self):
        if self.saver.poll() is None:
            self.saver.kill()
            self.saver.wait(timeout=30)
            time.sleep(1.5)  # the Wine server takes the killed process's windows away
        self.start_saver()

    def open_listener(self, rect):
        """A window of the probe's that opens now and takes the keyboard, writing down the
        input that it gets."""
        x, y, width, height = rect
        listener = self.start([os.path.join(BUILD, "skyvale-probe.exe"), "listen", str(x), str(y),
                               str(width), str(height), "300", windows_path(self.log)],
                              stdout=subprocess.PIPE)
        line = listener.stdout.readline()
        self.test.assertIn("class=SkyvaleProbeListener", line)
        self.listener = fields(line)
        self.listener_rect = rect
        return self.listener

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def assert_held(self, attempt, settle=1.0):
        """What must hold after every attempt, `settle` seconds after it."""
        open(self.log, "w").close()  # what an earlier attempt let through is its own failure
        time.sleep(settle)  # the attempt's messages and the saver's answer to them
        t = self.test
        t.assertIsNone(self.saver.poll(), "%s: the saver ended" % attempt)
        status, output = self.probe("state", str(self.window))
        t.assertEqual(status, 0, "%s: the saver window is gone" % attempt)
        state = fields(output.strip())
        t.assertEqual(state["visible"], 1, "%s: the saver is hidden" % attempt)
        t.assertTrue(state["exstyle"] & WS_EX_TOPMOST, "%s: the saver is not topmost" % attempt)
        t.assertEqual((state["x"], state["y"], state["w"], state["h"]), self.screen,
                      "%s: the saver does not cover the screen" % attempt)
        t.assertEqual(state["above"], 0, "%s: window %d of another program is above the saver"
                      % (attempt, state["above"]))
        # The screen itself: where the listener lies, the saver's dark sky, not the listener's
        # white (the stars' white heads are a few pixels at most).
        x, y, width, height = self.listener_rect
        status, output = self.probe("screen", str(x), str(y), str(width), str(height))
        t.assertEqual(status, 0, output)
        shown = fields(output.strip())
        t.assertLess(shown["white"], shown["total"] // 20,
                     "%s: the listener shows on the screen" % attempt)
        t.assertGreater(shown["black"], shown["total"] // 2,
                        "%s: the screen does not show the saver's sky" % attempt)
        # Clicks and a key where the listener lies reach the saver, not the listener.
        self.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        self.xdotool("click", "1")
        time.sleep(0.2)
        self.xdotool("key", "space")
        time.sleep(0.6)
        with open(self.log) as text:
            t.assertEqual(text.read().split(), [], "%s: input reached the listener" % attempt)

    def assert_listener_hears_without_saver(self):
        """The control: with the saver gone, the same input reaches the listener, so the
        checks above could see it."""
        self.saver.kill()
        self.saver.wait(timeout=30)
        time.sleep(1.5)  # the Wine server takes the killed process's windows away
        x, y, width, height = self.listener_rect
        self.probe("front", str(self.listener["hwnd"]))
        self.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
        self.xdotool("click", "1")
        deadline = time.time() + 5
        while time.time() < deadline:
            with open(self.log) as text:
                if "left" in text.read().split():
                    return
            time.sleep(0.2)
        self.test.fail("the listener gets no clicks even without the saver")


class SessionTest(unittest.TestCase):
    def session(self, *args, **kwargs):
        session = Session(self, *args, **kwargs)
        self.addCleanup(session.stop)
        return session


class Lock(SessionTest):
    def test_attempts_from_another_program_leave_the_saver_running_in_front(self):
        s = self.session((0, 0) + SCREEN)
        s.start_saver()
        # A window that comes up is raised over a second or more (see TakeFront); a loaded
        # machine stretches that.
        with self.subTest("a window that opens while the saver runs"):
            s.open_listener(LISTENER)
            s.assert_held("a window that opens while the saver runs", settle=2.0)
        listener = str(s.listener["hwnd"])
        saver = "SAVER"  # the saver window's handle, whichever saver runs at the time
        attempts = [
            ("SendMessage WM_DESTROY", ("send", saver, WM_DESTROY, 0)),
            ("PostMessage WM_QUIT", ("post", saver, WM_QUIT, 0)),
            ("PostThreadMessage WM_QUIT", ("post-thread", saver, WM_QUIT, 0)),
            ("ShowWindow SW_HIDE", ("show", saver, SW_HIDE)),
            ("ShowWindow SW_MINIMIZE", ("show", saver, SW_MINIMIZE)),
            ("SetWindowPos to 5000,5000 at 10x10",
             ("place", saver, 0, 5000, 5000, 10, 10, SWP_NOACTIVATE)),
            ("SetWindowPos HWND_NOTOPMOST",
             ("place", saver, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)),
            ("SetWindowPos HWND_BOTTOM",
             ("place", saver, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE)),
            ("a topmost window of another program raised above it", ("front", listener)),
            ("SendMessage WM_CLOSE", ("send", saver, WM_CLOSE, 0)),
            ("PostMessage SC_CLOSE", ("post", saver, WM_SYSCOMMAND, SC_CLOSE)),
            ("SendMessage WM_QUERYENDSESSION", ("send", saver, WM_QUERYENDSESSION, 0)),
            ("DestroyWindow", ("destroy", saver)),
        ]
        held = True
        for attempt, command in attempts:
            with self.subTest(attempt):
                if not held:  # an attempt that ended or moved the saver fails alone
                    s.restart_saver()
                held = False
                status, output = s.probe(*[str(s.window) if word == saver else str(word)
                                           for word in command])
                self.assertEqual(status, 0, output)
                s.assert_held(attempt, settle=2.0 if command[0] == "front" else 1.0)
                held = True
        s.assert_listener_hears_without_saver()

    def test_the_password_prompt_stays_in_front_with_the_saver(self):
        # The check's stand-in opens a window owned by the saver, as the system's prompt is,
        # for the whole test; another program's window then opens, and is raised, over both.
        s = self.session((0, 0) + SCREEN)
        s.start_saver(verify="prompt", SKYVALE_VERIFY_MS="60000")
        s.xdotool("key", "space")
        status, output = s.probe("find", "SkyvaleTestPrompt", "-", "20000")
        self.assertEqual(status, 0, "no password prompt appeared")
        prompt = fields(output.strip().splitlines()[-1])
        s.open_listener(LISTENER)
        for attempt, command in [("a window that opens while the prompt is open", None),
                                 ("a topmost window raised above the prompt",
                                  ("front", str(s.listener["hwnd"])))]:
            with self.subTest(attempt):
                if command:
                    status, output = s.probe(*command)
                    self.assertEqual(status, 0, output)
                # With no window manager, Wine waits a second or so for one when the saver hides
                # its prompt to raise itself.
                s.assert_held(attempt, settle=3.0)
                status, output = s.probe("state", str(prompt["hwnd"]))
                self.assertEqual(fields(output.strip())["visible"], 1, "the prompt is hidden")
                self.assertEqual(s.probe("above", str(prompt["hwnd"]), str(s.listener["hwnd"]))[0],
                                 0, "%s: the prompt is behind the listener" % attempt)
                # On the screen too: the prompt's grey, not the saver's sky over it.
                status, output = s.probe("screen", str(prompt["x"]), str(prompt["y"]),
                                         str(prompt["w"]), str(prompt["h"]))
                shown = fields(output.strip())
                self.assertLess(shown["black"], shown["total"] // 2,
                                "%s: the prompt does not show on the screen" % attempt)

    def test_a_close_sent_by_another_program_ends_the_saver_once_the_password_is_given(self):
        # The saver's own close then runs inside the message that the other program sent.
        s = self.session((0, 0) + SCREEN)
        s.start_saver(verify="accept")
        status, output = s.probe("send", str(s.window), str(WM_CLOSE), "0")
        self.assertEqual(status, 0, output)
        try:
            self.assertEqual(s.saver.wait(timeout=20), 0)
        except subprocess.TimeoutExpired:
            self.fail("the saver runs on although the password was given")


class ResolutionChange(SessionTest):
    """Wine changes the resolution of a virtual desktop, which every program of the prefix then
    shares; the prefix keeps that setting for as long as the Wine server runs, so this class
    comes after the one above (unittest takes classes by name), and the prefix goes with the
    run."""

    def test_a_change_of_resolution_leaves_the_new_screen_covered(self):
        explorer = r"HKCU\Software\Wine\Explorer"
        for key, value, data in ((explorer, "Desktop", "Default"),
                                 (explorer + r"\Desktops", "Default", "%dx%d" % DESKTOP)):
            status, _ = run(STATE["env"], ["wine", "reg", "add", key, "/v", value, "/d", data,
                                           "/f"])
            self.assertEqual(status, 0)
        run(STATE["env"], ["wineserver", "-w"], timeout=120)
        s = self.session((0, 0) + SCREEN)
        s.start_saver()
        status, output = s.probe("state", str(s.window))
        state = fields(output.strip())
        self.assertEqual((state["x"], state["y"], state["w"], state["h"]), (0, 0) + DESKTOP)
        status, output = s.probe("resolution", *map(str, SCREEN))
        self.assertEqual(status, 0, "the resolution did not change: " + output)
        s.open_listener(BAND_LISTENER)
        s.assert_held("a change of resolution from %dx%d to %dx%d" % (DESKTOP + SCREEN))


def main():
    global BUILD, SAVER, WINDOW_MANAGER
    parser = Parser(__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--saver")
    parser.add_argument("--window-manager", action="store_true")
    options, rest = parser.parse_known_args()
    BUILD = os.path.abspath(options.build_dir)
    SAVER = os.path.abspath(options.saver or os.path.join(BUILD, "skyvale.scr"))
    WINDOW_MANAGER = options.window_manager
    for tool in ("wine", "wineboot", "wineserver", "xdotool", "Xvfb") + (
            ("openbox",) if WINDOW_MANAGER else ()):
        if shutil.which(tool) is None:
            sys.exit("lock_test: %s is missing (scripts/deps installs it)" % tool)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
