#!/usr/bin/env python3
"""Serves the web build's folder on 127.0.0.1, on a free port, until ended:
    web_serve.py FOLDER
prints http://127.0.0.1:PORT/ as its one line on stdout once it listens.
Python's own static file server, with nothing served from outside the
folder: a link that leads out of it is not followed."""
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # The page's texts are UTF-8, and streaming compilation insists on
    # WebAssembly's own type.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript; charset=utf-8",
        ".mjs": "text/javascript; charset=utf-8",
        ".css": "text/css; charset=utf-8",
        ".txt": "text/plain; charset=utf-8",
        ".wasm": "application/wasm",
        ".ico": "image/x-icon",
        ".svg": "image/svg+xml",
        ".png": "image/png",
        ".json": "application/json",
    }
    # A connection a browser opened ahead of need and never used is dropped.
    timeout = 10

    def send_head(self):
        # A request's target is a path from the folder's top.
        if not self.path.startswith("/"):
            self.send_error(400)
            return None
        # Where the file really is, links followed: it must be in the folder.
        real = os.path.realpath(self.translate_path(self.path))
        if os.path.commonpath([real, self.directory]) != self.directory:
            self.send_error(404)
            return None
        return super().send_head()

    def list_directory(self, path):
        self.send_error(404)  # a folder without an index.html shows nothing
        return None

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    if len(sys.argv) != 2:
        print("usage: web_serve.py FOLDER", file=sys.stderr)
        return 2
    folder = os.path.realpath(sys.argv[1])
    if not os.path.isdir(folder):
        print(f"web_serve: no folder to serve at {sys.argv[1]}", file=sys.stderr)
        return 1

    class Serving(Handler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Serving)
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
