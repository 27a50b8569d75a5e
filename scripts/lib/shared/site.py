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


class SiteHandler(StaticHandler):
    """Every answer carries Cache-Control: no-cache, so the browser asks again for each file and
    a rebuilt site is what the next load gets."""

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
