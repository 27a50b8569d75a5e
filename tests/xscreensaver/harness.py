"""A private X server, the xscreensaver daemon on it, and ways to watch what runs there.

Every session has its own Xvfb (on a free display number that the server picks), its own HOME
owned by the unprivileged user the daemon runs as, and a ~/.xscreensaver written afresh. The
daemon refuses to start displays as root, so when the tests run as root, it and every command
that talks to it run as uid 65534 with a cleared environment. Whatever a session starts is ended when it closes,
also when a test fails: the server is ours alone, so every process on it is ours.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared.xvfb import Xvfb, XvfbError  # noqa: E402

NOBODY = 65534
SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin"

# What ~/.xscreensaver holds besides the programs: no fading, splash, locking or power saving,
# never blanking on its own (the tests activate it), one program for the whole run.
SETTINGS = """\
timeout:	8:00:00
cycle:		0:00:00
lock:		False
lockTimeout:	0:00:00
dpmsEnabled:	False
dpmsQuickOff:	False
fade:		False
unfade:		False
splash:		False
mode:		one
selected:	0
"""

# The daemon's own X error reports, and the error names a display's Xlib prints on stderr,
# which the daemon collects in the same log.
X_ERROR = re.compile(r"(?i)X error|BadWindow|BadDrawable|BadMatch|BadAccess|BadValue|BadAlloc|"
                     r"BadShmSeg|BadGC|BadPixmap|BadIDChoice|XIO")


class Failure(Exception):
    pass


def wait_for(what, probe, timeout, interval=0.05):
    """Polls probe() until it gives something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("not a binary 8-bit PPM: %r" % data[:20])
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise Failure("a short PPM: %d of %d bytes" % (len(pixels), width * height * 3))
    return width, height, pixels


def crop(picture, x, y, width, height):
    full_width, full_height, pixels = picture
    if x + width > full_width or y + height > full_height:
        raise Failure("%dx%d+%d+%d is not inside %dx%d" %
                      (width, height, x, y, full_width, full_height))
    rows = [pixels[((y + row) * full_width + x) * 3:((y + row) * full_width + x + width) * 3]
            for row in range(height)]
    return width, height, b"".join(rows)


def lit_pixels(picture):
    _, _, pixels = picture
    # A pixel is dark when all three of its bytes are zero: count the others.
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i] | pixels[i + 1] | pixels[i + 2])


def process_state(pid):
    """The state letter of a process, or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None


def process_alive(pid):
    return process_state(pid) not in (None, "Z", "X")


def process_environment(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as environ:
            raw = environ.read()
    except OSError:
        return {}
    pairs = (item.split(b"=", 1) for item in raw.split(b"\0") if b"=" in item)
    return {name.decode(errors="replace"): value.decode(errors="replace") for name, value in pairs}


def process_arguments(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
            return [word.decode(errors="replace") for word in cmdline.read().split(b"\0")[:-1]]
    except OSError:
        return []


class Session:
    """One private X server, and the daemon on it once start_daemon() is called."""

    def __init__(self, build_dir, screen=(1024, 768), depth=24):
        self.build_dir = build_dir
        self.started = []
        self.folder = tempfile.mkdtemp(prefix="skyvale-xss-")
        # The unprivileged user must reach the HOME and the installed program inside.
        os.chmod(self.folder, 0o755)
        self.home = os.path.join(self.folder, "home")
        os.mkdir(self.home, 0o700)
        self.as_root = os.geteuid() == 0
        if self.as_root:
            os.chown(self.home, NOBODY, NOBODY)
        self.log = os.path.join(self.home, "daemon.log")
        self.prefix = None
        self.bin = None
        self.daemon = None
        self.display = None
        try:
            self._start_server(screen, depth)
        except BaseException:
            self.close()
            raise

    # The X server

    def _start_server(self, screen, depth):
        try:
            self.server = Xvfb("%dx%dx%d" % (screen[0], screen[1], depth),
                               log=os.path.join(self.folder, "xvfb.log"))
        except XvfbError as error:
            raise Failure(str(error))
        self.display = self.server.display

    def environment(self, **extra):
        env = {"HOME": self.home, "DISPLAY": self.display, "PATH": self.path(),
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

    def path(self):
        return self.bin + ":" + SYSTEM_PATH if self.bin else SYSTEM_PATH

    def unprivileged(self, command, **extra):
        """The command line that runs command as the daemon's user with a cleared environment."""
        words = ["%s=%s" % item for item in self.environment(**extra).items()]
        if self.as_root:
            return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups",
                    "env", "-i"] + words + list(command)
        return ["env", "-i"] + words + list(command)

    def start(self, command, **options):
        """Starts a process that the session ends when it closes."""
        options.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(command, start_new_session=True, **options)
        self.started.append(process)
        return process

    def run(self, command, timeout=30, check=True, env=None):
        result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                                env=env or dict(os.environ, DISPLAY=self.display))
        if check and result.returncode != 0:
            raise Failure("%s failed with status %d: %s" %
                          (" ".join(command), result.returncode, result.stderr.strip()))
        return result

    def screenshot(self, window="root"):
        # ImageMagick's own depth is 16 bits a channel: ask for the screen's 8.
        result = subprocess.run(["import", "-display", self.display, "-window", str(window),
                                 "-depth", "8", "ppm:-"], capture_output=True, timeout=60)
        if result.returncode != 0:
            raise Failure("import failed: %s" % result.stderr.decode(errors="replace").strip())
        return read_ppm(result.stdout)

    def window_geometry(self, window):
        """(width, height, x, y, mapped) of a window, x and y on the screen; None if it is gone."""
        result = self.run(["xwininfo", "-id", str(window)], check=False)
        if result.returncode != 0:
            return None
        fields = dict(re.findall(r"^\s*([A-Za-z -]+):\s+(.+)$", result.stdout, re.M))
        return (int(fields["Width"]), int(fields["Height"]), int(fields["Absolute upper-left X"]),
                int(fields["Absolute upper-left Y"]), fields["Map State"] == "IsViewable")

    def window_area(self, window):
        """(x, y, width, height) of a window on the screen."""
        geometry = self.window_geometry(window)
        if geometry is None:
            raise Failure("window 0x%x is gone" % window)
        width, height, x, y, _ = geometry
        return x, y, width, height

    def top_windows(self):
        """The ids of the root window's children that are mapped."""
        result = self.run(["xwininfo", "-root", "-children"])
        ids = [int(word, 16) for word in re.findall(r"^\s+(0x[0-9a-f]+) ", result.stdout, re.M)]
        return [wid for wid in ids if (self.window_geometry(wid) or (0, 0, 0, 0, False))[4]]

    def screen_size(self):
        result = self.run(["xdpyinfo"])
        width, height = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", result.stdout).groups()
        return int(width), int(height)

    # The program under test

    def place_program(self):
        """Copies the built program where the unprivileged user finds it on $PATH: the build
        folder itself may be out of that user's reach."""
        self.bin = os.path.join(self.folder, "bin")
        os.mkdir(self.bin, 0o755)
        program = os.path.join(self.bin, "skyvale")
        shutil.copy(os.path.join(self.build_dir, "skyvale"), program)
        os.chmod(program, 0o755)
        return program

    def install(self):
        """Installs the build into the session's folder, the layout the daemon's tools expect,
        and puts the installed program on $PATH."""
        self.prefix = os.path.join(self.folder, "prefix")
        self.run(["cmake", "--install", self.build_dir, "--prefix", self.prefix], timeout=120)
        for folder, _, _ in os.walk(self.prefix):
            os.chmod(folder, 0o755)
        self.bin = os.path.join(self.prefix, "libexec", "xscreensaver")
        program = os.path.join(self.bin, "skyvale")
        if not os.access(program, os.X_OK):
            raise Failure("the install has no %s" % program)
        return program

    def processes(self, name=None):
        """Live processes on this display (of the given program name), as a list of pids."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            pid = int(entry)
            if name is not None:
                try:
                    with open("/proc/%d/comm" % pid) as comm:
                        if comm.read().strip() != name:
                            continue
                except OSError:
                    continue
            if pid != os.getpid() and process_alive(pid) and self.owns(pid):
                found.append(pid)
        return sorted(found)

    def programs(self):
        """Live processes of the program under test on this display."""
        return self.processes("skyvale")

    def owns(self, pid):
        display = process_environment(pid).get("DISPLAY", "")
        return re.fullmatch(re.escape(self.display) + r"(\.\d+)?", display) is not None

    # The daemon

    def write_settings(self, programs):
        """A fresh ~/.xscreensaver whose programs list holds the given command lines."""
        lines = "".join("\t\t%s\t\\n\\\n" % line for line in programs)
        path = os.path.join(self.home, ".xscreensaver")
        with open(path, "w") as settings:
            settings.write(SETTINGS + "programs:\t\\\n" + lines + "\n")
        if self.as_root:
            os.chown(path, NOBODY, NOBODY)

    def start_daemon(self, programs):
        """Starts the daemon on a fresh ~/.xscreensaver that lists programs; with programs None,
        on whatever ~/.xscreensaver there is, or none."""
        if programs is not None:
            self.write_settings(programs)
        # The daemon's own output goes to the log too; what it prints before it opens the log
        # lands beside it.
        out = open(os.path.join(self.folder, "daemon.out"), "wb")
        self.daemon = self.start(self.unprivileged(["xscreensaver", "--no-splash", "--log",
                                                    self.log]),
                                 stdout=out, stderr=subprocess.STDOUT)
        out.close()
        wait_for("the daemon to answer", lambda: self.command("-time", check=False) == 0 or
                 self._daemon_died(), 30, interval=0.2)

    def _daemon_died(self):
        if self.daemon.poll() is not None:
            raise Failure("the daemon ended with status %s:\n%s" %
                          (self.daemon.returncode, self.daemon_log()))
        return False

    def command(self, *words, check=True):
        result = subprocess.run(self.unprivileged(["xscreensaver-command"] + list(words)),
                                capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise Failure("xscreensaver-command %s failed with status %d: %s" %
                          (" ".join(words), result.returncode, result.stderr.strip()))
        return result.returncode

    def daemon_log(self):
        try:
            with open(self.log, errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def launched_windows(self):
        """{pid: window} of every display the daemon says it started, from its log."""
        return {int(pid): int(window, 16) for pid, window in
                re.findall(r'forked "[^"]*" in pid (\d+) on window (0x[0-9a-fA-F]+)',
                           self.daemon_log())}

    def x_errors(self):
        return [line for line in self.daemon_log().splitlines() if X_ERROR.search(line)]

    # Ending

    def close(self):
        if self.daemon is not None and self.daemon.poll() is None:
            try:
                self.command("-exit", check=False)
                self.daemon.wait(timeout=5)
            except (subprocess.TimeoutExpired, OSError):
                pass
        for process in reversed(self.started):
            for stream in (process.stdout, process.stderr):
                if stream:
                    stream.close()
            if process.poll() is None:
                # Its own session holds whatever it started that did not start a session of its
                # own.
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait(timeout=30)
        if self.display:
            # Whatever is left on our private display (a display started by the daemon in a
            # session of its own) is ours as well.
            for pid in self.processes():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            self.server.stop()
        if os.environ.get("SKYVALE_KEEP_TEST_FOLDER"):
            print("kept", self.folder)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)
