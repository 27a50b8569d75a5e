#!/usr/bin/env python3
"""The page in a real browser: headless Chromium over the DevTools protocol, the site served
from 127.0.0.1, the canvas read back with getImageData.

    web_test.py --site DIR --renderer SKYVALE-RENDER [--chromium CMD] GROUP

GROUP is one of:
  frames, frames-long  the canvas after N ticks of seed S equals the native renderer's frame
  behaviour            full screen in and out, a hidden page runs no ticks, pixel scale, resize
  offline              after one visit the page runs with the server gone
  messages             a size too large, a bad address, no WebAssembly: a sentence, never black
  update               a site rebuilt with one file changed runs by the second load
  firefox              in headless Firefox over WebDriver BiDi: exact frames at ratios 1, 1.5
                       and 3, a change of ratio, the hidden page, offline, no outside request
"""

import base64
import functools
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, SiteServer  # noqa: E402
from firefox import Firefox  # noqa: E402
from shared.site import StaticHandler  # noqa: E402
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


# name, width, height, device pixel ratio, seed, ticks, clock speed
FRAME_CASES = {
    "frames": [
        ("one pixel", 1, 1, 1, 0, 60, 1),
        ("odd size, seed 1", 641, 479, 1, 1, 700, 4),
        ("the largest seed", 333, 201, 1, 4294967295, 450, 2),
        ("tall and narrow, every 20th tick", 65, 517, 1, 7, 1500, 6),
        ("two device pixels to a display pixel", 400, 300, 2, 12345, 500, 3),
    ],
    "frames-long": [
        ("1920x1080, 3000 ticks, every 30th drawn", 1920, 1080, 1, 12345, 3000, 10),
    ],
}


def check_frames(browser, server, renderer, group):
    for name, width, height, ratio, seed, ticks, speed in FRAME_CASES[group]:
        page = browser.new_page(width, height, ratio)
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": clock_speed_script(speed)})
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
            compare_frame(name, page, renderer, width, height, seed, ticks)
            print(f"ok   {name}: {status['frames']} frames drawn for {ticks} ticks", flush=True)
        page.close()


# The protocol's modifier bits.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8


def press_key(page, key="a", code="KeyA", modifiers=0, repeats=0):
    """A key pressed and released, with `repeats` auto-repeats of its keydown between."""
    down = {"type": "keyDown", "key": key, "code": code, "modifiers": modifiers}
    if not modifiers & (CTRL | ALT | META):
        down["text"] = key
    page.send("Input.dispatchKeyEvent", down)
    if repeats:
        time.sleep(0.5)  # a keyboard's auto-repeat delay: full screen has come or gone by then
    for _ in range(repeats):
        page.send("Input.dispatchKeyEvent", {**down, "autoRepeat": True})
    page.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                         "modifiers": modifiers})


def click(page, x, y, button="left"):
    for kind in ("mousePressed", "mouseReleased"):
        page.send("Input.dispatchMouseEvent",
                  {"type": kind, "x": x, "y": y, "button": button, "clickCount": 1})


def move_mouse(page, x, y):
    page.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})


def full_screen(page):
    return page.evaluate("!!document.fullscreenElement")


def check_full_screen(browser, server):
    button = "(() => { const r = document.getElementById('full').getBoundingClientRect(); " \
             "return [r.x + r.width / 2, r.y + r.height / 2]; })()"

    def enter_by_click(page):
        x, y = page.evaluate(button)
        click(page, x, y)

    def enter_by_key(page):
        move_mouse(page, 100, 100)
        press_key(page, "f", "KeyF")

    leave_cases = [
        ("a key", lambda page: press_key(page)),
        ("a click", lambda page: click(page, 50, 60)),
        ("a right click", lambda page: click(page, 50, 60, "right")),
    ]
    for enter_name, enter in (("the button", enter_by_click), ("the F key", enter_by_key)):
        for leave_name, leave in leave_cases:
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
        press_key(page, key, "KeyF", modifiers)
        time.sleep(0.3)
        if full_screen(page):
            fail(f"keys: {name}", "entered full screen")
            page.evaluate("document.exitFullscreen()")
            page.wait_for("!document.fullscreenElement", timeout=5)
    page.evaluate("window.changes = 0; "
                  "document.addEventListener('fullscreenchange', () => { window.changes += 1; })")
    for name, inside in (("keys: F held down", True), ("keys: F held down in full screen", False)):
        press_key(page, "f", "KeyF", repeats=3)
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
        move_mouse(page, x, y)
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
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": clock_speed_script(0.5)})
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
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.wakeLocks = [];
        if (navigator.wakeLock) {
            const request = navigator.wakeLock.request.bind(navigator.wakeLock);
            navigator.wakeLock.request = (kind) => request(kind).then((lock) => {
                window.wakeLocks.push(lock);
                return lock;
            });
        }"""})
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
    move_mouse(page, 100, 100)
    press_key(page, "f", "KeyF")
    try:
        page.wait_for("!!document.fullscreenElement && window.wakeLocks.length === 1 && "
                      "!window.wakeLocks[0].released", timeout=5)
    except Exception:
        fail(case, f"full screen holds no wake lock: {page.evaluate('JSON.stringify(skyvale)')}")
    press_key(page)
    try:
        page.wait_for("!document.fullscreenElement && window.wakeLocks.length === 1 && "
                      "window.wakeLocks[0].released", timeout=5)
    except Exception:
        fail(case, "leaving full screen kept the wake lock")
    page.close()


def check_hidden(browser, server):
    case = "hidden page"
    page = browser.new_page(640, 480)
    page.navigate(server.url + "?seed=9")
    page.wait_for("window.skyvale && skyvale.tick > 20")
    other = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.send("Target.activateTarget", {"targetId": other})
    page.wait_for("document.visibilityState === 'hidden'", timeout=5)
    time.sleep(0.2)
    before = page.evaluate("skyvale.tick")
    time.sleep(1.5)
    after = page.evaluate("skyvale.tick")
    if after != before:
        fail(case, f"{after - before} ticks ran while hidden")
    page.evaluate("document.addEventListener('visibilitychange', "
                  "() => { window.shownAt = performance.now(); })")
    browser.send("Target.activateTarget", {"targetId": page.target})
    page.wait_for("document.visibilityState === 'visible'", timeout=5)
    time.sleep(0.5)
    resumed, since = page.evaluate("[skyvale.tick, performance.now() - window.shownAt]")
    # Back at 200 a second from where it stopped, not catching up on the time away.
    allowed = int(since / 5) + 2
    if not 0 < resumed - after <= allowed:
        fail(case, f"{resumed - after} ticks in the {since:.0f} ms after showing again, "
                   f"not at most {allowed}")
    browser.send("Target.closeTarget", {"targetId": other})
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
    case = "offline after one visit"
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
        ("a module cut short", open(os.path.join(site, "skyvale.wasm"), "rb").read()[:1000], "damaged"),
    ]
    for name, content, words in cases:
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


def check_no_webassembly(chromium, server):
    name = "a browser without WebAssembly"
    # V8 without its compilers offers no WebAssembly at all.
    browser = Browser(chromium, ["--js-flags=--jitless"])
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
    case = "a rebuilt site"
    with tempfile.TemporaryDirectory() as folder:
        served = os.path.join(folder, "site")
        sources = os.path.join(folder, "web")
        shutil.copytree(site, served)
        shutil.copytree(source, sources)
        day_ago = time.time() - 86400
        for name in os.listdir(served):
            os.utime(os.path.join(served, name), (day_ago, day_ago))
        handler = functools.partial(StaticHandler, directory=served)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/?seed=4"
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
            server.shutdown()
            server.server_close()


# name, width, height, device pixel ratio, seed, ticks, clock speed
FIREFOX_FRAME_CASES = [
    ("Firefox: 800x600", 800, 600, 1, 21, 600, 3),
    ("Firefox: odd size", 333, 777, 1, 4294967295, 450, 2),
    ("Firefox: ratio 1.5, whole blocks of two", 400, 300, 1.5, 12345, 500, 3),
    ("Firefox: ratio 3", 300, 200, 3, 7, 700, 4),
]


def check_firefox(firefox_command, server, renderer):
    """The page in headless Firefox: exact frames at ratios 1, 1.5 and 3, a change of ratio, the
    hidden page, offline use, and not one request beyond 127.0.0.1."""
    firefox = Firefox(firefox_command)
    try:
        for name, width, height, ratio, seed, ticks, speed in FIREFOX_FRAME_CASES:
            scale = max(1, round(ratio))
            page = firefox.new_page(width, height, ratio)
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

        # Firefox tells a change of ratio alone through the media query, which is all that
        # wakes a page whose show has ended.
        name = "Firefox: the ratio changed from 1 to 1.5 after the last tick"
        page = firefox.new_page(200, 120, 1)
        page.add_preload(clock_speed_script(2))
        page.navigate(server.url + "?seed=8&frames=400")
        page.wait_for("window.skyvale && skyvale.state === 'finished'")
        page.resize(200, 120, 1.5)
        try:
            page.wait_for("skyvale.state === 'finished' && skyvale.width === 150", timeout=30)
            compare_frame(name, page, renderer, 150, 90, 8, 400)
        except Exception as error:
            fail(name, str(error))
        page.close()

        name = "Firefox: hidden page"
        page = firefox.new_page(640, 480)
        page.navigate(server.url + "?seed=9")
        page.wait_for("window.skyvale && skyvale.tick > 20")
        other = firefox.new_page(640, 480)
        other.activate()
        try:
            page.wait_for("document.visibilityState === 'hidden'", timeout=5)
            time.sleep(0.2)
            before = page.evaluate("skyvale.tick")
            time.sleep(1.5)
            after = page.evaluate("skyvale.tick")
            if after != before:
                fail(name, f"{after - before} ticks ran while hidden")
            page.evaluate("document.addEventListener('visibilitychange', "
                          "() => { window.shownAt = performance.now(); }) || true")
            page.activate()
            page.wait_for("document.visibilityState === 'visible'", timeout=5)
            time.sleep(0.5)
            resumed, since = page.evaluate("[skyvale.tick, performance.now() - window.shownAt]")
            # Back at 200 a second from where it stopped, not catching up on the time away.
            allowed = int(since / 5) + 2
            if not 0 < resumed - after <= allowed:
                fail(name, f"{resumed - after} ticks in the {since:.0f} ms after showing again, "
                           f"not at most {allowed}")
        except Exception as error:
            fail(name, str(error))
        other.close()
        page.close()

        name = "Firefox: offline after one visit"
        page = firefox.new_page(300, 200)
        page.navigate(server.url + "?seed=2")
        page.wait_for("window.skyvale && skyvale.state === 'running'")
        page.wait_for("navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller)",
                      timeout=20)
        server.stop()
        try:
            page.navigate(server.url + "?seed=11&frames=120")
            status = page.wait_for("window.skyvale && skyvale.state === 'finished' && skyvale",
                                   timeout=20)
            if status["tick"] != 120:
                fail(name, f"ended at {status}")
        except Exception as error:
            fail(name, f"the page did not run without its server: {error}")
        page.close()
    finally:
        firefox.close()
    if firefox.trap.outside:
        fail("Firefox: requests beyond 127.0.0.1", ", ".join(sorted(set(firefox.trap.outside))))


def main():
    parser = Parser(__doc__)
    parser.add_argument("--site", required=True)
    parser.add_argument("--renderer", default="")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--source", default="", help="the page's sources (web/), for a rebuild")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--firefox", default="firefox-esr")
    parser.add_argument("group", choices=["frames", "frames-long", "behaviour", "offline",
                                          "messages", "update", "firefox"])
    options = parser.parse_args()
    if (options.group.startswith("frames") or options.group == "firefox") and \
            not os.access(options.renderer or "", os.X_OK):
        sys.exit(f"the native renderer {options.renderer!r} is missing: build the native preset "
                 "first (scripts/test does)")

    server = SiteServer(options.site)
    if options.group == "firefox":
        try:
            check_firefox(options.firefox, server, options.renderer)
        finally:
            try:
                server.stop()
            except Exception:
                pass
        sys.exit(f"{len(failures)} failed" if failures else 0)
    browser = Browser(options.chromium)
    try:
        if options.group.startswith("frames"):
            check_frames(browser, server, options.renderer, options.group)
            if options.group == "frames":
                check_ratio_change(browser, server, options.renderer)
        elif options.group == "behaviour":
            check_full_screen(browser, server)
            check_hidden(browser, server)
            check_scale(browser, server)
            check_installable(browser, server)
            check_lowest_descriptors(options.chromium)
        elif options.group == "offline":
            check_offline(browser, server)
        elif options.group == "update":
            check_update(browser, options.site, options.source, options.cmake)
        else:
            check_messages(browser, server)
            check_broken_module(browser, options.site)
            check_no_webassembly(options.chromium, server)
    finally:
        browser.close()
        try:
            server.stop()
        except Exception:
            pass
    if failures:
        sys.exit(f"{len(failures)} failed")
    print("all passed")


if __name__ == "__main__":
    main()
