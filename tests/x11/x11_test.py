#!/usr/bin/env python3
"""Tests of skyvale, the X11 display, through its command line on private Xvfb servers.

    x11_test.py SKYVALE RENDERER TEST-WINDOW GROUP

GROUP is one of: options, exact, plain, refused-segment, resize, visuals, ending, pacing, memory, stalled,
scale, dpi. Every group that needs a
display starts Xvfb servers of its own (the server picks a free display number), so groups run
side by side. Pictures read back from windows are compared with skyvale-render's byte for byte.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared import skips  # noqa: E402
from shared.emulator import Emulator  # noqa: E402
from shared.xvfb import Xvfb  # noqa: E402

failures = []
# Generous bounds for a loaded machine: what must happen at once must happen within these.
SETTLE = 30.0
PROMPT = 3.0


NOBODY = 65534


def fail(case, message):
    failures.append(f"{case}: {message}")
    print(f"FAIL {case}: {message}", flush=True)


class Tools:
    """The programs under test, each a command line to run it (through the build's emulator
    for a cross build)."""

    def __init__(self, skyvale, renderer, test_window, folder):
        self.emulator = Emulator()
        self.skyvale = self.emulator.command(skyvale)
        self.renderer = self.emulator.command(renderer)
        self.test_window = self.emulator.command(test_window)
        self.folder = folder

    def start(self, xvfb, args, env=None):
        return subprocess.Popen([*self.skyvale, *args],
                                env=self.emulator.environment(env or xvfb.env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def rendered(self, seed, width, height, frames):
        path = os.path.join(self.folder, f"render-{seed}-{width}x{height}-{frames}.ppm")
        subprocess.run([*self.renderer, "--seed", str(seed), "--size", f"{width}x{height}",
                        "--frames", str(frames), "--out", path], check=True)
        with open(path, "rb") as file:
            return file.read()

    def grab(self, xvfb, window):
        path = os.path.join(self.folder, "grab.ppm")
        done = subprocess.run([*self.test_window, "grab", str(window), path], env=xvfb.env,
                              capture_output=True)
        if done.returncode != 0:
            return None
        with open(path, "rb") as file:
            return file.read()


class TestWindow:
    """A window of the test's own, of a preview pane's kind: another client's window."""

    def __init__(self, tools, xvfb, size, visual=None):
        self.process = subprocess.Popen([*tools.test_window, "window", size] +
                                        ([visual] if visual else []), env=xvfb.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.id = int(self.process.stdout.readline())

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip() == "ok"

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(10)


def different_pixels(a, b):
    if a is None or b is None or len(a) != len(b):
        return "a picture of another size" if a is not None else "no picture"
    lines = b.split(b"\n", 3)
    header = len(b) - len(lines[3])
    pixel = 3 if lines[2] == b"255" else 6
    count = sum(1 for i in range(header, len(a), pixel) if a[i:i + pixel] != b[i:i + pixel])
    return f"{count} pixels differ"


def wait_for_picture(case, tools, xvfb, window, expected, process, what="the renderer's frame"):
    """Reads the window back until it shows the expected picture (what names it); the last
    frame of a --frames run stays on, so the window settles on it."""
    deadline = time.monotonic() + SETTLE
    picture = None
    while time.monotonic() < deadline:
        picture = tools.grab(xvfb, window)
        if picture == expected:
            return True
        if process.poll() is not None:
            fail(case, f"skyvale ended with {process.returncode}: {process.stderr.read()!r}")
            return False
        time.sleep(0.1)
    fail(case, f"the window never showed {what}: " +
         different_pixels(picture, expected))
    return False


def end(process):
    """Stops skyvale with SIGTERM; its status and stderr."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        out, err = process.communicate(timeout=SETTLE)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
    return process.returncode, err.decode(errors="replace")


def own_window_id(xvfb, process):
    """The window that skyvale --window opened, found by its name, once it is shown: the
    display names its window when it makes it but asks for its input only just before showing
    it, so a key sent in between would be lost (seen under an emulator on a loaded machine)."""
    deadline = time.monotonic() + SETTLE
    while time.monotonic() < deadline and process.poll() is None:
        done = subprocess.run(["xwininfo", "-name", "Skyvale"], env=xvfb.env,
                              capture_output=True, text=True)
        if "Map State: IsViewable" in done.stdout:
            for line in done.stdout.splitlines():
                if "Window id:" in line:
                    return int(line.split()[3], 16)
        time.sleep(0.05)
    return None


def check_exact(case, tools, xvfb, args, window, seed, size, frames, process=None):
    width, height = size
    expected = tools.rendered(seed, width, height, frames)
    process = process or tools.start(xvfb, args + ["--seed", str(seed), "--frames", str(frames)])
    if window is None:
        window = own_window_id(xvfb, process)
        if window is None:
            fail(case, "no window named Skyvale appeared")
            end(process)
            return
    wait_for_picture(case, tools, xvfb, window, expected, process)
    status, err = end(process)
    if status != 0 or err:
        fail(case, f"SIGTERM gave status {status}, stderr {err!r}")


def group_exact(tools):
    """Frames read back equal the renderer's: on a window of another client's (given by ID,
    decimal and hexadecimal), on a window of its own, and on the root window, at odd sizes,
    with the default tick period and with ticks back to back."""
    with Xvfb("1031x707x24") as xvfb:
        pane = TestWindow(tools, xvfb, "641x479")
        check_exact("window-id decimal 641x479", tools, xvfb, ["--window-id", str(pane.id)],
                    pane.id, 3, (641, 479), 150)
        check_exact("window-id hex, back-to-back ticks", tools, xvfb,
                    ["-window-id", hex(pane.id), "-delay", "0"], pane.id, 11, (641, 479), 700)
        check_exact("no tick at all: black", tools, xvfb, ["--window-id", str(pane.id)],
                    pane.id, 3, (641, 479), 0)
        pane.close()
        # A window of another visual than the screen's: the 32-bit one with alpha bits.
        pane = TestWindow(tools, xvfb, "203x97", "TrueColor32")
        check_exact("window-id of depth 32", tools, xvfb, ["--window-id", str(pane.id)], pane.id,
                    8, (203, 97), 100)
        pane.close()
        check_exact("own window 333x211", tools, xvfb, ["--window", "--geometry", "333x211"],
                    None, 9, (333, 211), 60)
        check_exact("root window", tools, xvfb, ["--root", "--delay", "0"],
                    subprocess.check_output(["xwininfo", "-root"], env=xvfb.env,
                                            text=True).split("Window id: ")[1].split()[0],
                    7, (1031, 707), 400)
        pane = TestWindow(tools, xvfb, "152x113")
        daemon_env = dict(xvfb.env, XSCREENSAVER_WINDOW=hex(pane.id))
        check_exact("daemon's window from $XSCREENSAVER_WINDOW", tools, xvfb, [], pane.id, 21,
                    (152, 113), 90,
                    tools.start(xvfb, ["--root", "--seed", "21", "--frames", "90"], daemon_env))
        pane.close()


def shared_segments(pid):
    """The attach counts of the System V shared-memory segments that process pid created."""
    with open("/proc/sysvipc/shm") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return [int(row[6]) for row in rows if int(row[4]) == pid]


def group_plain(tools):
    """Without the shared-memory extension the frames go through plain XPutImage, as exact; and
    so they do when the server has the extension but may not read the segment (group
    refused-segment). The --fps overlay whose text gets narrower leaves nothing of the wider
    text behind."""
    with Xvfb("800x600x24", ["-extension", "MIT-SHM"]) as xvfb:
        pane = TestWindow(tools, xvfb, "457x301")
        check_exact("plain image 457x301", tools, xvfb, ["--window-id", str(pane.id)], pane.id,
                    5, (457, 301), 120)
        pane.close()
        check_narrower_overlay(tools, xvfb)


def top_rows(picture, rows):
    """The header and the top rows of a PPM picture of 8-bit samples."""
    header_end = picture.index(b"\n255\n") + 5
    width = int(picture[3:header_end - 4].split()[0])
    return picture[:header_end + 3 * width * rows]


def check_narrower_overlay(tools, xvfb):
    """With a clock that moves only while the display waits (the preloaded fake clock), a run
    counts the same ticks and frames every time: at 10 ticks a second the overlay's text is
    made at tick 10 and again at tick 20, and the last of 25 ticks keeps the second text. The
    fake CPU times alone tell two runs apart: 0% in both of one run's seconds, 1000% in the
    first second and 0% in the second of the other, whose text so gets three letters narrower
    at tick 20. Both must end on the same picture. The overlay is drawn over unlit tiles, which
    this early in the show the frames after it leave alone: what the wider text covered must be
    brought back all the same. A plain image, as a shared one would have the run wait for the
    server."""
    case = "--fps overlay getting narrower"
    clock = os.environ.get("SKYVALE_FAKE_CLOCK")
    if not clock:
        fail(case, "SKYVALE_FAKE_CLOCK does not name the fake clock")
        return
    seed, ticks = 3, 25
    expected = tools.rendered(seed, 320, 200, ticks)
    settled = None
    # (CPU seconds read in turn, the --fps line's CPU at the end: 10 s in 2.4 s)
    for cpu, total in (("0", "CPU 0%"), ("0,10", "CPU 417%")):
        pane = TestWindow(tools, xvfb, "320x200")
        env = dict(xvfb.env, LD_PRELOAD=clock, SKYVALE_FAKE_CPU=cpu)
        process = tools.start(xvfb, ["--window-id", str(pane.id), "--fps", "--seed", str(seed),
                                     "--frames", str(ticks), "--delay", "100000"], env)
        if settled is None:
            # The frame above the overlay's rows shows the last tick's.
            deadline = time.monotonic() + SETTLE
            while (time.monotonic() < deadline and process.poll() is None
                   and top_rows(tools.grab(xvfb, pane.id) or expected, 150) !=
                   top_rows(expected, 150)):
                time.sleep(0.05)
        else:
            wait_for_picture(f"{case}, {cpu}", tools, xvfb, pane.id, settled, process,
                             "the picture of the run whose text kept its width")
        status, err = end(process)
        line = f"skyvale: {ticks} ticks, {ticks} frames shown in 2.400 s: "
        if status != 0 or not err.startswith(line) or not err.endswith(f" {total}\n"):
            fail(f"{case}, {cpu}", f"status {status}, stderr {err!r}")
        if settled is None:
            settled = tools.grab(xvfb, pane.id)
            if settled is None or top_rows(settled, 150) != top_rows(expected, 150):
                fail(case, "the run without a narrower text did not end on the renderer's frame")
                pane.close()
                return
        pane.close()


def group_refused_segment(tools):
    """A server of another user may not read the segment (the client's own, mode 0600) and
    refuses to attach it: the frames go through plain XPutImage. Only root can start the server
    as another user, so without root the group shows as skipped."""
    if os.geteuid() != 0:
        skips.skip("the refused segment needs root to run the server as another user")
    with Xvfb("800x600x24", as_user=NOBODY) as xvfb:
        case = "segment refused, 333x222"
        pane = TestWindow(tools, xvfb, "333x222")
        process = tools.start(xvfb, ["--window-id", str(pane.id), "--seed", "8", "--frames",
                                     "90"])
        if wait_for_picture(case, tools, xvfb, pane.id, tools.rendered(8, 333, 222, 90),
                            process):
            # An attached segment would be held by both sides; a refused one is gone.
            attached = [count for count in shared_segments(process.pid) if count > 1]
            if attached:
                fail(case, f"the server attached a segment after all: {attached}")
        status, err = end(process)
        if status != 0 or err:
            fail(case, f"SIGTERM gave status {status}, stderr {err!r}")
        pane.close()


def group_resize(tools):
    """A window that changes size gets the show started again at the new size (the seed given
    is used again, so the new frames equal the renderer's at the new size)."""
    with Xvfb("1024x768x24") as xvfb:
        pane = TestWindow(tools, xvfb, "320x200")
        process = tools.start(xvfb, ["--window-id", str(pane.id), "--seed", "4", "--frames",
                                     "80", "--delay", "0"])
        if wait_for_picture("before resizing", tools, xvfb, pane.id,
                            tools.rendered(4, 320, 200, 80), process):
            pane.command("resize 501x333")
            if wait_for_picture("after growing", tools, xvfb, pane.id,
                                tools.rendered(4, 501, 333, 80), process):
                pane.command("resize 97x61")
                wait_for_picture("after shrinking", tools, xvfb, pane.id,
                                 tools.rendered(4, 97, 61, 80), process)
        status, err = end(process)
        if status != 0 or err:
            fail("resize", f"SIGTERM gave status {status}, stderr {err!r}")
        pane.close()


def reduced(picture, bits):
    """A PPM picture as a visual of fewer bits per channel shows it and the test window reads it
    back: each 8-bit channel cut to its top bits (red, green, blue of bits[0], bits[1], bits[2])."""
    header_end = picture.index(b"\n255\n") + 5
    pixels = bytearray(picture[header_end:])
    for i in range(len(pixels)):
        pixels[i] >>= 8 - bits[i % 3]
    return picture[:header_end] + bytes(pixels)


def widened(picture, bits):
    """A PPM picture as a visual of 10 bits per channel (depth 30) shows it and the test window
    reads it back: each 8-bit channel widened with its top bits repeated below it (255 is 1023),
    two bytes a sample."""
    header_end = picture.index(b"\n255\n") + 5
    out = bytearray()
    for value in picture[header_end:]:
        wide = value << 2 | value >> 6
        out += bytes((wide >> 8, wide & 0xff))
    return picture[:header_end - 4] + b"1023\n" + bytes(out)


def shown_by(bits):
    return widened if bits[0] > 8 else reduced


def group_visuals(tools):
    """TrueColor visuals of depth 16 (5-6-5), 15 (5-5-5) and 30 (10-10-10) are drawn exactly: the
    window reads back as the renderer's frame with each channel cut or widened to its mask, on
    the root window, a window of its own and at a scale. Other visuals get one line and status
    1: the screen's (for the root window and a window of its own) and a given window's own."""
    for screen, bits in (("320x240x16", (5, 6, 5)), ("322x241x15", (5, 5, 5)),
                         ("321x239x30", (10, 10, 10))):
        shown = shown_by(bits)
        width, height = (int(v) for v in screen.split("x")[:2])
        with Xvfb(screen) as xvfb:
            root = subprocess.check_output(["xwininfo", "-root"], env=xvfb.env,
                                           text=True).split("Window id: ")[1].split()[0]
            case = f"depth {screen}, root window"
            process = tools.start(xvfb, ["--root", "--seed", "4", "--frames", "120"])
            wait_for_picture(case, tools, xvfb, root,
                             shown(tools.rendered(4, width, height, 120), bits), process)
            status, err = end(process)
            if status != 0 or err:
                fail(case, f"SIGTERM gave status {status}, stderr {err!r}")
            pane = TestWindow(tools, xvfb, "203x97")
            case = f"depth {screen}, 203x97 at scale 2"
            process = tools.start(xvfb, ["--window-id", str(pane.id), "--scale", "2", "--seed",
                                         "6", "--frames", "90"])
            frame = tools.rendered(6, 101, 48, 90)
            wait_for_picture(case, tools, xvfb, pane.id, shown(scaled(frame, 2, 203, 97), bits),
                             process)
            status, err = end(process)
            if status != 0 or err:
                fail(case, f"SIGTERM gave status {status}, stderr {err!r}")
            pane.close()
            check_reduced = shown(tools.rendered(9, 133, 71, 60), bits)
            process = tools.start(xvfb, ["--window", "--geometry", "133x71", "--seed", "9",
                                         "--frames", "60"])
            window = own_window_id(xvfb, process)
            case = f"depth {screen}, own window 133x71"
            if window is None:
                fail(case, "no window named Skyvale appeared")
            else:
                wait_for_picture(case, tools, xvfb, window, check_reduced, process)
            end(process)

    cases = [("320x240x8", "PseudoColor of depth 8", None),
             ("320x240x24", "DirectColor of depth 24", "DirectColor24"),
             ("320x240x24", "is InputOnly", "InputOnly")]
    for screen, words, visual in cases:
        with Xvfb(screen) as xvfb:
            pane = TestWindow(tools, xvfb, "64x48", visual) if visual else None
            for args in ([["--window-id", str(pane.id)]] if pane else [["--root"], ["--window"]]):
                process = tools.start(xvfb, args)
                try:
                    out, err = process.communicate(timeout=SETTLE)
                except subprocess.TimeoutExpired:
                    process.kill()
                    fail(f"{screen} {args}", "did not end")
                    continue
                lines = err.decode().splitlines()
                if (process.returncode != 1 or len(lines) != 1 or words not in lines[0]):
                    fail(f"{screen} {args}", f"status {process.returncode}, stderr {lines!r}")
            if pane:
                pane.close()


def group_options(tools):
    """Bad input: one line naming it and pointing to --help, on stderr, and status 1; --help and
    -h: the usage on stdout and status 0, and --version the version; no display: one line and
    status 1. The manual describes every option the usage names."""
    usage = subprocess.run([*tools.skyvale, "--help"], capture_output=True, text=True)
    if usage.returncode != 0 or not usage.stdout.startswith("usage: skyvale") or usage.stderr:
        fail("--help", f"status {usage.returncode}, stdout {usage.stdout[:60]!r}")
    short = subprocess.run([*tools.skyvale, "-h"], capture_output=True, text=True)
    if short.returncode != 0 or short.stdout != usage.stdout or short.stderr:
        fail("-h", f"status {short.returncode}, stdout {short.stdout[:60]!r}")
    version = subprocess.run([*tools.skyvale, "--version"], capture_output=True, text=True)
    if (version.returncode != 0 or re.fullmatch(r"skyvale \d+\.\d+\n", version.stdout) is None
            or version.stderr):
        fail("--version", f"status {version.returncode}, stdout {version.stdout!r}")
    bad = [
        (["--bogus"], "unknown option: --bogus"),
        (["-frames", "ten"], "bad frame count (0 to 2147483647): ten"),
        (["--window-id", "0x"], "bad window ID: 0x"),
        (["--geometry", "0x10"], "bad geometry"),
        (["--seed"], "missing value after --seed"),
        # --help does not hide a mistyped option, and an empty word still shows.
        (["--bogus", "-h"], "unknown option: --bogus"),
        ([""], 'unexpected word: ""'),
    ]
    env = dict(os.environ, DISPLAY=":9999")
    env.pop("XSCREENSAVER_WINDOW", None)
    for args, words in bad:
        done = subprocess.run([*tools.skyvale, *args], capture_output=True, text=True, env=env)
        lines = done.stderr.splitlines()
        if (done.returncode != 1 or len(lines) != 1 or words not in lines[0]
                or "--help" not in lines[0] or done.stdout):
            fail(" ".join(args), f"status {done.returncode}, stderr {done.stderr[:200]!r}")
    done = subprocess.run([*tools.skyvale, "--root"], capture_output=True, text=True,
                          env=dict(env, XSCREENSAVER_WINDOW="junk"))
    if done.returncode != 1 or "$XSCREENSAVER_WINDOW: junk" not in done.stderr:
        fail("bad $XSCREENSAVER_WINDOW", f"status {done.returncode}, {done.stderr[:200]!r}")
    done = subprocess.run([*tools.skyvale, "--frames", "1"], capture_output=True, text=True,
                          env=env, timeout=SETTLE)
    if done.returncode != 1 or len(done.stderr.splitlines()) != 1 or "display" not in done.stderr:
        fail("no display", f"status {done.returncode}, stderr {done.stderr!r}")
    # $DISPLAY comes from outside: an escape sequence, a window title and a right-to-left
    # override in it are shown escaped.
    for display, shown in ((":9999\x1b[2J\x1b]0;owned\x07\u202e", ":9999\\x1B[2J\\x1B]0;owned"
                            "\\x07\\xE2\\x80\\xAE"),
                           ("", "(DISPLAY is empty)"), (None, "(DISPLAY is not set)")):
        shown_env = dict(env)
        if display is None:
            shown_env.pop("DISPLAY")
        else:
            shown_env["DISPLAY"] = display
        done = subprocess.run([*tools.skyvale, "--frames", "1"], capture_output=True,
                              env=shown_env, timeout=SETTLE)
        err = done.stderr.decode("utf-8", "replace")
        if done.returncode != 1 or err != f"skyvale: cannot open the X display {shown}\n":
            fail(f"$DISPLAY {display!r}", f"status {done.returncode}, stderr {err!r}")

    manual_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "x11",
                               "skyvale.6x")
    with open(manual_path, encoding="utf-8") as file:
        manual = file.read().replace("\\-", "-")
    synopsis = usage.stdout.split("\n\n")[0]
    for option in re.findall(r"\[(--[a-z-]+)", synopsis):
        if not re.search(rf"^\.B (.*, )?{option}([ ,].*)?$", manual, re.MULTILINE):
            fail("manual", f"skyvale.6x does not describe {option}")


def wait_drawing(tools, xvfb, window, process):
    """Waits until the window shows something other than its white background."""
    deadline = time.monotonic() + SETTLE
    while time.monotonic() < deadline and process.poll() is None:
        picture = tools.grab(xvfb, window)
        if picture is not None and b"\xff\xff\xff" * 8 not in picture[-1000:]:
            return True
        time.sleep(0.05)
    return False


def timed_end(process, limit):
    """Waits for the end; its status, stderr and whether it came within limit seconds."""
    start = time.monotonic()
    try:
        out, err = process.communicate(timeout=SETTLE)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return None, err.decode(errors="replace"), False
    return process.returncode, err.decode(errors="replace"), time.monotonic() - start <= limit


def group_ending(tools):
    """Signals end it with status 0; so does its window going away; in the daemon's modes
    input does not end it, in a window of its own q, Escape and the close request do; a lost
    connection ends it with one line and status 1."""
    with Xvfb("640x480x24") as xvfb:
        # A window of its own for each start: one that still shows the last display's picture
        # would pass for drawing before the new display has even set up its signals.
        for name in ("SIGTERM", "SIGINT", "SIGHUP"):
            pane = TestWindow(tools, xvfb, "200x150")
            process = tools.start(xvfb, ["--window-id", str(pane.id)])
            if not wait_drawing(tools, xvfb, pane.id, process):
                fail(name, "skyvale did not draw")
            process.send_signal(getattr(signal, name))
            status, err, prompt = timed_end(process, PROMPT)
            if status != 0 or err or not prompt:
                fail(name, f"status {status}, stderr {err!r}, prompt {prompt}")
            pane.close()

        # Keys sent to the daemon's kind of window do not end the display.
        pane = TestWindow(tools, xvfb, "200x150")
        process = tools.start(xvfb, ["--window-id", str(pane.id)])
        wait_drawing(tools, xvfb, pane.id, process)
        subprocess.run(["xdotool", "key", "--window", str(pane.id), "q", "Escape"], env=xvfb.env,
                       capture_output=True)
        time.sleep(0.5)
        if process.poll() is not None:
            fail("keys on a given window", f"it ended with {process.returncode}")
        # The daemon destroys its window right after the signal; here without any signal.
        pane.command("destroy")
        status, err, prompt = timed_end(process, PROMPT)
        if status != 0 or err or not prompt:
            fail("window destroyed", f"status {status}, stderr {err!r}, prompt {prompt}")
        pane.close()

        # A window missing at the start is said, whether given by ID or by the daemon.
        missing = [("--window-id", ["--window-id", "0x7fff01"], None),
                   ("$XSCREENSAVER_WINDOW", ["--root"], "0x7fff02")]
        for case, args, daemon_window in missing:
            env = dict(xvfb.env, XSCREENSAVER_WINDOW=daemon_window) if daemon_window else None
            process = tools.start(xvfb, args, env)
            status, err, _ = timed_end(process, SETTLE)
            if status != 1 or len(err.splitlines()) != 1 or "no window 0x7fff0" not in err:
                fail(f"no such window, {case}", f"status {status}, stderr {err!r}")

        for how in ("q", "Escape", "close"):
            process = tools.start(xvfb, ["--geometry", "120x90"])
            window = own_window_id(xvfb, process)
            if window is None:
                fail(how, "no window named Skyvale appeared")
                end(process)
                continue
            if how == "close":
                subprocess.run([*tools.test_window, "close", str(window)], env=xvfb.env)
            else:
                subprocess.run(["xdotool", "key", "--window", str(window), how], env=xvfb.env,
                               capture_output=True)
            status, err, prompt = timed_end(process, PROMPT)
            if status != 0 or err or not prompt:
                fail(f"own window, {how}", f"status {status}, stderr {err!r}, prompt {prompt}")

    # A connection lost after a termination was asked for: status 0. The signal waits while
    # the program is stopped and is handled first when it goes on, with the server gone.
    with Xvfb("320x240x24") as xvfb:
        pane = TestWindow(tools, xvfb, "100x100")
        process = tools.start(xvfb, ["--window-id", str(pane.id)])
        wait_drawing(tools, xvfb, pane.id, process)
        process.send_signal(signal.SIGSTOP)
        process.send_signal(signal.SIGTERM)
        xvfb.process.kill()
        xvfb.process.wait()
        process.send_signal(signal.SIGCONT)
        status, err, _ = timed_end(process, SETTLE)
        if status != 0 or len(err.splitlines()) > 1:
            fail("lost display after SIGTERM", f"status {status}, stderr {err!r}")
        pane.process.kill()
        pane.process.wait()

    with Xvfb("320x240x24") as xvfb:
        pane = TestWindow(tools, xvfb, "100x100")
        process = tools.start(xvfb, ["--window-id", str(pane.id)])
        wait_drawing(tools, xvfb, pane.id, process)
        xvfb.process.kill()
        xvfb.process.wait()
        status, err, _ = timed_end(process, SETTLE)
        if status != 1 or len(err.splitlines()) != 1 or "connection" not in err:
            fail("lost display", f"status {status}, stderr {err!r}")
        pane.process.kill()
        pane.process.wait()


def group_pacing(tools):
    """Over a few seconds, with a stall of a second in the middle (the process stopped), the
    display's own counts keep the pace: a tick every 5 ms of its clock, every missed tick caught
    up, and at most one frame per 60 Hz refresh slot. The counts are the ones it prints at the
    end with --fps; nothing here depends on how fast the machine is."""
    with Xvfb("640x480x24") as xvfb:
        pane = TestWindow(tools, xvfb, "320x200")
        process = tools.start(xvfb, ["--window-id", str(pane.id), "--fps", "--seed", "5"])
        if not wait_drawing(tools, xvfb, pane.id, process):
            fail("pacing", "skyvale did not draw")
        time.sleep(1.5)
        process.send_signal(signal.SIGSTOP)
        time.sleep(1.0)
        process.send_signal(signal.SIGCONT)
        time.sleep(1.5)
        status, err = end(process)
        pane.close()
    found = re.search(r"skyvale: (\d+) ticks, (\d+) frames shown in ([\d.]+) s", err)
    if status != 0 or not found:
        fail("pacing", f"status {status}, stderr {err!r}")
        return
    ticks, frames, seconds = int(found[1]), int(found[2]), float(found[3])
    # Ticks at 0, 5, 10 ms ... up to the signal; the totals' clock is read a moment later (up to
    # 0.1 s on a loaded machine) and printed to the millisecond. A stall not caught up would
    # lose 200 ticks.
    due = int(seconds * 200) + 1
    if not due - 20 <= ticks <= due + 1:
        fail("pacing", f"{ticks} ticks in {seconds} s, {due} due at 200 ticks/s")
    slots = int(seconds * 60) + 1
    # Under an emulator the frames shown per second measure the emulator's speed on a loaded
    # machine (45 in 4.1 s under qemu, with 30 other jobs running), not the display's pacing:
    # there only the upper bound holds.
    least = 0 if tools.emulator.words else slots // 4
    if not least <= frames <= slots:
        fail("pacing", f"{frames} frames in {seconds} s, {slots} refresh slots")
    print(f"pacing: {ticks} ticks, {frames} frames in {seconds} s", flush=True)


def group_memory(tools):
    """A frame buffer or an image that cannot be had, at the start or after a resize, ends the
    display with one line and status 1 rather than leaving a black window running or dying of
    an abort. A preloaded allocator refuses large blocks (small ones still work), or each size
    of block that the display asks for in turn."""
    preload = os.environ.get("SKYVALE_FAILING_ALLOC")
    if not preload:
        fail("memory", "SKYVALE_FAILING_ALLOC does not name the failing allocator")
        return
    # (case, Xvfb options, pane size, size to resize to or None, words of the line)
    cases = [
        ("frame at the start", [], "1920x1080", None, "no memory for a 1920x1080 frame"),
        ("plain image at the start", ["-extension", "MIT-SHM"], "1920x1080", None,
         "no memory for a 1920x1080 image"),
        ("frame after growing", [], "320x200", "1600x1000", "no memory for a 1600x1000 frame"),
    ]
    for case, extra, size, grown, words in cases:
        with Xvfb("2048x1536x24", extra) as xvfb:
            pane = TestWindow(tools, xvfb, size)
            env = dict(xvfb.env, LD_PRELOAD=preload, SKYVALE_FAIL_ALLOC_ABOVE=str(4 << 20))
            process = tools.start(xvfb, ["--window-id", str(pane.id)], env)
            if grown:
                if not wait_drawing(tools, xvfb, pane.id, process):
                    fail(case, "skyvale did not draw before the resize")
                pane.command(f"resize {grown}")
            status, err, _ = timed_end(process, SETTLE)
            lines = err.splitlines()
            if status != 1 or len(lines) != 1 or words not in lines[0]:
                fail(case, f"status {status}, stderr {err!r}")
            pane.close()

    # Each block the display's own code asks for while it starts and while it starts again at a
    # new size, refused in turn (every block of that size, from the start on): the display
    # either ends with its one line and status 1, or does without the block and draws on.
    for case, extra in (("shared image", []), ("plain image", ["-extension", "MIT-SHM"])):
        with Xvfb("1024x768x24", extra) as xvfb:
            ended = 0
            for refused in sorted(sizes_of_start(tools, xvfb, preload)):
                pane = TestWindow(tools, xvfb, "320x200")
                env = dict(xvfb.env, LD_PRELOAD=preload, SKYVALE_FAIL_ALLOC_SIZE=str(refused))
                process = tools.start(xvfb, ["--window-id", str(pane.id)], env)
                drew = wait_drawing(tools, xvfb, pane.id, process)
                if drew:
                    pane.command("resize 480x300")
                    time.sleep(0.3)
                    process.send_signal(signal.SIGTERM)
                status, err, _ = timed_end(process, SETTLE)
                lines = err.splitlines()
                said = status == 1 and len(lines) == 1 and "no memory for" in lines[0]
                if not said and not (drew and status == 0 and not err):
                    fail(f"{case}, {refused} bytes refused",
                         f"drew {drew}, status {status}, stderr {err!r}")
                ended += 1 if said else 0
                pane.close()
            if ended == 0:
                fail(case, "no refused block ended the display: the allocator refused nothing")


def sizes_of_start(tools, xvfb, preload):
    """The sizes of the blocks that the display's own code asks for while it starts at 320x200
    and starts again at 480x300."""
    log = os.path.join(tools.folder, "sizes")
    if os.path.exists(log):
        os.remove(log)
    pane = TestWindow(tools, xvfb, "320x200")
    process = tools.start(xvfb, ["--window-id", str(pane.id)],
                          dict(xvfb.env, LD_PRELOAD=preload, SKYVALE_ALLOC_LOG=log))
    if wait_drawing(tools, xvfb, pane.id, process):
        pane.command("resize 480x300")
        time.sleep(0.3)
    end(process)
    pane.close()
    with open(log) as file:
        return {int(line) for line in file}


def group_stalled(tools):
    """SIGTERM while the X server does not answer (stopped, as a daemon's server may be): the
    display ends at once with status 0 all the same, whether it was idle between shared puts or
    stuck inside a plain put that the server does not read."""
    cases = [("shared image", [], "320x200"),
             ("plain image, stuck in a put", ["-extension", "MIT-SHM"], "1600x1200")]
    for case, extra, size in cases:
        with Xvfb("1600x1200x24", extra) as xvfb:
            pane = TestWindow(tools, xvfb, size)
            process = tools.start(xvfb, ["--window-id", str(pane.id), "--delay", "0"])
            if not wait_drawing(tools, xvfb, pane.id, process):
                fail(case, "skyvale did not draw")
            xvfb.process.send_signal(signal.SIGSTOP)
            # Long enough for the whole image's put, sent once a second, to fill the socket.
            time.sleep(1.5)
            process.send_signal(signal.SIGTERM)
            status, err, prompt = timed_end(process, PROMPT)
            xvfb.process.send_signal(signal.SIGCONT)
            if status != 0 or err or not prompt:
                fail(case, f"status {status}, stderr {err!r}, prompt {prompt}")
            pane.close()


def scaled(picture, scale, width, height):
    """A PPM picture drawn at a scale into a width x height window: window pixel (x, y) is
    picture pixel (x / scale, y / scale); what lies beyond the scaled picture is black."""
    header_end = picture.index(b"\n255\n") + 5
    pw, ph = (int(v) for v in picture[3:header_end - 4].split())
    pixels = picture[header_end:]
    rows = []
    for y in range(height):
        if y // scale >= ph:
            rows.append(b"\0" * (3 * width))
            continue
        source = pixels[3 * pw * (y // scale):3 * pw * (y // scale + 1)]
        row = b"".join(source[3 * x:3 * x + 3] * scale for x in range(pw))[:3 * width]
        rows.append(row + b"\0" * (3 * width - len(row)))
    return f"P6\n{width} {height}\n255\n".encode() + b"".join(rows)


def group_scale(tools):
    """With --scale N the window shows the renderer's frame at the window's size divided by N
    (at least 1), each pixel an NxN block: window pixel (x, y) is frame pixel (x/N, y/N). The
    columns and rows that N does not divide stay black. A resize starts the show again at the
    new size's frame."""
    with Xvfb("1031x707x24") as xvfb:
        # (case, pane size, visual, scale, seed, ticks)
        cases = [("641x479 at 3", "641x479", None, 3, 3, 150),
                 ("depth 32, 203x97 at 4", "203x97", "TrueColor32", 4, 8, 100),
                 ("7x5 at 8: a frame of one pixel", "7x5", None, 8, 2, 0),
                 ("320x200 at 2, even", "320x200", None, 2, 6, 90)]
        for case, size, visual, scale, seed, ticks in cases:
            width, height = (int(v) for v in size.split("x"))
            pane = TestWindow(tools, xvfb, size, visual)
            process = tools.start(xvfb, ["--window-id", str(pane.id), "--scale", str(scale),
                                         "--seed", str(seed), "--frames", str(ticks)])
            frame = tools.rendered(seed, max(1, width // scale), max(1, height // scale), ticks)
            wait_for_picture(case, tools, xvfb, pane.id, scaled(frame, scale, width, height),
                             process)
            if case.startswith("320x200"):
                pane.command("resize 501x333")
                frame = tools.rendered(seed, 250, 166, ticks)
                wait_for_picture(case + ", resized to 501x333", tools, xvfb, pane.id,
                                 scaled(frame, scale, 501, 333), process)
            status, err = end(process)
            if status != 0 or err:
                fail(case, f"SIGTERM gave status {status}, stderr {err!r}")
            pane.close()


def group_dpi(tools):
    """Without --scale the pixel size follows the screen's DPI / 96, rounded as the Windows saver
    rounds it: from Xft.dpi where the desktop sets it, else from the physical size of the monitor
    under the window. --scale still fixes it."""
    # (case, Xft.dpi or None, the monitor's millimetres across 1024 pixels or None, options,
    # pixel size): 180 mm across 1024 pixels is 144 DPI; Xvfb's own monitor is 96 DPI.
    cases = [("Xft.dpi 192", "192", None, [], 2),
             # xrdb -nocpp keeps the blank after the number.
             ("Xft.dpi '192 '", "192 ", None, [], 2),
             ("a monitor of 144 DPI", None, 180, [], 2),
             ("Xft.dpi 96 over a monitor of 144 DPI", "96", 180, [], 1),
             ("an Xft.dpi of no number over a monitor of 144 DPI", "high", 180, [], 2),
             ("Xvfb's own 96 DPI", None, None, [], 1),
             ("--scale 1 over Xft.dpi 192", "192", None, ["--scale", "1"], 1),
             ("--scale 3 over a monitor of 144 DPI", None, 180, ["--scale", "3"], 3)]
    for case, xft_dpi, millimetres, args, size in cases:
        with Xvfb("1024x768x24") as xvfb:
            if xft_dpi is not None:
                subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {xft_dpi}\n",
                               text=True, env=xvfb.env, check=True)
            if millimetres is not None:
                # The one monitor, that of Xvfb's output, given that physical size.
                subprocess.run(["xrandr", "--setmonitor", "wide",
                                f"1024/{millimetres}x768/{millimetres * 3 // 4}+0+0", "screen"],
                               env=xvfb.env, check=True)
            pane = TestWindow(tools, xvfb, "330x210")
            process = tools.start(xvfb, ["--window-id", str(pane.id), "--seed", "12",
                                         "--frames", "120", *args])
            frame = tools.rendered(12, 330 // size, 210 // size, 120)
            wait_for_picture(case, tools, xvfb, pane.id, scaled(frame, size, 330, 210), process)
            status, err = end(process)
            if status != 0 or err:
                fail(case, f"SIGTERM gave status {status}, stderr {err!r}")
            pane.close()


GROUPS = {
    "memory": group_memory,
    "stalled": group_stalled,
    "scale": group_scale,
    "dpi": group_dpi,
    "pacing": group_pacing,
    "options": group_options,
    "exact": group_exact,
    "plain": group_plain,
    "refused-segment": group_refused_segment,
    "resize": group_resize,
    "visuals": group_visuals,
    "ending": group_ending,
}


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in GROUPS:
        print(__doc__, file=sys.stderr)
        return 2
    skyvale, renderer, test_window, group = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix=f"x11-{group}.") as folder:
        GROUPS[group](Tools(skyvale, renderer, test_window, folder))
    if failures:
        print(f"{len(failures)} failure(s) in {group}", flush=True)
        return 1
    print(f"{group}: all passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
