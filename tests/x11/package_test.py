#!/usr/bin/env python3
"""The install layout and the Debian package of the Linux display.

    package_test.py CMAKE CPACK BUILD-FOLDER SKYVALE [SKYVALE-WAYLAND]

Installs the build's x11 component into a fresh folder and builds the Debian package with
CPack, then checks the installed files, the package's file list and metadata (dpkg-deb -c and
-I), that lintian finds nothing wrong with the package, that the maintainer setting refuses
what the package tools would refuse, and that the settings file for the daemon is well-formed
and offers only options that skyvale takes. With SKYVALE-WAYLAND, the build's Wayland client
and its manual page are in the package too, with the libraries it links among its dependencies.
"""

import os
import subprocess
import sys
import tempfile
import xml.dom.minidom

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared.emulator import Emulator  # noqa: E402

failures = []

INSTALLED = {
    "libexec/xscreensaver/skyvale": 0o755,
    "share/xscreensaver/config/skyvale.xml": 0o644,
    "share/man/man6/skyvale.6x.gz": 0o644,
    "bin/skyvale-add-to-xscreensaver": 0o755,
    "share/man/man1/skyvale-add-to-xscreensaver.1.gz": 0o644,
    "share/doc/skyvale/changelog.gz": 0o644,
    "share/doc/skyvale/copyright": 0o644,
    "share/doc/skyvale/README.Debian": 0o644,
}

# What the renderer adds, in a tree that has it.
INSTALLED_RENDER = {
    "bin/skyvale-render": 0o755,
    "share/man/man1/skyvale-render.1.gz": 0o644,
}
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# What the Wayland client adds where it is built.
INSTALLED_WAYLAND = {
    "bin/skyvale-wayland": 0o755,
    "share/man/man1/skyvale-wayland.1.gz": 0o644,
}

# Besides every error and warning, the hints of lintian's informational level that the package
# has been rid of: a program built without the hardening flags, or shipped with the compiler's
# notes, brings them back.
LINTIAN_REFUSED_HINTS = {"hardening-no-bindnow", "hardening-no-fortify-functions",
                         "hardening-no-relro", "hardening-no-pie", "binary-has-unneeded-section"}

# (maintainer setting, accepted): the package tools take one name and one address at a dotted
# host that is not a local one.
MAINTAINERS = [
    ("Skyvale developers <skyvale@skyvale.example.org>", True),
    ("Jane Doe <jane@mail.example.org>", True),
    ("Skyvale developers <skyvale@localhost>", False),
    ("Jane <jane@host>", False),
    ("Jane <jane@box.localdomain>", False),
    ("jane@example.org", False),
    ("<jane@example.org>", False),
    ("Jane <jane@example.org>, Joe <joe@example.org>", False),
    ("", False),
]


def fail(message):
    failures.append(message)
    print(f"FAIL {message}", flush=True)


def check_install(cmake, build, folder, installed):
    prefix = os.path.join(folder, "prefix")
    subprocess.run([cmake, "--install", build, "--prefix", prefix, "--component", "x11"],
                   check=True, stdout=subprocess.DEVNULL)
    found = {}
    for root, _, files in os.walk(prefix):
        for name in files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, prefix)] = os.stat(path).st_mode & 0o777
    if found != installed:
        fail(f"cmake --install gave {found}")
    readme = os.path.join(prefix, "share/doc/skyvale/README.Debian")
    if os.path.exists(readme):
        with open(readme, encoding="utf-8") as file:
            if "skyvale-add-to-xscreensaver" not in file.read():
                fail("README.Debian does not say how to add Skyvale to the daemon's list")
    return prefix


def check_stack_protector(programs):
    """Debian builds with -fstack-protector-strong, and lintian no longer looks for it: a
    program built with it calls the guard's failure handler."""
    for program in programs:
        symbols = subprocess.run(["readelf", "--dyn-syms", "--wide", program], check=True,
                                 capture_output=True, text=True).stdout
        if "__stack_chk_fail" not in symbols:
            fail(f"{os.path.basename(program)} is built without a stack protector")


# The Debian architecture of a program, by the machine its ELF header names.
ARCHITECTURES = {"Advanced Micro Devices X86-64": "amd64", "AArch64": "arm64",
                 "Intel 80386": "i386", "ARM": "armhf"}


def architecture_of(program):
    header = subprocess.run(["readelf", "--file-header", program], check=True,
                            capture_output=True, text=True).stdout
    machine = next((line.split(":", 1)[1].strip() for line in header.splitlines()
                    if line.strip().startswith("Machine:")), "")
    return ARCHITECTURES.get(machine, f"unknown ({machine})")


def check_package(cpack, build, folder, skyvale, installed, libraries):
    out = os.path.join(folder, "package")
    subprocess.run([cpack, "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                   check=True, stdout=subprocess.DEVNULL)
    debs = [name for name in os.listdir(out) if name.endswith(".deb")]
    if len(debs) != 1:
        fail(f"CPack made {debs}")
        return
    if not debs[0].endswith(f"_{architecture_of(skyvale)}.deb"):
        fail(f"the package is named {debs[0]}, not for its programs' architecture")
    deb = os.path.join(out, debs[0])
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                             text=True).stdout
    files = {}
    for line in listing.splitlines():
        fields = line.split()
        if not fields[0].startswith("d"):
            files[fields[-1]] = fields[0]
    expected = {"./usr/" + path: "-rwxr-xr-x" if mode == 0o755 else "-rw-r--r--"
                for path, mode in installed.items()}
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
    wanted = {"Package": "skyvale", "Section": "x11", "Recommends": "xscreensaver",
              "Architecture": architecture_of(skyvale)}
    for key, value in wanted.items():
        if fields.get(key) != value:
            fail(f"{key} is {fields.get(key)!r}, not {value!r}")
    for library in libraries:
        if library not in fields.get("Depends", ""):
            fail(f"Depends {fields.get('Depends')!r} lacks {library}")
    if "Description: fireworks display" not in info or "Skyvale draws" not in info:
        fail("dpkg-deb -I shows no description")
    return deb


def check_lintian(deb):
    result = subprocess.run(["lintian", "-I", "-E", "--pedantic", "--no-cfg", "--fail-on", "none",
                             deb], capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"lintian could not check the package ({result.returncode}): {result.stderr}")
        return
    hints = result.stdout.splitlines()
    refused = [line for line in hints if line[:2] in ("E:", "W:") or
               (line.split() + ["", ""])[2] in LINTIAN_REFUSED_HINTS]
    for line in refused:
        fail(f"lintian: {line}")
    for line in hints:
        if line not in refused:
            print(f"note lintian: {line}", flush=True)


def check_maintainer_setting(cmake, source):
    module = os.path.join(source, "cmake", "PackageMaintainer.cmake")
    for value, accepted in MAINTAINERS:
        done = subprocess.run([cmake, f"-DkPackageMaintainer={value}", "-P", module],
                              capture_output=True, text=True)
        if (done.returncode == 0) != accepted:
            fail(f"kPackageMaintainer {value!r} {'refused' if accepted else 'accepted'}: "
                 f"{done.stderr.strip()}")
        elif not accepted and "is not a name and a mail address" not in " ".join(
                done.stderr.split()):
            fail(f"kPackageMaintainer {value!r} refused without saying why: {done.stderr}")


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
    for option in root.getElementsByTagName("option"):
        if option.getAttribute("arg-set"):
            commands.append(option.getAttribute("arg-set").split())
    for boolean in root.getElementsByTagName("boolean"):
        for attribute in ("arg-set", "arg-unset"):
            if boolean.getAttribute(attribute):
                commands.append(boolean.getAttribute(attribute).split())
    if not root.getElementsByTagName("_description"):
        fail("the settings file has no description")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": ":65000"}
    for args in commands:
        done = subprocess.run(Emulator().command(skyvale, *args), env=env, capture_output=True,
                              text=True)
        if done.returncode != 1 or "cannot open the X display" not in done.stderr:
            fail(f"skyvale {' '.join(args)}: {done.stderr.splitlines()[:1]}")


def main():
    if len(sys.argv) not in (5, 6):
        print(__doc__, file=sys.stderr)
        return 2
    cmake, cpack, build, skyvale = sys.argv[1:5]
    wayland = sys.argv[5] if len(sys.argv) == 6 else None
    installed = dict(INSTALLED)
    libraries = ["libc6", "libx11-6", "libxext6"]
    programs = ["libexec/xscreensaver/skyvale", "bin/skyvale-add-to-xscreensaver"]
    if wayland:
        installed.update(INSTALLED_WAYLAND)
        libraries += ["libwayland-client0", "libxkbcommon0"]
        programs.append("bin/skyvale-wayland")
    if os.path.isdir(os.path.join(SOURCE, "tools")):
        installed.update(INSTALLED_RENDER)
        programs.append("bin/skyvale-render")
    with tempfile.TemporaryDirectory(prefix="x11-package.") as folder:
        prefix = check_install(cmake, build, folder, installed)
        deb = check_package(cpack, build, folder, skyvale, installed, libraries)
        if deb:
            check_lintian(deb)
        check_maintainer_setting(cmake, os.path.join(os.path.dirname(__file__), "..", ".."))
        check_settings(prefix, skyvale)
        check_stack_protector([os.path.join(prefix, program) for program in programs])
    if failures:
        print(f"{len(failures)} failure(s)", flush=True)
        return 1
    print("package: all passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
