#!/usr/bin/env python3
"""A client certificate's name read by vq-httpd beside an OpenSSL server (Python's ssl), run by hand.

Makes a client CA and, for 500, 1,000, 2,000 and 4,000 values, a client certificate whose subject
holds that many OU values ("O=Probe/OU=u0/OU=u1/..."). Starts vq-httpd with the sample
configuration (webserver/examples) on a TLS listener that asks for client certificates, and a
Python ssl server (OpenSSL) beside it that does the same. In the same run, over one keep-alive TLS
connection to each, presenting the same certificate:
  - GET /ctx/cgi?n=CLIENT_CERT_SUBJECT_OU from vq-httpd: the cgi servlet reads the subject's first
    OU through the plug-in (ldapu_get_cert_ava_val over the whole name);
  - GET / from the Python server, whose handler reads the certificate's subject with getpeercert()
    and answers its first OU the same way.
Both answers must be the same. Each line gives the median time per request of --rounds batches of
--requests requests after a warm-up, and the ratio vq-httpd / Python; the time per request grows
with the name's size in both, and their ratio stays flat when vq-httpd's reading is linear.

Needs a build without sanitizers, e.g.
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_TESTS=OFF \\
    -DVQ_SUBSYSTEMS="platform;webserver"
  ninja -C build/rel servlet_example

Usage: bench/client_cert_vs_python_ssl.py [--build DIR] [--rounds N] [--requests N]
"""

import argparse
import http.client
import http.server
import os
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sample_server  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
COUNTS = (500, 1000, 2000, 4000)
EC = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"]


def openssl(work, *args):
    subprocess.run(["openssl"] + list(args), cwd=work, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def make_certificates(work):
    openssl(work, "req", "-x509", *EC, "-keyout", "ca.key", "-out", "ca.pem", "-subj",
            "/O=Probe/CN=Client CA")
    openssl(work, "req", "-x509", *EC, "-keyout", "server.key", "-out", "server.pem", "-subj",
            "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost")
    for count in COUNTS:
        name = "units%d" % count
        subject = "/O=Probe" + "".join("/OU=u%d" % i for i in range(count))
        openssl(work, "req", *EC[:5], "-keyout", name + ".key", "-out", name + ".csr", "-subj",
                subject)
        openssl(work, "x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", name + ".pem", "-days", "2")


class PeerHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # The head and the body go in two writes: without this the body waits for the client's
        # delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def do_GET(self):
        units = [value for rdn in self.connection.getpeercert()["subject"]
                 for key, value in rdn if key == "organizationalUnitName"]
        body = ("CLIENT_CERT_SUBJECT_OU=%s\n" % (units[0] if units else "null")).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve_peer(work):
    """The Python ssl server, in a process of its own: its port goes to standard output."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
    context.load_verify_locations(os.path.join(work, "ca.pem"))
    context.verify_mode = ssl.CERT_REQUIRED
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PeerHandler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def connect(work, port, name):
    context = ssl.create_default_context(cafile=os.path.join(work, "server.pem"))
    context.load_cert_chain(os.path.join(work, name + ".pem"), os.path.join(work, name + ".key"))
    return http.client.HTTPSConnection("127.0.0.1", port, context=context, timeout=3600)


def get(conn, path):
    conn.request("GET", path)
    response = conn.getresponse()
    return response.status, response.read()


def seconds_per_request(conn, path, requests):
    start = time.perf_counter()
    for _ in range(requests):
        get(conn, path)
    return (time.perf_counter() - start) / requests


def seconds_per_connection(make, path, requests):
    """One request on a new connection each time: the handshake and its verification count."""
    start = time.perf_counter()
    for _ in range(requests):
        conn = make()
        get(conn, path)
        conn.close()
    return (time.perf_counter() - start) / requests


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--requests", type=int, default=20)
    parser.add_argument("--serve-peer", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.serve_peer:
        serve_peer(args.serve_peer)
        return
    work = tempfile.mkdtemp(prefix="cert-bench-")
    make_certificates(work)
    server, port = sample_server.start(
        os.path.abspath(args.build), work,
        "TlsCertificate server.pem\nTlsKey server.key\nTlsClientCA ca.pem\n")
    peer = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve-peer", work],
                            stdout=subprocess.PIPE, text=True)
    try:
        peer_port = int(peer.stdout.readline())
        roads = ((port, "/ctx/cgi?n=CLIENT_CERT_SUBJECT_OU"), (peer_port, "/"))
        print("%-7s %8s %14s %14s %7s %14s %14s %7s" % (
            "values", "bytes", "vq-httpd ms", "python ssl ms", "ratio", "new conn. ms",
            "python new ms", "ratio"))
        for count in COUNTS:
            name = "units%d" % count
            makers = [lambda p=p: connect(work, p, name) for p, _ in roads]
            conns = [make() for make in makers]
            answers = [get(conn, path) for conn, (_, path) in zip(conns, roads)]  # warm-up
            if answers[0] != answers[1] or answers[0] != (200, b"CLIENT_CERT_SUBJECT_OU=u0\n"):
                sys.exit("the answers for %d values differ: %r" % (count, answers))
            kept, fresh = [[], []], [[], []]
            for _ in range(args.rounds):
                for i, (conn, (_, path)) in enumerate(zip(conns, roads)):
                    kept[i].append(seconds_per_request(conn, path, args.requests))
                    fresh[i].append(seconds_per_connection(makers[i], path, args.requests))
            k = [statistics.median(t) * 1e3 for t in kept]
            f = [statistics.median(t) * 1e3 for t in fresh]
            print("%-7d %8d %14.2f %14.2f %7.2f %14.2f %14.2f %7.2f" % (
                count, os.path.getsize(os.path.join(work, name + ".pem")), k[0], k[1],
                k[0] / k[1], f[0], f[1], f[0] / f[1]))
            sys.stdout.flush()
            for conn in conns:
                conn.close()
    finally:
        peer.send_signal(signal.SIGTERM)
        peer.wait()
        server.send_signal(signal.SIGTERM)
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
