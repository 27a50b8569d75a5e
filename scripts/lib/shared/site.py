"""The request handlers that serve the browser page's site from a folder: the module goes out as
application/wasm, which streaming compilation needs, and nothing is logged."""

import http.server


class StaticHandler(http.server.SimpleHTTPRequestHandler):
    """Plain static files with the page's types, and Last-Modified: the browser's HTTP cache
    takes them as fresh for a while on its own reckoning."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass


# The policy the page runs under, the strictest it needs: its own files only, and WebAssembly.
POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"


class SiteHandler(StaticHandler):
    """The headers the README asks of a host: every answer carries Cache-Control: no-cache, so
    the browser asks again for each file and a rebuilt site is what the next load gets, the
    page's strict Content-Security-Policy, and nosniff."""

    policy = POLICY

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Content-Security-Policy", self.policy)
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()
