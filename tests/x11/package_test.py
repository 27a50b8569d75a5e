#!/usr/bin/env python3
"""The install layout and the Debian package of the Linux display.

    package_test.py CMAKE CPACK BUILD-FOLDER SKYVALE

Installs the build's x11 component into a fresh folder and builds the Debian package with
CPack, then checks the installed files, the package's file list and metadata (dpkg-deb -c and
-I), and that the settings file for the daemon is well-formed and offers only options that
skyvale takes.
"""

import os
import subprocess
import sys
import tempfile
import xml.dom.minidom

failures = []

INSTALLED = {
    "libexec/xscreensaver/skyvale": 0o755,
    "share/xscreensaver/config/skyvale.xml": 0o644,
    "share/man/man6/skyvale.6x": 0o644,
}


def fail(message):
    failures.append(message)
    print(f"FAIL {message}", flush=True)


def check_install(cmake, build, folder):
    prefix = os.path.join(folder, "prefix")
    subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", "x11"],
                   check=True, stdout=subprocess.DEVNULL)
    found = {}
    for root, _, files in os.walk(prefix):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, prefix)] = os.stat(path).st_mode & 0o777
    if found != INSTALLED:
        fail(f"cmake --install gave {found}")
    return prefix


def check_package(cpack, build, folder):
    out = os.path.join(folder, "package")
    subprocess.run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                   check=True, stdout=subprocess.DEVNULL)
    debs = [name for name in os.listdir(out) if name.endswith(".deb")]
    if len(debs) != 1:
        fail(f"CPack made {debs}")
        return
    deb = os.path.join(out, debs[0])
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                             text=True).stdout
    files = {}
    for line in listing.splitlines():
        fields = line.split()
        if not fields[0].startswith("d"):
            files[fields[-1]] = fields[0]
    expected = {"./usr/" + path: "-rwxr-xr-x" if mode == 0o755 else "-rw-r--r--"
                for path, mode in INSTALLED.items()}
    if files != expected:
        fail(f"dpkg-deb -c lists {files}")
    fields = {}
    for line in subprocess.run(["dpkg-deb", "-f", deb], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        if ":" in line and not line.startswith(" "):
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    info = subprocess.run(["dpkg-deb", "-I", deb], check=True, capture_output=True,
                          text=True).stdout
    wanted = {"Package": "skyvale", "Section": "x11", "Recommends": "xscreensaver"}
    for key, value in wanted.items():
        if fields.get(key) != value:
            fail(f"{key} is {fields.get(key)!r}, not {value!r}")
    for library in ("libc6", "libx11-6", "libxext6"):
        if library not in fields.get("Depends", ""):
            fail(f"Depends {fields.get('Depends')!r} lacks {library}")
    if "Description: fireworks display" not in info or "Skyvale draws" not in info:
        fail("dpkg-deb -I shows no description")


def check_settings(prefix, skyvale):
    """Every argument the settings dialog can build must be one that skyvale accepts: with no
    display to open, a good command line fails on the display, a bad one on the option."""
    document = xml.dom.minidom.parse(
        os.path.join(prefix, "share/xscreensaver/config/skyvale.xml"))
    root = document.documentElement
    if root.tagName != "screensaver" or root.getAttribute("name") != "skyvale":
        fail("the settings file is not the screensaver skyvale's")
    commands = [node.getAttribute("arg").split() for node in root.getElementsByTagName("command")]
    for number in root.getElementsByTagName("number"):
        for value in ("low", "high", "default"):
            commands.append(number.getAttribute("arg").replace(
                "%", number.getAttribute(value)).split())
    for boolean in root.getElementsByTagName("boolean"):
        for attribute in ("arg-set", "arg-unset"):
            if boolean.getAttribute(attribute):
                commands.append(boolean.getAttribute(attribute).split())
    if not root.getElementsByTagName("_description"):
        fail("the settings file has no description")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": ":65000"}
    for args in commands:
        done = subprocess.run([skyvale, *args], env=env, capture_output=True, text=True)
        if done.returncode != 1 or "cannot open the X display" not in done.stderr:
            fail(f"skyvale {' '.join(args)}: {done.stderr.splitlines()[:1]}")


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    cmake, cpack, build, skyvale = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="x11-package.") as folder:
        prefix = check_install(cmake, build, folder)
        check_package(cpack, build, folder)
        check_settings(prefix, skyvale)
    if failures:
        print(f"{len(failures)} failure(s)", flush=True)
        return 1
    print("package: all passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
