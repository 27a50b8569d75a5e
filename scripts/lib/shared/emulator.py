"""The programs of a build, run as that build runs them.

A native build's programs run as they are. A cross build's run through its emulator, given by
CMake's CMAKE_CROSSCOMPILING_EMULATOR as one or more words (scripts/wine-run for the Windows
build, "qemu-aarch64 -L /usr/aarch64-linux-gnu" for the ARM one). The tests get those words in
$SKYVALE_EMULATOR, joined by blanks.

Under qemu's user-mode emulator the environment reaches the emulated program as it is, except
LD_PRELOAD: the host's loader would try it on qemu itself, so the emulator is told to set it for
the program instead.
"""

import os
import shlex


class Emulator:
    """words: the emulator's command words, empty for a native build."""

    def __init__(self, words=None):
        if words is None:
            words = os.environ.get("SKYVALE_EMULATOR", "")
        self.words = shlex.split(words) if isinstance(words, str) else list(words)

    @property
    def qemu(self):
        return bool(self.words) and os.path.basename(self.words[0]).startswith("qemu-")

    def command(self, program, *args):
        """The command line that runs program with args."""
        return [*self.words, os.path.abspath(program), *args]

    def environment(self, env):
        """env, made fit to run an emulated program: a library to preload is handed to qemu."""
        env = dict(env)
        preload = env.pop("LD_PRELOAD", None) if self.qemu else None
        if preload is not None:
            env["QEMU_SET_ENV"] = f"LD_PRELOAD={preload}"
        return env
