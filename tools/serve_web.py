#!/usr/bin/env python3
"""Serves the web build's static folder on 127.0.0.1, with the two headers
that make the page cross-origin isolated (its threads need SharedArrayBuffer).

Usage: serve_web.py FOLDER [--port 8080] [--no-isolation]
  --port 0        any free port (the tests); the address is printed either way
  --no-isolation  leave the two headers out, as a plain web host would
"""

import argparse
import functools
import http.server
import os
import sys

ISOLATION_HEADERS = {
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
}

# Chromium refuses to compile a module streamed under any other type, and
# a worker script must be JavaScript; the standard library's table is the
# host's /etc/mime.types, which a bare container may not have.
MIME_TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8",
    ".webmanifest": "application/manifest+json",
}


class Handler(http.server.SimpleHTTPRequestHandler):
    isolation = True
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **MIME_TYPES}

    def end_headers(self):
        if self.isolation:
            for name, value in ISOLATION_HEADERS.items():
                self.send_header(name, value)
        # Every load is a fresh build's: a stale cached runtime beside a new
        # page would be a mismatch nobody asked for.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass


def make_server(folder, port, isolation):
    handler = functools.partial(type("SiteHandler", (Handler,), {"isolation": isolation}), directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--no-isolation", action="store_true")
    arguments = parser.parse_args()
    if not os.path.isfile(os.path.join(arguments.folder, "index.html")):
        print(f"{arguments.folder} holds no index.html: build the web preset first", file=sys.stderr)
        return 1
    try:
        server = make_server(arguments.folder, arguments.port, not arguments.no_isolation)
    except OSError as error:
        print(f"cannot serve on 127.0.0.1:{arguments.port}: {error.strerror}", file=sys.stderr)
        return 1
    print(f"Serving {arguments.folder} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
