"""The Wine environment that the saver's tests and scripts run in.

The shared prefix and its display belong to scripts/wine-run, which makes them on first use
and keeps them; environment() asks it for them. A caller that needs a prefix no other run
touches (the installer's round trip) takes fresh_environment() with a folder of its own.
"""

import os
import shlex
import shutil
import subprocess
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
WINE_RUN = os.path.join(ROOT, "scripts", "wine-run")

# A 32-bit prefix, as the saver is 32-bit; Wine's own messages off; code page 932 for the "A"
# functions, as the saver's users have it; and no Mono or Gecko, which a new prefix would
# otherwise offer to download. scripts/wine-run sets the same.
SETTINGS = {"WINEARCH": "win32", "WINEDEBUG": "-all", "LC_ALL": "ja_JP.UTF-8",
            "WINEDLLOVERRIDES": "mscoree,mshtml="}


# The faces that Japanese dialogs ask for, drawn as a Japanese Windows draws them: the
# proportional ones in the proportional IPA face, the even-width ones in the even-width one.
# Wine would otherwise draw them all in one even-width face, wider than Windows' own.
JAPANESE_FACES = {
    "ＭＳ Ｐゴシック": "IPAPGothic", "MS PGothic": "IPAPGothic", "MS UI Gothic": "IPAPGothic",
    "ＭＳ ゴシック": "IPAGothic", "MS Gothic": "IPAGothic",
}


def map_japanese_faces(env):
    """Sets the prefix of env to draw JAPANESE_FACES (fonts-ipafont-gothic has them); True when
    every setting took."""
    key = r"HKCU\Software\Wine\Fonts\Replacements"
    return all(run(env, ["wine", "reg", "add", key, "/v", face, "/d", to, "/f"])[0] == 0
               for face, to in JAPANESE_FACES.items())


def environment(base=None, timeout=300):
    """base (os.environ by default) with the shared prefix and display of scripts/wine-run,
    which makes them first where they are not there yet. SKYVALE_WINE_STATE and SKYVALE_SCREEN
    in base choose another prefix and display, and the display's size."""
    env = dict(os.environ if base is None else base)
    line = subprocess.run([WINE_RUN, "--env"], env=env, check=True, capture_output=True,
                          text=True, timeout=timeout).stdout
    for word in shlex.split(line):
        if "=" in word:
            name, value = word.split("=", 1)
            env[name] = value
    return env


def run(env, args, timeout=60, encoding="utf-8", with_errors=False):
    """Runs args (a Wine program, or Wine's own tools) under env to its end; its exit status and
    output. The output goes through a file, never a pipe: helper processes that Wine starts on
    demand (the desktop, services) inherit it and outlive the program, and a pipe's reader would
    wait for them. Standard error is dropped, or joined to the output with with_errors."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT if with_errors else subprocess.DEVNULL,
                                timeout=timeout).returncode
        out.seek(0)
        return status, out.read().decode(encoding, errors="replace")


def probe(env, build, *args, timeout=60, with_errors=False):
    """Runs the test probe of the build folder build with args, as run() does."""
    return run(env, ["wine", os.path.join(build, "skyvale-probe.exe"), *args], timeout=timeout,
               with_errors=with_errors)


def loader_64():
    """Wine's 64-bit loader, which starts a 64-bit Windows program in a 64-bit prefix; None
    without wine64. Debian's `wine` always takes the 32-bit loader, whose "cmd" there is the
    32-bit one."""
    for path in ("/usr/lib/wine/wine64", shutil.which("wine64")):
        if path and os.access(path, os.X_OK):
            return path
    return None


def stop(env):
    """Ends the display and the Wine server of environment(env)."""
    subprocess.run([WINE_RUN, "--stop"], env=env, capture_output=True, timeout=120)


def fresh_environment(prefix, display, bits=32):
    """os.environ with a prefix of its own in the folder prefix (made by the caller's
    `wineboot -i`) on the X display display. bits=64 makes a 64-bit prefix, which runs the
    32-bit saver as 64-bit Windows does; every other test keeps to 32 bits."""
    env = dict(os.environ, DISPLAY=display, WINEPREFIX=prefix, **SETTINGS)
    if bits == 64:
        env["WINEARCH"] = "win64"
    return env
