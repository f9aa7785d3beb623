#!/usr/bin/env python3
"""A scripted HTTPS server for tests, on 127.0.0.1 only.

    scripted_https_server.py PORT CERT KEY SCRIPT LOG

SCRIPT is a JSON object from request path to a list of answers, read anew for
every request so that a test may change it while the server runs:
    {"/o/oauth2/token": [{"status": 200, "body": "{...}", "delay": 0.5}, ...]}
The n-th request on a path gets the n-th answer; the last one repeats. A path
not in the script gets 404 with a JSON error document. Each request is
appended to LOG as one line of tab-separated fields: method, path, query and
form (read with urllib.parse.parse_qs, blank values kept, as compact JSON
with sorted keys) and the raw body in hexadecimal.
"""
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse

port, cert, key, script, log = sys.argv[1:6]
lock = threading.Lock()


def compact(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


counts = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        body = raw.decode("utf-8", "replace")
        url = urllib.parse.urlsplit(self.path)
        with lock:
            with open(script, encoding="utf-8") as f:
                routes = json.load(f)
            answers = routes.get(url.path) or [{"status": 404, "body": '{"error":"no such path"}'}]
            n = counts.get(url.path, 0)
            counts[url.path] = n + 1
            chosen = answers[min(n, len(answers) - 1)]
            with open(log, "a", encoding="utf-8") as f:
                f.write("\t".join([
                    self.command,
                    url.path,
                    compact(urllib.parse.parse_qs(url.query, keep_blank_values=True)),
                    compact(urllib.parse.parse_qs(body, keep_blank_values=True)),
                    raw.hex(),
                ]) + "\n")
        time.sleep(chosen.get("delay", 0))
        data = chosen.get("body", "").encode("utf-8")
        self.send_response(chosen.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    do_GET = answer
    do_POST = answer


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
