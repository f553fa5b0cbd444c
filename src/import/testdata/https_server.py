"""HTTPS server for the update and feedback tests, on 127.0.0.1 only.

Usage: https_server.py ROOT CERT KEY. Prints the port it listens on (and,
after a space, a plain-http port serving the same paths, as a downgrade
target), then
serves until it is killed or its life of 120 s ends. Every request is logged
to ROOT/requests.log ("METHOD PATH") before it is answered.

GET  /files/NAME       ROOT/files/NAME, or 404
GET  /partial/NAME     announces the whole of ROOT/files/NAME, sends its first
                       half, then the rest once /go has been requested
GET  /go               releases /partial and /hang
GET  /hang             says nothing until /go (or its life ends)
GET  /500              status 500
GET  /redirect-http    302 to /files/version.json on the plain-http port
GET  /redirect-file    302 to file:///etc/hostname
POST /feedback         stores the body as ROOT/posts/N.body and the
                       Content-Type as ROOT/posts/N.type, answers 200, empty
POST /feedback-text    the same, answering "thanks"
POST /feedback-500     the same, answering 500
POST /feedback-302     the same, answering 302 to /feedback
POST /hang             the same, then says nothing until /go
"""

import http.server
import os
import ssl
import sys
import threading

ROOT, CERT, KEY = sys.argv[1:4]
LIFE_SECONDS = 120
lock = threading.Lock()
release = threading.Event()
posts = [0]
http_port = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with lock, open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(f"{self.command} {self.path}\n")

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        path = self.path.split("?")[0]
        if path.startswith("/files/") or path.startswith("/partial/"):
            name = path.split("/", 2)[2]
            file = os.path.join(ROOT, "files", name)
            if "/" in name or not os.path.isfile(file):
                return self.answer(404)
            with open(file, "rb") as f:
                data = f.read()
            if path.startswith("/files/"):
                return self.answer(200, data)
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            release.wait(LIFE_SECONDS)
            self.wfile.write(data[len(data) // 2 :])
        elif path == "/go":
            release.set()
            self.answer(200)
        elif path == "/hang":
            release.wait(LIFE_SECONDS)
            self.close_connection = True
        elif path == "/500":
            self.answer(500, b"oops")
        elif path == "/redirect-http":
            self.answer(302, headers=[("Location", f"http://127.0.0.1:{http_port[0]}/files/version.json")])
        elif path == "/redirect-file":
            self.answer(302, headers=[("Location", "file:///etc/hostname")])
        else:
            self.answer(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.record()
        with lock:
            n = posts[0]
            posts[0] += 1
        folder = os.path.join(ROOT, "posts")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"{n}.body"), "wb") as f:
            f.write(body)
        with open(os.path.join(folder, f"{n}.type"), "w") as f:
            f.write(self.headers.get("Content-Type", ""))
        if self.path == "/hang":
            release.wait(LIFE_SECONDS)
            self.close_connection = True
        elif self.path == "/feedback":
            self.answer(200)
        elif self.path == "/feedback-text":
            self.answer(200, b"thanks")
        elif self.path == "/feedback-302":
            self.answer(302, headers=[("Location", "/feedback")])
        else:
            self.answer(500)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(CERT, KEY)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    plain.daemon_threads = True
    http_port[0] = plain.server_address[1]
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    threading.Timer(LIFE_SECONDS, lambda: os._exit(0)).start()
    print(server.server_address[1], http_port[0], flush=True)
    server.serve_forever()


main()
