"""A private headless sway for one test or one measurement.

sway refuses to run as root, so a root caller runs it as the unprivileged user nobody (through
setpriv) with a runtime folder of mode 0700 that belongs to that user; root's own clients
reach its socket all the same. The headless backend draws with pixman into outputs of the
sizes, places and scales that the caller gives, and has no input devices of its own: a
preloaded library (tests/wayland/HeadlessPointer.c) gives it a pointer, and wtype a keyboard.
"""

import glob
import os
import shutil
import subprocess
import tempfile
import time

NOBODY = 65534


class SwayError(RuntimeError):
    """The compositor did not start."""


class Sway:
    """A headless sway of its own, ended by stop() or at the end of a with block.

    outputs is a list of (width, height, x, y, scale), one headless output each, named
    HEADLESS-1, HEADLESS-2, ... in order; pointer the path of the pointer library to preload,
    or None; log a path for the compositor's output; arguments more words for sway. env is os.environ with WAYLAND_DISPLAY,
    XDG_RUNTIME_DIR and SWAYSOCK set for clients of this compositor.
    """

    def __init__(self, outputs, pointer=None, log=None, extra_config="", arguments=()):
        self.folder = tempfile.mkdtemp(prefix="skyvale-sway-")
        as_nobody = os.geteuid() == 0
        if as_nobody:
            os.chown(self.folder, NOBODY, NOBODY)
        os.chmod(self.folder, 0o700)
        lines = ["default_border none", "focus_follows_mouse no", extra_config]
        for number, (width, height, x, y, scale) in enumerate(outputs, 1):
            lines.append(f"output HEADLESS-{number} mode {width}x{height} position {x} {y} "
                         f"scale {scale}")
        config = os.path.join(self.folder, "config")
        with open(config, "w") as file:
            file.write("\n".join(lines) + "\n")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, WLR_BACKENDS="headless",
                   WLR_HEADLESS_OUTPUTS=str(len(outputs)), WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1", HOME=self.folder)
        for name in ("WAYLAND_DISPLAY", "DISPLAY", "SWAYSOCK", "LD_PRELOAD"):
            env.pop(name, None)
        if pointer is not None:
            preloaded = os.path.join(self.folder, "headless-pointer.so")
            shutil.copy(pointer, preloaded)
            env["LD_PRELOAD"] = preloaded
        if as_nobody:
            for path in (config, *glob.glob(os.path.join(self.folder, "*"))):
                os.chown(path, NOBODY, NOBODY)
        user = (["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
                if as_nobody else [])
        out = open(log, "wb") if log else subprocess.DEVNULL
        try:
            self.process = subprocess.Popen([*user, "sway", "--config", config, *arguments], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                            start_new_session=True)
        finally:
            if log:
                out.close()
        self.env = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.process.poll() is None:
            sockets = glob.glob(os.path.join(self.folder, "wayland-*[0-9]"))
            ipc = glob.glob(os.path.join(self.folder, "sway-ipc.*.sock"))
            if sockets and ipc:
                self.env = dict(os.environ, XDG_RUNTIME_DIR=self.folder,
                                WAYLAND_DISPLAY=os.path.basename(sockets[0]), SWAYSOCK=ipc[0])
                self.env.pop("DISPLAY", None)
                if self.ready():
                    break
                self.env = None
            time.sleep(0.05)
        if self.env is None:
            self.stop()
            raise SwayError("sway did not start" + (f" (see {log})" if log else ""))

    def ready(self):
        """True once the compositor answers on its control socket with its outputs."""
        result = subprocess.run(["swaymsg", "-t", "get_outputs", "-r"], env=self.env,
                                capture_output=True, text=True)
        return result.returncode == 0 and "HEADLESS-1" in result.stdout

    def message(self, *words):
        """One swaymsg command; its output, or SwayError when it failed."""
        result = subprocess.run(["swaymsg", *words], env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            raise SwayError(f"swaymsg {' '.join(words)}: {result.stdout}{result.stderr}")
        return result.stdout

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.stop()
