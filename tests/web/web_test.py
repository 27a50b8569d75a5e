#!/usr/bin/env python3
"""The page in real browsers: headless Chromium over the DevTools protocol and headless Firefox
over WebDriver BiDi, one test body over either driver, the site served from 127.0.0.1, the canvas
read back with getImageData.

    web_test.py --site DIR --renderer SKYVALE-RENDER [--browser chromium|firefox] GROUP

GROUP is one of (Firefox runs those marked *):
  frames*, frames-long  the canvas after N ticks of seed S equals the native renderer's frame;
                        a change of the device pixel ratio alone restarts at the new block size
  behaviour*            full screen in and out (Chromium: Firefox refuses it headless), the
                        installed app's full-screen window, a hidden page runs no ticks, pixel
                        scale, resize, installability
  offline*              after one visit the page runs with the server gone
  messages*             a size too large, a bad address, no WebAssembly: a sentence, never black
  update*               a site rebuilt with one file changed runs by the second load
  hosts*                how people host it: an upload caught halfway, in both orders, with and
                        without the worker; another app's caches on the origin; a host that
                        redirects index.html; the strict policy and one that refuses the module;
                        the page opened from a file; plain http from another machine
"""

import base64
import hashlib
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import ALT, CTRL, META, SHIFT, Browser, SiteServer, wait_for  # noqa: E402
from firefox import Firefox  # noqa: E402
from shared.site import POLICY, SiteHandler, StaticHandler  # noqa: E402
from shared.usage import Parser  # noqa: E402

failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")
    print(f"FAIL {case}: {message}", flush=True)


# The page's clock runs this many times faster than the real one, so that thousands of ticks
# pass in seconds; the page then draws only every k-th tick (about speed x 200 / 60).
def clock_speed_script(speed):
    return f"""(() => {{
        const now = performance.now.bind(performance);
        const origin = now();
        performance.now = () => origin + (now() - origin) * {speed};
    }})();"""


CANVAS_RGB = """(async () => {
    const canvas = document.getElementById('sky');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Uint8Array(canvas.width * canvas.height * 3);
    let opaque = true;
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
        rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
        opaque = opaque && rgba[i + 3] === 255;
    }
    const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', rgb));
    const hex = Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
    return {width: canvas.width, height: canvas.height, hash: hex, opaque: opaque,
            rgb: WANT_PIXELS ? btoa(Array.from(rgb, (b) => String.fromCharCode(b)).join('')) : ''};
})()"""


def canvas_rgb(page, with_pixels=False):
    return page.evaluate(CANVAS_RGB.replace("WANT_PIXELS", "true" if with_pixels else "false"))


def native_frame(renderer, width, height, seed, frames):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "frame.ppm")
        subprocess.run([renderer, "--seed", str(seed), "--size", f"{width}x{height}",
                        "--frames", str(frames), "--out", out], check=True,
                       stdin=subprocess.DEVNULL, timeout=600)
        data = open(out, "rb").read()
    # P6, width, height, 255, one white-space byte, then the pixels.
    fields = data.split(maxsplit=4)
    return fields[4] if len(fields[4]) == width * height * 3 else data[-width * height * 3:]


def compare_frame(case, page, renderer, width, height, seed, frames):
    want = native_frame(renderer, width, height, seed, frames)
    got = canvas_rgb(page)
    if (got["width"], got["height"]) != (width, height):
        fail(case, f"canvas is {got['width']}x{got['height']}, not {width}x{height}")
        return
    if not got["opaque"]:
        fail(case, "some canvas pixels are not opaque")
    if got["hash"] == hashlib.sha256(want).hexdigest():
        return
    pixels = base64.b64decode(canvas_rgb(page, with_pixels=True)["rgb"])
    wrong = [i // 3 for i in range(0, len(want), 3) if pixels[i:i + 3] != want[i:i + 3]]
    first = wrong[0]
    fail(case, f"{len(wrong)} pixels differ from the native frame; the first at "
               f"{first % width},{first // width}: {tuple(pixels[3 * first:3 * first + 3])} "
               f"instead of {tuple(want[3 * first:3 * first + 3])}")


def block_size(ratio):
    """The page's block of device pixels at a ratio: Math.round, which takes 2.5 to 3."""
    return max(1, math.floor(ratio + 0.5))


# name, width, height (CSS pixels), device pixel ratio, seed, ticks, clock speed; per browser
FRAME_CASES = {
    ("Chromium", "frames"): [
        ("one pixel", 1, 1, 1, 0, 60, 1),
        ("odd size, seed 1", 641, 479, 1, 1, 700, 4),
        ("the largest seed", 333, 201, 1, 4294967295, 450, 2),
        ("tall and narrow, every 20th tick", 65, 517, 1, 7, 1500, 6),
        ("two device pixels to a display pixel", 400, 300, 2, 12345, 500, 3),
    ],
    ("Chromium", "frames-long"): [
        ("1920x1080, 3000 ticks, every 30th drawn", 1920, 1080, 1, 12345, 3000, 10),
    ],
    ("Firefox", "frames"): [
        ("800x600", 800, 600, 1, 21, 600, 3),
        ("odd size", 333, 777, 1, 4294967295, 450, 2),
        ("ratio 1.5, whole blocks of two", 400, 300, 1.5, 12345, 500, 3),
        ("ratio 2.5, blocks of three", 300, 200, 2.5, 5, 300, 2),
        ("ratio 3", 300, 200, 3, 7, 700, 4),
    ],
}


def check_frames(browser, server, renderer, group):
    for name, width, height, ratio, seed, ticks, speed in FRAME_CASES[(browser.name, group)]:
        name = f"{browser.name}: {name}"
        scale = block_size(ratio)
        page = browser.new_page(width, height, ratio)
        page.add_preload(clock_speed_script(speed))
        page.navigate(f"{server.url}?seed={seed}&frames={ticks}")
        try:
            status = page.wait_for("window.skyvale && skyvale.state !== 'loading' && "
                                   "skyvale.state !== 'running' && skyvale", timeout=120)
        except Exception as error:
            fail(name, str(error))
            page.close()
            continue
        if status["state"] != "finished" or status["tick"] != ticks:
            fail(name, f"the page ended {status}")
        else:
            compare_frame(name, page, renderer, int(width * ratio) // scale,
                          int(height * ratio) // scale, seed, ticks)
            print(f"ok   {name}: {status['frames']} frames drawn for {ticks} ticks", flush=True)
        page.close()


def full_screen(page):
    return page.evaluate("!!document.fullscreenElement")


def check_full_screen(browser, server):
    button = "(() => { const r = document.getElementById('full').getBoundingClientRect(); " \
             "return [r.x + r.width / 2, r.y + r.height / 2]; })()"

    def enter_by_click(page):
        x, y = page.evaluate(button)
        page.click(x, y)

    def enter_by_key(page):
        page.move_mouse(100, 100)
        page.press_key("f", "KeyF")

    def enter_by_place(page):
        page.move_mouse(100, 100)
        page.press_key("\u0430", "KeyF")  # the key of F on a Russian layout types "а"

    leave_cases = [
        ("a key", lambda page: page.press_key()),
        ("a click", lambda page: page.click(50, 60)),
        ("a right click", lambda page: page.click(50, 60, "right")),
    ]
    enter_cases = [("the button", enter_by_click, leave_cases),
                   ("the F key", enter_by_key, leave_cases),
                   ("F's place on a Russian layout", enter_by_place, leave_cases[:1])]
    for enter_name, enter, leaves in enter_cases:
        for leave_name, leave in leaves:
            case = f"full screen by {enter_name}, left by {leave_name}"
            page = browser.new_page(800, 600)
            page.navigate(server.url + "?seed=3")
            page.wait_for("window.skyvale && skyvale.state === 'running'")
            enter(page)
            try:
                page.wait_for("!!document.fullscreenElement", timeout=5)
            except Exception:
                fail(case, "did not enter full screen")
                page.close()
                continue
            cursor = page.evaluate("getComputedStyle(document.getElementById('sky')).cursor")
            if cursor != "none":
                fail(case, f"the cursor is {cursor!r} in full screen")
            leave(page)
            try:
                page.wait_for("!document.fullscreenElement", timeout=5)
            except Exception:
                fail(case, "did not leave full screen")
            page.close()

    # Only F alone enters full screen: the browser keeps its own keys. A held key's repeats
    # neither leave full screen nor enter it again.
    page = browser.new_page(800, 600)
    page.navigate(server.url + "?seed=3")
    page.wait_for("window.skyvale && skyvale.state === 'running'")
    for name, key, modifiers in (("Ctrl+F", "f", CTRL), ("Alt+F", "f", ALT), ("Meta+F", "f", META),
                                 ("Ctrl+Shift+F", "F", CTRL | SHIFT), ("Shift+F", "F", SHIFT)):
        page.press_key(key, "KeyF", modifiers)
        time.sleep(0.3)
        if full_screen(page):
            fail(f"keys: {name}", "entered full screen")
            page.evaluate("document.exitFullscreen()")
            page.wait_for("!document.fullscreenElement", timeout=5)
    page.evaluate("window.changes = 0; "
                  "document.addEventListener('fullscreenchange', () => { window.changes += 1; })")
    for name, inside in (("keys: F held down", True), ("keys: F held down in full screen", False)):
        page.press_key("f", "KeyF", repeats=3)
        time.sleep(0.3)
        changes, now_inside = page.evaluate("[window.changes, !!document.fullscreenElement]")
        if changes != (1 if inside else 2) or now_inside != inside:
            fail(name, f"full screen changed {changes} times in all, and is "
                       f"{'on' if now_inside else 'off'}")
            break
    page.close()

    # The mouse rule: from the point where the pointer was, six moves are ignored; then a move
    # counts only when it is more than 3 pixels away on both axes.
    page = browser.new_page(800, 600)
    page.navigate(server.url + "?seed=3")
    page.wait_for("window.skyvale && skyvale.state === 'running'")
    enter_by_key(page)  # the pointer is at 100,100
    page.wait_for("!!document.fullscreenElement", timeout=5)
    steps = [
        ((500, 500), True, "the first six moves are ignored"),
        ((510, 510), True, ""), ((520, 520), True, ""), ((530, 530), True, ""),
        ((540, 540), True, ""), ((550, 550), True, ""),
        ((103, 400), True, "3 pixels off on one axis is no move"),
        ((400, 97), True, "nor on the other"),
        ((104, 96), False, "4 pixels off on both axes leaves"),
    ]
    for (x, y), stays, why in steps:
        page.move_mouse(x, y)
        time.sleep(0.05)
        if stays and not full_screen(page):
            fail("mouse rule", f"a move to {x},{y} left full screen ({why})")
            break
    else:
        try:
            page.wait_for("!document.fullscreenElement", timeout=5)
        except Exception:
            fail("mouse rule", "a clear move did not leave full screen")
    page.close()


def check_ratio_change(browser, server, renderer):
    """A change of the device pixel ratio alone, the CSS size kept, restarts the running show
    at the new block size: the canvas then covers whole blocks of device pixels and runs on to
    the renderer's frame at the new size."""
    # ratio before, ratio after, display size after, block size after
    cases = [(1, 1.5, (150, 90), 2), (1.5, 3, (200, 120), 3), (3, 1.5, (150, 90), 2),
             (1.5, 1, (200, 120), 1)]
    for before, after, (width, height), scale in cases:
        case = f"the ratio changed from {before} to {after}"
        page = browser.new_page(200, 120, before)
        page.add_preload(clock_speed_script(0.5))
        page.navigate(server.url + "?seed=8&frames=400")
        page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale.tick > 10")
        page.resize(200, 120, after)
        try:
            page.wait_for(f"window.devicePixelRatio === {after} && skyvale.state === 'finished'",
                          timeout=30)
        except Exception:
            fail(case, f"the show did not end: {page.evaluate('JSON.stringify(skyvale)')}")
            page.close()
            continue
        shown = page.evaluate("(() => { const c = document.getElementById('sky'); "
                              "return [parseFloat(c.style.width), parseFloat(c.style.height)]; })()")
        device = (shown[0] * after, shown[1] * after)
        if abs(device[0] - width * scale) > 0.01 or abs(device[1] - height * scale) > 0.01:
            fail(case, f"the canvas covers {device[0]}x{device[1]} device pixels, not "
                       f"{width}x{height} blocks of {scale}")
        compare_frame(case, page, renderer, width, height, 8, 400)
        page.close()


def check_installable(browser, server):
    """Chromium finds the page installable, its manifest's icons are what they say, and full
    screen holds a screen wake lock where one is granted, and lets it go on leaving."""
    case = "installable"
    page = browser.new_page(800, 600)
    # Every wake lock the page is given, as the browser reports it.
    page.add_preload("""
        window.wakeLocks = [];
        if (navigator.wakeLock) {
            const request = navigator.wakeLock.request.bind(navigator.wakeLock);
            navigator.wakeLock.request = (kind) => request(kind).then((lock) => {
                window.wakeLocks.push(lock);
                return lock;
            });
        }""")
    page.navigate(server.url + "?seed=6")
    page.wait_for("window.skyvale && skyvale.state === 'running'")
    page.wait_for("navigator.serviceWorker.ready.then(() => true)", timeout=20)
    errors = page.send("Page.getInstallabilityErrors")["installabilityErrors"]
    if errors:
        fail(case, f"Chromium reports {[error['errorId'] for error in errors]}")
    manifest = json.loads(urllib.request.urlopen(server.url + "manifest.webmanifest").read())
    for field in ("start_url", "scope"):
        if "?" in manifest.get(field, "?"):
            fail(case, f"the manifest's {field} is {manifest.get(field)!r}")
    purposes = set()
    for icon in manifest["icons"]:
        data = urllib.request.urlopen(server.url + icon["src"]).read()
        size = f"{int.from_bytes(data[16:20], 'big')}x{int.from_bytes(data[20:24], 'big')}"
        if data[:8] != b"\x89PNG\r\n\x1a\n" or size != icon["sizes"]:
            fail(case, f"{icon['src']} is {size}, not {icon['sizes']}")
        purposes.add(icon["purpose"])
    if purposes != {"any", "maskable"}:
        fail(case, f"the icons' purposes are {sorted(purposes)}")
    favicon = urllib.request.urlopen(server.url + "favicon.ico").read()
    if favicon[:4] != b"\0\0\1\0":
        fail(case, "/favicon.ico is no icon")

    case = "wake lock"
    browser.send("Browser.setPermission", {"permission": {"name": "screen-wake-lock"},
                                           "setting": "granted", "origin": server.url.rstrip("/")})
    page.move_mouse(100, 100)
    page.press_key("f", "KeyF")
    try:
        page.wait_for("!!document.fullscreenElement && window.wakeLocks.length === 1 && "
                      "!window.wakeLocks[0].released", timeout=5)
    except Exception:
        fail(case, f"full screen holds no wake lock: {page.evaluate('JSON.stringify(skyvale)')}")
    page.press_key()
    try:
        page.wait_for("!document.fullscreenElement && window.wakeLocks.length === 1 && "
                      "window.wakeLocks[0].released", timeout=5)
    except Exception:
        fail(case, "leaving full screen kept the wake lock")
    page.close()


def check_hidden(browser, server):
    case = f"{browser.name}: hidden page"
    page = browser.new_page(640, 480)
    page.navigate(server.url + "?seed=9")
    page.wait_for("window.skyvale && skyvale.tick > 20")
    other = browser.new_page(640, 480)
    other.activate()
    page.wait_for("document.visibilityState === 'hidden'", timeout=5)
    time.sleep(0.2)
    before = page.evaluate("skyvale.tick")
    time.sleep(1.5)
    after = page.evaluate("skyvale.tick")
    if after != before:
        fail(case, f"{after - before} ticks ran while hidden")
    page.evaluate("document.addEventListener('visibilitychange', "
                  "() => { window.shownAt = performance.now(); })")
    page.activate()
    page.wait_for("document.visibilityState === 'visible'", timeout=5)
    time.sleep(0.5)
    resumed, since = page.evaluate("[skyvale.tick, performance.now() - window.shownAt]")
    # Back at 200 a second from where it stopped, not catching up on the time away.
    allowed = int(since / 5) + 2
    if not 0 < resumed - after <= allowed:
        fail(case, f"{resumed - after} ticks in the {since:.0f} ms after showing again, "
                   f"not at most {allowed}")
    other.close()
    page.close()


def check_scale(browser, server):
    # viewport, device pixel ratio, address, display size, canvas size in CSS pixels
    cases = [
        ("ratio 1", (500, 300), 1, "", (500, 300), (500, 300)),
        ("ratio 2: one display pixel to a CSS pixel", (500, 300), 2, "", (500, 300), (500, 300)),
        ("ratio 2 at ?scale=1: device pixels", (500, 300), 2, "?scale=1", (1000, 600), (500, 300)),
        ("ratio 1.5: whole blocks of two device pixels", (500, 300), 1.5, "", (375, 225), (500, 300)),
        ("ratio 1.25: blocks of one device pixel", (500, 300), 1.25, "", (625, 375), (500, 300)),
        ("ratio 3 at ?scale=2", (500, 301), 3, "?scale=2", (750, 451), (500, 300.6666666666667)),
    ]
    for name, (width, height), ratio, query, size, css in cases:
        page = browser.new_page(width, height, ratio)
        page.navigate(server.url + query)
        status = page.wait_for("window.skyvale && skyvale.state === 'running' && skyvale")
        shown = page.evaluate("(() => { const c = document.getElementById('sky'); "
                              "return [c.width, c.height, parseFloat(c.style.width), "
                              "parseFloat(c.style.height), getComputedStyle(c).imageRendering]; })()")
        if (status["width"], status["height"]) != size or tuple(shown[:2]) != size:
            fail(name, f"display {status['width']}x{status['height']}, canvas {shown[:2]}, not {size}")
        if abs(shown[2] - css[0]) > 0.01 or abs(shown[3] - css[1]) > 0.01:
            fail(name, f"canvas shown at {shown[2]}x{shown[3]} CSS pixels, not {css}")
        if shown[4] != "pixelated":
            fail(name, f"image-rendering is {shown[4]}")
        page.close()

    # A resize starts the show again at the new size.
    name = "resize"
    page = browser.new_page(400, 300)
    page.navigate(server.url + "?seed=5")
    page.wait_for("window.skyvale && skyvale.tick > 100")
    page.resize(333, 222)
    try:
        page.wait_for("skyvale.width === 333 && skyvale.height === 222 && skyvale.tick < 100 && "
                      "document.getElementById('sky').width === 333", timeout=5)
    except Exception:
        fail(name, f"after the resize: {page.evaluate('JSON.stringify(skyvale)')}")
    page.close()


def check_offline(browser, server):
    case = f"{browser.name}: offline after one visit"
    page = browser.new_page(300, 200)
    page.navigate(server.url + "?seed=2")
    page.wait_for("window.skyvale && skyvale.state === 'running'")
    page.wait_for("navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller)",
                  timeout=20)
    server.stop()
    page.navigate(server.url + "?seed=11&frames=120")
    try:
        status = page.wait_for("window.skyvale && skyvale.state === 'finished' && skyvale",
                               timeout=20)
    except Exception as error:
        fail(case, f"the page did not run without its server: {error}")
        return False
    if status["tick"] != 120:
        fail(case, f"ended at {status}")
    # What an installed page shows besides the page: its manifest and icons.
    missing = page.evaluate("""Promise.all(["manifest.webmanifest", "favicon.ico", "icon-192.png",
        "icon-512.png", "icon-maskable-512.png"].map((file) =>
        fetch(file).then((answer) => answer.ok ? "" : file, () => file)))
        .then((files) => files.filter((file) => file !== ""))""")
    if missing:
        fail(case, f"not kept for offline use: {missing}")
    return page


MESSAGE_SHOWN = """(() => {
    const m = document.getElementById('message');
    const r = m.getBoundingClientRect();
    return {text: m.hidden ? '' : m.textContent, inside: r.height > 0 && r.top >= 0 && r.left >= 0 &&
            r.bottom <= innerHeight && r.right <= innerWidth};
})()"""


def check_messages(browser, server):
    # name, viewport, device pixel ratio, address, words the message must hold, whether a
    # window of 400x300 afterwards runs
    cases = [
        ("wider than 16 bits", (33000, 100), 1, "", "at most 32767 pixels on a side", True),
        ("a side of 40000", (40000, 100), 1, "", "?scale=2 or more", True),
        ("more than the module's memory", (10000, 10000), 3, "?scale=1", "too large", True),
        ("smaller than one display pixel", (1, 1), 1, "?scale=2", "too small", True),
        ("smaller than one display pixel at 16", (10, 10), 1, "?scale=16", "too small", True),
        ("a seed that is no number", (400, 300), 1, "?seed=abc", "?seed=", False),
        ("a seed beyond 32 bits", (400, 300), 1, "?seed=4294967296", "?seed=", False),
        ("a negative frame count", (400, 300), 1, "?frames=-1", "?frames=", False),
        ("a scale of 0", (400, 300), 1, "?scale=0", "?scale=", False),
    ]
    for name, (width, height), ratio, query, words, recovers in cases:
        page = browser.new_page(width, height, ratio)
        page.navigate(server.url + query)
        try:
            status = page.wait_for("window.skyvale && skyvale.state === 'error' && skyvale",
                                   timeout=20)
        except Exception:
            fail(name, f"no message: {page.evaluate('JSON.stringify(window.skyvale)')}")
            page.close()
            continue
        shown = page.evaluate(MESSAGE_SHOWN)
        if words not in status["message"] or shown["text"] != status["message"]:
            fail(name, f"message {status['message']!r}, shown {shown['text']!r}")
        if min(width, height) >= 100 and not shown["inside"]:  # no box fits a window of 1x1
            fail(name, "the message's box does not fit in the window")
        if recovers:
            # A window that fits afterwards runs.
            page.resize(400, 300, 1)
            try:
                page.wait_for("skyvale.state === 'running' && skyvale.tick > 0 && "
                              "document.getElementById('message').hidden", timeout=10)
            except Exception:
                fail(name, f"a smaller window did not run: {page.evaluate('JSON.stringify(skyvale)')}")
        page.close()


def check_broken_module(browser, site):
    """A site whose module is missing or is no module says so in words, not the engine's."""
    # name, what stands in for skyvale.wasm (None: nothing), words the message must hold
    cases = [
        ("no module on the server", None, "is missing"),
        ("a page served in the module's place", b"<!doctype html><title>Not here</title>", "damaged"),
        # Half a module is one still being uploaded.
        ("a module cut short", open(os.path.join(site, "skyvale.wasm"), "rb").read()[:1000],
         "being updated"),
    ]
    for name, content, words in cases:
        name = f"{browser.name}: {name}"
        with tempfile.TemporaryDirectory() as folder:
            served = os.path.join(folder, "site")
            shutil.copytree(site, served, ignore=shutil.ignore_patterns("sw.js", "skyvale.wasm"))
            if content is not None:
                with open(os.path.join(served, "skyvale.wasm"), "wb") as module:
                    module.write(content)
            server = SiteServer(served)
            page = browser.new_page(400, 300)
            try:
                page.navigate(server.url)
                status = page.wait_for("window.skyvale && skyvale.state === 'error' && skyvale",
                                       timeout=20)
                shown = page.evaluate(MESSAGE_SHOWN)
                if words not in status["message"] or "magic" in status["message"] or \
                        shown["text"] != status["message"]:
                    fail(name, f"message {status['message']!r}, shown {shown['text']!r}")
            except Exception as error:
                fail(name, str(error))
            finally:
                page.close()
                server.stop()


def check_no_webassembly(browser, chromium, firefox, server):
    name = f"{browser.name}: a browser without WebAssembly"
    if browser.name == "Firefox":
        browser = Firefox(firefox, settings={"javascript.options.wasm": False})
    else:
        browser = Browser(chromium, ["--js-flags=--jitless"])  # V8 without its compilers
    try:
        page = browser.new_page(400, 300)
        page.navigate(server.url)
        status = page.wait_for("window.skyvale && skyvale.state === 'error' && skyvale", timeout=20)
        shown = page.evaluate("document.getElementById('message').hidden ? '' : "
                              "document.getElementById('message').textContent")
        if "WebAssembly" not in status["message"] or shown != status["message"]:
            fail(name, f"message {status['message']!r}, shown {shown!r}")
    except Exception as error:
        fail(name, str(error))
    finally:
        browser.close()
    if browser.name == "Firefox" and browser.trap.outside:
        fail(name, "requests beyond 127.0.0.1: " + ", ".join(sorted(set(browser.trap.outside))))


def check_lowest_descriptors(chromium):
    """The helper starts Chromium from a process whose only descriptors are 0, 1 and 2, so
    that the pipe's own ends are 3 and 4, the numbers the browser reads them at."""
    name = "the browser's pipe at the lowest free descriptors"
    child = f"""
import os, sys
sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
from browser import Browser
probe = os.open(os.devnull, os.O_RDONLY)
os.close(probe)
assert probe == 3, f"descriptor {{probe}} is the lowest free, not 3"
browser = Browser({chromium!r})
try:
    print(browser.send("Browser.getVersion", timeout=30)["product"])
finally:
    browser.close()
"""
    result = subprocess.run([sys.executable, "-c", child], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=120, close_fds=True)
    if result.returncode != 0 or "Chrom" not in result.stdout:
        fail(name, f"status {result.returncode}: {(result.stdout + result.stderr).strip()[-300:]}")


def check_update(browser, site, source, cmake):
    """A site rebuilt with one file changed replaces the old one under its worker by the second
    load, behind a server that leaves the caching to the browser."""
    case = f"{browser.name}: a rebuilt site"
    with tempfile.TemporaryDirectory() as folder:
        served = os.path.join(folder, "site")
        sources = os.path.join(folder, "web")
        shutil.copytree(site, served)
        shutil.copytree(source, sources)
        day_ago = time.time() - 86400
        for name in os.listdir(served):
            os.utime(os.path.join(served, name), (day_ago, day_ago))
        server = SiteServer(served, StaticHandler)
        url = server.url + "?seed=4"
        page = browser.new_page(400, 300)
        try:
            for _ in range(2):  # the first visit installs the worker, the second runs under it
                page.navigate(url)
                page.wait_for("window.skyvale && skyvale.state === 'running'")
                page.wait_for("navigator.serviceWorker.ready.then(() => "
                              "!!navigator.serviceWorker.controller)", timeout=20)
            old_stores = page.evaluate("caches.keys()")
            with open(os.path.join(sources, "skyvale.js"), "a") as script:
                script.write('window.skyvaleBuild = "rebuilt";\n')
            subprocess.run([cmake, f"-DSOURCE={sources}", f"-DSITE={served}", "-P",
                            os.path.join(sources, "Site.cmake")], check=True,
                           stdout=subprocess.DEVNULL)
            for load in (1, 2):
                page.navigate(url)
                page.wait_for("window.skyvale && skyvale.state === 'running'")
                if load == 1:
                    # The new worker installs beside the page and takes over.
                    page.wait_for(f"caches.keys().then((names) => names.length === 1 && "
                                  f"!{old_stores!r}.includes(names[0]))", timeout=20)
            build = page.evaluate("window.skyvaleBuild || 'the old build'")
            if build != "rebuilt":
                fail(case, f"the second load after the rebuild ran {build}")
        except Exception as error:
            fail(case, str(error))
        finally:
            page.close()
            server.stop()


def check_ratio_after_end(browser, server, renderer):
    """Firefox tells a change of ratio alone through the media query, which is all that wakes a
    page whose show has ended; the query is armed afresh at each ratio, so the second change is
    seen as the first was. (Chromium's emulated ratio fires no media query.)"""
    name = f"{browser.name}: the ratio changed after the last tick, from 1 to 1.5 and on to 3"
    page = browser.new_page(200, 120, 1)
    page.add_preload(clock_speed_script(2))
    page.navigate(server.url + "?seed=8&frames=400")
    try:
        page.wait_for("window.skyvale && skyvale.state === 'finished'")
        for ratio, width, height in ((1.5, 150, 90), (3, 200, 120)):
            page.resize(200, 120, ratio)
            page.wait_for(f"skyvale.state === 'finished' && skyvale.width === {width}", timeout=30)
            compare_frame(f"{name} (at {ratio})", page, renderer, width, height, 8, 400)
    except Exception as error:
        fail(name, f"{error}: {page.evaluate('JSON.stringify(skyvale)')}")
    page.close()


def check_app_full_screen(browser, server):
    """The installed app in its own full-screen window (display-mode: fullscreen, which no
    headless browser offers: the page's media query is made to match) is the saver from the
    start: no button, no cursor, the wake lock held where granted. A key, a click or a clear move
    bring the button and the cursor back; the button makes it the saver again."""
    case = f"{browser.name}: the installed app's full-screen window"
    page = browser.new_page(800, 600)
    page.add_preload("""
        const matchMedia = window.matchMedia.bind(window);
        window.matchMedia = (query) => query !== '(display-mode: fullscreen)' ? matchMedia(query) :
            { matches: true, media: query, addEventListener() {}, removeEventListener() {} };""")
    if browser.name == "Chromium":
        browser.send("Browser.setPermission", {"permission": {"name": "screen-wake-lock"},
                                               "setting": "granted",
                                               "origin": server.url.rstrip("/")})
    page.navigate(server.url + "?seed=3")
    shown = """(() => ({ saver: skyvale.saver, wakeLock: skyvale.wakeLock,
        button: getComputedStyle(document.getElementById('full')).display,
        cursor: getComputedStyle(document.getElementById('sky')).cursor }))()"""
    wake = browser.name == "Chromium"  # Firefox grants no wake lock headless

    def expect(step, saver):
        try:
            return page.wait_for(f"(() => {{ const s = {shown}; return s.saver === {str(saver).lower()} "
                                 f"&& (s.button === 'none') === {str(saver).lower()} && "
                                 f"(s.cursor === 'none') === {str(saver).lower()} && "
                                 f"({str(not wake).lower()} || s.wakeLock === {str(saver).lower()}) "
                                 f"&& s; }})()", timeout=5)
        except Exception:
            fail(case, f"{step}: {page.evaluate(shown)}")
            return None

    try:
        page.wait_for("window.skyvale && skyvale.state === 'running'")
        def press_button():
            page.click(*page.evaluate(
                "(() => { const r = document.getElementById('full').getBoundingClientRect(); "
                "return [r.x + r.width / 2, r.y + r.height / 2]; })()"))

        def move_clearly():
            # From where the button was pressed: six moves ignored, then one well away.
            for x in (300, 310, 320, 330, 340, 350):
                page.move_mouse(x, x)
                time.sleep(0.05)
            if not page.evaluate("skyvale.saver"):
                fail(case, "one of the first six moves woke the saver")
            page.move_mouse(100, 100)

        steps = [
            ("as it opens", None, True),
            ("after a key", lambda: page.press_key(), False),
            ("after the button", press_button, True),
            ("after a clear move", move_clearly, False),
            ("after the button again", press_button, True),
            ("after a click", lambda: page.click(50, 60), False),
        ]
        for step, act, saver in steps:
            if act is not None:
                act()
            if expect(step, saver) is None:
                break
    except Exception as error:
        fail(case, str(error))
    page.close()


# A message's box: its text, whether it lies inside the window, and whether it scrolls sideways.
MESSAGE_BOX = """(() => {
    const m = document.getElementById('message');
    const r = m.getBoundingClientRect();
    return {text: m.hidden ? '' : m.textContent, inside: r.height > 0 && r.top >= 0 &&
            r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth,
            sideways: m.scrollWidth > m.clientWidth};
})()"""


def check_shown_values(browser, server, renderer):
    """A bad value from the address is shown in the sentence as the programs' error lines show
    one (the native renderer's, here): controls and the characters that reorder or hide text
    escaped, a long one cut in the middle; the box never scrolls sideways."""
    values = [
        ("a value that turns the sentence around", "12\u202eevil\u2066x"),
        ("a value with controls", "1\t2\x013\x7f\u0085"),
        ("a value of 20,000 digits", "7" * 20000),
        ("a long value of accents and hidden marks", "\u00e9" * 120 + "\u200b" * 30 + "9" * 10),
    ]
    for name, value in values:
        name = f"{browser.name}: {name}"
        result = subprocess.run([renderer, "--seed", value], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=30)
        native = result.stderr.strip()
        want = native[native.index(", not '") + 7:-1]
        page = browser.new_page(800, 600)
        try:
            page.navigate(server.url + "?seed=" + urllib.parse.quote(value, safe=""))
            page.wait_for("window.skyvale && skyvale.state === 'error'", timeout=20)
            box = page.evaluate(MESSAGE_BOX)
            if f'not "{want}".' not in box["text"]:
                fail(name, f"the sentence {box['text']!r} does not show {want!r}")
            if box["sideways"] or not box["inside"]:
                fail(name, f"the message's box scrolls sideways or leaves the window: {box}")
        except Exception as error:
            fail(name, str(error))
        page.close()


# -- How people host it. --------------------------------------------------------------------

# A custom section at the end of a module: a valid module, of another build's bytes.
OTHER_BUILD_SECTION = b"\x00\x0a\x09skyvale-b"


def other_build(site, source, cmake, folder):
    """Build B of the site, in folder/b: another module (build A's with a custom section) and a
    script that says window.skyvaleBuild = "B", each file hashed as the build hashes it."""
    built, sources = os.path.join(folder, "b"), os.path.join(folder, "b-web")
    shutil.copytree(site, built)
    shutil.copytree(source, sources)
    with open(os.path.join(built, "skyvale.wasm"), "ab") as module:
        module.write(OTHER_BUILD_SECTION)
    with open(os.path.join(sources, "skyvale.js"), "a") as script:
        script.write('window.skyvaleBuild = "B";\n')
    subprocess.run([cmake, f"-DSOURCE={sources}", f"-DSITE={built}", "-P",
                    os.path.join(sources, "Site.cmake")], check=True, stdout=subprocess.DEVNULL)
    return built


def upload(source, target, files):
    """Copies those files of a build over the served site, as an upload does, one by one."""
    for name in files:
        shutil.copyfile(os.path.join(source, name), os.path.join(target, name))


class LoggingHandler(SiteHandler):
    """The site's handler, noting every path asked for in the server's `asked` list."""

    def do_GET(self):
        self.server.asked.append(self.path.split("?")[0])
        super().do_GET()


def logging_server(folder, handler=LoggingHandler):
    server = SiteServer(folder, handler)
    server.server.asked = []
    return server


RUNNING = "window.skyvale && skyvale.state === 'running' && skyvale.tick > 0"
BUILD = "window.skyvaleBuild || 'A'"
# Polled, never awaited: a registration whose install failed leaves `ready` pending for good.
CONTROLLED = "!!navigator.serviceWorker.controller"
WORKERS = """navigator.serviceWorker.getRegistrations().then((all) => all.map((r) =>
    [r.scope, !!r.installing, !!r.waiting, !!r.active]))"""


def check_half_upload(browser, site, source, cmake):
    """An upload caught halfway, in both orders: build B's page, script and worker before its
    module, or its module before the rest. A browser that kept build A under its worker goes on
    running A, and the new worker does not install until every file of B is there; a first
    visit gets a sentence, and runs B by itself once the upload is done. After it, the kept
    browser runs B by the second load."""
    files = open(site + ".files").read().split()
    orders = [("the module last", [f for f in files if f != "skyvale.wasm"]),
              ("the module first", ["skyvale.wasm"])]
    with tempfile.TemporaryDirectory() as folder:
        built = other_build(site, source, cmake, folder)
        for order, first in orders:
            case = f"{browser.name}: an upload caught halfway, {order}"
            served = os.path.join(folder, order.replace(" ", "-"))
            shutil.copytree(site, served)
            kept, fresh = logging_server(served), logging_server(served)
            page, visitor = browser.new_page(400, 300), None
            step = "build A, kept by the worker"
            try:
                for _ in range(2):
                    page.navigate(kept.url + "?seed=4")
                    page.wait_for(RUNNING)
                    page.wait_for(CONTROLLED, timeout=30)
                stores = page.evaluate("caches.keys()")
                step = "the kept browser halfway"
                upload(built, served, first)
                del kept.server.asked[:]
                page.navigate(kept.url + "?seed=4")
                page.wait_for(RUNNING)
                if page.evaluate(BUILD) != "A":
                    fail(case, f"the kept browser ran build {page.evaluate(BUILD)} halfway")
                if order == "the module last":
                    # The new worker tried, fetched the old module, and gave up.
                    wait_for(lambda _: "/skyvale.wasm" in kept.server.asked, None, 20, 0.1)
                    page.wait_for("navigator.serviceWorker.getRegistration().then((r) => "
                                  "!r.installing && !r.waiting)", timeout=20)
                now = page.evaluate("caches.keys()")
                if now != stores:
                    fail(case, f"the worker's stores went from {stores} to {now} halfway")
                page.navigate(kept.url + "?seed=4")
                page.wait_for(RUNNING)
                if page.evaluate(BUILD) != "A":
                    fail(case, f"the next load ran build {page.evaluate(BUILD)} halfway")

                step = "a first visit halfway"
                visitor = browser.new_page(400, 300)
                visitor.navigate(fresh.url + "?seed=4")
                status = visitor.wait_for("window.skyvale && skyvale.state !== 'loading' && skyvale",
                                          timeout=20)
                if status["state"] != "error" or "being updated" not in status["message"]:
                    fail(case, f"a first visit halfway: {status}")

                step = "the upload done"
                upload(built, served, files)
                try:
                    visitor.wait_for(f"{RUNNING} && ({BUILD}) === 'B'", timeout=30)
                except Exception:
                    fail(case, "the first visitor's page did not run build B by itself once the "
                               f"upload was done: {visitor.evaluate('JSON.stringify(skyvale)')}")
                page.activate()  # the visitor's page came in front of it
                page.navigate(kept.url + "?seed=4")
                page.wait_for(RUNNING)
                page.wait_for(f"caches.keys().then((names) => names.length === 1 && "
                              f"!{stores!r}.includes(names[0]))", timeout=20)
                page.navigate(kept.url + "?seed=4")
                page.wait_for(RUNNING)
                if page.evaluate(BUILD) != "B":
                    fail(case, "the kept browser's second load after the upload ran build "
                               f"{page.evaluate(BUILD)}")
            except Exception as error:
                fail(case, f"{step}: {error}")
            finally:
                page.close()
                if visitor is not None:
                    visitor.close()
                kept.stop()
                fresh.stop()


def check_other_caches(browser, site, source, cmake):
    """Two copies of the site in folders of one origin, beside another app's cache: a new build
    of one copy deletes only that copy's older store, and the store of a build from before the
    stores were named by folder."""
    case = f"{browser.name}: another app's cache and another copy on the origin"
    with tempfile.TemporaryDirectory() as folder:
        root = os.path.join(folder, "root")
        for copy in ("a", "b"):
            shutil.copytree(site, os.path.join(root, copy))
        built = other_build(site, source, cmake, folder)
        server = SiteServer(root)
        page = browser.new_page(400, 300)
        try:
            page.navigate(server.url + "a/?seed=1")
            page.wait_for(RUNNING)
            # Claimed as its worker activates: a load while the worker installs would be left
            # to itself for good.
            page.wait_for(CONTROLLED, timeout=30)
            page.evaluate("caches.open('another-app').then((store) => "
                          "store.put('/another-app/data', new Response('kept')))")
            for copy in ("a", "b"):
                for _ in range(2):
                    page.navigate(server.url + copy + "/?seed=1")
                    page.wait_for(RUNNING)
                    try:
                        page.wait_for(CONTROLLED, timeout=30)
                    except Exception:
                        raise Exception(f"/{copy}/ is not under its worker: {page.evaluate(WORKERS)}, "
                                        f"the stores {page.evaluate('caches.keys()')}")
            before = page.evaluate("caches.keys()")
            unscoped = "skyvale-0123456789abcdef"
            page.evaluate(f"caches.open('{unscoped}').then(() => true)")
            upload(built, os.path.join(root, "b"), open(site + ".files").read().split())
            old_b = [name for name in before if name.endswith("/b/")]
            page.navigate(server.url + "b/?seed=1")
            page.wait_for(RUNNING)
            try:  # b's new worker takes over once its store replaced b's old one
                page.wait_for(f"caches.keys().then((names) => names.some((name) => "
                              f"name.endsWith('/b/')) && !names.includes({old_b!r}[0]))", timeout=20)
            except Exception:
                pass  # the stores below say what went wrong
            after = page.evaluate("caches.keys()")
            # Before: the other app's, a's and b's; after: the same, b's new in place of its old.
            a_stores = [name for name in before if name.endswith("/a/")]
            lost = [name for name in before if name not in after and name not in old_b]
            if "another-app" not in before or len(a_stores) != 1 or len(old_b) != 1 or lost or \
                    len(after) != len(before) or unscoped in after:
                fail(case, f"the stores were {before} and {unscoped}, and after b's new build "
                           f"{after}")
            page.navigate(server.url + "b/?seed=1")
            page.wait_for(RUNNING)
            if page.evaluate(BUILD) != "B":
                fail(case, f"b's second load after its new build ran {page.evaluate(BUILD)}")
        except Exception as error:
            fail(case, str(error))
        finally:
            page.close()
            server.stop()


class RedirectingHandler(SiteHandler):
    """A host with "pretty URLs": /index.html is moved to /, its query kept."""

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/index.html":
            self.send_response(301)
            self.send_header("Location", "/" + ("?" + query if query else ""))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()


def check_redirecting_host(browser, site):
    """A host that redirects /index.html to /: the page runs there without the worker and with
    it, online."""
    case = f"{browser.name}: a host that redirects index.html"
    server = SiteServer(site, RedirectingHandler)
    page = browser.new_page(300, 200)
    try:
        for frames, worker in ((50, False), (60, False), (70, True)):
            page.navigate(server.url + f"index.html?seed=2&frames={frames}")
            status = page.wait_for("window.skyvale && skyvale.state !== 'loading' && "
                                   "skyvale.state !== 'running' && skyvale", timeout=20)
            if status["state"] != "finished" or status["tick"] != frames:
                fail(case, f"{'with' if worker else 'without'} the worker: {status}")
                break
            if not worker:
                page.wait_for(CONTROLLED, timeout=30)
    except Exception as error:
        fail(case, f"{error}")
    finally:
        page.close()
        server.stop()


def policy_handler(policy):
    return type("PolicyHandler", (SiteHandler,), {"policy": policy})


VIOLATIONS = """window.violations = [];
    document.addEventListener('securitypolicyviolation',
        (event) => window.violations.push(`${event.effectiveDirective} ${event.blockedURI}`));"""


def check_policies(browser, site):
    """Under the policy every test server sends (default-src 'self'; script-src 'self'
    'wasm-unsafe-eval') the page runs styled, with nothing refused; under default-src 'self'
    alone, which refuses WebAssembly, it says that the policy refuses it."""
    server = SiteServer(site)
    case = f"{browser.name}: the strict policy"
    page = browser.new_page(400, 300)
    page.add_preload(VIOLATIONS)
    try:
        # What scripts/run --web serves, and so every test here.
        headers = urllib.request.urlopen(server.url).headers
        sent = (headers["Content-Security-Policy"], headers["X-Content-Type-Options"])
        if sent != (POLICY, "nosniff"):
            fail(case, f"the server sends {sent}")
        page.navigate(server.url + "?seed=5")
        page.wait_for(RUNNING)
        time.sleep(0.3)
        shown = page.evaluate("""(() => ({ violations: window.violations,
            margin: getComputedStyle(document.body).margin,
            background: getComputedStyle(document.body).backgroundColor,
            scrolls: document.documentElement.scrollWidth > innerWidth ||
                     document.documentElement.scrollHeight > innerHeight,
            button: getComputedStyle(document.getElementById('full')).position }))()""")
        if shown != {"violations": [], "margin": "0px", "background": "rgb(0, 0, 0)",
                     "scrolls": False, "button": "fixed"}:
            fail(case, f"the page under it: {shown}")
    except Exception as error:
        fail(case, str(error))
    page.close()
    server.stop()

    case = f"{browser.name}: a policy that refuses WebAssembly"
    server = SiteServer(site, policy_handler("default-src 'self'"))
    page = browser.new_page(400, 300)
    try:
        page.navigate(server.url)
        status = page.wait_for("window.skyvale && skyvale.state === 'error' && skyvale", timeout=20)
        if "Content-Security-Policy refuses WebAssembly" not in status["message"] or \
                "wasm-unsafe-eval" not in status["message"]:
            fail(case, f"the sentence is {status['message']!r}")
    except Exception as error:
        fail(case, str(error))
    page.close()
    server.stop()


def check_file_page(browser, site):
    """The page opened from the disk: Chromium lets it read no other file, and the page says to
    serve the folder; Firefox lets it read the files beside it, and the show runs."""
    case = f"{browser.name}: the page opened from a file"
    runs = browser.name == "Firefox"
    page = browser.new_page(400, 300)
    try:
        page.navigate("file://" + urllib.parse.quote(os.path.join(os.path.abspath(site),
                                                                  "index.html")) + "?seed=3")
        status = page.wait_for("window.skyvale && skyvale.state !== 'loading' && skyvale",
                               timeout=20)
        if (status["state"] == "running") != runs or \
                (not runs and "Serve the folder" not in status["message"]):
            fail(case, f"the page says {status}")
    except Exception as error:
        fail(case, str(error))
    page.close()


INSECURE_HOST = "skyvale.test"


def check_insecure(browser, site):
    """Plain http from another machine (a name other than localhost): the show runs, and a note
    says what the browser holds back and that HTTPS gives it."""
    case = f"{browser.name}: plain http from another machine"
    server = SiteServer(site)
    page = browser.new_page(800, 600)
    try:
        page.navigate(f"http://{INSECURE_HOST}:{server.port}/?seed=3")
        page.wait_for(RUNNING)
        note = page.evaluate("(() => { const n = document.getElementById('note'); "
                             "return [isSecureContext, n.hidden ? '' : n.textContent]; })()")
        if note[0] or "HTTPS" not in note[1] or "offline" not in note[1]:
            fail(case, f"secure context {note[0]}, the note {note[1]!r}")
    except Exception as error:
        fail(case, str(error))
    page.close()
    server.stop()


# Each group's checks, per browser; a check takes what it needs by its parameters' names.
GROUPS = {
    "frames": {"Chromium": ["frames", "ratio_change"],
               "Firefox": ["frames", "ratio_change", "ratio_after_end"]},
    "frames-long": {"Chromium": ["frames"]},
    "behaviour": {"Chromium": ["full_screen", "app_full_screen", "hidden", "scale", "installable",
                               "lowest_descriptors"],
                  "Firefox": ["app_full_screen", "hidden"]},
    "offline": {"Chromium": ["offline"], "Firefox": ["offline"]},
    "messages": {"Chromium": ["messages", "shown_values", "broken_module", "no_webassembly"],
                 "Firefox": ["shown_values", "broken_module", "no_webassembly"]},
    "update": {"Chromium": ["update"], "Firefox": ["update"]},
    "hosts": {"Chromium": ["half_upload", "other_caches", "redirecting_host", "policies",
                           "file_page", "insecure"],
              "Firefox": ["half_upload", "other_caches", "redirecting_host", "policies",
                          "file_page", "insecure"]},
}


def main():
    parser = Parser(__doc__)
    parser.add_argument("--site", required=True)
    parser.add_argument("--renderer", default="")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--firefox", default="firefox-esr")
    parser.add_argument("--browser", choices=["chromium", "firefox"], default="chromium")
    parser.add_argument("--source", default="", help="the page's sources (web/), for a rebuild")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--only", help="run only this check of the group (full_screen, ...)")
    parser.add_argument("group", choices=sorted(GROUPS))
    options = parser.parse_args()
    name = options.browser.capitalize()
    checks = GROUPS[options.group].get(name)
    if checks is not None and options.only:
        checks = [check for check in checks if check == options.only]
    if checks is None:
        sys.exit(f"the group {options.group} does not run in {name}")
    if options.group in ("frames", "frames-long", "messages") and \
            not os.access(options.renderer or "", os.X_OK):
        sys.exit(f"the native renderer {options.renderer!r} is missing: build the native preset "
                 "first (scripts/test does)")

    server = SiteServer(options.site)
    if options.browser == "firefox":
        browser = Firefox(options.firefox, local_names=[INSECURE_HOST])
    else:
        browser = Browser(options.chromium,
                          [f"--host-resolver-rules=MAP {INSECURE_HOST} 127.0.0.1"])
    given = {"browser": browser, "server": server, "site": options.site,
             "renderer": options.renderer, "source": options.source, "cmake": options.cmake,
             "chromium": options.chromium, "firefox": options.firefox, "group": options.group}
    try:
        for check in checks:
            function = globals()[f"check_{check}"]
            arguments = function.__code__.co_varnames[:function.__code__.co_argcount]
            function(*(given[argument] for argument in arguments))
    finally:
        browser.close()
        try:
            server.stop()
        except Exception:
            pass
    if options.browser == "firefox" and browser.trap.outside:
        fail("Firefox: requests beyond 127.0.0.1", ", ".join(sorted(set(browser.trap.outside))))
    if failures:
        sys.exit(f"{len(failures)} failed")
    print("all passed")


if __name__ == "__main__":
    main()
