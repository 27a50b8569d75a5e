#!/usr/bin/env python3
"""Settings of the tests' shared Wine prefix (scripts/wine-run's) for the shell tests.

    prepare_prefix.py

The shell tests' own helper programs are left unmanaged, because with no window manager on the
test display Wine waits two seconds for one at every managed window's destruction; the saver
itself keeps Wine's defaults. The dialogs' Japanese faces are drawn as a Japanese Windows
draws them.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared import wine  # noqa: E402


def main():
    if len(sys.argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    env = wine.environment()
    failed = []
    for program in ("skyvale-shell-tests.exe", "skyvale-probe.exe"):
        key = "HKCU\\Software\\Wine\\AppDefaults\\%s\\X11 Driver" % program
        if wine.run(env, ["wine", "reg", "add", key, "/v", "Managed", "/d", "N", "/f"])[0] != 0:
            failed.append(key)
    if not wine.map_japanese_faces(env):
        failed.append("the Japanese faces")
    for what in failed:
        print(f"prepare_prefix: could not set {what}", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
