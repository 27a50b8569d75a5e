#!/usr/bin/env python3
"""Serves the browser page's site on 127.0.0.1 until interrupted.

    serve_site.py FOLDER PORT

Every answer carries Cache-Control: no-cache, so the browser asks again for each file and a
rebuilt site is what the next load gets, the page's Content-Security-Policy (default-src 'self';
script-src 'self' 'wasm-unsafe-eval') and X-Content-Type-Options: nosniff; the module goes out as
application/wasm, which streaming compilation needs.
"""

import functools
import http.server

from shared.site import SiteHandler
from shared.usage import Parser


def main():
    parser = Parser(description=__doc__)
    parser.add_argument("folder", help="the built site (build/wasm/site)")
    parser.add_argument("port", type=int)
    args = parser.parse_args()
    handler = functools.partial(SiteHandler, directory=args.folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler) as server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
