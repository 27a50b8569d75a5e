"""Headless Firefox over WebDriver BiDi (its built-in WebSocket server, no driver program), with
a profile that sends nothing beyond 127.0.0.1: what the page's tests and its benchmark share.
Standard library only.

Every address other than 127.0.0.1 goes to a trap: the profile names, as its proxy, a port of
ours on 127.0.0.1 that notes each request and answers none, and the browser's own services
(updates, telemetry, safe browsing and the like) are switched off, so that the trap stays empty.
"""

import base64
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time

from browser import ProtocolError, wait_for


class Trap:
    """A TCP port on 127.0.0.1 that notes the first line of every request and closes it. A
    request for another host, as a proxy gets it (CONNECT, or an absolute address), is one that
    would have left the machine; `outside` lists those."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.requests = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            connection.settimeout(2)
            try:
                line = connection.recv(4096).split(b"\r\n", 1)[0]
            except OSError:
                line = b"(no request line)"
            self.requests.append(line.decode("latin-1"))
            try:
                # Asked by address, as remote settings are: told to come back much later.
                connection.sendall(b"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 86400\r\n"
                                   b"Backoff: 86400\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass
            connection.close()

    @property
    def outside(self):
        return [line for line in self.requests if not re.match(r"[A-Z]+ /", line)]

    def stop(self):
        self.socket.close()


# The profile's settings: the proxy that catches whatever tries to leave, and the services that
# would otherwise try.
def profile_settings(trap_port, local_names=(), more=None):
    settings = {
        "network.proxy.type": 1,
        "network.proxy.http": "127.0.0.1",
        "network.proxy.http_port": trap_port,
        "network.proxy.ssl": "127.0.0.1",
        "network.proxy.ssl_port": trap_port,
        "network.proxy.share_proxy_settings": True,
        "network.proxy.no_proxies_on": "",
        "network.proxy.allow_hijacking_localhost": False,  # 127.0.0.1 is reached directly
        "network.trr.mode": 5,
        "network.dns.disablePrefetch": True,
        "network.prefetch-next": False,
        "network.http.speculative-parallel-limit": 0,
        "network.captive-portal-service.enabled": False,
        "network.connectivity-service.enabled": False,
        "app.update.disabledForTesting": True,
        "app.update.auto": False,
        "app.normandy.enabled": False,
        "app.shield.optoutstudies.enabled": False,
        "browser.shell.checkDefaultBrowser": False,
        "browser.startup.page": 0,
        "browser.startup.homepage": "about:blank",
        "browser.newtabpage.enabled": False,
        "browser.aboutwelcome.enabled": False,
        "browser.safebrowsing.malware.enabled": False,
        "browser.safebrowsing.phishing.enabled": False,
        "browser.safebrowsing.downloads.enabled": False,
        "browser.safebrowsing.blockedURIs.enabled": False,
        "browser.safebrowsing.provider.mozilla.updateURL": "",
        "browser.safebrowsing.provider.google4.updateURL": "",
        "browser.search.update": False,
        "browser.region.update.enabled": False,
        "browser.region.network.url": "",
        "browser.topsites.contile.enabled": False,
        "browser.newtabpage.activity-stream.feeds.topsites": False,
        "browser.newtabpage.activity-stream.feeds.system.topstories": False,
        "browser.newtabpage.activity-stream.feeds.snippets": False,
        "browser.ping-centre.telemetry": False,
        "browser.sessionstore.resume_from_crash": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "datareporting.healthreport.uploadEnabled": False,
        "toolkit.telemetry.enabled": False,
        "toolkit.telemetry.unified": False,
        "toolkit.telemetry.server": "",
        "toolkit.coverage.endpoint.base": "",
        "extensions.update.enabled": False,
        "extensions.getAddons.cache.enabled": False,
        "extensions.blocklist.enabled": False,
        "extensions.systemAddon.update.enabled": False,
        # Remote settings ask the trap itself, directly: a local request it answers with nothing.
        "services.settings.server": f"http://127.0.0.1:{trap_port}/v1",
        "geo.provider.network.url": "",
        "media.gmp-manager.url": "",
        "media.gmp-manager.updateEnabled": False,
        "media.gmp-provider.enabled": False,
        "media.gmp-widevinecdm.enabled": False,
        "media.gmp-widevinecdm.visible": False,
        "media.gmp-gmpopenh264.enabled": False,
        "media.gmp-gmpopenh264.autoupdate": False,
        "media.eme.enabled": False,
        "dom.push.enabled": False,
        "dom.push.serverURL": "",
        "security.OCSP.enabled": 0,
        "security.remote_settings.crlite_filters.enabled": False,
        "identity.fxaccounts.enabled": False,
        "captivedetect.canonicalURL": "",
        "full-screen-api.warning.timeout": 0,
    }
    if local_names:
        settings["network.dns.localDomains"] = ",".join(local_names)
        settings["network.proxy.no_proxies_on"] = ",".join(local_names)
    settings.update(more or {})
    return "".join(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n"
                   for name, value in settings.items())


class WebSocket:
    """The client side of RFC 6455, text messages only, enough for the BiDi server."""

    def __init__(self, host, port, path):
        self.socket = socket.create_connection((host, port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.socket.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                             f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                             "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = self.socket.recv(4096)
            if not chunk:
                raise ProtocolError("the BiDi server closed the connection during the handshake")
            answer += chunk
        head, self.buffer = answer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise ProtocolError(f"the BiDi server refused the WebSocket: {head[:80]!r}")

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        if len(data) < 126:
            header = struct.pack("!BB", 0x81, 0x80 | len(data))
        elif len(data) < 65536:
            header = struct.pack("!BBH", 0x81, 0x80 | 126, len(data))
        else:
            header = struct.pack("!BBQ", 0x81, 0x80 | 127, len(data))
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
        self.socket.sendall(header + mask + masked)

    def _take(self, count, deadline):
        while len(self.buffer) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.socket], [], [], left)[0]:
                raise ProtocolError("no answer from the browser in time")
            chunk = self.socket.recv(1 << 20)
            if not chunk:
                raise ProtocolError("the browser closed its WebSocket")
            self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def receive(self, deadline):
        message = b""
        while True:
            first, second = self._take(2, deadline)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack("!H", self._take(2, deadline))[0]
            elif length == 127:
                length = struct.unpack("!Q", self._take(8, deadline))[0]
            payload = self._take(length, deadline)  # a server's frames are never masked
            opcode = first & 0x0F
            if opcode == 0x8:
                raise ProtocolError("the browser closed its WebSocket")
            if opcode == 0x9:  # ping: answered with the same bytes
                mask = os.urandom(4)
                self.socket.sendall(struct.pack("!BB", 0x8A, 0x80 | length) + mask +
                                    bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))
                continue
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if first & 0x80:
                    return message.decode()

    def close(self):
        try:
            self.socket.close()
        except OSError:
            pass


class Firefox:
    """One headless Firefox with a fresh profile, driven over WebDriver BiDi. `local_names` are
    host names that resolve to 127.0.0.1 and are reached directly, past the trap; `settings`
    are more of the profile's settings."""

    name = "Firefox"

    def __init__(self, firefox="firefox-esr", width=1280, height=800, local_names=(),
                 settings=None):
        self.trap = Trap()
        self.profile = tempfile.mkdtemp(prefix="skyvale-firefox.")
        with open(os.path.join(self.profile, "user.js"), "w") as profile:
            profile.write(profile_settings(self.trap.port, local_names, settings or {}))
        # A release build keeps its remote settings server unless this is set.
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_HEADLESS_WIDTH=str(width),
                   MOZ_HEADLESS_HEIGHT=str(height), MOZ_REMOTE_SETTINGS_DEVTOOLS="1")
        env.pop("DISPLAY", None)
        self.log = open(os.path.join(self.profile, "stderr.log"), "w+")
        self.process = subprocess.Popen(
            [firefox, "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port=0", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log, env=env,
            start_new_session=True)
        self.next_id = 0
        self.events = []
        try:
            port = self._wait_for_port()
            self.socket = WebSocket("127.0.0.1", port, "/session")
            self.send("session.new", {"capabilities": {}})
        except Exception:
            self.close()
            raise

    def _wait_for_port(self, timeout=60):
        deadline = time.monotonic() + timeout
        pattern = re.compile(r"WebDriver BiDi listening on ws://[^:]+:(\d+)")
        while time.monotonic() < deadline:
            with open(self.log.name) as log:
                found = pattern.search(log.read())
            if found:
                return int(found.group(1))
            if self.process.poll() is not None:
                raise ProtocolError(f"Firefox ended with status {self.process.returncode}")
            time.sleep(0.1)
        raise ProtocolError("Firefox opened no WebDriver BiDi port in time")

    def send(self, method, params=None, timeout=60):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params or {}}))
        deadline = time.monotonic() + timeout
        while True:
            answer = json.loads(self.socket.receive(deadline))
            if answer.get("id") == self.next_id:
                if answer.get("type") == "error":
                    raise ProtocolError(f"{method}: {answer.get('error')}: {answer.get('message')}")
                return answer.get("result", {})
            self.events.append(answer)

    def new_page(self, width=800, height=600, ratio=1):
        context = self.send("browsingContext.create", {"type": "tab"})["context"]
        page = FirefoxPage(self, context)
        page.resize(width, height, ratio)
        return page

    def close(self):
        """Ends Firefox by its process id: a polite end first, then a kill after a timeout."""
        if getattr(self, "socket", None) is not None:
            try:
                self.send("browser.close", timeout=10)
            except Exception:
                pass
            self.socket.close()
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # Its content processes are in the session it leads; none may outlive it.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        self.trap.stop()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class FirefoxPage:
    """One tab: the same calls as a Chromium page where the tests need them."""

    def __init__(self, firefox, context):
        self.firefox = firefox
        self.context = context
        self.preloads = []

    def resize(self, width, height, ratio=1):
        self.firefox.send("browsingContext.setViewport",
                          {"context": self.context, "viewport": {"width": width, "height": height},
                           "devicePixelRatio": ratio})

    def add_preload(self, source):
        """Runs the script in every new document of this tab before the page's own."""
        self.preloads.append(self.firefox.send(
            "script.addPreloadScript", {"functionDeclaration": f"() => {{ {source} }}",
                                        "contexts": [self.context]})["script"])

    def evaluate(self, expression, timeout=60):
        # The value comes back as JSON text, so that any plain value arrives as it is.
        result = self.firefox.send("script.evaluate", {
            "expression": f"(async () => JSON.stringify(await ({expression})))()",
            "target": {"context": self.context}, "awaitPromise": True,
            "resultOwnership": "none"}, timeout)
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise ProtocolError(f"page script failed: {details.get('text')}")
        value = result["result"]
        return json.loads(value["value"]) if value.get("type") == "string" else None

    def navigate(self, url):
        self.firefox.send("browsingContext.navigate",
                          {"context": self.context, "url": url, "wait": "none"})

    def wait_for(self, expression, timeout=30, interval=0.05):
        return wait_for(self.evaluate, expression, timeout, interval)

    def activate(self):
        self.firefox.send("browsingContext.activate", {"context": self.context})

    def _perform(self, source):
        self.firefox.send("input.performActions", {"context": self.context, "actions": [source]})

    def press_key(self, key="a", code="KeyA", modifiers=0, repeats=0):
        """A key pressed and released; WebDriver names a key by the character it types, and
        derives its place (code) from it, so `code`, modifiers and repeats are not offered."""
        if modifiers or repeats or code not in ("", f"Key{key.upper()}"):
            raise ProtocolError("Firefox's driver types plain keys only")
        self._perform({"type": "key", "id": "keyboard",
                       "actions": [{"type": "keyDown", "value": key},
                                   {"type": "keyUp", "value": key}]})

    def _pointer(self, actions):
        self._perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": actions})

    def click(self, x, y, button="left"):
        number = {"left": 0, "middle": 1, "right": 2}[button]
        self._pointer([{"type": "pointerMove", "x": int(x), "y": int(y)},
                       {"type": "pointerDown", "button": number},
                       {"type": "pointerUp", "button": number}])

    def move_mouse(self, x, y):
        self._pointer([{"type": "pointerMove", "x": int(x), "y": int(y)}])

    def close(self):
        self.firefox.send("browsingContext.close", {"context": self.context})
