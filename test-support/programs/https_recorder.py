#!/usr/bin/env python3
"""A loopback HTTPS receiver for tests: answers each path as its configuration says and logs
every connection and request as one JSON line.

  https_recorder.py --cert C --key K --config F --log L [--host 127.0.0.1 ...] [--port N]

It listens on one port (N, else a free one) on each host given (loopback only) and prints
"port N" once ready. The
configuration file is read again for every request: {"/path": {...}}, where a path's entry may
hold "status" (default 200), "delay" (seconds before the answer), "location" (a Location
header), "headers" ({name: value}), "body" (text), "announce" (a Content-Length to state
whatever is sent), "close" (true: the connection closes after the answer, so a body shorter
than announced breaks off), "stream" (true: a chunked body that never ends), "hold" (true: never
answer), "body_file" (a file whose bytes are the body), "trickle" ({"chunk": bytes, "delay":
seconds}: the body sent in pieces with a pause after each). Paths not named answer 200 with an
empty body.
"""

import argparse
import base64
import http.server
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

LOG_LOCK = threading.Lock()
STOPPING = threading.Event()


def log(path, record):
    with LOG_LOCK:
        with open(path, "a", encoding="utf-8") as out:
            out.write(json.dumps(record, sort_keys=True) + "\n")


def entry_for(config_path, request_path):
    try:
        with open(config_path, encoding="utf-8") as source:
            config = json.load(source)
    except (OSError, ValueError):
        config = {}
    return config.get(request_path.split("?", 1)[0], {})


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        log(self.server.log_path, {
            "event": "request",
            "method": self.command,
            "path": self.path,
            "local": self.connection.getsockname()[0],
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "header_list": [[name.lower(), value] for name, value in self.headers.items()],
            "body_b64": base64.b64encode(body).decode("ascii"),
        })
        entry = entry_for(self.server.config_path, self.path)
        if entry.get("hold"):
            while not STOPPING.wait(0.05):
                pass
            return
        time.sleep(float(entry.get("delay", 0)))
        content = entry.get("body", "").encode("utf-8")
        if "body_file" in entry:
            with open(entry["body_file"], "rb") as source:
                content = source.read()
        self.send_response(int(entry.get("status", 200)))
        if "location" in entry:
            self.send_header("Location", entry["location"])
        for name, value in entry.get("headers", {}).items():
            self.send_header(name, value)
        if entry.get("stream"):
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                while not STOPPING.is_set():
                    self.wfile.write(b"10000\r\n" + b"x" * 65536 + b"\r\n")
                    self.wfile.flush()
                    time.sleep(0.001)
            except OSError:
                pass
            return
        self.send_header("Content-Length", str(entry.get("announce", len(content))))
        self.end_headers()
        try:
            trickle = entry.get("trickle")
            if trickle:
                step = max(1, int(trickle.get("chunk", 1)))
                for at in range(0, len(content), step):
                    self.wfile.write(content[at:at + step])
                    self.wfile.flush()
                    time.sleep(float(trickle.get("delay", 0)))
            else:
                self.wfile.write(content)
        except OSError:
            pass
        if entry.get("close"):
            self.close_connection = True

    do_GET = answer
    do_POST = answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, config_path, log_path):
        self.context = context
        self.config_path = config_path
        self.log_path = log_path
        super().__init__(address, Handler)

    def get_request(self):
        sock, address = self.socket.accept()
        log(self.log_path, {"event": "connection", "local": sock.getsockname()[0]})
        return self.context.wrap_socket(sock, server_side=True), address

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--host", action="append")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    hosts = args.host or ["127.0.0.1"]
    for host in hosts:
        if not host.startswith("127."):
            sys.exit("only loopback addresses")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    servers = [Server((hosts[0], args.port), context, args.config, args.log)]
    port = servers[0].server_address[1]
    for host in hosts[1:]:
        servers.append(Server((host, port), context, args.config, args.log))
    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True) for s in servers]
    for thread in threads:
        thread.start()
    print(f"port {port}", flush=True)
    try:
        sys.stdin.read()  # ends when the test closes the pipe or ends
    finally:
        STOPPING.set()
        for server in servers:
            server.shutdown()
            server.server_close()
        os._exit(0)


if __name__ == "__main__":
    main()
