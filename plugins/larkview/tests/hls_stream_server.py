#!/usr/bin/env python3
"""A cloud store for HLS streams, for the tests of the HLS page and of the
host's roads: plain HTTP on 127.0.0.1, files under --root, every answer with
Access-Control-Allow-Origin as a cloud store sends it. Each request is
appended to --log as one JSON line {"path", "query", "status"}.

Signed addresses: a playlist fetched with a query is answered with that query
appended to each of its segment and playlist lines, so that every address the
player fetches carries the signature. The rules are read from --config (JSON)
at every request:
  "enforce_expiry": refuse (403) an address whose X-Amz-Date plus
                    X-Amz-Expires lies in the past;
  "refused":        signatures (X-Amz-Signature) always refused with 403;
  "drop":           file names answered with 404;
  "delay":          seconds to wait before answering a segment.
"""
import argparse
import calendar
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TYPES = {".m3u8": "application/vnd.apple.mpegurl", ".ts": "video/mp2t", ".m4s": "video/iso.segment",
         ".mp4": "video/mp4"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--config", required=True)
    args = parser.parse_args()
    root = os.path.realpath(args.root)
    lock = threading.Lock()

    def config():
        try:
            with open(args.config) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def record(self, path, query, status):
            with lock:
                with open(args.log, "a") as f:
                    f.write(json.dumps({"path": path, "query": query, "status": status}) + "\n")

        def answer(self, status, body=b"", ctype="text/plain"):
            self.send_response(status)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_OPTIONS(self):
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Access-Control-Allow-Headers", "*")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            path = urllib.parse.unquote(url.path)
            params = urllib.parse.parse_qs(url.query)
            rules = config()
            status = self.check(path, params, rules)
            if status != 200:
                self.record(path, url.query, status)
                return self.answer(status, b"refused")
            target = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not target.startswith(root + os.sep) or not os.path.isfile(target):
                self.record(path, url.query, 404)
                return self.answer(404, b"not found")
            ext = os.path.splitext(target)[1].lower()
            with open(target, "rb") as f:
                body = f.read()
            if ext == ".m3u8" and url.query:
                lines = []
                for line in body.decode().splitlines():
                    if line and not line.startswith("#"):
                        line = line + ("&" if "?" in line else "?") + url.query
                    lines.append(line)
                body = ("\n".join(lines) + "\n").encode()
            elif ext != ".m3u8":
                time.sleep(float(rules.get("delay", 0)))
            self.record(path, url.query, 200)
            self.answer(200, body, TYPES.get(ext, "application/octet-stream"))

        def check(self, path, params, rules):
            if os.path.basename(path) in rules.get("drop", []):
                return 404
            signature = params.get("X-Amz-Signature", [""])[0]
            if signature and signature in rules.get("refused", []):
                return 403
            if rules.get("enforce_expiry") and "X-Amz-Date" in params:
                try:
                    signed = calendar.timegm(time.strptime(params["X-Amz-Date"][0], "%Y%m%dT%H%M%SZ"))
                    if signed + int(params.get("X-Amz-Expires", ["0"])[0]) < time.time():
                        return 403
                except ValueError:
                    return 403
            return 200

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    sys.stderr.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
