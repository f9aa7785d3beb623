#!/usr/bin/env python3
"""A scripted HTTPS server for tests, on 127.0.0.1 only.

    scripted_https_server.py PORT CERT KEY SCRIPT LOG

SCRIPT is a JSON object from request path to a list of answers, read anew for
every request so that a test may change it while the server runs:
    {"/o/oauth2/token": [{"status": 200, "body": "{...}", "delay": 0.5}, ...]}
The n-th request on a path gets the n-th answer; the last one repeats. A path
not in the script gets 404 with a JSON error document. An answer may also
carry "headers" (a list of [name, value] pairs, sent after Content-Type;
one named Content-Type replaces the default application/json),
"size" (a body of that many "x" bytes in place of "body") and "mode".
In header values, "{query:NAME}" stands for the first value of the request's
query parameter NAME, percent-encoded ("" when there is none): a scripted
redirect echoes what the request carried, as an OAuth2 provider echoes
"state". Modes:
    "noreply"   the connection closes without an answer
    "truncate"  Content-Length announces the body, half of it is sent, and
                the connection closes
    "stall"     the headers and half the body are sent, then nothing for
                "stall" seconds, then the connection closes
    "endless"   a body without length that never ends (until the client
                goes away)
Connections are kept alive (HTTP/1.1) unless a mode ends them. Each request
is appended to LOG as one line of tab-separated fields: method, path, query
and form (read with urllib.parse.parse_qs, blank values kept, as compact JSON
with sorted keys), the raw body in hexadecimal (a chunked body decoded) and
the request headers as a compact JSON list of [name, value] pairs.
"""
import http.server
import json
import re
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


def echoed(value, query):
    def one(match):
        values = query.get(match.group(1)) or [""]
        return urllib.parse.quote(values[0], safe="")
    return re.sub(r"\{query:([^}]*)\}", one, value)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this, a kept
    # connection waits for the client's delayed acknowledgement each time.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            raw = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline().strip():
                        pass
                    return raw
                raw += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def answer(self):
        raw = self.read_body()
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
                    compact([[k, v] for k, v in self.headers.items()]),
                ]) + "\n")
        time.sleep(chosen.get("delay", 0))
        mode = chosen.get("mode", "")
        if mode == "noreply":
            self.close_connection = True
            return
        if chosen.get("size"):
            data = b"x" * int(chosen["size"])
        else:
            data = chosen.get("body", "").encode("utf-8")
        self.send_response(chosen.get("status", 200))
        if not any(name.lower() == "content-type" for name, _ in chosen.get("headers", [])):
            self.send_header("Content-Type", "application/json")
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        for name, value in chosen.get("headers", []):
            self.send_header(name, echoed(value, query))
        if mode == "endless":
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            block = b"x" * 65536
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                return
        self.send_header("Content-Length", str(len(data)))
        if mode:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command == "HEAD":
            return
        if mode in ("truncate", "stall"):
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            if mode == "stall":
                time.sleep(chosen.get("stall", 30))
            return
        self.wfile.write(data)

    do_GET = answer
    do_POST = answer
    do_PUT = answer
    do_DELETE = answer
    do_HEAD = answer


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
server.daemon_threads = True
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
