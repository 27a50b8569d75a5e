#!/usr/bin/env python3
"""Tests of skyvale-wayland, the Wayland client, under headless sway compositors.

    wayland_test.py CLIENT RENDERER POINTER-LIBRARY NO-LAYER-SHELL-LIBRARY GROUP

GROUP is one of: options, exact, scale, added, ending, errors, closed, idle, toplevel. Every
group that needs a compositor starts a headless sway of its own (scripts/lib/shared/sway.py),
so groups run side by side. Outputs read back with grim are compared with skyvale-render's frames byte for byte.
"""

import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared.emulator import Emulator  # noqa: E402
from shared.sway import Sway  # noqa: E402

failures = []
# Generous bounds for a loaded machine: what must happen at once must happen within these.
SETTLE = 30.0
PROMPT = 3.0
# The compositor's background, which no frame of the show has at the corners of an output.
BACKGROUND = bytes((0x33, 0x66, 0x99))
BACKGROUND_CONFIG = "output * bg #336699 solid_color\nxwayland disable"

# Two outputs of different sizes side by side, the second lower than the first.
TWO_OUTPUTS = [(640, 360, 0, 0, 1), (400, 300, 640, 0, 1)]


def fail(case, message):
    failures.append(f"{case}: {message}")
    print(f"FAIL {case}: {message}", flush=True)


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    magic, width, height, _, pixels = data.split(maxsplit=4)
    assert magic == b"P6", path
    return int(width), int(height), pixels


class Picture:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return self.pixels[offset:offset + 3]


class Tools:
    """The programs under test, each a command line to run it (through the build's emulator
    for a cross build)."""

    def __init__(self, client, renderer, pointer, no_layer_shell, folder):
        self.emulator = Emulator()
        self.client = self.emulator.command(client)
        self.renderer = self.emulator.command(renderer)
        self.pointer = pointer
        self.no_layer_shell = no_layer_shell
        self.folder = folder
        self.grabs = 0

    def start(self, sway, args, env=None):
        env = dict(env if env is not None else sway.env)
        return subprocess.Popen([*self.client, *args], env=self.emulator.environment(env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def rendered(self, seed, width, height, frames):
        path = os.path.join(self.folder, f"render-{seed}-{width}x{height}-{frames}.ppm")
        if not os.path.exists(path):
            subprocess.run([*self.renderer, "--seed", str(seed), "--size", f"{width}x{height}",
                            "--frames", str(frames), "--out", path], check=True)
        return Picture(*read_ppm(path))

    def grab(self, sway, output=None):
        """The whole layout, or one output, as grim reads it back: None when grim fails."""
        self.grabs += 1
        path = os.path.join(self.folder, f"grab-{self.grabs}.ppm")
        where = ["-o", output] if output else []
        result = subprocess.run(["grim", "-t", "ppm", *where, path], env=sway.env,
                                capture_output=True)
        if result.returncode != 0:
            return None
        return Picture(*read_ppm(path))


def end(process, limit=SETTLE):
    """Waits up to limit seconds for the process; its status and stderr, status None when it
    was still running (it is then killed)."""
    try:
        _, err = process.communicate(timeout=limit)
        return process.returncode, err.decode(errors="replace")
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
        return None, err.decode(errors="replace")


def shows(picture, x, y):
    """True when the pixel is the show's, not the compositor's background."""
    return picture is not None and picture.at(x, y) != BACKGROUND


def wait_shown(tools, sway, points, process, limit=SETTLE):
    """Waits until the show covers every (x, y) of the layout; False when it did not."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        picture = tools.grab(sway)
        if picture is not None and all(shows(picture, x, y) for x, y in points):
            return True
        time.sleep(0.2)
    return False


def different_pixels(grab, frame, area, block=1, at=(0, 0)):
    """How many pixels of area (x, y, width, height of the frame) the grab shows otherwise:
    frame pixel (x, y) is grab pixel at + ((x - area x) * block, (y - area y) * block), a
    block x block square."""
    ax, ay, width, height = area
    gx, gy = at
    bad = 0
    for y in range(height):
        for x in range(width):
            expected = frame.at(ax + x, ay + y)
            for dy in range(block):
                for dx in range(block):
                    px = gx + x * block + dx
                    py = gy + y * block + dy
                    if px < grab.width and py < grab.height and grab.at(px, py) != expected:
                        bad += 1
    return bad


def check_parts(case, tools, sway, frame, parts, output=None, tries=5):
    """Grabs until every part (area, block, at) equals the frame; the stale grabs that grim
    sometimes returns are taken again, a frame's time apart."""
    counts = None
    for _ in range(tries):
        grab = tools.grab(sway, output)
        if grab is not None:
            counts = [different_pixels(grab, frame, *part) for part in parts]
            if not any(counts):
                return True
        time.sleep(0.1)
    fail(case, f"pixels off the renderer's frame, per part: {counts}")
    return False


def type_key(sway):
    """A key through wtype's virtual keyboard. The keyboard exists only while wtype runs: it
    waits before the key, so that the client has taken the keyboard that the seat gained, as
    it has taken a real one long before any key."""
    subprocess.run(["wtype", "-s", "800", "a"], env=sway.env, check=True, timeout=SETTLE)


def finished_show(tools, sway, args, frames, points, env=None):
    """Starts the client and waits for its --frames run to be on every output: the run's time
    at 200 ticks a second, once the show covers the given points."""
    process = tools.start(sway, args, env)
    if not wait_shown(tools, sway, points, process):
        return process, False
    time.sleep(frames / 200 + 0.5)
    return process, True


def group_options(tools):
    """The command line, and a compositor that is not there."""
    for args, status, text in [
        (["--help"], 0, "usage: skyvale-wayland"),
        (["--version"], 0, "skyvale-wayland 1.0"),
        (["--seed", "12a"], 1, "bad seed (0 to 4294967295): 12a"),
        (["--scale", "9"], 1, "bad scale (1 to 8): 9"),
        (["--delay"], 1, "missing value after --delay"),
        (["--geometry", "10x10"], 1, "unknown option: --geometry"),
        (["--seed", "1", "--frames", "x\n"], 1, "bad frame count (0 to 2147483647): x\\n"),
    ]:
        env = dict(os.environ, XDG_RUNTIME_DIR=tools.folder, WAYLAND_DISPLAY="no-such-socket")
        result = subprocess.run([*tools.client, *args], env=tools.emulator.environment(env),
                                capture_output=True, text=True, timeout=SETTLE)
        out = result.stdout + result.stderr
        if result.returncode != status or text not in out:
            fail(f"options {args}", f"status {result.returncode}, output {out!r}")
    env = dict(os.environ, XDG_RUNTIME_DIR=tools.folder, WAYLAND_DISPLAY="no-such-socket")
    result = subprocess.run([*tools.client, "--seed", "1"], env=tools.emulator.environment(env),
                            capture_output=True, text=True, timeout=SETTLE)
    lines = result.stderr.splitlines()
    if result.returncode != 1 or len(lines) != 1 or "cannot reach" not in lines[0]:
        fail("no compositor", f"status {result.returncode}, stderr {result.stderr!r}")


def group_exact(tools):
    """Two outputs of different sizes: one show over the layout, each output its part, equal
    to the renderer's frame of the layout's size; with --scale 2, 2x2 blocks of a frame of
    half the size."""
    with Sway(TWO_OUTPUTS, extra_config=BACKGROUND_CONFIG,
              log=os.path.join(tools.folder, "sway-exact.log")) as sway:
        for seed, frames, scale in [(7, 300, 1), (11, 40, 2)]:
            case = f"exact seed {seed} --frames {frames} --scale {scale}"
            args = ["--seed", str(seed), "--frames", str(frames), "--scale", str(scale)]
            process, shown = finished_show(tools, sway, args, frames, [(0, 0), (640, 0)])
            if not shown:
                fail(case, "the show did not cover both outputs: " + end(process, 1)[1])
                continue
            width, height = 1040 // scale, 360 // scale
            frame = tools.rendered(seed, width, height, frames)
            # The second output is the frame's part right of the first, as high as it is.
            check_parts(case, tools, sway, frame,
                        [((0, 0, 640 // scale, 360 // scale), scale, (0, 0)),
                         ((640 // scale, 0, 400 // scale, 300 // scale), scale, (640, 0))])
            process.send_signal(signal.SIGTERM)
            status, err = end(process)
            if status != 0 or err:
                fail(case, f"SIGTERM gave status {status}, stderr {err!r}")


def group_scale(tools):
    """An output at scale 2 shows each frame pixel as a 2x2 block of its pixels; the frame
    spans the layout in the compositor's coordinates."""
    outputs = [(640, 360, 0, 0, 1), (400, 300, 640, 0, 2)]
    with Sway(outputs, extra_config=BACKGROUND_CONFIG,
              log=os.path.join(tools.folder, "sway-scale.log")) as sway:
        seed, frames = 5, 250
        case = "scale 2"
        process, shown = finished_show(tools, sway, ["--seed", str(seed), "--frames", str(frames)],
                                       frames, [(0, 0), (640, 0)])
        if not shown:
            fail(case, "the show did not cover both outputs: " + end(process, 1)[1])
            return
        # The second output is 200x150 in the layout: the frame is 840x360.
        frame = tools.rendered(seed, 840, 360, frames)
        check_parts(case, tools, sway, frame, [((640, 0, 200, 150), 2, (0, 0))],
                    output="HEADLESS-2")
        time.sleep(0.1)
        check_parts(case + " (the output at scale 1)", tools, sway, frame,
                    [((0, 0, 640, 360), 1, (0, 0))], output="HEADLESS-1")
        process.send_signal(signal.SIGTERM)
        end(process)


def group_added(tools):
    """An output added while the show runs is covered: the show starts again over the new
    layout, and every output shows its part of that frame."""
    config = BACKGROUND_CONFIG + "\noutput HEADLESS-3 mode 320x240 position 1040 0"
    with Sway(TWO_OUTPUTS, extra_config=config,
              log=os.path.join(tools.folder, "sway-added.log")) as sway:
        seed, frames = 9, 200
        case = "output added"
        process, shown = finished_show(tools, sway, ["--seed", str(seed), "--frames", str(frames)],
                                       frames, [(0, 0), (640, 0)])
        if not shown:
            fail(case, "the show did not cover both outputs: " + end(process, 1)[1])
            return
        sway.message("create_output")
        if not wait_shown(tools, sway, [(1040, 0), (1359, 239)], process):
            fail(case, "the new output was not covered: " + end(process, 1)[1])
            return
        time.sleep(frames / 200 + 0.5)
        frame = tools.rendered(seed, 1360, 360, frames)
        check_parts(case, tools, sway, frame,
                    [((0, 0, 640, 360), 1, (0, 0)), ((640, 0, 400, 300), 1, (640, 0)),
                     ((1040, 0, 320, 240), 1, (1040, 0))])
        process.send_signal(signal.SIGTERM)
        end(process)


def group_ending(tools):
    """What ends the show with status 0, and what does not: a key, a click, a clear move, a
    crossing from output to output, the signals; a move of 3 pixels does not; the
    compositor's death ends it with one line and status 1."""
    with Sway(TWO_OUTPUTS, pointer=tools.pointer, extra_config=BACKGROUND_CONFIG,
              log=os.path.join(tools.folder, "sway-ending.log")) as sway:

        def cursor(x, y):
            sway.message("seat", "seat0", "cursor", "set", str(x), str(y))

        def started(case):
            cursor(100, 100)
            process = tools.start(sway, ["--seed", "3"])
            if not wait_shown(tools, sway, [(0, 0), (640, 0)], process):
                fail(case, "the show did not start: " + end(process, 1)[1])
                return None
            # The pointer's first place, where the show began.
            cursor(100, 100)
            time.sleep(0.2)
            return process

        def moves(points):
            for x, y in points:
                cursor(x, y)
                time.sleep(0.05)

        cases = [
            ("key", lambda: type_key(sway)),
            ("click", lambda: sway.message("seat", "seat0", "cursor", "press", "button1")),
            ("right click", lambda: sway.message("seat", "seat0", "cursor", "press", "button3")),
            ("clear move", lambda: moves([(110 + i, 110 + i) for i in range(10)])),
            # From output to output: an enter at the new place and no motion.
            ("crossing", lambda: moves([(700, 200), (100, 100)] * 5)),
            ("SIGTERM", signal.SIGTERM), ("SIGINT", signal.SIGINT), ("SIGHUP", signal.SIGHUP),
        ]
        for case, act in cases:
            process = started(case)
            if process is None:
                continue
            if isinstance(act, signal.Signals):
                process.send_signal(act)
            else:
                act()
            status, err = end(process, PROMPT)
            if status != 0 or err:
                fail(case, f"status {status} (None: still running), stderr {err!r}")
        # Many moves of 3 pixels on both axes, and of more on one axis only, do not end it.
        process = started("small moves")
        if process is not None:
            moves([(103, 103), (100, 100), (97, 97), (100, 140), (140, 100)] * 4)
            time.sleep(0.5)
            if process.poll() is not None:
                fail("small moves", f"ended with status {process.returncode}")
            moves([(120, 120)])
            status, err = end(process, PROMPT)
            if status != 0:
                fail("small moves, then a clear one", f"status {status}, stderr {err!r}")
        # The compositor's death.
        process = started("compositor gone")
        if process is not None:
            sway.process.kill()
            status, err = end(process, PROMPT)
            lines = err.splitlines()
            if status != 1 or len(lines) != 1 or "compositor" not in lines[0]:
                fail("compositor gone", f"status {status}, stderr {err!r}")


class FakeCompositor:
    """A compositor that offers only the given globals (interface, version) and answers the
    display's sync, which is all a client asks before it binds: enough to see what the client
    says of a compositor that lacks what it needs. It speaks the wire protocol itself, one
    client at a time, on a socket in folder."""

    def __init__(self, folder, name, globals_, answers=True):
        self.path = os.path.join(folder, name)
        self.globals = globals_
        self.answers = answers
        self.connected = threading.Event()
        self.connection = None
        self.registry = None
        self.sending = threading.Lock()
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(1)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    @staticmethod
    def message(object_id, opcode, payload=b""):
        return struct.pack("<II", object_id, (8 + len(payload)) << 16 | opcode) + payload

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def send(self, data):
        with self.sending:
            self.connection.sendall(data)

    def serve(self):
        try:
            connection, _ = self.server.accept()
        except OSError:
            return
        self.connection = connection
        self.connected.set()
        with connection:
            pending = b""
            while True:
                try:
                    data = connection.recv(4096)
                except OSError:
                    return
                if not data:
                    return
                pending += data
                while len(pending) >= 8:
                    object_id, word = struct.unpack("<II", pending[:8])
                    size, opcode = word >> 16, word & 0xFFFF
                    if size < 8 or len(pending) < size:
                        break
                    args, pending = pending[8:size], pending[size:]
                    if self.answers:
                        self.request(object_id, opcode, args)

    def request(self, object_id, opcode, args):
        """Answers the display's requests; binds, and requests to bound objects, get none."""
        if object_id != 1:
            return
        new_id = struct.unpack("<I", args[:4])[0]
        if opcode == 1:  # get_registry
            self.registry = new_id
            for number, (interface, version) in enumerate(self.globals, 1):
                self.send(self.message(new_id, 0, struct.pack("<I", number) +
                                       self.string(interface) + struct.pack("<I", version)))
        elif opcode == 0:  # sync: the callback's done, then its id is free
            self.send(self.message(new_id, 0, struct.pack("<I", 1)) +
                      self.message(1, 1, struct.pack("<I", new_id)))

    def close(self):
        self.server.close()


class LayerCompositor(FakeCompositor):
    """A fake compositor with the layer shell and outputs of the given (width, height, x, y)
    that configures each layer surface and can close it, with or without removing its output:
    what a real compositor does when it stops showing a layer, or when an output goes."""

    def __init__(self, folder, name, outputs):
        self.outputs = outputs
        self.objects = {}  # object id: (interface, what it stands for)
        self.surfaces = {}  # output number: layer surface id
        self.attached = {number: threading.Event() for number in range(1, len(outputs) + 1)}
        self.serial = 0
        super().__init__(folder, name, [("wl_compositor", 4), ("wl_shm", 1),
                                        ("zwlr_layer_shell_v1", 3)] +
                         [("wl_output", 3)] * len(outputs))

    def request(self, object_id, opcode, args):
        interface, value = self.objects.get(object_id, (None, None))
        if object_id == 1 or interface is None:
            super().request(object_id, opcode, args)
            if object_id == self.registry and opcode == 0:  # bind
                name, length = struct.unpack("<II", args[:8])
                bound = args[8:8 + length - 1].decode()
                new_id = struct.unpack("<I", args[8 + (length + 3) // 4 * 4 + 4:][:4])[0]
                self.objects[new_id] = (bound, name - 3)
                if bound == "wl_output":
                    width, height, x, y = self.outputs[name - 4]
                    self.send(self.message(new_id, 0, struct.pack("<iiiii", x, y, 0, 0, 0) +
                                           self.string("fake") + self.string("fake") +
                                           struct.pack("<i", 0)) +
                              self.message(new_id, 1, struct.pack("<Iiii", 3, width, height,
                                                                  60000)) +
                              self.message(new_id, 3, struct.pack("<i", 1)) +
                              self.message(new_id, 2))
        elif interface == "wl_compositor" and opcode == 0:  # create_surface
            self.objects[struct.unpack("<I", args[:4])[0]] = ("wl_surface", None)
        elif interface == "zwlr_layer_shell_v1" and opcode == 0:  # get_layer_surface
            layer, surface, output = struct.unpack("<III", args[:12])
            number = self.objects[output][1]
            self.objects[layer] = ("zwlr_layer_surface_v1", number)
            self.objects[surface] = ("wl_surface", (layer, number, False))
            self.surfaces[number] = layer
        elif interface == "wl_surface" and value is not None:
            layer, number, configured = value
            if opcode == 6 and not configured:  # the first commit: configure
                self.objects[object_id] = ("wl_surface", (layer, number, True))
                self.serial += 1
                self.send(self.message(layer, 0, struct.pack("<III", self.serial, 0, 0)))
            elif opcode == 1:  # attach: the show is on the output
                self.attached[number].set()

    def close_layer(self, number, removed=None):
        """Closes output number's layer surface; removed "after" or "before" the close also
        removes the output's global in the same write."""
        closed = self.message(self.surfaces[number], 1)
        removal = self.message(self.registry, 1, struct.pack("<I", 3 + number))
        self.send({None: closed, "after": closed + removal, "before": removal + closed}[removed])


def group_errors(tools):
    """A compositor that lacks what the show needs, and a buffer that cannot be had: one line
    each and status 1."""
    base = [("wl_compositor", 4), ("wl_seat", 5)]
    for case, offered, text in [
        ("no shell", base + [("wl_shm", 1), ("wl_output", 3)], "neither the layer shell"),
        ("no shared memory", base + [("xdg_wm_base", 2), ("wl_output", 3)], "no shared memory"),
        ("no output", base + [("wl_shm", 1), ("zwlr_layer_shell_v1", 4)], "no outputs"),
    ]:
        fake = FakeCompositor(tools.folder, "fake-" + case.replace(" ", "-"), offered)
        try:
            env = dict(os.environ, XDG_RUNTIME_DIR=tools.folder,
                       WAYLAND_DISPLAY=os.path.basename(fake.path))
            try:
                result = subprocess.run([*tools.client, "--seed", "1"],
                                        env=tools.emulator.environment(env), capture_output=True,
                                        text=True, timeout=SETTLE)
            except subprocess.TimeoutExpired:
                fail(case, f"still running after {SETTLE} s")
                continue
            lines = result.stderr.splitlines()
            if result.returncode != 1 or len(lines) != 1 or text not in lines[0]:
                fail(case, f"status {result.returncode}, stderr {result.stderr!r}")
        finally:
            fake.close()
    # A compositor that never answers: the idle daemon's SIGTERM still ends the client at once.
    fake = FakeCompositor(tools.folder, "fake-silent", [], answers=False)
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=tools.folder,
                   WAYLAND_DISPLAY=os.path.basename(fake.path))
        process = tools.start(None, ["--seed", "1"], env)
        if not fake.connected.wait(SETTLE):
            fail("silent compositor", "the client did not connect")
        time.sleep(0.5)
        process.send_signal(signal.SIGTERM)
        status, err = end(process, PROMPT)
        if status != 0 or err:
            fail("silent compositor: SIGTERM", f"status {status} (None: still running), "
                                               f"stderr {err!r}")
    finally:
        fake.close()
    with Sway(TWO_OUTPUTS, extra_config=BACKGROUND_CONFIG,
              log=os.path.join(tools.folder, "sway-errors.log")) as sway:
        # Shared memory is a file: a file size limit below a buffer's size refuses it.
        process = subprocess.Popen(["prlimit", "--fsize=100000", "--", *tools.client, "--seed",
                                    "1"], env=tools.emulator.environment(sway.env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        status, err = end(process)
        lines = err.splitlines()
        if status != 1 or len(lines) != 1 or "cannot have a" not in lines[0]:
            fail("no buffer", f"status {status}, stderr {err!r}")


def group_closed(tools):
    """A layer surface that the compositor closes ends the show with status 0, as a toplevel's
    close does; one closed because its output goes is dropped, and the show runs on."""
    two = [(320, 200, 0, 0), (200, 100, 320, 0)]
    for case, outputs, removed in [
        ("closed", two[:1], None),
        ("closed, its output removed after", two, "after"),
        ("closed, its output removed before", two, "before"),
    ]:
        fake = LayerCompositor(tools.folder, "fake-" + case.replace(" ", "-").replace(",", ""),
                               outputs)
        try:
            env = dict(os.environ, XDG_RUNTIME_DIR=tools.folder,
                       WAYLAND_DISPLAY=os.path.basename(fake.path))
            process = tools.start(None, ["--seed", "1"], env)
            if not all(shown.wait(SETTLE) for shown in fake.attached.values()):
                fail(case, "the show did not reach every output: " + end(process, 1)[1])
                continue
            if removed:
                fake.close_layer(1, removed)
                time.sleep(1.0)
                if process.poll() is not None:
                    fail(case, f"the show ended (status {process.returncode}) with the other "
                               "output still there")
                    continue
            fake.close_layer(len(outputs))
            status, err = end(process, PROMPT)
            if status != 0 or err:
                fail(case, f"status {status} (None: still running), stderr {err!r}")
        finally:
            fake.close()


def group_idle(tools):
    """swayidle starts the show after its timeout in the session."""
    with Sway(TWO_OUTPUTS, extra_config=BACKGROUND_CONFIG,
              log=os.path.join(tools.folder, "sway-idle.log")) as sway:
        command = " ".join([*tools.client, "--seed", "2"])
        env = tools.emulator.environment(sway.env)
        daemon = subprocess.Popen(["swayidle", "-w", "timeout", "1", command], env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        try:
            started = time.monotonic()
            picture = tools.grab(sway)
            if shows(picture, 0, 0):
                fail("idle", "the show was there before the timeout")
            if not wait_shown(tools, sway, [(0, 0), (640, 0)], daemon):
                fail("idle", "swayidle did not start the show")
            elif time.monotonic() - started < 1.0:
                fail("idle", "the show started before the idle time was up")
            # A key ends the show; the daemon runs on.
            type_key(sway)
            deadline = time.monotonic() + PROMPT
            while time.monotonic() < deadline and shows(tools.grab(sway), 0, 0):
                time.sleep(0.1)
            if shows(tools.grab(sway), 0, 0):
                fail("idle", "a key did not end the show")
        finally:
            daemon.terminate()
            daemon.wait(timeout=SETTLE)


def group_toplevel(tools):
    """Where the compositor offers no layer shell (GNOME's offers none), a full-screen toplevel
    on each output shows its part of the show, and a key ends it."""
    # sway scans a full-screen toplevel's buffer out directly, and grim's copy of an output so
    # shown is at times an older picture that no frame of the client's ever was (seen in about
    # half the runs, and in none with scanning out turned off): the compositor composites here.
    with Sway(TWO_OUTPUTS, extra_config=BACKGROUND_CONFIG, arguments=("-D", "noscanout"),
              log=os.path.join(tools.folder, "sway-toplevel.log")) as sway:
        seed, frames = 4, 150
        case = "toplevel"
        env = dict(sway.env, LD_PRELOAD=tools.no_layer_shell)
        process, shown = finished_show(tools, sway, ["--seed", str(seed), "--frames", str(frames)],
                                       frames, [(0, 0), (640, 0)], env)
        if not shown:
            fail(case, "the show did not cover both outputs: " + end(process, 1)[1])
            return
        frame = tools.rendered(seed, 1040, 360, frames)
        check_parts(case, tools, sway, frame,
                    [((0, 0, 640, 360), 1, (0, 0)), ((640, 0, 400, 300), 1, (640, 0))])
        tree = sway.message("-t", "get_tree")
        if tree.count('"app_id": "skyvale"') != 2:
            fail(case, "not two toplevels of the app skyvale in sway's tree")
        type_key(sway)
        status, err = end(process, PROMPT)
        if status != 0 or err:
            fail(case + ": a key", f"status {status} (None: still running), stderr {err!r}")


GROUPS = {
    "options": group_options,
    "exact": group_exact,
    "scale": group_scale,
    "added": group_added,
    "ending": group_ending,
    "errors": group_errors,
    "closed": group_closed,
    "idle": group_idle,
    "toplevel": group_toplevel,
}


def main():
    if len(sys.argv) != 6 or sys.argv[5] not in GROUPS:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    client, renderer, pointer, no_layer_shell, group = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix=f"wayland-{group}-") as folder:
        GROUPS[group](Tools(client, renderer, pointer, no_layer_shell, folder))
        if failures:
            print(f"{len(failures)} failures; the end of each compositor log:",
                  file=sys.stderr)
            for name in os.listdir(folder):
                if name.endswith(".log"):
                    with open(os.path.join(folder, name), errors="replace") as file:
                        print(f"--- {name}\n" + "".join(file.readlines()[-30:]), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
