#!/usr/bin/env python3
"""The Linux display under Debian's real xscreensaver daemon, end to end.

    daemon_test.py --build-dir BUILD [unittest arguments, e.g. Daemon.test_two_monitors]

Each test has its own Xvfb, HOME and daemon (see harness.py), so ctest runs them side by side.
Where a test must know that the program draws at a given size, the program runs with a fixed
seed and tick count, and the pixels read back from the screen must equal the renderer's
picture at that size: a picture of another size, or cut off, differs.
"""
import os
import re
import signal
import subprocess
import sys
import time
import unittest

import harness
from shared import skips
from shared.usage import Parser
import xwire

BUILD = ""
SEED, TICKS = 7, 60
FIXED = "--seed %d --frames %d" % (SEED, TICKS)
# Long enough for a loaded two-core machine; the waits end as soon as the condition holds.
PATIENCE = 30
SYSTEM_CONFIG = "/usr/share/xscreensaver/config"


def read_text(path):
    with open(path, errors="replace") as text:
        return text.read()


def rendered(size, folder):
    """The renderer's picture of the fixed seed and tick count, as (width, height, rgb)."""
    path = os.path.join(folder, "render-%dx%d.ppm" % size)
    if not os.path.exists(path):
        subprocess.run([os.path.join(BUILD, "skyvale-render"), "--seed", str(SEED), "--size",
                        "%dx%d" % size, "--frames", str(TICKS), "--out", path], check=True,
                       capture_output=True, timeout=120)
    with open(path, "rb") as picture:
        return harness.read_ppm(picture.read())


class Case(unittest.TestCase):
    def session(self, **options):
        session = harness.Session(BUILD, **options)
        self.addCleanup(session.close)
        return session

    def wait(self, what, probe, timeout=PATIENCE, session=None):
        try:
            return harness.wait_for(what, probe, timeout)
        except harness.Failure as failure:
            detail = "\n--- daemon log:\n" + session.daemon_log()[-4000:] if session else ""
            self.fail(str(failure) + detail)

    def wait_for_picture(self, session, expected, area, window="root"):
        """Waits until the area (x, y, width, height) of the window shows the expected picture."""
        last = []

        def shows_it():
            picture = harness.crop(session.screenshot(window), *area)
            last[:] = [picture]
            return picture == expected
        try:
            harness.wait_for("the picture at %dx%d+%d+%d" % (area[2], area[3], area[0], area[1]),
                             shows_it, PATIENCE, interval=0.2)
        except harness.Failure as failure:
            differing = sum(1 for a, b in zip(last[0][2], expected[2]) if a != b) if last else -1
            self.fail("%s: %d of %d bytes differ, %d lit pixels shown\n--- daemon log:\n%s" %
                      (failure, differing, len(expected[2]),
                       harness.lit_pixels(last[0]) if last else -1, session.daemon_log()[-4000:]))

    def window_of(self, session, pid):
        window = harness.process_environment(pid).get("XSCREENSAVER_WINDOW")
        self.assertIsNotNone(window, "pid %d has no $XSCREENSAVER_WINDOW" % pid)
        return int(window, 0)

    def assertNoXErrors(self, session):
        self.assertEqual(session.x_errors(), [], "X errors in the daemon's log:\n" +
                         session.daemon_log()[-4000:])


class Daemon(Case):
    def test_activation_draws_and_deactivation_ends_it(self):
        session = self.session(screen=(1024, 768))
        session.place_program()
        session.start_daemon(["skyvale --root"])
        session.command("-activate")
        pids = self.wait("the daemon to start skyvale", session.programs, session=session)
        self.assertEqual(len(pids), 1, "one screen, one display")
        pid = pids[0]
        self.assertEqual(harness.process_arguments(pid), ["skyvale", "--root"])

        # It runs on the window the daemon made for it, which covers the screen.
        window = self.window_of(session, pid)
        launched = self.wait("the daemon's log of the launch", session.launched_windows,
                             session=session)
        self.assertEqual(launched.get(pid), window, "the daemon's log: %r" % launched)
        self.assertEqual(session.window_geometry(window), (1024, 768, 0, 0, True))
        self.wait("lit pixels on the daemon's window",
                  lambda: harness.lit_pixels(session.screenshot(window)) > 100, session=session)

        # Dismissal is the daemon's: it signals the display and takes the window away, and the
        # display ends at once, without an X error.
        start = time.monotonic()
        session.command("-deactivate")
        harness.wait_for("skyvale to end", lambda: not harness.process_alive(pid), 5, 0.01)
        took = time.monotonic() - start
        self.assertLess(took, 1.0, "skyvale ended %.2f s after the deactivation" % took)
        self.wait("the daemon to leave the saver",
                  lambda: "unblanking" in session.daemon_log(), session=session)
        self.assertNoXErrors(session)

    def test_two_monitors_get_a_display_each_at_its_size(self):
        monitors = {"left": (1024, 768, 0, 0), "right": (640, 480, 1024, 0)}
        session = self.session(screen=(1664, 768))
        session.place_program()
        for name, (width, height, x, y) in monitors.items():
            session.run(["xrandr", "--setmonitor", name,
                         "%d/0x%d/0+%d+%d" % (width, height, x, y),
                         "screen" if name == "left" else "none"])
        session.start_daemon(["skyvale --root " + FIXED])
        session.command("-activate")
        pids = self.wait("a display on each monitor", lambda: len(session.programs()) >= 2 and
                         session.programs(), session=session)
        self.assertEqual(len(pids), 2)
        windows = {session.window_geometry(self.window_of(session, pid)) for pid in pids}
        self.assertEqual(windows, {monitor + (True,) for monitor in monitors.values()})
        for width, height, x, y in monitors.values():
            self.wait_for_picture(session, rendered((width, height), session.folder),
                                  (x, y, width, height))
        self.assertNoXErrors(session)

    def test_screen_size_change_goes_on_at_the_new_size(self):
        session = self.session(screen=(1280, 800))
        session.place_program()
        session.start_daemon(["skyvale --root " + FIXED])
        session.command("-activate")
        pid = self.wait("the daemon to start skyvale", session.programs, session=session)[0]
        window = self.window_of(session, pid)
        self.wait_for_picture(session, rendered((1280, 800), session.folder), (0, 0, 1280, 800))
        # Smaller, then back to the first size (Xvfb allows no more than that). The screen's
        # one output must change its mode with it: it may not reach past the screen.
        session.run(["xrandr", "--newmode", "960x600", "0", "960", "960", "960", "960", "600",
                     "600", "600", "600"])
        session.run(["xrandr", "--addmode", "screen", "960x600"])
        for size in ((960, 600), (1280, 800)):
            mode = "%dx%d" % size
            session.run(["xrandr", "--output", "screen", "--mode", mode, "--fb", mode])
            self.wait("the daemon's window at %dx%d" % size,
                      lambda: (session.window_geometry(window) or (0, 0))[:2] == size,
                      session=session)
            self.wait_for_picture(session, rendered(size, session.folder), (0, 0) + size)
            self.assertEqual(session.programs(), [pid], "the same display goes on")
        self.assertNoXErrors(session)


class Preview(Case):
    def test_window_id_draws_on_that_window_at_its_size(self):
        # As the settings dialog starts a preview: --root and --window-id both, and the
        # daemon's variable naming another window. The window given by ID wins.
        session = self.session(screen=(1024, 768))
        program = session.place_program()
        x = xwire.Connection(session.display)
        self.addCleanup(x.close)
        other = x.create_window(300, 200, 600, 400)
        pane = x.create_window(423, 237, 40, 30)
        session.start([program, "--root", "--window-id", "0x%x" % pane] + FIXED.split(),
                      env=session.environment(XSCREENSAVER_WINDOW="0x%x" % other))
        self.wait_for_picture(session, rendered((423, 237), session.folder), (40, 30, 423, 237))
        self.assertEqual(harness.lit_pixels(harness.crop(session.screenshot(), 600, 400, 300,
                                                         200)), 0, "the other window is untouched")



class OwnWindow(Case):
    def test_window_mode_ends_on_q_from_the_keyboard(self):
        # Real key input through the X input focus, as a user's keyboard gives it (not an event
        # sent to the window by another client).
        session = self.session(screen=(1024, 768))
        program = session.place_program()
        shown = session.start([program, "--geometry", "320x200"], env=session.environment(),
                              stderr=subprocess.PIPE, text=True)
        wid = self.wait("its window", session.top_windows)[0]
        self.assertEqual(session.window_geometry(wid)[:2], (320, 200))
        self.wait("lit pixels in its window", lambda: harness.lit_pixels(session.screenshot(wid)))
        session.run(["xdotool", "windowfocus", "--sync", str(wid), "key", "q"])
        try:
            status = shown.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.fail("it went on after q")
        self.assertEqual((status, shown.stderr.read()), (0, ""))


class Settings(Case):
    def test_settings_dialog_previews_in_its_pane_and_ends_it_on_close(self):
        session = self.session(screen=(1024, 768))
        session.install()
        config = os.path.join(session.prefix, "share", "xscreensaver", "config")
        self.assertTrue(os.path.isfile(os.path.join(config, "skyvale.xml")), "installed")
        if not session.as_root:
            self.skipTest("the dialog's search path is moved with a mount, which needs root")
        # The dialog drops from a command line whatever options the settings description does
        # not name: the preview runs with the clock's seed.
        session.start_daemon(["skyvale --root"])

        # The dialog looks for NAME.xml in one folder fixed when it was built: in a mount
        # namespace of its own, the installed folder takes that folder's place.
        out = open(os.path.join(session.folder, "settings.log"), "w")
        self.addCleanup(out.close)
        dialog = session.start(
            ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
             'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", config, SYSTEM_CONFIG] +
            session.unprivileged(["xscreensaver-settings", "--debug"]),
            stdout=out, stderr=subprocess.STDOUT)

        def settings_log():
            with open(out.name, errors="replace") as log:
                return log.read()

        def preview():
            found = [pid for pid in session.programs()
                     if "--window-id" in harness.process_arguments(pid)]
            return found or (dialog.poll() is not None and self.fail(
                "the dialog ended with status %s:\n%s" % (dialog.returncode, settings_log())))
        pids = self.wait("the dialog's preview", preview, session=session)
        self.assertEqual(len(pids), 1)
        pid = pids[0]
        # It read the description, and found nothing in it to warn about (it checks every
        # control it builds).
        log = settings_log()
        self.assertIn("reading %s/skyvale.xml" % SYSTEM_CONFIG, log)
        self.assertEqual([line for line in log.splitlines()
                          if "skyvale.xml" in line and "reading" not in line], [], log)

        arguments = harness.process_arguments(pid)
        pane = int(arguments[arguments.index("--window-id") + 1], 0)
        self.assertEqual(harness.process_environment(pid).get("XSCREENSAVER_WINDOW"),
                         "0x%X" % pane)
        width, height, _, _, _ = self.wait("the pane on the screen", lambda: (
            session.window_geometry(pane) or (0, 0, 0, 0, False))[4] and
            session.window_geometry(pane), session=session)
        self.assertTrue(width < 1024 and height < 768,
                        "a pane, not the screen: %dx%d" % (width, height))
        self.wait("lit pixels in the pane", lambda: harness.lit_pixels(
            harness.crop(session.screenshot(), *session.window_area(pane))) > 100,
            session=session)

        # Closed as a window manager closes it, the dialog takes its preview with it.
        result = session.run(["xdotool", "search", "--onlyvisible", "--pid", str(dialog.pid)])
        x11 = xwire.Connection(session.display)
        self.addCleanup(x11.close)
        for window in result.stdout.split():
            x11.ask_to_close(int(window))
        self.wait("the dialog to end", lambda: dialog.poll() is not None)
        self.wait("the preview to end", lambda: not harness.process_alive(pid))


class ProgramList(Case):
    """skyvale-add-to-xscreensaver on the settings file as the daemon's own dialog writes it,
    and then the daemon and the dialog offering skyvale."""

    def add_to_list(self, session):
        tool = os.path.join(session.prefix, "bin", "skyvale-add-to-xscreensaver")
        return subprocess.run(session.unprivileged([tool]), capture_output=True, text=True,
                              timeout=30)

    def select(self, session, number, command):
        """Has the daemon run program number of its list and waits until it forks command."""
        forked = 'forked "%s" in pid' % command
        before = session.daemon_log().count(forked)
        session.command("-select", str(number))
        self.wait("the daemon to run %r" % command,
                  lambda: session.daemon_log().count(forked) > before, session=session)

    def test_dialog_written_file_gains_skyvale_and_the_daemon_and_dialog_offer_it(self):
        session = self.session(screen=(1024, 768))
        session.install()
        session.start_daemon(None)
        path = os.path.join(session.home, ".xscreensaver")

        # The dialog writes ~/.xscreensaver on the first change the user makes: one more
        # minute of "Blank After", its + button, where Debian 12's dialog has it with GTK's
        # default theme (kept in the session's folder as dialog.png if the click misses).
        out = open(os.path.join(session.folder, "first-settings.log"), "w")
        self.addCleanup(out.close)
        dialog = session.start(session.unprivileged(["xscreensaver-settings", "--debug"]),
                               stdout=out, stderr=subprocess.STDOUT)
        window = self.wait("the dialog's window", lambda: session.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(dialog.pid)],
            check=False).stdout.split())[0]
        # Its window shows before its controls answer: it is ready once it starts its preview,
        # and a click that still comes too early is given again.
        self.wait("the dialog's first preview", lambda: "forked " in read_text(out.name))
        x, y, _, _ = session.window_area(int(window))
        clicked = [0.0]

        def written():
            if os.path.exists(path) and "wrote " + path in read_text(out.name):
                return True
            if time.monotonic() - clicked[0] > 3:
                session.run(["xdotool", "mousemove", "--sync", str(x + 269), str(y + 504),
                             "click", "1"])
                clicked[0] = time.monotonic()
            return False
        try:
            harness.wait_for("the dialog to write ~/.xscreensaver", written, PATIENCE, 0.2)
        except harness.Failure as failure:
            subprocess.run(["import", "-display", session.display, "-window", "root",
                            os.path.join(session.folder, "dialog.png")], timeout=60)
            self.fail("%s after a click at %d,%d:\n%s" % (failure, x + 269, y + 504,
                                                         read_text(out.name)[-2000:]))
        os.killpg(dialog.pid, signal.SIGTERM)
        dialog.wait(timeout=PATIENCE)
        with open(path) as settings:
            written = settings.read()
        self.assertIn("Written by xscreensaver-settings", written)
        self.assertNotIn("skyvale", written)
        programs = written[written.index("\nprograms:"):].split("\n\n")[0].count("\\n")
        self.assertGreater(programs, 100, "the daemon's own list")

        added = self.add_to_list(session)
        self.assertEqual((added.returncode, added.stderr), (0, ""))
        self.assertIn("added", added.stdout)
        with open(path) as settings:
            text = settings.read()
        # The dialog ends its list with a blank line that the last program continues onto: the
        # one line more goes before it, and nothing else changes.
        line = "\t\t\t\tskyvale --root\t\t\t\t    \\n\\\n"
        self.assertEqual(text.count(line), 1, text[-600:])
        self.assertEqual(text.replace(line, "", 1), written)
        self.assertRegex(text, r"\\n\\\n" + re.escape(line) + r"\n\n")
        again = self.add_to_list(session)
        self.assertEqual((again.returncode, again.stdout.count("already")), (0, 1))
        with open(path) as settings:
            self.assertEqual(settings.read(), text)

        # The running daemon reads the file again: skyvale is its last program.
        self.select(session, programs + 1, "skyvale --root")
        self.select(session, 1, "maze --root")
        self.assertNoXErrors(session)

        # The dialog lists it, and shows it while the daemon runs it.
        if not session.as_root:
            self.skipTest("the dialog's search path is moved with a mount, which needs root")
        self.select(session, programs + 1, "skyvale --root")
        config = os.path.join(session.prefix, "share", "xscreensaver", "config")
        out = open(os.path.join(session.folder, "settings.log"), "w")
        self.addCleanup(out.close)
        session.start(
            ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
             'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", config, SYSTEM_CONFIG] +
            session.unprivileged(["xscreensaver-settings", "--debug"]),
            stdout=out, stderr=subprocess.STDOUT)
        self.wait("the dialog to preview skyvale",
                  lambda: 'scheduling preview "skyvale --root"' in read_text(out.name))
        self.wait("the dialog to read skyvale's settings",
                  lambda: "reading %s/skyvale.xml" % SYSTEM_CONFIG in read_text(out.name))

    def test_a_home_without_settings_gets_a_list_that_keeps_the_daemons_own(self):
        session = self.session(screen=(640, 480))
        session.install()
        added = self.add_to_list(session)
        self.assertEqual((added.returncode, added.stderr), (0, ""))
        session.start_daemon(None)
        # Only skyvale is in the user's list; the daemon's own programs follow it.
        self.select(session, 1, "skyvale --root")
        self.select(session, 2, "maze --root")
        self.assertNoXErrors(session)

    # Files the daemon reads otherwise than a line-by-line reading would: (the file after the
    # session's settings, then (program number, the command the daemon runs for it) pairs).
    # Each names the programs of the user's list first; the daemon's own follow them.
    TRICKY_FILES = [
        # Names in any case.
        ("Programs:\t\\\n\t\tqix --root\t\\n\n", [(2, "skyvale --root"), (1, "qix --root")]),
        # "programs " is another name, which the daemon ignores: its own list counts.
        ("programs :\t\\\n\t\tqix --root\t\\n\n", [(1, "skyvale --root"), (2, "maze --root")]),
        # A blank after the list's last backslash ends the list there.
        ("programs:\t\\\n\t\tqix --root\t\\n\\ \n", [(2, "skyvale --root")]),
        # Any backslash before a newline continues the line: "fade" is part of the first program.
        ("programs:\tqix --root \\\\\nfade: False\n",
         [(2, "skyvale --root"), (1, "qix --root fade: False")]),
        # An empty line after an escaped backslash continues the line too: the list takes in
        # the "fade" line as its second program.
        ("programs:\tqix --root\\n\\\\\n\nfade: False\n",
         [(3, "skyvale --root"), (1, "qix --root")]),
        # The file ends inside a continued value.
        ("textLiteral: hi \\\n", [(1, "skyvale --root"), (2, "maze --root")]),
    ]

    def test_files_read_as_the_daemon_reads_them(self):
        for text, picks in self.TRICKY_FILES:
            with self.subTest(text=text):
                session = self.session(screen=(320, 240))
                session.install()
                path = os.path.join(session.home, ".xscreensaver")
                # No program picked by number: that would refuse the files without a list.
                with open(path, "w") as settings:
                    settings.write(harness.SETTINGS.replace("selected:\t0", "selected:\t-1") +
                                   text)
                if session.as_root:
                    os.chown(path, harness.NOBODY, harness.NOBODY)
                added = self.add_to_list(session)
                self.assertEqual((added.returncode, added.stderr), (0, ""))
                again = self.add_to_list(session)
                self.assertIn("already", again.stdout)
                session.start_daemon(None)
                for number, command in picks:
                    self.select(session, number, command)


if __name__ == "__main__":
    parser = Parser(__doc__, add_help=False)
    parser.add_argument("--build-dir", required=True)
    known, rest = parser.parse_known_args()
    BUILD = os.path.abspath(known.build_dir)
    sys.exit(skips.run_unittests(sys.modules[__name__], rest))
