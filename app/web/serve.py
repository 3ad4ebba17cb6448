#!/usr/bin/env python3
"""Serves the built page (build/web/site) over HTTP: on 127.0.0.1 unless
--lan is given, when phones on the same network can open it too. Only the
site folder is served, never the rest of the build or the repository."""
import argparse
import functools
import http.server
import os
import socket
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
    }

    def end_headers(self):
        # A rebuilt page is picked up on the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            super().log_message(fmt, *args)


def lan_address():
    # The address this machine would use to reach another host; no packet is sent.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))
            return s.getsockname()[0]
        except OSError:
            return None


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("site", help="the folder to serve (build/web/site)")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--lan", action="store_true",
                        help="listen on every address, so that other devices on the network can open the page")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.site, "index.html")):
        sys.exit(f"error: {args.site} holds no index.html; build the page first (scripts/web --no-serve)")
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    handler = functools.partial(Handler, directory=args.site)
    try:
        server = http.server.ThreadingHTTPServer((host, args.port), handler)
    except OSError as e:
        sys.exit(f"error: cannot listen on {host}:{args.port}: {e.strerror}; give another --port")
    server.quiet = args.quiet
    port = server.server_address[1]
    print(f"serving {args.site} on http://127.0.0.1:{port}/ (?build=story for the story day)", flush=True)
    if args.lan:
        addr = lan_address()
        if addr:
            print(f"on this network: http://{addr}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
