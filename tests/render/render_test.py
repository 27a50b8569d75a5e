#!/usr/bin/env python3
"""Tests of skyvale-render through its command line, as a user or a script runs it.

    render_test.py [--emulator CMD] [--windows] [--sanitized] [--reference ORACLE] RENDERER
                   GROUP [GOLDEN-TABLE NAME]

GROUP is one of: cli, files, replace, interrupt, signals, fault-signals, streams,
device-target, golden. A golden row that fails keeps
its folder with the picture it got, and with --reference also ORACLE's picture of the same
render (skyvale-render-oracle, every frame drawn by the test oracle) and a picture of the
pixels where the two differ. --sanitized says the renderer
runs under AddressSanitizer, which needs more address space than a memory limit leaves. The same
groups run against the native renderer and against a cross build's through its emulator, CMD
being its words in one argument: with --emulator scripts/wine-run --windows the Windows one under
Wine, with --emulator "qemu-aarch64 -L /usr/aarch64-linux-gnu" the 64-bit ARM one. golden runs
one row of the shared table, so equal hashes on all mean byte-identical files.

Every case runs in a fresh folder of its own and checks that the folder holds exactly the
expected files afterwards: no temporary, no half-written output.
"""

import concurrent.futures
import fcntl
import hashlib
import os
import pty
import random
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared import skips  # noqa: E402
from shared.emulator import Emulator  # noqa: E402

RUN_TIMEOUT = 600

failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")
    print(f"FAIL {case}: {message}", flush=True)


class Renderer:
    """windows: the renderer is the Windows one (under Wine); qemu: a Linux one under qemu's
    user-mode emulator, which runs in the renderer's own process and shares its limits."""

    def __init__(self, path, emulator, windows, sanitized):
        self.emulator = Emulator(emulator or "")
        self.command = self.emulator.command(path)
        self.windows = windows
        self.qemu = self.emulator.qemu
        self.sanitized = sanitized

    def environment(self):
        """The environment of a run: this process's, made fit for the emulator."""
        return self.emulator.environment(os.environ)

    def run(self, args, folder, before=None, stdout=subprocess.PIPE, timeout=RUN_TIMEOUT):
        """Runs the renderer in folder; before, if given, runs in the child just before it
        starts (to set a limit or plant a file knowing the child's process id)."""
        # A session of its own, so that a run past its time is ended with everything it
        # started (Wine's processes among them), not left rendering.
        with subprocess.Popen(self.command + args, cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=stdout, stderr=subprocess.PIPE, preexec_fn=before,
                              start_new_session=True, env=self.environment()) as process:
            try:
                out, err = process.communicate(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.communicate()
                raise
        return process.returncode, out or b"", err


def fresh_folder(name):
    return tempfile.mkdtemp(prefix=name.replace("/", "_") + ".", dir=os.getcwd())


def folder_files(folder):
    return sorted(os.listdir(folder))


def ppm_header(width, height):
    return f"P6\n{width} {height}\n255\n".encode()


def read_ppm(path):
    """(width, height, rgb bytes) of a binary PPM as the renderer writes it."""
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    assert parts[0] == b"P6" and parts[2] == b"255", data[:20]
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


def read_png(path):
    """(width, height, rgb bytes) of an 8-bit RGB PNG; checks every chunk's CRC."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    pos, idat, header, ended = 8, b"", None, False
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        crc = int.from_bytes(data[pos + 8 + length:pos + 12 + length], "big")
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind!r}"
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            ended = True
        pos += 12 + length
    assert ended and pos == len(data), "no IEND at the end"
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    assert header[8:13] == bytes([8, 2, 0, 0, 0]), f"not 8-bit RGB: {header[8:13]!r}"
    raw = zlib.decompress(idat)  # also checks the Adler-32
    stride = width * 3
    assert len(raw) == height * (stride + 1), "wrong amount of image data"
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            upleft = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - upleft
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upleft)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else upleft
                line[i] = (line[i] + pred) & 255
            else:
                assert kind == 0, f"unknown filter {kind}"
        out += line
        previous = line
    return width, height, bytes(out)


# --- cli: every kind of bad input is refused with one line and exit status 2 -----------------

BAD_INPUT = [
    # (name, arguments, a word the message must contain)
    ("unknown option", ["--bogus", "--out", "a.ppm"], "--bogus"),
    ("single-dash option", ["-s", "1", "--out", "a.ppm"], "-s"),
    ("stray word", ["a.ppm"], "a.ppm"),
    ("no --out", ["--frames", "1"], "--out"),
    ("value missing at the end", ["--out"], "--out"),
    ("width 0", ["--size", "0x600", "--out", "a.ppm"], "--size"),
    ("height 0", ["--size", "800x0", "--out", "a.ppm"], "--size"),
    ("negative width", ["--size", "-5x600", "--out", "a.ppm"], "--size"),
    ("negative height", ["--size", "800x-5", "--out", "a.ppm"], "--size"),
    ("width above 32767", ["--size", "32768x600", "--out", "a.ppm"], "--size"),
    ("height above 32767", ["--size", "800x32768", "--out", "a.ppm"], "--size"),
    ("size far above the int range", ["--size", "99999999999x1", "--out", "a.ppm"], "--size"),
    ("one number only", ["--size", "800", "--out", "a.ppm"], "--size"),
    ("no height", ["--size", "800x", "--out", "a.ppm"], "--size"),
    ("no width", ["--size", "x600", "--out", "a.ppm"], "--size"),
    ("three numbers", ["--size", "8x6x3", "--out", "a.ppm"], "--size"),
    ("letter in size", ["--size", "8a0x600", "--out", "a.ppm"], "--size"),
    ("blank before size", ["--size", " 800x600", "--out", "a.ppm"], "--size"),
    ("negative frames", ["--frames", "-1", "--out", "a.ppm"], "--frames"),
    ("word for frames", ["--frames", "ten", "--out", "a.ppm"], "--frames"),
    ("empty frames", ["--frames", "", "--out", "a.ppm"], "--frames"),
    ("frames above the int range", ["--frames", "2147483648", "--out", "a.ppm"], "--frames"),
    ("negative seed", ["--seed", "-1", "--out", "a.ppm"], "--seed"),
    ("seed above 32 bits", ["--seed", "4294967296", "--out", "a.ppm"], "--seed"),
    ("hexadecimal seed", ["--seed", "0x10", "--out", "a.ppm"], "--seed"),
    ("fractional seed", ["--seed", "1.5", "--out", "a.ppm"], "--seed"),
    ("plus sign", ["--seed", "+1", "--out", "a.ppm"], "--seed"),
    ("fps 0", ["--fps", "0", "--out", "a.y4m"], "--fps"),
    ("fps too high", ["--fps", "1001", "--out", "a.y4m"], "--fps"),
    ("unknown ending", ["--out", "a.bmp"], "a.bmp"),
    ("no ending", ["--out", "picture"], "picture"),
    ("ending only on the folder", ["--out", "x.ppm/picture"], "x.ppm/picture"),
    ("empty file name", ["--out", ""], "format"),
    ("video of no frames", ["--frames", "0", "--out", "a.y4m"], "frame"),
    # 3 ticks are 15 ms of the show, less than one frame's 20 ms at 50 a second.
    ("ticks for no frame", ["--frames", "3", "--out", "a.y4m"], "--frames 4"),
    ("ticks for no frame at 7 fps", ["--frames", "28", "--fps", "7", "--out", "-"], "--frames 29"),
    ("unknown format", ["--format", "gif", "--out", "-"], "gif"),
    ("format of a dotted name", ["--format", ".png", "--out", "-"], ".png"),
    ("format against the ending", ["--format", "png", "--out", "a.ppm"], "a.ppm"),
    ("missing folder", ["--frames", "1", "--out", "no/such/folder/a.ppm"], "no/such/folder"),
    # A control character inside a word is shown escaped, so the message stays one line.
    ("newline in an option", ["--bo\ngus", "--out", "a.ppm"], "--bo\\ngus"),
    ("newline in a file name", ["--out", "a\nb.bmp"], "a\\nb.bmp"),
    ("control characters in a value", ["--seed", "1\r\t\x01\x7f", "--out", "a.ppm"],
     "1\\r\\t\\x01\\x7F"),
    # A word too long for the message is shortened in the middle; the rest of the line stays.
    ("long unknown option", ["--" + "x" * 5000, "--out", "a.ppm"], "(see --help)"),
    ("long value", ["--size", "1" * 5000 + "x1", "--out", "a.ppm"], "1...1"),
]

# Values at the edges of what is allowed: accepted, and the picture has the size asked for.
GOOD_INPUT = [
    # (name, arguments, width, height)
    ("smallest surface", ["--size", "1x1", "--frames", "3"], 1, 1),
    ("widest surface", ["--size", "32767x1", "--frames", "3"], 32767, 1),
    ("tallest surface", ["--size", "1x32767", "--frames", "3"], 1, 32767),
    ("seed 0", ["--seed", "0", "--size", "4x3", "--frames", "3"], 4, 3),
    ("largest seed", ["--seed", "4294967295", "--size", "4x3", "--frames", "3"], 4, 3),
    ("values after =", ["--seed=7", "--size=4x3", "--frames=2"], 4, 3),
    ("later option wins", ["--size", "9x9", "--size", "5x2", "--frames", "1"], 5, 2),
    ("default size", ["--frames", "1"], 800, 600),
    ("fps ignored for a still", ["--fps", "1000", "--size", "4x3", "--frames", "1"], 4, 3),
]


def check_bad_input(renderer, name, args, word):
    folder = fresh_folder("cli")
    status, out, err = renderer.run(args, folder)
    if status != 2:
        fail(name, f"exit status {status}, wanted 2")
    lines = err.decode(errors="replace").splitlines()
    if len(lines) != 1 or not err.endswith(b"\n"):
        fail(name, f"wanted one line on stderr, got {err!r}")
    elif not lines[0].startswith("skyvale-render: ") or word not in lines[0]:
        fail(name, f"message does not name {word!r}: {lines[0]!r}")
    if out:
        fail(name, f"unexpected stdout {out!r}")
    if folder_files(folder):
        fail(name, f"left files behind: {folder_files(folder)}")
    shutil.rmtree(folder)


def check_good_input(renderer, name, args, width, height):
    folder = fresh_folder("cli")
    status, out, err = renderer.run(args + ["--out", "a.ppm"], folder)
    if status != 0 or out or err:
        fail(name, f"exit status {status}, stdout {out!r}, stderr {err!r}")
    elif folder_files(folder) != ["a.ppm"]:
        fail(name, f"folder holds {folder_files(folder)}")
    else:
        data = open(os.path.join(folder, "a.ppm"), "rb").read()
        header = ppm_header(width, height)
        if not data.startswith(header) or len(data) != len(header) + width * height * 3:
            fail(name, f"wrong header or length: {data[:20]!r}, {len(data)} bytes")
    shutil.rmtree(folder)


def check_help(renderer):
    folder = fresh_folder("help")
    for args in (["--version"], ["--out", "a.bmp", "--version", "--help"]):
        status, out, err = renderer.run(args, folder)
        # A Windows console program's text ends its lines the Windows way.
        if renderer.windows:
            out = out.replace(b"\r\n", b"\n")
        if status != 0 or out != f"skyvale-render {project_version()}\n".encode() or err:
            fail(f"version {args}", f"exit status {status}, stdout {out[:40]!r}, stderr {err!r}")
    for args in (["--help"], ["--bogus", "--help"], ["-h"], ["--help", "--version"]):
        status, out, err = renderer.run(args, folder)
        if status != 0 or b"usage: skyvale-render" not in out or err:
            fail(f"help {args}", f"exit status {status}, stdout {out[:40]!r}, stderr {err!r}")
    if not re.search(rb"^  --help, -h ", out, re.M):
        fail("help", "the usage does not list -h")
    check_usage_ranges(renderer, folder, out.decode(errors="replace"))
    check_manual(out.decode(errors="replace"))
    # A usage text that cannot be written is a failure: a full disk, a reader that has gone.
    # (Not under Wine: scripts/wine-run hands the program a file of its own for its output.)
    if not renderer.windows:
        check_help_not_written(renderer, folder)
    if folder_files(folder):
        fail("help", f"left files behind: {folder_files(folder)}")
    shutil.rmtree(folder)


# An option line of the usage, "  --fps F      ... 1 to 1000 ...", with the range it prints.
USAGE_RANGE = re.compile(r"^  (--[a-z]+) (\S+) .*?(each side )?(\d+) to (\d+)", re.M)


def check_usage_ranges(renderer, folder, usage):
    """Every range that the usage prints is the parser's: both ends are taken and one past
    either is refused. The runs write to a name of no known format, so that a value taken is
    seen without a render: the parser gets past it to that name."""
    ranges = USAGE_RANGE.findall(usage)
    if len(ranges) < 4:
        fail("usage ranges", f"found {len(ranges)} option ranges in the usage: {usage!r}")
    for name, _, per_side, low, high in ranges:
        low, high = int(low), int(high)
        cases = [(low, True), (high, True), (high + 1, False)] + ([(low - 1, False)] if low else [])
        for number, taken in cases:
            value = f"{number}x1" if per_side else str(number)
            status, _, err = renderer.run([name, value, "--out", "a.bmp"], folder)
            blamed = b"a.bmp" if taken else name.encode()
            if status != 2 or blamed not in err:
                fail("usage ranges", f"{name} {value} ({low} to {high} in the usage): exit "
                                     f"status {status}, stderr {err!r}")


# An option line of the usage: its names, its value's name, the rest of the line and the lines
# that go on under its help column.
USAGE_OPTION = re.compile(r"^  (--[a-z]+)(?: (\S+))?(?:, (-[a-z]))?  +(.*(?:\n {10,}\S.*)*)", re.M)
MANUAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                      "skyvale-render.1")


def manual_options(text):
    """{option name: (value name or None, its paragraph as plain text)} of a manual page's
    OPTIONS section, each option a .TP whose tag line names it."""
    section = text.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    plain = lambda roff: re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-")
    options = {}
    for item in section.split(".TP")[1:]:
        tag, _, body = item.partition("\n")[2].partition("\n")
        tag = plain(re.sub(r'^\.BR? ', "", tag)).replace('"', "")
        words = tag.replace(",", " ").split()
        paragraph = " ".join(plain(line) for line in body.split("\n.PP")[0].splitlines())
        for word in words:
            if word.startswith("-"):
                options[word] = (words[1] if len(words) > 1 and not words[1].startswith("-")
                                 else None, paragraph)
    return options


def check_manual(usage):
    """The manual page lists the options of the usage, which come from the renderer's option
    table, with their values' names, their ranges and their defaults."""
    manual = manual_options(open(MANUAL).read())
    listed = set()
    for name, value, short, help_text in USAGE_OPTION.findall(usage):
        help_text = " ".join(help_text.split())
        for option in filter(None, (name, short)):
            listed.add(option)
            if option not in manual:
                fail("manual", f"{option} is in the usage, not in {MANUAL}")
                continue
            manual_value, paragraph = manual[option]
            if (manual_value or "") != value:
                fail("manual", f"{option} takes {value!r} in the usage, {manual_value!r} in "
                     "the manual")
            for fact in re.findall(r"(?:each side )?\d+ to \d+", help_text):
                if fact not in paragraph:
                    fail("manual", f"{option}: the usage says {fact!r}, the manual does not")
            default = re.search(r"\(default (\S+)\)", help_text)
            if default and f"The default is {default.group(1)}." not in paragraph:
                fail("manual", f"{option}: the default {default.group(1)} is not the manual's")
    if listed != set(manual):
        fail("manual", f"options of the manual that the usage lacks: {set(manual) - listed}")


def project_version():
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    return re.search(r"^project\(Skyvale VERSION ([0-9.]+)", open(top).read(), re.M).group(1)


def check_help_not_written(renderer, folder):
    with open("/dev/full", "wb") as full:
        status, _, err = renderer.run(["--help"], folder, stdout=full)
    if status != 2 or len(err.splitlines()) != 1 or b"usage" not in err:
        fail("help to a full disk", f"exit status {status}, stderr {err!r}")
    reader, writer = os.pipe()
    os.close(reader)
    status, _, err = renderer.run(["--help"], folder, stdout=writer)
    os.close(writer)
    if status != 2 or len(err.splitlines()) != 1:
        fail("help to a closed pipe", f"exit status {status}, stderr {err!r}")


def check_long_path_reason(renderer):
    """The reason at the end of an error survives a path far longer than the message."""
    folder = fresh_folder("cli")
    reasons = []
    for path in ("no/such/a.ppm", "no/" + ("d" * 200 + "/") * 15 + "a.ppm"):
        status, _, err = renderer.run(["--frames", "1", "--out", path], folder)
        line = err.decode(errors="replace").rstrip("\r\n")
        head, quote, reason = line.rpartition("': ")
        if status != 2 or not quote or not reason.strip() or "\n" in line:
            fail("long path", f"exit status {status}, no reason at the end of {line[-80:]!r}")
        reasons.append(reason)
    # The system refuses the long one before it looks for the folder; its reason may differ.
    if len(reasons) == 2 and reasons[1] not in (reasons[0], os.strerror(36), "Filename too long"):
        fail("long path", f"reason {reasons[1]!r}, wanted {reasons[0]!r}")
    if folder_files(folder):
        fail("long path", f"left files behind: {folder_files(folder)}")
    shutil.rmtree(folder)


def group_cli(renderer):
    check_help(renderer)
    check_long_path_reason(renderer)
    # Each run is mostly the start of a process (and of Wine): run them side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        jobs = [pool.submit(check_bad_input, renderer, *case) for case in BAD_INPUT]
        jobs += [pool.submit(check_good_input, renderer, *case) for case in GOOD_INPUT]
        for job in jobs:
            job.result()


# --- files: the three formats hold what they should -----------------------------------------

def render(renderer, folder, case, args):
    """Runs a render that must succeed silently; True when it did."""
    status, out, err = renderer.run(args, folder)
    if status != 0 or out or err:
        fail(case, f"exit status {status}, stdout {out!r}, stderr {err!r}")
        return False
    return True


def group_files(renderer):
    folder = fresh_folder("files")

    # No ticks: the buffer as created, all black. An odd width shows any row padding leaking.
    if render(renderer, folder, "black ppm", ["--size", "5x3", "--frames", "0", "--out", "b.ppm"]):
        data = open(os.path.join(folder, "b.ppm"), "rb").read()
        if data != ppm_header(5, 3) + bytes(5 * 3 * 3):
            fail("black ppm", f"got {data!r}")

    # A PNG holds exactly the picture of the PPM of the same render. The picture is large
    # enough for more than two 64 KiB deflate blocks, where an uncompressed writer splits.
    scene = ["--seed", "42", "--size", "301x150", "--frames", "150"]
    if (render(renderer, folder, "png", scene + ["--out", "s.png"])
            and render(renderer, folder, "png", scene + ["--out", "s.ppm"])):
        try:
            png = read_png(os.path.join(folder, "s.png"))
            ppm = read_ppm(os.path.join(folder, "s.ppm"))
            if png[:2] != ppm[:2] or png[2] != ppm[2]:
                fail("png", f"PNG {png[:2]} differs from PPM {ppm[:2]}")
            if ppm[2].count(0) == len(ppm[2]):
                fail("png", "the scene is all black: it shows nothing")
        except AssertionError as error:
            fail("png", f"unreadable PNG: {error}")

    # A video at 200 frames a second holds every tick: its frame n is the picture after n
    # ticks. The chroma is full-size, so an odd size works; black is Y 16, U and V 128 (studio
    # range).
    video = ["--seed", "42", "--size", "123x77", "--fps", "200"]
    frames = 150
    if render(renderer, folder, "y4m", video + ["--frames", str(frames), "--out", "v.y4m"]):
        check_y4m(renderer, folder, video, frames)
        check_paces(renderer, folder, read_y4m(os.path.join(folder, "v.y4m"))[1])

    # Standard output gets the very bytes of the file, a video when no format is named.
    outputs = [(["--format", "ppm"], "s.ppm"), (["--format", "png"], "s.png"), ([], "v.y4m")]
    for words, name in outputs:
        args = (video + ["--frames", str(frames)]) if name == "v.y4m" else scene
        status, out, err = renderer.run(args + words + ["--out", "-"], folder)
        if status != 0 or err or out != open(os.path.join(folder, name), "rb").read():
            fail(f"standard output {words}", f"exit status {status}, stderr {err!r}, "
                 f"{len(out)} bytes that differ from {name}'s")
    # A name of no known ending takes the format that --format names.
    if render(renderer, folder, "--format", scene + ["--format", "PNG", "--out", "picture"]):
        if open(os.path.join(folder, "picture"), "rb").read() != open(
                os.path.join(folder, "s.png"), "rb").read():
            fail("--format", "the file without an ending is not the PNG")

    # Natively and without the sanitizers, whose leak check cannot run under a tracer.
    if not renderer.windows and not renderer.qemu and not renderer.sanitized:
        check_large_writes(renderer, folder)

    leftovers = set(folder_files(folder)) - {"b.ppm", "s.png", "s.ppm", "v.y4m", "picture"}
    if leftovers:
        fail("files", f"left files behind: {sorted(leftovers)}")
    shutil.rmtree(folder)


# The output goes to the system in writes of 1 MiB: a picture of 6 MB in a few, not in 4 KiB
# pieces.
WRITE_SIZE = 1 << 20


def check_large_writes(renderer, folder):
    """Counts the renderer's write calls (strace) for a 1920x1080 picture to a file and a
    video of a few frames to standard output."""
    for name, args, target in (("picture", ["--frames", "1"], "w.ppm"),
                               ("video", ["--frames", "20"], "-")):
        log = os.path.join(folder, "writes.log")
        done = subprocess.run(["strace", "-f", "-qq", "-e", "trace=write", "-o", log]
                              + renderer.command + ["--size", "1920x1080"] + args
                              + ["--out", target], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, env=renderer.environment(),
                              timeout=RUN_TIMEOUT)
        size = len(done.stdout) if target == "-" else os.path.getsize(os.path.join(folder, target))
        writes = sum(1 for line in open(log) if "write(" in line)
        os.remove(log)
        if done.returncode != 0 or writes > size // WRITE_SIZE + 3:
            fail(f"large writes of a {name}", f"exit status {done.returncode}, {writes} writes "
                 f"for {size} bytes")
    os.remove(os.path.join(folder, "w.ppm"))


def read_y4m(path):
    """(header fields, [the planes of each frame]) of a video as the renderer writes it."""
    data = open(path, "rb").read()
    header, _, body = data.partition(b"\n")
    fields = header.split()
    width = int(fields[1][1:])
    height = int(fields[2][1:])
    size = len(b"FRAME\n") + 3 * width * height
    frames = [body[i + 6:i + size] for i in range(0, len(body), size)]
    if len(body) % size or any(not body[i:].startswith(b"FRAME\n") for i in range(0, len(body), size)):
        raise AssertionError(f"{path}: {len(body)} bytes of frames of {size}, or a frame without FRAME")
    return fields, frames


# (frames a second, ticks): the video lasts as long as the show, ticks / 200 seconds, and its
# frame n is the picture after tick n x 200 / fps rounded up; above 200 a tick shows in more
# than one frame. Every 4th tick, an uneven step, a rate with a remainder, and the highest.
PACES = [(50, 40), (None, 40), (60, 40), (7, 150), (1000, 3), (200, 150)]


def check_paces(renderer, folder, every_tick):
    """Each paced video holds exactly the frames of the video of every tick at its ticks."""
    for fps, ticks in PACES:
        case = f"video at {fps or 'the default'} fps of {ticks} ticks"
        words = [] if fps is None else ["--fps", str(fps)]
        fps = fps or 50
        args = ["--seed", "42", "--size", "123x77", "--frames", str(ticks)] + words
        if not render(renderer, folder, case, args + ["--out", "p.y4m"]):
            continue
        fields, frames = read_y4m(os.path.join(folder, "p.y4m"))
        kept = [-(-n * 200 // fps) for n in range(1, ticks * fps // 200 + 1)]
        if fields[3] != f"F{fps}:1".encode() or len(frames) != len(kept):
            fail(case, f"{fields[3]!r}, {len(frames)} frames, wanted F{fps}:1 and {len(kept)}")
            continue
        moved = [n + 1 for n, tick in enumerate(kept) if frames[n] != every_tick[tick - 1]]
        if moved:
            fail(case, f"frames {moved[:5]} are not the pictures of ticks "
                 f"{[kept[n - 1] for n in moved[:5]]}")
        os.remove(os.path.join(folder, "p.y4m"))


def check_y4m(renderer, folder, video, frames):
    data = open(os.path.join(folder, "v.y4m"), "rb").read()
    header, _, body = data.partition(b"\n")
    fields = header.split()
    if fields[:6] != [b"YUV4MPEG2", b"W123", b"H77", b"F200:1", b"Ip", b"A1:1"] \
            or b"C444" not in fields:
        fail("y4m", f"header {header!r}")
        return
    plane = 123 * 77
    size = len(b"FRAME\n") + 3 * plane
    if len(body) != frames * size:
        fail("y4m", f"{len(body)} bytes of frames, wanted {frames} of {size}")
        return
    for n in (1, 60, frames):
        frame = body[(n - 1) * size:n * size]
        if not frame.startswith(b"FRAME\n"):
            fail("y4m", f"frame {n} does not start with FRAME")
            continue
        if not render(renderer, folder, "y4m", video + ["--frames", str(n), "--out", "f.ppm"]):
            continue
        rgb = read_ppm(os.path.join(folder, "f.ppm"))[2]
        yuv = frame[6:]
        worst = 0
        for i in range(plane):
            r, g, b = rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]
            want = (16 + 0.2568 * r + 0.5041 * g + 0.0979 * b,
                    128 - 0.1482 * r - 0.2910 * g + 0.4392 * b,
                    128 + 0.4392 * r - 0.3678 * g - 0.0714 * b)
            got = (yuv[i], yuv[plane + i], yuv[2 * plane + i])
            worst = max(worst, *(abs(w - v) for w, v in zip(want, got)))
        if worst > 1.5:
            fail("y4m", f"frame {n} is off the BT.601 colours of its picture by {worst:.1f}")
    os.remove(os.path.join(folder, "f.ppm"))


# --- replace: an existing file is only ever replaced by a complete new one -------------------

OLD = b"the old picture\n"


def group_replace(renderer):
    refused = [
        ("bad size", ["--size", "0x5"], "old.ppm"),
        ("bad ending", [], "old.gif"),
        ("video of no frames", ["--frames", "0"], "old.y4m"),
    ]
    if renderer.windows:
        # 32767 x 32767 x 3 bytes do not fit a 32-bit address space; natively it would fit.
        refused.append(("no memory", ["--size", "32767x32767", "--frames", "0"], "old.ppm"))
        # The frame buffer fits, the video's planes of the same size then do not.
        refused.append(("no memory for the video", ["--size", "14000x14000", "--frames", "4"],
                        "old.y4m"))
    elif not renderer.sanitized and not renderer.qemu:
        # (Not under qemu either: the emulator shares the limit, and its own code buffer takes
        # 128 MB of it.) Natively, an address space limit does the same: 192 MB for the frame buffer fit
        # under 320 MB, the planes' 192 MB more do not; under 100 MB neither fits.
        refused.append(("no memory", ["--size", "8000x8000", "--frames", "1"], "old.ppm",
                        100 << 20))
        refused.append(("no memory for the video", ["--size", "8000x8000", "--frames", "4"],
                        "old.y4m", 320 << 20))
        # The frame buffer and the picture's copy for the PNG encoder fit under 450 MB, the
        # encoder's own filtered copy does not: a failure inside the encoder.
        refused.append(("no memory for the PNG", ["--size", "8000x8000", "--frames", "1"],
                        "old.png", 450 << 20))
    # Larger than the PNG encoder takes: refused before anything is drawn.
    refused.append(("PNG too large", ["--size", "8193x8192", "--frames", "0"], "old.png"))
    for name, args, target, *limit in refused:
        folder = fresh_folder("replace")
        open(os.path.join(folder, target), "wb").write(OLD)
        before = None
        if limit:
            before = lambda: resource.setrlimit(resource.RLIMIT_AS, (limit[0], limit[0]))
        status, _, err = renderer.run(args + ["--out", target], folder, before)
        if status != 2 or len(err.splitlines()) != 1 or (
                "memory" in name and b"not enough memory" not in err):
            fail(name, f"exit status {status}, stderr {err!r}")
        if folder_files(folder) != [target] or open(os.path.join(folder, target), "rb").read() != OLD:
            fail(name, f"the old file was touched: {folder_files(folder)}")
        shutil.rmtree(folder)

    # The PNG encoder grows its buffers by realloc and has no way to report a failed growth:
    # it must still end as cleanly, wherever it fails. A call far past the last one shows the
    # stand-in realloc itself harmless.
    failing = os.environ.get("SKYVALE_FAILING_REALLOC")
    if failing and not renderer.windows and not renderer.sanitized:
        for call in (1, 10, 100, 500, 10 ** 9):
            name = f"PNG with realloc call {call} failing"
            folder = fresh_folder("replace")
            open(os.path.join(folder, "old.png"), "wb").write(OLD)
            os.environ.update(LD_PRELOAD=failing, SKYVALE_FAIL_REALLOC_AT=str(call))
            try:
                status, _, err = renderer.run(["--seed", "42", "--size", "320x240", "--frames",
                                               "400", "--out", "old.png"], folder)
            finally:
                del os.environ["LD_PRELOAD"], os.environ["SKYVALE_FAIL_REALLOC_AT"]
            if call == 10 ** 9:
                if status != 0 or open(os.path.join(folder, "old.png"), "rb").read() == OLD:
                    fail(name, f"exit status {status}, stderr {err!r}")
            elif status != 2 or len(err.splitlines()) != 1 or b"not enough memory" not in err:
                fail(name, f"exit status {status}, stderr {err!r}")
            elif open(os.path.join(folder, "old.png"), "rb").read() != OLD:
                fail(name, "the old file was touched")
            if folder_files(folder) != ["old.png"]:
                fail(name, f"left {folder_files(folder)}")
            shutil.rmtree(folder)

    # What can be known at the start fails at the start: a folder in the target's place, and a
    # name longer than the file system takes (255 characters on Windows). The render asked for
    # would take days, so a check left to the final rename shows as a run that does not end.
    longest = 255 if renderer.windows else os.pathconf(".", "PC_NAME_MAX")
    cases = [("target is a folder", "taken.ppm"), ("name too long", "n" * (longest - 3) + ".ppm")]
    for case, target in cases:
        folder = fresh_folder("replace")
        if case == "target is a folder":
            os.mkdir(os.path.join(folder, target))
        try:
            status, _, err = renderer.run(["--size", "1920x1080", "--frames", "2147483647",
                                           "--out", target], folder, timeout=120)
        except subprocess.TimeoutExpired:
            fail(case, "still rendering after 120 s: the target was not checked before the "
                 "first tick")
            continue
        if status != 2 or len(err.splitlines()) != 1 or target[:20].encode() not in err:
            fail(case, f"exit status {status}, stderr {err[:200]!r}")
        expected = [target] if case == "target is a folder" else []
        if folder_files(folder) != expected or (expected and os.listdir(os.path.join(folder, target))):
            fail(case, f"folder holds {[n[:20] for n in folder_files(folder)]}")
        shutil.rmtree(folder)

    # A good render replaces the old file with the whole new picture, for every format.
    for target in ("new.ppm", "new.png", "new.y4m"):
        folder = fresh_folder("replace")
        open(os.path.join(folder, target), "wb").write(OLD)
        args = ["--size", "16x9", "--frames", "20", "--out"]
        if render(renderer, folder, f"replace {target}", args + [target]):
            render(renderer, folder, f"replace {target}", args + ["fresh" + target[3:]])
            new = open(os.path.join(folder, target), "rb").read()
            fresh = open(os.path.join(folder, "fresh" + target[3:]), "rb").read()
            if new != fresh:
                fail(f"replace {target}", f"holds {new[:20]!r}, not the fresh render")
            if folder_files(folder) != sorted([target, "fresh" + target[3:]]):
                fail(f"replace {target}", f"folder holds {folder_files(folder)}")
        shutil.rmtree(folder)

    check_temporary(renderer)
    check_leftovers(renderer)
    check_replaced_mode(renderer)


# Entries beside the target that a later run must leave alone: (name, how to make it). Only
# LEFTOVER, a temporary of ours as a killed run leaves it, goes.
LEFTOVER = ".skyvale-k1ll3d"
NOT_OURS = [
    (".skyvale-abc12", "file"),     # five letters
    (".skyvale-abcdefg", "file"),   # seven
    (".skyvale-ABCDEF", "file"),    # capitals
    ("x.skyvale-abcdef", "file"),   # another prefix
    (".skyvale-f0lder", "folder"),
    (".skyvale-l1nk00", "link"),    # a link to a file of its own
    (".skyvale-tw1ns0", "hard link"),
    (".skyvale-0th3rs", "other user"),
]


def make_entry(folder, name, kind):
    path = os.path.join(folder, name)
    if kind == "folder":
        os.mkdir(path)
    elif kind == "link":
        open(os.path.join(folder, "linked"), "wb").write(OLD)
        os.symlink("linked", path)
    else:
        open(path, "wb").write(OLD)
        if kind == "hard link":
            os.link(path, os.path.join(folder, "twin"))
        elif kind == "other user":
            os.chown(path, 65534, 65534)


def check_leftovers(renderer):
    """A later run into the folder removes the temporary a killed run left, and nothing else:
    not an entry of another name or kind, another user's file, or a live run's temporary."""
    folder = fresh_folder("leftovers")
    not_ours = [(name, kind) for name, kind in NOT_OURS
                if not (renderer.windows and kind in ("link", "hard link", "other user"))
                and not (kind == "other user" and os.geteuid() != 0)]
    for name, kind in not_ours + [(LEFTOVER, "file")]:
        make_entry(folder, name, kind)
    expected = sorted(set(folder_files(folder)) - {LEFTOVER} | {"a.ppm"})
    live = None
    if not renderer.windows:
        # A run that goes on rendering has its own temporary beside old.ppm.
        live = start_endless_render(renderer, folder)
        expected = sorted(expected + ["old.ppm"])
    before = set(folder_files(folder))
    status, _, err = renderer.run(["--size", "4x3", "--frames", "1", "--out", "a.ppm"], folder)
    if live is not None:
        live_temporaries = sorted(before - set(folder_files(folder)) - {LEFTOVER})
        if live_temporaries:
            fail("leftovers", f"the live run's temporary {live_temporaries} was removed")
        live.send_signal(signal.SIGTERM)
        live.communicate(timeout=60)
    if status != 0 or err or folder_files(folder) != expected:
        fail("leftovers", f"exit status {status}, stderr {err!r}, the folder holds "
             f"{folder_files(folder)}, wanted {expected}")
    shutil.rmtree(folder)

    if renderer.windows:
        return
    # A run killed outright leaves its temporary; the next one removes it.
    folder = fresh_folder("leftovers")
    killed = start_endless_render(renderer, folder)
    killed.kill()
    killed.communicate()
    left = folder_files(folder)
    status, _, err = renderer.run(["--size", "4x3", "--frames", "1", "--out", "a.ppm"], folder)
    if len(left) != 2 or status != 0 or folder_files(folder) != ["a.ppm", "old.ppm"]:
        fail("killed run", f"after SIGKILL {left}, then exit status {status}, stderr {err!r}, "
             f"the folder holds {folder_files(folder)}")
    shutil.rmtree(folder)


# (mode of the file replaced, owner and group to give it or None): what the new file keeps.
REPLACED_MODES = [(0o600, None), (0o640, None), (0o444, None), (0o666, None), (0o755, None),
                  (0o4755, None), (0o640, (65534, 65534))]


def check_replaced_mode(renderer):
    """A replaced file keeps its permissions, but not the set-ID bits, and natively as root its
    owner and group."""
    if renderer.windows:
        return
    for mode, owner in REPLACED_MODES:
        if owner and os.geteuid() != 0:
            continue
        case = f"replacing a file of mode {mode:o}" + (f" owned by {owner}" if owner else "")
        folder = fresh_folder("mode")
        target = os.path.join(folder, "a.ppm")
        open(target, "wb").write(OLD)
        if owner:
            os.chown(target, *owner)
        os.chmod(target, mode)
        if render(renderer, folder, case, ["--size", "4x3", "--frames", "1", "--out", "a.ppm"]):
            got = os.stat(target)
            wanted = (mode & 0o777, owner or (os.geteuid(), os.getegid()))
            if (got.st_mode & 0o7777, (got.st_uid, got.st_gid)) != wanted \
                    or open(target, "rb").read() == OLD:
                fail(case, f"mode {got.st_mode & 0o7777:o}, owner {(got.st_uid, got.st_gid)}, "
                     f"wanted {wanted[0]:o} and {wanted[1]}")
        shutil.rmtree(folder)


# The modes a new file gets under a few umasks: the temporary must not keep a private mode.
UMASKS = [0o022, 0o077, 0o000]


def check_temporary(renderer):
    """The temporary is a new file of its own: a link planted where it could be is never
    followed, the picture gets the mode of any new file, and names as long as the system takes
    need no longer name beside them."""
    if renderer.windows:
        return  # the planted link and the umask are the native system's
    # A link planted under the very name the renderer tries first, between its choice of the
    # name and its open, as another user racing for it would (the preloaded PlantLink.c). The
    # open must refuse the link, not follow it, and the render go on under another name. The
    # sanitizers' runtime must come first in the process, so only the plain build takes it.
    planter = os.environ.get("SKYVALE_PLANT_LINK")
    if not renderer.sanitized and not planter:
        fail("planted link", "SKYVALE_PLANT_LINK names no link planter")
    elif planter:
        folder = fresh_folder("temporary")
        victim = os.path.join(folder, "victim")
        open(victim, "wb").write(OLD)
        os.environ.update(LD_PRELOAD=planter, SKYVALE_PLANT_PREFIX=".skyvale-",
                          SKYVALE_PLANT_TARGET=victim)
        try:
            status, _, err = renderer.run(["--size", "4x3", "--frames", "1", "--out", "a.ppm"],
                                          folder)
        finally:
            for name in ("LD_PRELOAD", "SKYVALE_PLANT_PREFIX", "SKYVALE_PLANT_TARGET"):
                del os.environ[name]
        links = [name for name in folder_files(folder)
                 if name.startswith(".skyvale-") and os.path.islink(os.path.join(folder, name))]
        picture = os.path.join(folder, "a.ppm")
        if status != 0 or err or open(victim, "rb").read() != OLD:
            fail("planted link", f"exit status {status}, stderr {err!r}, the link's target holds "
                 f"{open(victim, 'rb').read()[:20]!r}")
        elif len(links) != 1 or os.path.islink(picture) or not os.path.isfile(picture):
            fail("planted link", f"the link was not planted, or a.ppm is not a file of its own: "
                 f"{folder_files(folder)}")
        elif read_ppm(picture)[:2] != (4, 3):
            fail("planted link", f"a.ppm is not the 4x3 picture: {read_ppm(picture)[:2]}")
        shutil.rmtree(folder)

        # A rename that fails at the very end (EXDEV) leaves the old file and no temporary.
        folder = fresh_folder("temporary")
        open(os.path.join(folder, "a.ppm"), "wb").write(OLD)
        os.environ.update(LD_PRELOAD=planter, SKYVALE_FAIL_RENAME="1")
        try:
            status, _, err = renderer.run(["--size", "4x3", "--frames", "1", "--out", "a.ppm"],
                                          folder)
        finally:
            for name in ("LD_PRELOAD", "SKYVALE_FAIL_RENAME"):
                del os.environ[name]
        if status == 0 or err.count(b"\n") != 1 or b"cross-device" not in err.lower() \
                or folder_files(folder) != ["a.ppm"] \
                or open(os.path.join(folder, "a.ppm"), "rb").read() != OLD:
            fail("failed rename", f"exit status {status}, stderr {err!r}, the folder holds "
                 f"{folder_files(folder)}")
        shutil.rmtree(folder)

    for umask in UMASKS:
        folder = fresh_folder("temporary")
        status, _, err = renderer.run(["--size", "4x3", "--frames", "1", "--out", "a.ppm"],
                                      folder, lambda: os.umask(umask))
        mode = os.stat(os.path.join(folder, "a.ppm")).st_mode & 0o777 if status == 0 else None
        if mode != 0o666 & ~umask:
            fail(f"mode under umask {umask:03o}", f"exit status {status}, mode {mode!r}, "
                 f"stderr {err!r}")
        shutil.rmtree(folder)

    # A name of NAME_MAX bytes, and a path of PATH_MAX - 1 (folders made through descriptors,
    # since no single call takes a longer one).
    name_max = os.pathconf(".", "PC_NAME_MAX")
    path_max = os.pathconf(".", "PC_PATH_MAX")
    for case, length in (("longest name", name_max), ("longest path", path_max - 1)):
        folder = fresh_folder("temporary")
        parts = []
        while length - sum(len(p) + 1 for p in parts) > name_max:
            parts.append("d" * min(name_max, length - sum(len(p) + 1 for p in parts) - 6))
        name = "n" * (length - sum(len(p) + 1 for p in parts) - 4) + ".ppm"
        where = os.open(folder, os.O_RDONLY)
        for part in parts:
            os.mkdir(part, dir_fd=where)
            inner = os.open(part, os.O_RDONLY, dir_fd=where)
            os.close(where)
            where = inner
        path = "/".join(parts + [name])
        assert len(path) == length and len(name) <= name_max, (len(path), len(name))
        status, _, err = renderer.run(["--size", "4x3", "--frames", "1", "--out", path], folder)
        if status != 0 or err or sorted(os.listdir(where)) != [name]:
            fail(case, f"exit status {status}, stderr {err[:200]!r}, folder holds "
                 f"{[n[:20] for n in os.listdir(where)]}")
        os.close(where)
        shutil.rmtree(folder)


# --- signals: every signal that ends a render leaves no temporary ----------------------------

# (signal, how the render ends: an exit status, or the negative signal number of its end)
SIGNALS = [(signal.SIGINT, 130), (signal.SIGTERM, 130)] + [
    (number, -number) for number in (
        signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
        signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGIO, signal.SIGPWR,
        signal.SIGSYS, signal.SIGRTMIN, signal.SIGRTMAX)] + [
    # Faults, sent: the sanitizers may report them and end the process their own way.
    (number, None) for number in (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL,
                                  signal.SIGABRT, signal.SIGTRAP)]


def start_endless_render(renderer, folder, before=None):
    """A render that never ends by itself, once its temporary exists beside old.ppm."""
    open(os.path.join(folder, "old.ppm"), "wb").write(OLD)
    entries = folder_files(folder)
    process = subprocess.Popen(
        renderer.command + ["--size", "64x48", "--frames", "2147483647", "--out", "old.ppm"],
        cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        preexec_fn=before, env=renderer.environment())
    deadline = time.monotonic() + 60
    while folder_files(folder) == entries and time.monotonic() < deadline:
        time.sleep(0.01)
    if not renderer.windows:
        # The temporary is made a moment before its writer locks it; until then a later run
        # may take it for a dead run's and clear it, and the writer starts on another name.
        # Wait for the lock, so that the run beside it meets a temporary that is plainly live.
        names = [n for n in folder_files(folder) if n not in entries]
        while names and time.monotonic() < deadline and not locked(os.path.join(folder, names[0])):
            time.sleep(0.01)
    return process


def locked(path):
    """Whether another process holds the lock on the file at PATH."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except FileNotFoundError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def check_signal(renderer, number, wanted):
    name = signal.Signals(number).name if number in signal.valid_signals() else str(number)
    folder = fresh_folder(f"signal-{number}")
    process = start_endless_render(renderer, folder)
    if len(folder_files(folder)) != 2:
        fail(name, f"no temporary beside the old file: {folder_files(folder)}")
    process.send_signal(number)
    try:
        _, err = process.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
        fail(name, "did not end")
    status = process.returncode
    if (wanted is not None and status != wanted) or status == 0:
        fail(name, f"exit status {status}, wanted {wanted}; stderr {err[-200:]!r}")
    if folder_files(folder) != ["old.ppm"] or open(os.path.join(folder, "old.ppm"), "rb").read() != OLD:
        fail(name, f"left {folder_files(folder)}")
    shutil.rmtree(folder)


def check_ignored_hangup(renderer):
    """A signal ignored when the render starts (nohup) stays ignored."""
    folder = fresh_folder("nohup")
    process = start_endless_render(renderer, folder,
                                   lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    process.send_signal(signal.SIGHUP)
    time.sleep(0.5)
    if process.poll() is not None:
        fail("nohup", f"ended by an ignored SIGHUP with status {process.returncode}")
    process.send_signal(signal.SIGTERM)
    process.communicate(timeout=60)
    if folder_files(folder) != ["old.ppm"]:
        fail("nohup", f"left {folder_files(folder)}")
    shutil.rmtree(folder)


def check_failing_writes(renderer):
    """A write past the file size limit, or of the error to a reader that has gone, fails
    like any write: status 2 and no file, never the end by SIGXFSZ or SIGPIPE."""
    folder = fresh_folder("fsize")
    limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))
    status, _, err = renderer.run(["--size", "64x48", "--frames", "50", "--out", "v.y4m"],
                                  folder, limit)
    if status != 2 or len(err.splitlines()) != 1 or b"v.y4m" not in err:
        fail("file size limit", f"exit status {status}, stderr {err!r}")
    if folder_files(folder):
        fail("file size limit", f"left {folder_files(folder)}")

    reader, writer = os.pipe()
    os.close(reader)
    done = subprocess.run(renderer.command + ["--size", "0x1", "--out", "a.ppm"], cwd=folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=writer,
                          timeout=RUN_TIMEOUT)
    os.close(writer)
    if done.returncode != 2:
        fail("error to a closed pipe", f"exit status {done.returncode}")
    if folder_files(folder):
        fail("error to a closed pipe", f"left {folder_files(folder)}")
    shutil.rmtree(folder)


# Renders of about a tenth of a second, each interrupted at a random moment near its end.
NEAR_END = [("old.ppm", ["--size", "320x240", "--frames", "300"]),
            ("old.png", ["--size", "320x240", "--frames", "300"]),
            ("old.y4m", ["--size", "160x120", "--frames", "600"])]
NEAR_END_ROUNDS = int(os.environ.get("SKYVALE_SIGNAL_ROUNDS", "100"))


def interrupt_near_end(renderer, target, args, delay, reference):
    """One round: SIGTERM after delay seconds. Returns how it ended, or None after a failure."""
    folder = fresh_folder("near-end")
    path = os.path.join(folder, target)
    open(path, "wb").write(OLD)
    process = subprocess.Popen(renderer.command + ["--seed", "5"] + args + ["--out", target],
                               cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=renderer.environment())
    time.sleep(delay)
    process.send_signal(signal.SIGTERM)
    err = process.communicate(timeout=60)[1]
    status = process.returncode
    data = open(path, "rb").read()
    written = f"skyvale-render: '{target}' was written in full before the signal came\n".encode()
    case = f"SIGTERM {delay * 1000:.0f} ms into a render to {target}"
    outcome = None
    if folder_files(folder) != [target]:
        fail(case, f"exit status {status}, the folder holds {folder_files(folder)}")
    elif status == 130 and err == b"skyvale-render: interrupted; nothing written\n":
        outcome = "untouched" if data == OLD else None
    elif status == -signal.SIGTERM and not err:
        outcome = "ended before the handler" if data == OLD else None
    elif status == 0 and err in (b"", written):
        outcome = ("written, then the signal" if err else "finished") if data == reference else None
    if outcome is None:
        fail(case, f"exit status {status}, stderr {err!r}, the target holds "
             f"{'the old file' if data == OLD else 'the new file' if data == reference else 'neither'}")
    shutil.rmtree(folder)
    return outcome


def check_signals_near_end(renderer, pool):
    """A signal near the end of a write: status 130 means the old file is there as it was, and
    once the new one is in place the run reports success (saying so when the signal came after
    the rename); never a 130 over a replaced file."""
    jobs = []
    for target, args in NEAR_END:
        folder = fresh_folder("near-end")
        start = time.monotonic()
        for _ in range(3):
            render(renderer, folder, "near end", ["--seed", "5"] + args + ["--out", target])
        duration = (time.monotonic() - start) / 3
        reference = open(os.path.join(folder, target), "rb").read()
        shutil.rmtree(folder)
        # The signal lands from well inside the render to after its end, most of the rounds
        # around the writing of the file and its rename.
        chances = random.Random(target)
        for _ in range(NEAR_END_ROUNDS):
            delay = duration * chances.triangular(0.4, 1.4, 1.0)
            jobs.append((target, pool.submit(interrupt_near_end, renderer, target, args, delay,
                                             reference)))
    return jobs


def emulated_apart(number, wanted):
    """Whether a signal's case is one that qemu's user-mode emulator cannot carry: it keeps the
    host's first real-time signals for itself and hands the program the others shifted by 2, so
    SIGRTMIN sent from here never arrives as the program's SIGRTMIN; and a fault signal sent to
    it (SIGILL, SIGSEGV ...) now and then ends qemu itself with a segmentation fault before the
    program sees it (1 run in 40 here), which says nothing of the program."""
    return number == signal.SIGRTMIN or wanted is None


def group_fault_signals(renderer):
    """SIGRTMIN and the fault signals, sent; a test of their own, as qemu cannot carry them."""
    if renderer.qemu:
        skips.skip("SIGRTMIN and the fault signals: qemu shifts the real-time signals it passes "
                   "on, and a sent fault signal can end qemu itself")
    signals = [(number, wanted) for number, wanted in SIGNALS if emulated_apart(number, wanted)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        for job in [pool.submit(check_signal, renderer, number, wanted)
                    for number, wanted in signals]:
            job.result()


def group_signals(renderer):
    signals = [(number, wanted) for number, wanted in SIGNALS
               if not emulated_apart(number, wanted)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        jobs = [pool.submit(check_signal, renderer, number, wanted) for number, wanted in signals]
        jobs.append(pool.submit(check_ignored_hangup, renderer))
        jobs.append(pool.submit(check_failing_writes, renderer))
        near_end = check_signals_near_end(renderer, pool)
        for job in jobs:
            job.result()
        outcomes = {}
        for target, job in near_end:
            key = (target, job.result())
            outcomes[key] = outcomes.get(key, 0) + 1
        for (target, outcome), count in sorted(outcomes.items(), key=str):
            print(f"near the end of {target}: {count} {outcome or 'FAILED'}", flush=True)


# --- interrupt: the progress bar on a terminal, and an interrupted render ---------------------

def group_interrupt(renderer):
    """A render too long to finish shows its progress on a terminal; an interrupt then stops it
    and leaves the old file as it was. Native only: Wine does not pass a terminal or a signal
    through to a Windows program in the same way."""
    folder = fresh_folder("interrupt")
    open(os.path.join(folder, "old.ppm"), "wb").write(OLD)
    master, slave = pty.openpty()
    process = subprocess.Popen(
        renderer.command + ["--size", "1920x1080", "--frames", "2147483647", "--out", "old.ppm"],
        cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    seen = b""
    deadline = time.monotonic() + 120
    while b"%" not in seen and time.monotonic() < deadline and process.poll() is None:
        ready, _, _ = select.select([master], [], [], 1)
        if ready:
            try:
                seen += os.read(master, 4096)
            except OSError:
                break
    if b"%" not in seen or b"tick" not in seen:
        fail("progress bar", f"none on the terminal: {seen!r}")
    process.send_signal(signal.SIGINT)
    try:
        status = process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        status = process.wait()
        fail("interrupt", "did not stop on SIGINT")
    os.close(master)
    if status != 130:
        fail("interrupt", f"exit status {status}, wanted 130")
    if folder_files(folder) != ["old.ppm"] or open(os.path.join(folder, "old.ppm"), "rb").read() != OLD:
        fail("interrupt", f"the old file was touched: {folder_files(folder)}")
    shutil.rmtree(folder)


# --- streams: pipes, devices and standard output are written in place -----------------------

def check_pipe_target(renderer):
    """A named pipe is written straight into and stays a pipe: no temporary renamed over it
    while its reader waits."""
    folder = fresh_folder("streams")
    args = ["--seed", "42", "--size", "64x48", "--frames", "60"]
    if not render(renderer, folder, "pipe", args + ["--out", "file.y4m"]):
        return
    pipe = os.path.join(folder, "p.y4m")
    os.mkfifo(pipe)
    # Opened without waiting for a writer, and read until the renderer has ended: a renderer
    # that never opens the pipe must not leave the test waiting for ever.
    reader = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
    process = subprocess.Popen(renderer.command + args + ["--out", "p.y4m"], cwd=folder,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=renderer.environment())
    got = bytearray()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        ended = process.poll() is not None
        select.select([reader], [], [], 0.05)
        try:
            chunk = os.read(reader, 1 << 16)
        except BlockingIOError:
            chunk = None
        if chunk:
            got += chunk
        elif ended:
            break
        elif chunk == b"":
            time.sleep(0.01)  # no writer yet
    os.close(reader)
    if process.poll() is None:
        process.kill()
    err = process.communicate()[1]
    status = process.returncode
    if status != 0 or err or bytes(got) != open(os.path.join(folder, "file.y4m"), "rb").read():
        fail("pipe", f"exit status {status}, stderr {err!r}, the reader got {len(got)} bytes, "
             "not the file's")
    if not stat.S_ISFIFO(os.lstat(pipe).st_mode) or folder_files(folder) != ["file.y4m", "p.y4m"]:
        fail("pipe", f"the pipe was replaced, or the folder holds {folder_files(folder)}")
    shutil.rmtree(folder)


def check_device_target(renderer):
    """A character device (the null device, made in the test's folder, since a renderer that
    replaced the system's /dev/null would break the machine) is written into and stays one."""
    if os.geteuid() != 0:
        skips.skip("the device target: only root makes a device node")
    folder = fresh_folder("streams")
    device = os.path.join(folder, "null")
    os.mknod(device, stat.S_IFCHR | 0o666, os.makedev(1, 3))
    status, _, err = renderer.run(["--size", "8x8", "--frames", "5", "--format", "ppm", "--out",
                                   "null"], folder)
    if status != 0 or err or not stat.S_ISCHR(os.lstat(device).st_mode) \
            or folder_files(folder) != ["null"]:
        fail("device", f"exit status {status}, stderr {err!r}, the folder holds "
             f"{folder_files(folder)}, null a device: {stat.S_ISCHR(os.lstat(device).st_mode)}")
    shutil.rmtree(folder)


def check_reader_gone(renderer):
    """A reader that stops reading ends the run at once: one line, status 2."""
    folder = fresh_folder("streams")
    process = subprocess.Popen(
        renderer.command + ["--size", "320x240", "--frames", "2147483647", "--out", "-"],
        cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        env=renderer.environment())
    process.stdout.read(100000)
    process.stdout.close()
    try:
        err = process.stderr.read()
        status = process.wait(timeout=60)
    except subprocess.TimeoutExpired:
        process.kill()
        status, err = process.wait(), b"did not end"
    if status != 2 or len(err.splitlines()) != 1 or b"standard output" not in err \
            or b"reader" not in err:
        fail("reader gone", f"exit status {status}, stderr {err!r}")
    if folder_files(folder):
        fail("reader gone", f"left {folder_files(folder)}")
    shutil.rmtree(folder)


def check_stream_interrupted(renderer):
    """An interrupt cuts a stream part way, and says so."""
    folder = fresh_folder("streams")
    process = subprocess.Popen(
        renderer.command + ["--size", "64x48", "--frames", "2147483647", "--out", "-"],
        cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        env=renderer.environment())
    process.stdout.read(100000)
    process.send_signal(signal.SIGINT)
    process.stdout.read()
    err = process.stderr.read()
    status = process.wait(timeout=60)
    if status != 130 or err != b"skyvale-render: interrupted; the output to standard output " \
                               b"stops part way\n":
        fail("stream interrupted", f"exit status {status}, stderr {err!r}")
    shutil.rmtree(folder)


def check_own_stream_by_name(renderer):
    """A name of the renderer's own standard output (here /proc/self/fd/1, which a temporary
    cannot be made beside; /dev/stdout is the same link one folder up, where a renamed file
    would replace the system's link) is that stream, wherever it is redirected: a file here."""
    folder = fresh_folder("streams")
    args = ["--seed", "3", "--size", "16x9", "--frames", "40"]
    if not render(renderer, folder, "own stream", args + ["--out", "a.ppm"]):
        return
    with open(os.path.join(folder, "out.ppm"), "wb") as out:
        status, _, err = renderer.run(args + ["--format", "ppm", "--out", "/proc/self/fd/1"],
                                      folder, stdout=out)
    if status != 0 or err or open(os.path.join(folder, "out.ppm"), "rb").read() != open(
            os.path.join(folder, "a.ppm"), "rb").read():
        fail("own stream by name", f"exit status {status}, stderr {err!r}, or the redirected "
             "file is not the picture")
    shutil.rmtree(folder)


def group_streams(renderer):
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(check, renderer) for check in (
            check_pipe_target, check_reader_gone, check_stream_interrupted,
            check_own_stream_by_name)]
        for job in jobs:
            job.result()


# --- golden: one pinned render ----------------------------------------------------------------

def read_golden(path):
    rows = {}
    for line in open(path):
        line = line.split("#", 1)[0].split()
        if line:
            name, seed, size, frames, ext, digest = line
            rows[name] = (seed, size, frames, ext, digest)
    return rows


def read_picture(path):
    return read_png(path) if path.endswith(".png") else read_ppm(path)


def write_difference(got_path, reference_path, out_path):
    """Writes a PPM of where two pictures of one size differ: the pixels that are the same
    dimmed to an eighth, the others bright, brighter the more they moved. Returns a line that
    counts them and gives their bounds."""
    width, height, got = read_picture(got_path)
    reference_size = read_picture(reference_path)
    if reference_size[:2] != (width, height):
        return f"the reference is {reference_size[0]}x{reference_size[1]}"
    reference = reference_size[2]
    out = bytearray(len(got))
    moved = 0
    left, right, top, bottom = width, -1, height, -1
    for i in range(0, len(got), 3):
        if got[i:i + 3] == reference[i:i + 3]:
            out[i:i + 3] = bytes(v // 8 for v in got[i:i + 3])
            continue
        out[i:i + 3] = bytes(min(255, 128 + 2 * abs(a - b))
                             for a, b in zip(got[i:i + 3], reference[i:i + 3]))
        moved += 1
        x, y = (i // 3) % width, (i // 3) // width
        left, right, top, bottom = min(left, x), max(right, x), min(top, y), max(bottom, y)
    with open(out_path, "wb") as f:
        f.write(ppm_header(width, height) + bytes(out))
    if moved == 0:
        return "no pixel differs from the reference's"
    return (f"{moved} pixel(s) differ from the reference's, within columns {left} to {right} "
            f"and rows {top} to {bottom}")


def group_golden(renderer, table, name, reference=None):
    seed, size, frames, ext, digest = read_golden(table)[name]
    folder = fresh_folder(f"golden-{name}")
    args = ["--seed", seed, "--size", size, "--frames", frames, "--out"]
    if not render(renderer, folder, name, args + ["g." + ext]):
        return
    got_path = os.path.join(folder, "g." + ext)
    got = hashlib.sha256(open(got_path, "rb").read()).hexdigest()
    if got == digest:
        shutil.rmtree(folder)
        return
    # Kept to look at: what the render gave and, when there is a reference, where it moved.
    what = [f"kept in {folder}"]
    if reference is not None:
        reference_path = os.path.join(folder, "reference." + ext)
        if render(reference, folder, f"{name} reference", args + ["reference." + ext]):
            pinned = hashlib.sha256(open(reference_path, "rb").read()).hexdigest() == digest
            what.append("the reference gives the pinned hash" if pinned else
                        "the reference does not give the pinned hash either")
            what.append(write_difference(got_path, reference_path,
                                         os.path.join(folder, "difference.ppm")))
    fail(name, f"seed {seed} size {size} frames {frames}: sha256 {got}, pinned {digest}; "
         + "; ".join(what))


GROUPS = {"cli": group_cli, "files": group_files, "replace": group_replace,
          "interrupt": group_interrupt, "signals": group_signals,
          "fault-signals": group_fault_signals, "streams": group_streams,
          "device-target": check_device_target}


def main(argv):
    emulator = None
    if len(argv) > 2 and argv[1] == "--emulator":
        emulator = argv[2]
        argv = argv[:1] + argv[3:]
    windows = len(argv) > 1 and argv[1] == "--windows"
    if windows:
        argv = argv[:1] + argv[2:]
    sanitized = len(argv) > 1 and argv[1] == "--sanitized"
    if sanitized:
        argv = argv[:1] + argv[2:]
    reference = None
    if len(argv) > 2 and argv[1] == "--reference":
        reference = Renderer(argv[2], emulator, windows, sanitized)
        argv = argv[:1] + argv[3:]
    renderer = Renderer(argv[1], emulator, windows, sanitized)
    group = argv[2]
    if group == "golden":
        group_golden(renderer, argv[3], argv[4], reference)
    else:
        GROUPS[group](renderer)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
