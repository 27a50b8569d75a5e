"""A private X server for one test or one measurement.

Xvfb picks a free display number itself (-displayfd) and writes it to a pipe once it listens.
It goes by the lock files, so the stale sockets that a killed server leaves behind in
/tmp/.X11-unix cannot use up the numbers, and runs side by side never race for one.
"""

import os
import subprocess


class XvfbError(RuntimeError):
    """The server did not start."""


class Xvfb:
    """An Xvfb server of its own, ended by stop() or at the end of a with block.

    screen is Xvfb's WIDTHxHEIGHTxDEPTH, extra more arguments for it; as_user a uid that the
    server runs as (through setpriv; the caller must be root); log a path for its output, which
    is dropped otherwise. display is ":N", env os.environ with DISPLAY set to it.
    """

    def __init__(self, screen="1024x768x24", extra=(), as_user=None, log=None):
        user = ([] if as_user is None else
                ["setpriv", f"--reuid={as_user}", f"--regid={as_user}", "--clear-groups"])
        read_end, write_end = os.pipe()
        out = open(log, "wb") if log else subprocess.DEVNULL
        try:
            # A session of its own: a signal meant for the caller's terminal does not end the
            # server under a test that is still cleaning up.
            self.process = subprocess.Popen(
                [*user, "Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                 "-noreset", "-nolisten", "tcp", *extra],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                start_new_session=True)
        finally:
            os.close(write_end)
            if log:
                out.close()
        # The pipe reaches its end without a number when the server exits first.
        with os.fdopen(read_end, "rb") as pipe:
            number = pipe.readline().strip()
        if not number.isdigit():
            self.stop()
            raise XvfbError("Xvfb did not start" + (f" (see {log})" if log else ""))
        self.display = ":" + number.decode()
        self.env = dict(os.environ, DISPLAY=self.display)
        # A window of the caller's display means nothing on this one.
        self.env.pop("XSCREENSAVER_WINDOW", None)

    def stop(self):
        """Ends the server. Asked to end, it removes its socket and lock file; killed, it
        leaves both, so it is killed only when it does not end in time."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=30)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.stop()
