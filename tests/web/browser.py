"""Headless Chromium over the DevTools protocol (its pipe, fds 3 and 4), and a static server
for the site on 127.0.0.1: what the page's tests and its benchmark share. Standard library only.
"""

import fcntl
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                "lib"))
from shared.site import SiteHandler  # noqa: E402


class SiteServer:
    """Serves one folder on 127.0.0.1 on a port of its own, until stop(), with the site's handler
    or another (a host with other rules)."""

    def __init__(self, folder, handler=SiteHandler):
        handler = functools.partial(handler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        # A browser that drops a connection it no longer needs is no failure of the server's.
        self.server.handle_error = lambda request, address: None
        self.port = self.server.server_address[1]
        self.url = f"http://127.0.0.1:{self.port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ProtocolError(Exception):
    pass


def process_tree_cpu(root):
    """The CPU seconds (user and system) of the process `root` and of every process below it, as
    {pid: (seconds, what)}, `what` being the process's Chromium --type (gpu-process, renderer
    and the like) or its name. A browser draws in processes of its own, so its cost is theirs."""
    parents, stats = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                # Chromium rewrites its processes' titles: the words may be joined by blanks.
                command = f.read().replace(b"\0", b" ").split()
        except OSError:
            continue  # ended meanwhile
        # The name in parentheses may hold blanks: the fields are counted after it.
        fields = stat[stat.rindex(")") + 2:].split()
        parents[int(entry)] = int(fields[1])
        kind = next((word[7:].decode() for word in command if word.startswith(b"--type=")),
                    stat[stat.index("(") + 1:stat.rindex(")")])
        stats[int(entry)] = ((int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), kind)
    tree, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid in stats and pid not in tree:
            tree[pid] = stats[pid]
            todo += [child for child, parent in parents.items() if parent == pid]
    return tree


def cpu_between(before, after):
    """The CPU seconds spent between two process_tree_cpu readings, per kind of process; a
    process that started between them counts from its start."""
    spent = {}
    for pid, (seconds, kind) in after.items():
        earlier = before.get(pid, (0.0, kind))[0]
        spent[kind] = spent.get(kind, 0.0) + seconds - earlier
    return spent


def wait_for(evaluate, expression, timeout, interval):
    """Evaluates the expression in a page, through either browser's `evaluate`, until it is
    truthy; returns its value, or raises ProtocolError after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = evaluate(expression)
        except ProtocolError:
            value = None  # the page is between documents
        if value:
            return value
        if time.monotonic() > deadline:
            raise ProtocolError(f"timed out waiting for {expression}")
        time.sleep(interval)


# The protocol's modifier bits.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8


class Browser:
    """One headless Chromium with a fresh profile; commands go to the browser or a page. Its
    pages answer the same calls as Firefox's (firefox.py), so that one test body drives both."""

    name = "Chromium"

    def __init__(self, chromium="chromium", extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="skyvale-chromium.")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire():
            # The pipe's ends may themselves be 3 or 4 (when those are the lowest free
            # descriptors): each is first copied above both, so that every dup2 below is a real
            # copy, which is what clears close-on-exec and never overwrites the other end.
            reads = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD_CLOEXEC, 5)
            writes = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD_CLOEXEC, 5)
            os.dup2(reads, 3)
            os.dup2(writes, 4)

        # Chromium's sandbox refuses to run as root; anyone else keeps it.
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        self.process = subprocess.Popen(
            [chromium, "--headless", *sandbox, "--remote-debugging-pipe",
             f"--user-data-dir={self.profile}", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--mute-audio", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
             *extra_args, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=wire, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise ProtocolError("no answer from the browser in time")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise ProtocolError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise ProtocolError(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})
            self.events.append(answer)

    def new_page(self, width=800, height=600, scale=1):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        page.send("Page.enable")
        page.send("Runtime.enable")
        page.resize(width, height, scale)
        return page


class Page:
    def __init__(self, browser, target, session):
        self.browser = browser
        self.target = target
        self.session = session

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, self.session, timeout)

    def resize(self, width, height, scale=1):
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": False})

    def evaluate(self, expression, timeout=60):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise ProtocolError(f"page script failed: {text}")
        return result["result"].get("value")

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def wait_for(self, expression, timeout=30, interval=0.05):
        """Waits until the expression is truthy in the page; returns its value."""
        return wait_for(self.evaluate, expression, timeout, interval)

    def add_preload(self, source):
        """Runs the script in every new document of this page before the page's own."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def activate(self):
        self.browser.send("Target.activateTarget", {"targetId": self.target})

    def press_key(self, key="a", code="KeyA", modifiers=0, repeats=0):
        """A key pressed and released, with `repeats` auto-repeats of its keydown between."""
        down = {"type": "keyDown", "key": key, "code": code, "modifiers": modifiers}
        if not modifiers & (CTRL | ALT | META):
            down["text"] = key
        self.send("Input.dispatchKeyEvent", down)
        if repeats:
            time.sleep(0.5)  # a keyboard's auto-repeat delay: full screen has come or gone by then
        for _ in range(repeats):
            self.send("Input.dispatchKeyEvent", {**down, "autoRepeat": True})
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "modifiers": modifiers})

    def click(self, x, y, button="left"):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": button, "clickCount": 1})

    def move_mouse(self, x, y):
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def close(self):
        self.browser.send("Target.closeTarget", {"targetId": self.target})
